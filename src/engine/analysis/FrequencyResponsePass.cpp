#include "engine/analysis/FrequencyResponsePass.h"

#include "dsp/DataMath.h"
#include "dsp/DisplayGrid.h"
#include "dsp/FFT.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/PeakSearch.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "dsp/SpectrumOps.h"
#include "dsp/Spline.h"
#include "dsp/TimeWindows.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/ImpulseEstimators.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/analysis/WaterfallLink.h"
#include "engine/capture/CaptureState.h"
#include "engine/stimuli/StimulusSpectra.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace kel {

namespace {

int Round(double x) {
    return static_cast<int>(RoundHalfEven(x));
}

// Rotates a left by n places, n taken modulo the length.
void RotateBy(DataArray& a, long long n) {
    const long long len = static_cast<long long>(a.size());
    if (len == 0) return;
    n %= len;
    if (n < 0) n += len;
    if (n != 0) RotateArray(a, static_cast<int>(n));
}

// The frequency of bin i of the block, for the bins the spline reads.
std::shared_ptr<const DataArray> BinAxis(int n, double rate) {
    auto bins = Stimulus().BinFreqs.load();
    if (bins && bins->size() == static_cast<std::size_t>(n / 2)) return bins;
    auto own = std::make_shared<DataArray>(static_cast<std::size_t>(n / 2));
    for (int i = 0; i < n / 2; ++i) (*own)[static_cast<std::size_t>(i)] = i * rate / n;
    return own;
}

// The waterfall window's computation, when it asked for one: the result is published whole; a
// request that gives none keeps the last one.
void ServeWaterfall(const DataArray& TimeTrace, int waterfallType, const TAnalysisSnapshot& snap,
                    const RateSnapshot& rc) {
    if (!Analysis().WaterfallRecalc.exchange(false)) return;
    const WaterfallComputeFn compute = Analysis().WaterfallCompute.load();
    if (!compute) return;
    WaterfallSettings settings = *Analysis().WaterfallView.Load();
    settings.Rate = rc;
    settings.WindowRight = snap.WindowRight;
    int waveletLength = 4096;
    switch (Analysis().WaveletResolution.load()) {
    case 1:
        waveletLength = 8192;
        break;
    case 2:
        waveletLength = 16384;
        break;
    case 3:
        waveletLength = 32768;
        break;
    default:
        break;
    }
    const WaterfallRequest request =
        MakeWaterfallRequest(waterfallType, TimeTrace, settings, waveletLength * rc->RateFactor);
    if (request.Type == 0) return;
    if (WaterfallResultPtr result = compute(request)) Analysis().WaterfallLatest.store(std::move(result));
}

// The values of the last result that a pass replaces only when it gets that far.
void KeepValues(FrequencyResponseResult& R, const FrequencyResponseResult& Previous) {
    R.ImpulseFound = Previous.ImpulseFound;
    R.PeakIndex = Previous.PeakIndex;
    R.PeakValue = Previous.PeakValue;
    R.PeakLevel = Previous.PeakLevel;
    R.PeakTimeS = Previous.PeakTimeS;
    R.PeakFraction = Previous.PeakFraction;
    R.UpsampleFactor = Previous.UpsampleFactor;
    R.ArrivalMs = Previous.ArrivalMs;
    R.PhotoLevel = Previous.PhotoLevel;
}

// The arrays of the last result that this pass did not compute (the export copy is not kept: only the
// pass that placed a response offers it).
void KeepArrays(FrequencyResponseResult& R, const FrequencyResponseResult& Previous) {
    for (DataArray FrequencyResponseResult::*a :
         {&FrequencyResponseResult::Ch2Trace, &FrequencyResponseResult::Ch2Head,
          &FrequencyResponseResult::IRWork, &FrequencyResponseResult::LiveResultB,
          &FrequencyResponseResult::LiveResult, &FrequencyResponseResult::DispPower,
          &FrequencyResponseResult::DispPhase, &FrequencyResponseResult::WindowWeights})
        if ((R.*a).empty()) R.*a = Previous.*a;
}

} // namespace

WindowEdges ResponseWindowEdges(const TAnalysisSnapshot& Snap, int Length, double Rate) {
    const int c = Round(Rate / 1000.0);
    const int last = Length - 1;
    WindowEdges e;
    e.Left = std::max(0, std::min(Round(Rate * Snap.WindowLeft / 1000.0) + c, last));
    // The right edge always lies after the left one: edges entered the wrong way round, or a right edge
    // before the start of the response, would otherwise hand the windows a reversed span.
    e.Left = std::min(e.Left, std::max(0, last - 1));
    e.Right = std::min(Round(Rate * Snap.WindowRight / 1000.0) + c, last);
    e.Right = std::max(e.Right, e.Left + 1);
    return e;
}

