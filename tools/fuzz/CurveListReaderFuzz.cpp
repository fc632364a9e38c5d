// libFuzzer entry for the curve-list reader: any byte string is read without fault, and whatever
// entries it gives survive being written as a version 5 list and read again. Built only by
// tools/fuzz/run.sh.

#include "io/CurveListFile.h"
#include "io/TextFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool Close(double a, double b) {
    return a == b || std::fabs(a - b) <= 1e-13 * std::fmax(std::fabs(a), std::fabs(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kel::CurveList list;
    std::string why;
    const bool ok = kel::ParseCurveList(kel::SplitTextLines(text), "/lists/open.fil", list, why);
    if (ok != why.empty()) std::abort();
    if (list.Version < 0 || list.Version > 9) std::abort();
    for (const auto& e : list.Entries)
        if (!std::isfinite(e.Offset) || !std::isfinite(e.Angle) || !std::isfinite(e.MinFreq) ||
            !std::isfinite(e.MaxFreq) || !std::isfinite(e.Delay))
            std::abort();

    // A list without entries is a single line, which no reader takes for a list; entries whose path is
    // blank at the end of the list would read as trailing blank lines.
    if (list.Entries.empty() || list.Entries.back().Path.empty()) return 0;
    kel::CurveList again;
    if (!kel::ParseCurveList(kel::CurveListLines("/lists/x.fil", list.Entries), "/other.fil", again, why))
        std::abort();
    if (again.Version != 5 || again.StoredBase != "/lists/x.fil" ||
        again.Entries.size() != list.Entries.size())
        std::abort();
    for (std::size_t i = 0; i < list.Entries.size(); ++i) {
        const auto& a = list.Entries[i];
        const auto& b = again.Entries[i];
        if (a.Path != b.Path || a.Color != b.Color || a.Shown != b.Shown || a.ShowPhase != b.ShowPhase ||
            a.Inverted != b.Inverted || !Close(a.Offset, b.Offset) || !Close(a.Angle, b.Angle) ||
            !Close(a.MinFreq, b.MinFreq) || !Close(a.MaxFreq, b.MaxFreq) || !Close(a.Delay, b.Delay))
            std::abort();
    }
    return 0;
}
