// libFuzzer entry for the calibration station's partial-file reader (".kvp"): any byte string either
// reads into a calibration in progress that keeps the reader's rules (a header without line breaks,
// rising finite frequencies, one HF and one LF level for each) or is refused with a reason. What was
// read is written again and reads back as the same parts, as far as the writer keeps them (up to
// 40 kHz, frequencies at 5 decimals), unless that rounding made two frequencies equal. The reader takes a
// path, so each input is written to a file first.

#include "FuzzFiles.h"
#include "io/CalStationFiles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool Close(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(a));
}

void CheckRules(const kel::PartialCal& p) {
    const std::size_t n = p.Freqs.size();
    if (p.HF.size() != n || p.LF.size() != n) std::abort();
    if (p.Header.empty() || p.Header.find_first_of("\r\n") != std::string::npos) std::abort();
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(p.Freqs[i]) || !std::isfinite(p.HF[i]) || !std::isfinite(p.LF[i])) std::abort();
        if (!(p.Freqs[i] > (i == 0 ? 0.0 : p.Freqs[i - 1]))) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kel::fuzz::InputFile(data, size);
    kel::PartialCal p;
    std::string why;
    if (!kel::ReadPartialFile(path, p, why)) {
        if (why.empty() || !p.Freqs.empty() || !p.HF.empty() || !p.LF.empty()) std::abort();
        return 0;
    }
    CheckRules(p);

    // The writer keeps the points up to the first at or above 40 kHz (the curve file's rule), with the
    // frequency at 5 decimals: a point that reads 0 there is not read back.
    std::vector<std::size_t> written;
    for (std::size_t i = 0; i < p.Freqs.size() && (i == 0 || p.Freqs[i - 1] < 40000.0); ++i)
        if (std::round(p.Freqs[i] * 1e5) > 0.0) written.push_back(i);
    const std::string out = kel::fuzz::ScratchFile("1234567_HLS.kvp");
    if (!kel::WritePartialFile(out, p, why)) std::abort();
    kel::PartialCal back;
    if (!kel::ReadPartialFile(out, back, why)) {
        if (why.find("repeats") != std::string::npos || written.size() == 1) return 0;
        std::abort();
    }
    CheckRules(back);
    if (back.Header != p.Header || back.Freqs.size() != written.size()) std::abort();
    for (std::size_t j = 0; j < written.size(); ++j) {
        const std::size_t i = written[j];
        if (!Close(back.Freqs[j], p.Freqs[i], 1e-4) || !Close(back.HF[j], p.HF[i], 1e-2) ||
            !Close(back.LF[j], p.LF[i], 1e-2))
            std::abort();
    }
    return 0;
}
