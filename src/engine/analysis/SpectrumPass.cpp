/*
 * Turns one captured block into a power spectrum, working in place in LiveResultB: copy, window or
 * level correction, scaling, then transform. The smoothed path goes on to map the bins onto the
 * display axis and filter them there. Otherwise the bins stay as they are, and band levels are
 * derived from them only when spectrum smoothing is switched off.
 */
#include "engine/analysis/SpectrumPass.h"

#include "dsp/DisplayGrid.h"
#include "dsp/FFT.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "dsp/TimeWindows.h"

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

void Scale(DataArray& x, double f) {
    for (double& v : x) v *= f;
}

} // namespace

bool SpectrumPass(const DataArray& Capture, const TSpectrumSettings& S, DataArray& LiveResultB,
                  DataArray& DispPower, const DataArray& BandFreqs, int BandCount, DataArray& LiveResultC,
                  const DisplayGrid& Grid) {
    const RateSnapshot rc = CurrentRate(); // the whole pass works at this rate
    // Multiplies the samples before the transform, so its effect on the power is squared: 0.5
    // gives a quarter.
    const double rateLevel = S.Is96k ? SpectrumLevel96k : SpectrumLevel48k;
    LiveResultB = Capture;
    const int last = static_cast<int>(LiveResultB.size()) - 1;

    if (S.SmoothOctaves > 0.0 && S.SpectrumSmoothingOn && !S.ToneSetActive) {
        if (last >= 3) ApplyWindowRange(LiveResultB, 0, last, 1);
        Scale(LiveResultB, SmoothedSpectrumFactor * S.SpectrumBandFactor * rateLevel);
        if (!PowerSpectrumBlock(LiveResultB, *rc)) return false;
        DispPower.assign(Grid.OctaveFreqs ? Grid.OctaveFreqs->size() : 0, 0.0);
        AxisMapContext ctx = AxisMapContextOf(Grid, *rc);
        ctx.ShowsTones = S.ShowsTones;
        SpectrumToDisplayAxis(LiveResultB, DispPower, ctx);
        ApplyFirstOrderFilter(DispPower, Grid);
        return true;
    }

    if (!S.ToneSetActive || S.ToneSetUsesWindow) {
        if (last >= 3) ApplyWindowRange(LiveResultB, 0, last, 1);
    } else {
        Scale(LiveResultB, MultitoneLevelFactor);
    }
    Scale(LiveResultB,
          (S.SpectrumSmoothingOn ? UnsmoothedFactorSmoothingOn : UnsmoothedFactorSmoothingOff) * rateLevel);
    if (!PowerSpectrumBlock(LiveResultB, *rc)) return false;
    if (!S.SpectrumSmoothingOn)
        RTABandLevels(LiveResultB, static_cast<double>(rc->SampleRate) / rc->BlockLength, BandFreqs,
                      BandCount, LiveResultC);
    return true;
}

void RTABandLevels(const DataArray& Power, double BinWidth, const DataArray& BandFreqs, int BandCount,
                   DataArray& Levels) {
    // A band needs the next centre for its upper edge, so 21 centres give at most 20 bands; a
    // larger BandCount leaves the remaining levels 0.
    const int count = std::max(0, std::min(BandCount, static_cast<int>(BandFreqs.size()) - 1));
    Levels.assign(static_cast<std::size_t>(std::max(BandCount, 0)), 0.0);
    if (count == 0) return;
    const std::size_t bins = Power.size();
    std::size_t k = 0;
    double x = 0.0;
    const double f0 = BandFreqs[0];
    // Centres of 100 and 125 Hz put the first band's upper edge at 111.8 Hz and this one at 89.4
    // Hz, the same ratio below the centre.
    const double lowEdge = f0 * f0 / std::sqrt(f0 * BandFreqs[1]);
    while (k < bins && x < lowEdge) {
        ++k;
        x += BinWidth;
    }
    for (int i = 0; i < count; ++i) {
        const double upper = std::sqrt(BandFreqs[i] * BandFreqs[i + 1]);
        double sum = 0.0;
        int n = 0;
        // k and x carry on from the band below, so no bin counts twice and the centres must rise;
        // a bin exactly on the upper edge stays in this band.
        while (k < bins && x <= upper) {
            sum += Power[k];
            ++n;
            ++k;
            x += BinWidth;
        }
        Levels[i] = n > 0 ? std::sqrt(sum * BandFreqs[i] / n) : 0.0;
    }
}

} // namespace kel
