/*
 * Turns one captured block of sweep or noise into an impulse response by deconvolution, then into
 * power and phase curves. The response is rotated so that its peak, or the reference channel's
 * peak in photo-sync, lies at a fixed place, and the window edges, fraction and arrival estimates
 * count from there. Work happens in shared arrays that are overwritten from step to step, so the
 * order matters: TimeTrace is first the scaled capture and later the response, and LiveResultB
 * first samples and later power. A pass without a usable impulse still completes, and ImpulseFound
 * tells the difference.
 */
#include "engine/FrequencyResponsePass.h"

#include "dsp/DataMath.h"
#include "dsp/FFT.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/PeakSearch.h"
#include "dsp/RateGlobals.h"
#include "dsp/Rounding.h"
#include "dsp/SpectrumOps.h"
#include "dsp/Spline.h"
#include "dsp/TimeWindows.h"
#include "engine/AnalysisResults.h"
#include "engine/CaptureBlock.h"
#include "engine/EngineSettings.h"
#include "engine/ImpulseEstimators.h"
#include "engine/ModeDisplay.h"
#include "engine/RateSetup.h"
#include "engine/StimulusSpectra.h"
#include "engine/WaterfallLink.h"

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
    // The remainder keeps the sign of n, so a negative one is raised by the length to the equal
    // left rotation: with 10 samples, -3 becomes 7.
    n %= len;
    if (n < 0) n += len;
    if (n != 0) RotateArray(a, static_cast<int>(n));
}

// The frequency of bin i of the block, for the bins the spline reads.
std::shared_ptr<const DataArray> BinAxis(int n, double rate) {
    auto bins = BinFreqs.load();
    // The shared axis may have been built for another block length; it is used only when it has n
    // / 2 entries, otherwise a private one is made with bin i at i * rate / n.
    if (bins && bins->size() == static_cast<std::size_t>(n / 2)) return bins;
    auto own = std::make_shared<DataArray>(static_cast<std::size_t>(n / 2));
    for (int i = 0; i < n / 2; ++i) (*own)[static_cast<std::size_t>(i)] = i * rate / n;
    return own;
}

// Waterfall computations of the waterfall window, when it asked for them.
void ServeWaterfall(const TAnalysisSnapshot& snap, double rate, int k) {
    // Reading and clearing the request in one exchange serves it once, and a request raised during
    // the computation stays set for the next pass.
    if (!WaterfallRecalc.exchange(false)) return;
    const WaterfallComputations* hooks = WaterfallHooks.load();
    switch (WaterfallType.load()) {
    case 3: {
        int length = 4096;
        switch (WaveletResolution.load()) {
        case 1:
            length = 8192;
            break;
        case 2:
            length = 16384;
            break;
        case 3:
            length = 32768;
            break;
        default:
            break;
        }
        length *= k;
        WaveletData.assign(TimeTrace.begin(),
                           TimeTrace.begin() + std::min<std::size_t>(length, TimeTrace.size()));
        // The copy above stops at the end of a shorter trace; the zeros bring the data to the full
        // chosen length before the window is applied.
        WaveletData.resize(static_cast<std::size_t>(length), 0.0);
        ApplyTimeWindow(WaveletData, 0, Round(0.75 * length), 5, true, false);
        if (hooks && hooks->ComputeWaveletSpectrogram) hooks->ComputeWaveletSpectrogram();
        break;
    }
    case 1:
        WaveletData = TimeTrace;
        if (hooks && hooks->ComputeWaterfall) hooks->ComputeWaterfall(true);
        break;
    case 2: {
        const int limit = static_cast<int>(LiveResultB.size()) - 1;
        // The span is 1 ms plus WindowRight: at 48 kHz and 100 ms, 48 + 4800 = 4848 samples. It is
        // held between 4 and the limit, and a trace shorter than that skips the computation.
        const int n =
            std::max(4, std::min(Round(rate / 1000.0) + Round(rate * snap.WindowRight / 1000.0), limit));
        if (n > static_cast<int>(TimeTrace.size())) break;
        WaveletData.assign(TimeTrace.begin(), TimeTrace.begin() + n);
        ApplyTimeWindow(WaveletData, 0, n, 5, true, false);
        if (hooks && hooks->ComputeEnergyStorage)
            hooks->ComputeEnergyStorage(WaveletData, WorkerBurstCycles.load(),
                                        std::min(19000.0 * k, WaterfallFreqMax.load()),
                                        WaterfallFreqMin.load());
        break;
    }
    default:
        break;
    }
}

} // namespace

