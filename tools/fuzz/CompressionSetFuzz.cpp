// libFuzzer entry for the compression test's file sets: the bytes, cut at each NUL, are the members of
// one set in the order of their numbers. The set either loads whole, every member on one axis with a
// finite level and a drive reference the map can use, or is refused with a message and the set in use
// left as it was. Built only by tools/fuzz/run.sh.

#include "io/CompressionFileSet.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool AllFinite(const kel::DataArray& a) {
    for (double v : a)
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<kel::CompressionMemberText> members;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::size_t from = 0;
    // A set of a few members is enough to reach every rule between them.
    while (members.size() < 8) {
        const std::size_t end = bytes.find('\0', from);
        members.push_back({"f_" + std::to_string(members.size() + 1) + "_.frd",
                           bytes.substr(from, end == std::string::npos ? std::string::npos : end - from)});
        if (end == std::string::npos) break;
        from = end + 1;
    }

    kel::CompressionFileSet set;
    set.BaseName = "kept";
    set.Set = {{1.0}, {2.0}};
    set.PowerRef = 7.0;
    std::string message;
    if (!kel::ParseCompressionFileSet("f", members, set, message)) {
        if (message.empty() || set.BaseName != "kept" || set.Set != kel::TDAArray{{1.0}, {2.0}} ||
            set.PowerRef != 7.0)
            std::abort();
        return 0;
    }
    const std::size_t n = members.size();
    if (n < 2 || set.BaseName != "f" || set.Set.size() != 2 + 2 * n || set.Set[1].size() != n + 1)
        std::abort();
    const kel::DataArray& axis = set.Set[0];
    if (axis.empty() || !AllFinite(axis)) std::abort();
    for (std::size_t a = 1; a < set.Set.size(); ++a) {
        if (!AllFinite(set.Set[a])) std::abort();
        if (a >= 2 && set.Set[a].size() != axis.size()) std::abort();
    }
    // The reference is a drive (0 or more) or -1 for none, and [1][0] holds it.
    if (!std::isfinite(set.PowerRef) || (set.PowerRef < 0.0 && set.PowerRef != -1.0) ||
        set.Set[1][0] != set.PowerRef)
        std::abort();
    // Levels rise within what can be played; so does the drive.
    for (std::size_t i = 1; i <= n; ++i) {
        const double level = set.Set[1][i];
        if (!(level >= kel::ComprLowestLevelDB && level <= kel::ComprHighestLevelDB)) std::abort();
        if (i > 1 && !(level > set.Set[1][i - 1])) std::abort();
    }
    if (set.PowerRef > kel::ComprMaxDriveVrms) std::abort();
    if (set.FilterRate != (axis.back() > 25000.0 ? 96000 : 48000)) std::abort();
    if (!set.FullBand && !(set.BandLow > 0.0 && set.BandHigh > set.BandLow)) std::abort();
    return 0;
}
