// libFuzzer entry for the tone-list reader: any byte string is read without fault; a refused list says
// why and leaves the frequencies as they were; an accepted one rises from above 0, is finite, and reads
// back the same when written one tone a line. Built only by tools/fuzz/run.sh.

#include "io/ToneList.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const kel::DataArray before{-1.0, 7.0};
    kel::DataArray freqs = before;
    std::string why;
    const bool ok = kel::ParseToneList(text, freqs, &why);
    if (ok == !why.empty()) std::abort();
    if (!ok) {
        if (freqs != before) std::abort();
        return 0;
    }
    if (freqs.empty() || !(freqs[0] > 0.0)) std::abort();
    for (std::size_t i = 0; i < freqs.size(); ++i)
        if (!std::isfinite(freqs[i]) || (i > 0 && !(freqs[i] > freqs[i - 1]))) std::abort();

    std::string written = "; tones\n";
    for (double f : freqs) {
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, f);
        if (res.ec != std::errc{}) std::abort();
        written.append(buf, res.ptr).append("\r\n");
    }
    kel::DataArray again;
    if (!kel::ParseToneList(written, again) || again != freqs) std::abort();
    return 0;
}
