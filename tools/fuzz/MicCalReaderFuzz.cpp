// libFuzzer entry for the microphone calibration reader (".kvm"): any byte string either reads into
// points that keep the reader's rules (finite, frequencies rising within the plausible range, levels
// and sensitivity within it) or is refused with a reason. The reader takes a path, so each input is
// written to one in-memory file first.

#include "FuzzFiles.h"
#include "io/MicCalFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kel::fuzz::InputFile(data, size);
    kel::MicCalFile f;
    const kel::MicCalFileStatus status = kel::ReadMicCalFile(path, f);
    if (status == kel::MicCalFileStatus::Unreadable) std::abort(); // the file is there and readable
    if (status != kel::MicCalFileStatus::Ok) {
        if (f.Why.empty()) std::abort();
        return 0;
    }
    const kel::MicCalPoints& p = f.Points;
    if (p.Freqs.empty() || p.Freqs.size() != p.DB.size()) std::abort();
    if (!std::isfinite(f.HeaderValue) || (!f.HasHeader && f.HeaderHasNumber)) std::abort();
    if (std::fabs(f.HeaderValue) > kel::MicCalMaxDB) std::abort();
    for (std::size_t i = 0; i < p.Freqs.size(); ++i) {
        if (!std::isfinite(p.Freqs[i]) || !std::isfinite(p.DB[i])) std::abort();
        if (!(p.Freqs[i] > (i == 0 ? 0.0 : p.Freqs[i - 1]))) std::abort();
        if (p.Freqs[i] < kel::MicCalMinFreq || p.Freqs[i] > kel::MicCalMaxFreq) std::abort();
        if (std::fabs(p.DB[i]) > kel::MicCalMaxDB) std::abort();
    }
    return 0;
}