// The edges in ms count from a point 1 ms into the response, which is what c adds. At 48 kHz,
// edges of -0.5 and 5 ms give samples 24 and 288. With a length of at least 2, both results are
// valid indices and Left is below Right.
WindowEdges ResponseWindowEdges(const TAnalysisSnapshot& Snap, int Length, double Rate) {
    const int c = Round(Rate / 1000.0);
    const int last = Length - 1;
    WindowEdges e;
    e.Left = std::max(0, std::min(Round(Rate * Snap.WindowLeft / 1000.0) + c, last));
    // The right edge always lies after the left one: edges entered the wrong way round, or a right edge
    // before the start of the response, would otherwise hand the windows a reversed span.
    e.Left = std::min(e.Left, std::max(0, last - 1));
    // With the edges swapped, Left is 288 and this gives 24; the next line then lifts Right to
    // 289.
    e.Right = std::min(Round(Rate * Snap.WindowRight / 1000.0) + c, last);
    e.Right = std::max(e.Right, e.Left + 1);
    return e;
}

// Sets the window around the peak: the left edge lies BeforePeak before it, the right edge at the
// first later sample that reaches HeightRatio of the peak. Times come in seconds, edges go out in
// ms. With 48 kHz, peak time 0, BeforePeak 0.001 and MinLength 0.002, the search runs from sample
// 144 to 2448, and a hit at 480 gives a right edge of 10 - 1 = 9 ms.
void FindImpulseOnset(TAnalysisSnapshot& Snap, const DataArray& Trace, double PeakValueIn, double PeakTimeSIn,
                      double Rate) {
    PendingWindow.store(true);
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
    // No sample reached the threshold, so the right edge falls 250 ms after the peak time. The
    // index may lie beyond the trace, as it is only converted to ms here; ResponseWindowEdges
    // limits it later.
    if (index < 0) index = Round((PeakTimeSIn + 0.25 + Snap.BeforePeak) * Rate);
    Snap.WindowRight = static_cast<double>(index) * 1000.0 / Rate - Snap.BeforePeak * 1000.0;
}

