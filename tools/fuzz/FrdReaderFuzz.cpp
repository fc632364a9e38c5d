// libFuzzer entry for the frequency-response text readers: any byte string must either give a curve
// that keeps its reader's rules or fail with a reason and nothing read. Built only by tools/fuzz/run.sh.

#include "io/FrdFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the reader.
    const auto dialect = static_cast<kel::FrdDialect>(data[0] % 3);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    kel::FrdCurve c;
    std::string why;
    if (!kel::ParseFrdText(text, dialect, c, why)) {
        if (why.empty() || !c.Freq.empty() || !c.Mag.empty() || !c.Phase.empty()) std::abort();
        return 0;
    }
    const std::size_t n = c.Freq.size();
    if (c.Mag.size() != n) std::abort();
    if (c.Phase.size() != (dialect == kel::FrdDialect::AverageCurve ? 0 : n)) std::abort();
    if (dialect != kel::FrdDialect::FrdFile && n == 0) std::abort();
    if (dialect == kel::FrdDialect::AddedCurve && n < 2) std::abort(); // an overlay needs two points
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(c.Freq[i]) || !std::isfinite(c.Mag[i])) std::abort();
        if (i < c.Phase.size() && !std::isfinite(c.Phase[i])) std::abort();
        if (!(c.Freq[i] > 0)) std::abort(); // dropped, or a failure for the average reader
        // The overlay reader and the average take rising frequencies only; the general reader compares
        // each data line with the one before, dropped or not.
        const bool mustRise =
            dialect == kel::FrdDialect::AddedCurve || dialect == kel::FrdDialect::AverageCurve;
        if (i > 0 && mustRise && !(c.Freq[i] > c.Freq[i - 1])) std::abort();
    }
    // What was read can be written, and the general reader reads the writing again, unless rounding to the
    // written decimals made two frequencies equal or pushed a value just past the 32-bit range. (No point
    // writes an empty file, which is no curve file.)
    if (n == 0) return 0;
    kel::DataArray phase = c.Phase;
    const auto lines = kel::FRDFileLines(c.Freq, c.Mag, phase);
    std::string written;
    for (const auto& l : lines) written += l + "\r\n";
    kel::FrdCurve again;
    if (!kel::ParseFrdText(written, kel::FrdDialect::FrdFile, again, why) &&
        why.find("repeats") == std::string::npos)
        std::abort();
    return 0;
}
