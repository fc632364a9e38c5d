#include "engine/analysis/DistortionPass.h"

#include "dsp/DisplayGrid.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/Harmonics.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "engine/analysis/LongSweepResponse.h"
#include "engine/analysis/PassNoiseTest.h"

#include <cmath>
#include <memory>

namespace kel {

int DistortionCaptureLength() {
    return 262144 * CurrentRate()->RateFactor;
}

namespace {

constexpr int kMinSecondChannel = 30000;

// The bins above the analysed band (20000 x RateFactor Hz) hold the floor: no data. Smoothed with the
// rest, they would pull the top of the display axis down steeply, and by the same amount in every curve,
// so that the difference of two curves (a unit against its reference) would shrink there. The
// smoothing sees the last analysed level continued instead.
void HoldAboveBand(DataArray& Trace) {
    std::size_t last = Trace.size();
    while (last > 0 && Trace[last - 1] <= HarmonicFloorDB) --last;
    if (last == 0) return;
    for (std::size_t i = last; i < Trace.size(); ++i) Trace[i] = Trace[last - 1];
}

// Maps a trace onto the display axis, keeps that unsmoothed copy in Kernel and smooths the trace.
void SmoothTrace(DataArray& Trace, const AxisMapContext& Ctx, const DisplayGrid& Grid, DataArray& Kernel) {
    Kernel.assign(Ctx.Grid ? Ctx.Grid->size() : 0, 0.0);
    SpectrumToDisplayAxis(Trace, Kernel, Ctx);
    Trace = Kernel;
    ApplyFirstOrderFilter(Trace, Grid);
}

} // namespace

bool DistortionPass(const DataArray& Capture, const DataArray& Capture2, const FDomArray& Inverse,
                    const TDistortionSettings& S, TDistortionResult& R, const RateConfig& rc,
                    const DisplayGrid& Grid) {
    const int rate = rc.SampleRate;
    const int n = 262144 * rc.RateFactor;
    const double scale = S.Is96k ? DistortionScale96k : DistortionScale48k;
    R.TimeTrace.resize(Capture.size());
    for (std::size_t i = 0; i < Capture.size(); ++i) R.TimeTrace[i] = Capture[i] * scale;
    if (static_cast<int>(R.TimeTrace.size()) != n) return false;

    DataArray ir = R.TimeTrace;
    if (!DeconvolveLongSweep(ir, Inverse, 0, NoBinLimit, rc)) return false;
    const int peak = IndexOfMaxAbs(ir, 0, n - 1);

    double photoLevel = R.PhotoLevel;
    if (S.CalStationHF) {
        if (static_cast<int>(Capture2.size()) < kMinSecondChannel) return false;
        DataArray ir2(Capture2.size());
        for (std::size_t i = 0; i < Capture2.size(); ++i) ir2[i] = Capture2[i] * scale;
        if (!DeconvolveLongSweep(ir2, Inverse, 0, NoBinLimit, rc)) return false;
        photoLevel = std::fabs(ir2[IndexOfMaxAbs(ir2, 0, static_cast<int>(ir2.size()) - 1)]);
    }

    R.TimeTrace = std::move(ir);
    R.SyncPos = peak;
    R.SweepPeakValue = std::fabs(R.TimeTrace[peak]);
    R.PhotoLevel = photoLevel;
    RotateArray(R.TimeTrace, peak - static_cast<int>(RoundHalfEven(10.0 * rate / 1000.0)));

    const int noiseStart = n - rate;
    R.ImpulseFound = ImpulseClearOfNoise(R.TimeTrace, noiseStart, 2000 * rc.RateFactor, R.SweepPeakValue);

    HarmonicSpectra(5, 0, rc.BlockLength / 2 - 1, R.TimeTrace, R.FundamentalSpectrum, R.DistortionSpectrum,
                    R.Harmonics, rc);

    if (S.SmoothOctaves > 0.0) {
        const AxisMapContext ctx = AxisMapContextOf(Grid, rc);
        TDAArray kernels = Grid.SmoothKernels ? *Grid.SmoothKernels : TDAArray{};
        if (kernels.size() < 6) kernels.resize(6);
        HoldAboveBand(R.FundamentalSpectrum);
        SmoothTrace(R.FundamentalSpectrum, ctx, Grid, kernels[1]);
        if (!S.CalStationHF) {
            SmoothTrace(R.DistortionSpectrum, ctx, Grid, kernels[0]);
            for (std::size_t h = 0; h < R.Harmonics.size(); ++h)
                SmoothTrace(R.Harmonics[h], ctx, Grid, kernels[h + 2]);
        }
        // Kernels mapped onto a grid that was replaced meanwhile would not fit the new one.
        auto shared = std::make_shared<const TDAArray>(std::move(kernels));
        UpdateGrid([&](DisplayGrid& g) {
            if (g.OctaveFreqs == Grid.OctaveFreqs) g.SmoothKernels = shared;
        });
    }
    return true;
}

} // namespace kel
