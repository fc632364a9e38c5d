// libFuzzer entry for the WAVE reader: any byte string must either read into consistent arrays or
// give False with a reason, without touching memory outside its buffers. Built only by tools/fuzz/run.sh.

#include "io/WavFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the span, so the Start and Duration paths are explored too.
    double start = 0.0;
    double duration = 180.0;
    if (size > 0) {
        const std::uint8_t mode = data[0];
        start = (mode & 0x0F) * 0.25 - 0.5;
        duration = ((mode >> 4) & 0x0F) * 0.5 - 1.0;
        ++data;
        --size;
    }
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    kel::Track t;
    std::string why;
    const bool read = kel::ReadWavStream(in, t, start, duration, &why);
    // A refusal always says why.
    if (!read && why.empty()) std::abort();
    if (read) {
        const bool stereo = !t.Right.empty();
        if (t.Left.empty() || (stereo && t.Right.size() != t.Left.size())) std::abort();
        if (t.Left.size() > static_cast<std::size_t>(t.Frames) || t.SampleRate <= 0) std::abort();
        if (t.BitDepth != 16 && t.BitDepth != 24) std::abort();
        // Every decoded sample lies in [-1, 1): nothing was read from outside the sample bytes.
        for (const double v : t.Left)
            if (!(v >= -1.0 && v < 1.0)) std::abort();
        for (const double v : t.Right)
            if (!(v >= -1.0 && v < 1.0)) std::abort();
        // A whole-file sample count can never exceed the bytes given.
        if (t.Left.size() * (stereo ? 2 : 1) > size) std::abort();
    }
    return 0;
}