void FindImpulseOnset(TAnalysisSnapshot& Snap, const DataArray& Trace, double PeakValueIn, double PeakTimeSIn,
                      double Rate) {
    Snap.WindowLeft = (PeakTimeSIn - Snap.BeforePeak) * 1000.0;
    const double threshold = PeakValueIn * Snap.HeightRatio;
    const long long last = static_cast<long long>(Trace.size()) - 1;
    const long long from =
        std::max<long long>(0, Round((PeakTimeSIn + Snap.BeforePeak) * Rate) + Round(Rate * Snap.MinLength));
    const long long to = std::min<long long>(Round((PeakTimeSIn + 0.05 + Snap.BeforePeak) * Rate), last);
    long long index = -1;
    for (long long i = from; i <= to; ++i) {
        if (std::fabs(Trace[static_cast<std::size_t>(i)]) >= threshold) {
            index = i;
            break;
        }
    }
    if (index < 0) index = Round((PeakTimeSIn + 0.25 + Snap.BeforePeak) * Rate);
    Snap.WindowRight = static_cast<double>(index) * 1000.0 / Rate - Snap.BeforePeak * 1000.0;
}

PassEnd FrequencyResponsePass(PassContext& Thread) {
    TAnalysisSnapshot& snap = Thread.WorkerSnapshot();
    const DataArray& AnalysisData = Thread.AnalysisData();
    const DataArray& AnalysisData2 = Thread.AnalysisData2();
    const double smooth = Analysis().WorkerSmoothOctaves.load();
    // The window's settings as one publication left them, for the whole pass.
    const PassSettings page = Capture().CurrentPassSettings();
    auto fail = [&Thread] {
        return Thread.Terminated() || IsClosing() ? PassEnd::Abandoned : PassEnd::EndedEarly;
    };
    auto result = std::make_shared<FrequencyResponseResult>();
    FrequencyResponseResult& R = *result;
    // A pass that finds no new impulse (or leaves the curves to a waterfall) keeps what the last one
    // found: its values, and at publication the arrays this pass did not compute.
    const auto previous = EngineResults().Latest<FrequencyResponseResult>();
    if (previous) KeepValues(R, *previous);
    // The grid the pass draws on: the one published once the display fits the smoothing (step 1).
    GridSnapshot grid = CurrentGrid();
    auto publish = [&] {
        if (previous) KeepArrays(R, *previous);
        R.Window = snap;
        PublishPassResult(std::move(result), *grid);
        return PassEnd::Completed;
    };

    // 1. The display axis must fit the smoothing.
    if (smooth > 0.0 && smooth != Analysis().PreparedSmoothOctaves.load() && !Thread.PrepareDisplay(2))
        return PassEnd::Abandoned;
    grid = CurrentGrid();

    const RateSnapshot rc = CurrentRate(); // the whole pass works at this rate
    const double rate = rc->SampleRate;
    const int k = rc->RateFactor;
    const int n = rc->BlockLength;
    const bool sweep = page.FRStimulus == 1;
    const bool photosync = Thread.WorkerPhotosync();

    // 2. Scale the capture.
    double s = sweep ? SweepInputScale : NoiseInputScale;
    if (Thread.InvertPolarity()) s = -s;
    const double g = rc->Is96k ? Input96kFactor : 1.0;
    R.TimeTrace.resize(AnalysisData.size());
    for (std::size_t i = 0; i < AnalysisData.size(); ++i) R.TimeTrace[i] = AnalysisData[i] * s * g;

    // 3. Only a whole block can be deconvolved.
    if (static_cast<int>(R.TimeTrace.size()) != n) return PassEnd::EndedEarly;

    // 4. Spectra of the capture (and of the reference channel).
    DataArray re = R.TimeTrace;
    DataArray im;
    if (!FFTRealAnySize(re, im, *rc)) return fail();
    DataArray re2;
    DataArray im2;
    if (photosync) {
        if (static_cast<int>(AnalysisData2.size()) < MinReferenceCapture) return PassEnd::EndedEarly;
        // The reference is transformed with the capture's block size; any other length cannot be used.
        if (static_cast<int>(AnalysisData2.size()) != n) return PassEnd::EndedEarly;
        R.Ch2Trace = AnalysisData2;
        re2 = R.Ch2Trace;
        if (!FFTRealAnySize(re2, im2, *rc)) return fail();
    }

    // 5. Deconvolve. Without a deconvolution spectrum of this block's size nothing new can be shown.
    const auto inverse = sweep ? Stimulus().StimSpectrumB.load() : Stimulus().StimSpectrumA.load();
    if (!inverse || !ComplexMultiplySpectra(re, im, inverse->Re, inverse->Im, 0, INT_MAX)) {
        R.ImpulseFound = false;
        return publish();
    }
    if (photosync && sweep) {
        const auto reference = Stimulus().RefInvSpectrum.load();
        if (!Stimulus().RefCorrectionLoaded.load() || !reference) return publish();
        if (!ComplexMultiplySpectra(re2, im2, reference->Re, reference->Im, 0, INT_MAX)) return publish();
    }

    // 6. Back to the time domain: the impulse response.
    if (!FFTComplexAnySize(re, im, *rc)) return fail();
    R.TimeTrace = std::move(re);
    R.PeakTimeS = 0.0;

    // 7. Peaks.
    const PeakSearchSettings peaks{Analysis().PeakSearchMode.load(), photosync, rc->SampleRate};
    int refIndex = -1;
    int measIndex = -1;
    int delay = 0;
    bool found = false;
    if (!photosync) {
        refIndex = measIndex = FindImpulsePeak(R.TimeTrace, true, false, peaks);
        found = refIndex >= 0;
    } else {
        found = true;
        if (!FFTComplexAnySize(re2, im2, *rc)) return fail();
        R.Ch2Trace = std::move(re2);
        refIndex = FindImpulsePeak(R.Ch2Trace, false, false, peaks);
        if (refIndex < 0) found = false;
        if (Thread.ShowRefChannel()) R.TimeTrace = R.Ch2Trace;
        if (refIndex >= 0) {
            R.PhotoLevel = std::fabs(R.Ch2Trace[static_cast<std::size_t>(refIndex)]);
            if (R.PhotoLevel < ReferencePulseThreshold) found = false;
        } else {
            R.PhotoLevel = -1.0;
        }
        measIndex = FindImpulsePeak(R.TimeTrace, true, true, peaks);
        delay = std::max(measIndex, 0) - std::max(refIndex, 0);
        if (delay < 0) delay += static_cast<int>(R.TimeTrace.size());
    }
    R.ImpulseFound = found;

    // 8. No impulse: the views keep the previous curves.
    if (!found) return publish();

    // 9. Peak position and level.
    refIndex = std::max(refIndex, 0);
    measIndex = std::max(measIndex, 0);
    R.PeakIndex = refIndex;
    Capture().SyncPos.store(refIndex);
    R.PeakValue = std::fabs(R.TimeTrace[static_cast<std::size_t>(measIndex)]);
    R.PeakLevel = 0.8 * R.PeakValue;

    // 10. Put the (reference) peak at IRShift ms.
    const int irShift = snap.IRShift;
    const long long rotation = static_cast<long long>(refIndex) - Round(irShift * rate / 1000.0);
    RotateBy(R.TimeTrace, rotation);

    // 11. Automatic window.
    R.PeakTimeS = photosync ? delay / rate : 0.0;
    if (snap.AutoWindowEnable) FindImpulseOnset(snap, R.TimeTrace, R.PeakValue, R.PeakTimeS, rate);
    Thread.SetPendingWindow(snap.AutoWindowEnable);

    // 12. Copies of the rotated response.
    R.IRWork = R.TimeTrace;
    R.WavExportData = R.IRWork;
    if (photosync) {
        RotateBy(R.Ch2Trace, rotation);
        R.Ch2Head.assign(R.Ch2Trace.begin(),
                         R.Ch2Trace.begin() + std::min<std::size_t>(256 * k, R.Ch2Trace.size()));
    }

    // 13. Waterfall work.
    ServeWaterfall(R.TimeTrace, page.WaterfallType, snap, rc);

    // 14. Upsampled start of the response: sub-sample peak position.
    const int headLength = 4096 * k;
    const int factor = 8;
    if (!photosync) {
        R.PeakFraction = EstimatePeakFraction(R.IRWork, headLength, factor, irShift);
    } else {
        UpsampleByFFT(R.IRWork, headLength, factor);
        int index = 0;
        R.PeakFraction = EstimateSyncFraction(R.Ch2Head, 256 * k, 32, irShift, index);
    }
    R.UpsampleFactor = factor;
    R.PeakLevel = R.PeakLevel * 6000.0;

    // 15. Curves, unless a waterfall type takes the pass.
    if (page.WaterfallType < 1) {
        R.LiveResultB = R.TimeTrace;
        const int length = static_cast<int>(R.LiveResultB.size());
        const int mode = snap.WindowMode;
        if (mode != 0) {
            const WindowEdges e = ResponseWindowEdges(snap, length, rate);
            const double span = snap.WindowRight - snap.WindowLeft;
            if (span > 0.0) snap.AutoWinValue = 3000.0 / span;
            if (mode == 1)
                FrequencyDependentWindow(R.LiveResultB, e.Left, e.Right, true, *rc, &R.WindowWeights,
                                         TWindowCycles{snap.FMSplitFactor, snap.FMLowpassFactor});
            else if (mode == 2)
                ApplyTimeWindow(R.LiveResultB, e.Left, e.Right, 5, true, &R.WindowWeights);
        }
        if (!PhaseSpectrumPow2(R.LiveResultB, R.LiveResult, *rc)) return fail();
        const double binWidth = rate / n;
        UpdateRate([binWidth](RateConfig& c) { c.BinWidth = binWidth; });

        const double phi0 = rate <= 48000.0 ? (0.001 - 0.5 * k / rate) * 360.0 : 0.36;
        const double fraction = R.PeakFraction;
        const double phi = smooth > 0.0 ? phi0 + (R.PeakTimeS + fraction) * 360.0 : phi0 + fraction * 360.0;
        const double step = phi * binWidth;

        if (smooth > 0.0) {
            // Unwrap while the slope is taken out, so that the smoothing sees a continuous phase.
            R.LiveResult[0] = 0.0;
            double offset = 0.0;
            for (std::size_t i = 1; i < R.LiveResult.size(); ++i) {
                double v = R.LiveResult[i] + static_cast<double>(i) * step + offset;
                while (v - R.LiveResult[i - 1] > 180.0) {
                    v -= 360.0;
                    offset -= 360.0;
                }
                while (v - R.LiveResult[i - 1] < -180.0) {
                    v += 360.0;
                    offset += 360.0;
                }
                R.LiveResult[i] = v;
            }
            std::shared_ptr<const DataArray> axis;
            if (smooth >= 0.5) {
                if (!grid->LogFreqs800) grid = GridWithERBAxis(*rc);
                axis = grid->LogFreqs800;
                const auto bins = BinAxis(n, rate);
                SplineOnLogAxis(*bins, R.LiveResult, *axis, R.DispPhase);
                SplineOnLogAxis(*bins, R.LiveResultB, *axis, R.DispPower);
                ApplyERBSmoothing(R.DispPhase, *grid);
                ApplyERBSmoothing(R.DispPower, *grid);
            } else {
                const AxisMapContext ctx = AxisMapContextOf(*grid, *rc);
                axis = ctx.Grid;
                if (!axis) return fail();
                R.DispPhase.resize(axis->size());
                R.DispPower.resize(axis->size());
                SpectrumToDisplayAxisRaw(R.LiveResult, R.DispPhase, ctx);
                SpectrumToDisplayAxis(R.LiveResultB, R.DispPower, ctx);
                ApplyFirstOrderFilter(R.DispPhase, *grid);
                ApplyFirstOrderFilter(R.DispPower, *grid);
            }
            const double delayDeg = photosync ? R.PeakTimeS * 360.0 : 0.0;
            const std::size_t points = std::min(R.DispPhase.size(), axis->size());
            for (std::size_t i = 0; i < points; ++i)
                R.DispPhase[i] = WrapPhase(180, R.DispPhase[i] - delayDeg * (*axis)[i]);
        } else {
            R.LiveResult[0] = 0.0;
            const std::size_t top = std::min<std::size_t>(rc->LiveMaxIndex, R.LiveResult.size() - 1);
            for (std::size_t i = 1; i <= top; ++i)
                R.LiveResult[i] = WrapPhase(180, R.LiveResult[i] + static_cast<double>(i) * step);
        }
    }

    // 16. Pseudo noise: the peak must stand 80 times (in power) above the last 20 ms.
    if (page.FRNoise) {
        const std::size_t tail = static_cast<std::size_t>(Round(0.02 * rate * factor));
        const std::size_t peakAt = static_cast<std::size_t>(Round(factor * rate / 1000.0));
        if (tail > 0 && tail <= R.IRWork.size() && peakAt < R.IRWork.size()) {
            double sum = 0.0;
            for (std::size_t i = R.IRWork.size() - tail; i < R.IRWork.size(); ++i)
                sum += R.IRWork[i] * R.IRWork[i];
            const double noise = sum / static_cast<double>(tail);
            const double peak = R.IRWork[peakAt] * R.IRWork[peakAt];
            R.ImpulseFound = peak > 80.0 * noise;
        }
    }

    // 17. Arrival time of the first wave front.
    const std::size_t cleared = std::min<std::size_t>(Round(0.007 * rate * factor), R.IRWork.size());
    std::fill(R.IRWork.end() - static_cast<std::ptrdiff_t>(cleared), R.IRWork.end(), 0.0);
    R.IRWork.resize(std::max<std::size_t>(R.IRWork.size(), Round(0.201 * rate * factor)), 0.0);
    R.ArrivalMs = EstimateArrivalMs(R.IRWork, factor);

    // 18. Fold the smoothed phase once more.
    if (smooth > 0.0)
        for (double& p : R.DispPhase) p = WrapPhase(180, p);
    return publish();
}

} // namespace kel
