// libFuzzer entry for the energy-time curve reader: any byte string either gives points that keep the
// reader's rules or fails with a reason and nothing read. Built only by tools/fuzz/run.sh.

#include "io/EtcDataFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kel::DataArray t, db;
    std::string why;
    if (!kel::ParseEtcDataText(text, t, db, why)) {
        if (why.empty() || !t.empty() || !db.empty()) std::abort();
        return 0;
    }
    // A curve of two points at least, as the response reader takes.
    if (t.size() < 2 || t.size() != db.size() || !(t.front() >= 0)) std::abort();
    for (std::size_t i = 0; i < t.size(); ++i)
        if (!std::isfinite(t[i]) || !std::isfinite(db[i])) std::abort();
    return 0;
}