PassEnd FrequencyResponsePass(THLThread& Thread) {
    TAnalysisSnapshot& snap = WorkerSnapshot;
    const double smooth = WorkerSmoothOctaves.load();
    // A step can fail because the thread or the program is stopping, or for a reason of its own;
    // only the first counts as abandoned.
    auto fail = [&Thread] {
        return Thread.Terminated() || IsClosing.load() ? PassEnd::Abandoned : PassEnd::EndedEarly;
    };

    // 1. The display axis must fit the smoothing.
    if (smooth > 0.0 && smooth != PreparedSmoothOctaves.load() && !Thread.PrepareDisplay(2))
        return PassEnd::Abandoned;

    const double rate = SampleRate.load();
    const int k = RateFactor.load();
    const int n = BlockLength.load();
    const bool sweep = FRStimulus.load() == 1;
    const bool photosync = WorkerPhotosync.load();

    // 2. Scale the capture.
    double s = sweep ? SweepInputScale : NoiseInputScale;
    if (InvertPolarity.load()) s = -s;
    const double g = Is96k.load() ? Input96kFactor : 1.0;
    TimeTrace.resize(AnalysisData.size());
    for (std::size_t i = 0; i < AnalysisData.size(); ++i) TimeTrace[i] = AnalysisData[i] * s * g;

    // 3. Only a whole block can be deconvolved.
    if (static_cast<int>(TimeTrace.size()) != n) return PassEnd::EndedEarly;

    // 4. Spectra of the capture (and of the reference channel).
    DataArray re = TimeTrace;
    // The transform works on the copy in re, so TimeTrace keeps the scaled capture if the pass
    // ends before step 6.
    DataArray im;
    if (!FFTRealAnySize(re, im)) return fail();
    DataArray re2;
    DataArray im2;
    if (photosync) {
        if (static_cast<int>(AnalysisData2.size()) < MinReferenceCapture) return PassEnd::EndedEarly;
        // The reference is transformed with the capture's block size; any other length cannot be used.
        if (static_cast<int>(AnalysisData2.size()) != n) return PassEnd::EndedEarly;
        Ch2Trace = AnalysisData2;
        re2 = Ch2Trace;
        if (!FFTRealAnySize(re2, im2)) return fail();
    }

    // 5. Deconvolve. Without a deconvolution spectrum of this block's size nothing new can be shown.
    const auto inverse = sweep ? StimSpectrumB.load() : StimSpectrumA.load();
    // The inverse was loaded once into a local pointer, so its real and imaginary parts belong to
    // the same spectrum even if another one is published meanwhile.
    if (!inverse || !ComplexMultiplySpectra(re, im, inverse->Re, inverse->Im, 0, INT_MAX)) {
        ImpulseFound.store(false);
        return PassEnd::Completed;
    }
    if (photosync && sweep) {
        const auto reference = RefInvSpectrum.load();
        if (!RefCorrectionLoaded.load() || !reference) return PassEnd::Completed;
        if (!ComplexMultiplySpectra(re2, im2, reference->Re, reference->Im, 0, INT_MAX))
            return PassEnd::Completed;
    }

    // 6. Back to the time domain: the impulse response.
    if (!FFTComplexAnySize(re, im)) return fail();
    TimeTrace = std::move(re);
    PeakTimeS.store(0.0);

    // 7. Peaks.
    int refIndex = -1;
    int measIndex = -1;
    int delay = 0;
    bool found = false;
    if (!photosync) {
        // With one channel the same peak serves as reference and measurement, so the delay stays
        // 0.
        refIndex = measIndex = FindImpulsePeak(TimeTrace, true, false);
        found = refIndex >= 0;
    } else {
        found = true;
        if (!FFTComplexAnySize(re2, im2)) return fail();
        Ch2Trace = std::move(re2);
        refIndex = FindImpulsePeak(Ch2Trace, false, false);
        if (refIndex < 0) found = false;
        // From here on the reference response takes the place of the measured one, and the peak
        // search, window and curves below all work on it.
        if (ShowRefChannel.load()) TimeTrace = Ch2Trace;
        if (refIndex >= 0) {
            PhotoLevel.store(std::fabs(Ch2Trace[static_cast<std::size_t>(refIndex)]));
            if (PhotoLevel.load() < ReferencePulseThreshold) found = false;
        } else {
            PhotoLevel.store(-1.0);
        }
        measIndex = FindImpulsePeak(TimeTrace, true, true);
        delay = std::max(measIndex, 0) - std::max(refIndex, 0);
        // The response is circular, so a measured peak that wrapped past the end shows up before
        // the reference. With the reference at 1000, the measurement at 200 and 262144 samples,
        // -800 becomes 261344.
        if (delay < 0) delay += static_cast<int>(TimeTrace.size());
    }
    ImpulseFound.store(found);

    // 8. No impulse: the views keep the previous curves.
    if (!found) return PassEnd::Completed;

    // 9. Peak position and level.
    refIndex = std::max(refIndex, 0);
    // In photo-sync, found depends on the reference alone, so the measured index can still be -1;
    // unclamped it would become a huge array index below.
    measIndex = std::max(measIndex, 0);
    PeakIndex.store(refIndex);
    SyncPos.store(refIndex);
    PeakValue.store(std::fabs(TimeTrace[static_cast<std::size_t>(measIndex)]));
    PeakLevel.store(0.8 * PeakValue.load());

    // 10. Put the (reference) peak at IRShift ms.
    const int irShift = snap.IRShift;
    // The rotation is to the left: a peak at 500 with an IRShift of 1 at 48 kHz gives 500 - 48 =
    // 452 and lands on sample 48. A peak at 10 gives -38 and moves right.
    const long long rotation = static_cast<long long>(refIndex) - Round(irShift * rate / 1000.0);
    RotateBy(TimeTrace, rotation);

    // 11. Automatic window.
    PeakTimeS.store(photosync ? delay / rate : 0.0);
    if (snap.AutoWindowEnable)
        FindImpulseOnset(snap, TimeTrace, PeakValue.load(), PeakTimeS.load(), rate);
    else
        PendingWindow.store(false);

    // 12. Copies of the rotated response.
    IRWork = TimeTrace;
    WavExportData = IRWork;
    if (photosync) {
        // Both channels turn by the same amount, which keeps the delay between them.
        RotateBy(Ch2Trace, rotation);
        Ch2Head.assign(Ch2Trace.begin(), Ch2Trace.begin() + std::min<std::size_t>(256 * k, Ch2Trace.size()));
    }

    // 13. Waterfall work.
    ServeWaterfall(snap, rate, k);

    // 14. Upsampled start of the response: sub-sample peak position.
    const int headLength = 4096 * k;
    const int factor = 8;
    if (!photosync) {
        PeakFraction.store(EstimatePeakFraction(IRWork, headLength, factor, irShift));
    } else {
        // The fraction comes from the reference channel's head here, so IRWork is upsampled on its
        // own; steps 16 and 17 index it with factor points per sample.
        UpsampleByFFT(IRWork, headLength, factor);
        int index = 0;
        PeakFraction.store(EstimateSyncFraction(Ch2Head, 256 * k, 32, irShift, index));
    }
    UpsampleFactor.store(factor);
    PeakLevel.store(PeakLevel.load() * 6000.0);

    // 15. Curves, unless a waterfall type takes the pass.
    if (WaterfallType.load() < 1) {
        LiveResultB = TimeTrace;
        const int length = static_cast<int>(LiveResultB.size());
        const int mode = snap.WindowMode;
        if (mode != 0) {
            const WindowEdges e = ResponseWindowEdges(snap, length, rate);
            const double span = snap.WindowRight - snap.WindowLeft;
            // Swapped or equal edges give no positive span, and the value then stays as it was.
            if (span > 0.0) snap.AutoWinValue = 3000.0 / span;
            if (mode == 1)
                FrequencyDependentWindow(LiveResultB, e.Left, e.Right, true, true);
            else if (mode == 2)
                ApplyTimeWindow(LiveResultB, e.Left, e.Right, 5, true, true);
        }
        // LiveResultB goes in as windowed samples and comes out as power per bin, with the phase
        // in degrees in LiveResult.
        if (!PhaseSpectrumPow2(LiveResultB, LiveResult)) return fail();
        const double binWidth = rate / n;
        BinWidth.store(binWidth);

        // A delay of t seconds turns the phase by 360 * t degrees per Hz. This takes out 1 ms less
        // half a sample: at 48 kHz with k = 1, 0.35625 degrees per Hz; above 48 kHz the full 1 ms,
        // 0.36.
        const double phi0 = rate <= 48000.0 ? (0.001 - 0.5 * k / rate) * 360.0 : 0.36;
        const double fraction = PeakFraction.load();
        // Smoothing also needs the photo-sync delay removed, or the steep slope would be averaged
        // away; it is put back after smoothing. Without smoothing the delay simply stays in the
        // phase.
        const double phi =
            smooth > 0.0 ? phi0 + (PeakTimeS.load() + fraction) * 360.0 : phi0 + fraction * 360.0;
        const double step = phi * binWidth;

        if (smooth > 0.0) {
            // Unwrap while the slope is taken out, so that the smoothing sees a continuous phase.
            LiveResult[0] = 0.0;
            // The offset carries each correction on to all later bins. After 170, a value of -175
            // lies 345 below, so it becomes 185 and 360 is added from there on.
            double offset = 0.0;
            for (std::size_t i = 1; i < LiveResult.size(); ++i) {
                double v = LiveResult[i] + static_cast<double>(i) * step + offset;
                while (v - LiveResult[i - 1] > 180.0) {
                    v -= 360.0;
                    offset -= 360.0;
                }
                while (v - LiveResult[i - 1] < -180.0) {
                    v += 360.0;
                    offset += 360.0;
                }
                LiveResult[i] = v;
            }
            std::shared_ptr<const DataArray> axis;
            // From half an octave up, the curves go onto the separate LogFreqs800 axis; narrower
            // smoothing uses the grid of the display preparation.
            if (smooth >= 0.5) {
                if (!LogFreqs800.load()) MakeERBAxis();
                axis = LogFreqs800.load();
                const auto bins = BinAxis(n, rate);
                SplineOnLogAxis(*bins, LiveResult, *axis, DispPhase);
                SplineOnLogAxis(*bins, LiveResultB, *axis, DispPower);
                ApplyERBSmoothing(DispPhase);
                ApplyERBSmoothing(DispPower);
            } else {
                const AxisMapContext ctx = CurrentAxisMapContext();
                axis = ctx.Grid;
                if (!axis) return fail();
                DispPhase.resize(axis->size());
                DispPower.resize(axis->size());
                SpectrumToDisplayAxisRaw(LiveResult, DispPhase, ctx);
                SpectrumToDisplayAxis(LiveResultB, DispPower, ctx);
                ApplyFirstOrderFilter(DispPhase, false);
                ApplyFirstOrderFilter(DispPower, false);
            }
            // Restores the delay taken out before smoothing: 1 ms is 0.36 degrees per Hz, so the
            // point at 250 Hz drops by 90 degrees before it is wrapped.
            const double delayDeg = photosync ? PeakTimeS.load() * 360.0 : 0.0;
            const std::size_t points = std::min(DispPhase.size(), axis->size());
            for (std::size_t i = 0; i < points; ++i)
                DispPhase[i] = WrapPhase(180, DispPhase[i] - delayDeg * (*axis)[i]);
        } else {
            LiveResult[0] = 0.0;
            // Bins above LiveMaxIndex keep their uncorrected phase.
            const std::size_t top = std::min<std::size_t>(LiveMaxIndex.load(), LiveResult.size() - 1);
            for (std::size_t i = 1; i <= top; ++i)
                LiveResult[i] = WrapPhase(180, LiveResult[i] + static_cast<double>(i) * step);
        }
    }

    // 16. Pseudo noise: the peak must stand 80 times (in power) above the last 20 ms.
    if (FRNoise.load()) {
        // Counted in upsampled points: at 48 kHz the tail is 960 * 8 = 7680 points and the peak is
        // read 1 ms in, at point 384. If IRWork is too short for either, ImpulseFound keeps the
        // result of step 7.
        const std::size_t tail = static_cast<std::size_t>(Round(0.02 * rate * factor));
        const std::size_t peakAt = static_cast<std::size_t>(Round(factor * rate / 1000.0));
        if (tail > 0 && tail <= IRWork.size() && peakAt < IRWork.size()) {
            double sum = 0.0;
            for (std::size_t i = IRWork.size() - tail; i < IRWork.size(); ++i) sum += IRWork[i] * IRWork[i];
            const double noise = sum / static_cast<double>(tail);
            const double peak = IRWork[peakAt] * IRWork[peakAt];
            ImpulseFound.store(peak > 80.0 * noise);
        }
    }

    // 17. Arrival time of the first wave front.
    const std::size_t cleared = std::min<std::size_t>(Round(0.007 * rate * factor), IRWork.size());
    // This has to follow step 16, which measures its noise on the same tail, and precede the
    // resize, or the zeros would fall on the padding instead of the real end.
    std::fill(IRWork.end() - static_cast<std::ptrdiff_t>(cleared), IRWork.end(), 0.0);
    // Pads to at least 201 ms, 77184 points at 48 kHz; a longer array is not cut.
    IRWork.resize(std::max<std::size_t>(IRWork.size(), Round(0.201 * rate * factor)), 0.0);
    ArrivalMs.store(EstimateArrivalMs(IRWork, factor));

    // 18. Fold the smoothed phase once more.
    if (smooth > 0.0)
        for (double& p : DispPhase) p = WrapPhase(180, p);
    // Also reached when step 16 has withdrawn ImpulseFound: the pass ran through, but its impulse
    // does not count.
    return PassEnd::Completed;
}

} // namespace kel
