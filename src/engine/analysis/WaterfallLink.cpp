/*
 * Cuts, pads and windows an impulse response to suit the chosen waterfall view. Type is set last,
 * so every early return leaves it at 0, which is none of the view types.
 */
#include "engine/analysis/WaterfallLink.h"

#include "dsp/Rounding.h"
#include "dsp/TimeWindows.h"

#include <algorithm>

namespace kel {

namespace {

int Round(double x) {
    return static_cast<int>(RoundHalfEven(x));
}

} // namespace

WaterfallRequest MakeWaterfallRequest(int Type, const DataArray& TimeTrace, const WaterfallSettings& Settings,
                                      int WaveletLength) {
    WaterfallRequest r;
    r.Settings = Settings;
    if (!Settings.Rate) return r;
    const double rate = Settings.Rate->SampleRate;
    switch (Type) {
    case kWaterfallCsd:
        r.IR = TimeTrace;
        break;
    case kWaterfallEnergyStorage: {
        const int limit = static_cast<int>(TimeTrace.size()) - 1;
        // At 48000 Hz with WindowRight at 4 ms this is 48 + 192 = 240 samples. The floor of 4 can
        // exceed a very short trace, which the next test catches.
        const int n =
            std::max(4, std::min(Round(rate / 1000.0) + Round(rate * Settings.WindowRight / 1000.0), limit));
        if (n > static_cast<int>(TimeTrace.size())) return r;
        r.IR.assign(TimeTrace.begin(), TimeTrace.begin() + n);
        ApplyTimeWindow(r.IR, 0, n, 5, true);
        break;
    }
    case kWaterfallWavelet: {
        const int mode =
            Settings.WaveletFFTMode >= 0 && Settings.WaveletFFTMode <= 3 ? Settings.WaveletFFTMode : 0;
        // Mode 2 at RateFactor 1 gives 4096 << 2 = 16384 samples, of which the window spans 12288;
        // a mode outside 0 .. 3 counts as 0.
        const int length = WaveletLength > 0 ? WaveletLength : (4096 << mode) * Settings.Rate->RateFactor;
        r.IR.assign(TimeTrace.begin(), TimeTrace.begin() + std::min<std::size_t>(length, TimeTrace.size()));
        r.IR.resize(static_cast<std::size_t>(length), 0.0);
        ApplyTimeWindow(r.IR, 0, Round(0.75 * length), 5, true);
        break;
    }
    default:
        return r;
    }
    r.Type = Type;
    return r;
}

} // namespace kel
