/*
 * Turns a short-sweep capture into decay times per frequency. BassDecayPass deconvolves the
 * capture and cuts its spectrum down to a short low-rate response. For each analysis frequency a
 * copy of that response's spectrum then goes through BandFilterSpectrum, a transform and
 * BackwardIntegrate, and the times are read off the resulting curve. Both helpers ask
 * CurrentRate() again instead of receiving the pass's snapshot, so RateFactor must not change
 * while a pass runs.
 */
#include "engine/analysis/BassDecayPass.h"

#include "dsp/DataMath.h"
#include "dsp/DisplayGrid.h"
#include "dsp/FFT.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "dsp/SpectrumOps.h"
#include "dsp/TimeWindows.h"
#include "engine/analysis/PassNoiseTest.h"

#include <algorithm>
#include <cmath>

namespace kel {

int DecayRate() {
    return 1500 * CurrentRate()->RateFactor;
}

void BandFilterSpectrum(DataArray& Re, DataArray& Im, bool KeepHalf, double Centre) {
    const int n = static_cast<int>(std::min(Re.size(), Im.size()));
    if (n < 4 || !(Centre > 0.0)) return;
    const double h = static_cast<double>(DecayRate()) / n;
    const double c = Centre / h;
    // The lower limit of 1 keeps i from being 0 in c / i. With 2048 points at 1500 Hz a bin is
    // 0.732 Hz wide, so a centre of 100 Hz keeps bins 99 to 188.
    const int lo = std::max(static_cast<int>(RoundHalfEven(Centre / DecayBandRatio / h)), 1);
    const int hi = std::min(static_cast<int>(RoundHalfEven(Centre * DecayBandRatio / h)), n / 2 - 1);
    for (int i = 0; i < n; ++i) {
        if (i < lo || i > hi) {
            Re[i] = 0.0;
            Im[i] = 0.0;
            continue;
        }
        // d is 0 at the centre and about 5.63 in size at either edge, where g is about 0.032, some
        // 30 dB down.
        const double d = DecayBandShape * (c / i - i / c);
        const double g = 1.0 / std::sqrt(1.0 + d * d * d * d);
        Re[i] *= g;
        Im[i] *= g;
    }
    if (!KeepHalf)
        for (int i = 1; i < n / 2; ++i) {
            // Bins 0 and n / 2 stay cleared; the conjugate symmetry makes the transformed response
            // real.
            Re[n - i] = Re[i];
            Im[n - i] = -Im[i];
        }
}

namespace {

// x[last] := x[last]^2, then x[i] := x[i]^2 + x[i+1] down to 0, over the first w values.
void IntegrateSquaresBackwards(DataArray& x, int w) {
    if (w <= 0) return;
    x[w - 1] *= x[w - 1];
    // Runs from the end because each sum needs the finished one after it: 1, 2, 3 becomes 14, 13,
    // 9.
    for (int i = w - 2; i >= 0; --i) x[i] = x[i] * x[i] + x[i + 1];
}

} // namespace

void BackwardIntegrate(DataArray& X, int Count) {
    const RateSnapshot rc = CurrentRate();
    const int count = std::max(Count, 0);
    const int len = static_cast<int>(X.size());
    const double rate = DecayRate();
    const auto flat = [&] { X.assign(static_cast<std::size_t>(count) + 1, 1.0); };
    if (len < 2) return flat();

    RotateArray(X, IndexOfMaxAbs(X, 0, len - 1));

    const int half = std::min(static_cast<int>(RoundHalfEven(count / 2.0)), len);
    const int f = static_cast<int>(RoundHalfEven(60.0 * rc->RateFactor));
    const int g = static_cast<int>(RoundHalfEven(360.0 * rc->RateFactor));
    if (!(g < half)) return flat();
    // The slope is measured on a copy, because X must keep its raw samples for the integration
    // over w.
    DataArray head(X.begin(), X.begin() + half);
    IntegrateSquaresBackwards(head, half);
    if (head[g] == 0.0) return flat();

    // Decay rate in dB per second; a response that does not decay (or a numerically silent tail that
    // makes it absurdly steep) must still give an integration length inside the array of at least two.
    const double r = PowerToDB(head[f] / head[g]) / ((g - f) / rate);
    int w = len;
    if (r > 0.0 && std::isfinite(r)) {
        // Compared as a double, so a huge length from a tiny slope never reaches the int cast. A
        // fall of 12 dB over the 0.2 s gives 60 dB/s, hence 825 samples at 1500 Hz.
        const double wd = RoundHalfEven(30.0 / r * 1.1 * rate);
        if (wd < len) w = static_cast<int>(wd);
    }
    w = std::clamp(w, 2, len);

    IntegrateSquaresBackwards(X, w);
    if (!(X[0] > 0.0) || !std::isfinite(X[0])) return flat();
    // X[0] is the divisor, so it becomes 1.0 only after the loop.
    for (int i = 1; i < w; ++i) X[i] /= X[0];
    X[0] = 1.0;
    X.resize(static_cast<std::size_t>(count) + 1, 0.0);
    // Beyond the integration length the curve holds its last integrated level (nothing to hold when
    // the integration reaches past Count).
    if (w - 1 <= count) {
        // Entries from w on still hold raw samples or padding zeros and must be overwritten; X[w -
        // 1], a single squared sample, is replaced too.
        const double hold = X[w - 2];
        for (int i = w - 1; i <= count; ++i) X[i] = hold;
    }
}

bool BassDecayPass(const DataArray& Capture, const FDomArray& Inverse, const DataArray& DecayFreqs,
                   int DecayFreqCount, const TBassDecaySettings& S, TBassDecayResult& R,
                   const DisplayGrid& Grid) {
    const RateSnapshot rc = CurrentRate(); // the whole pass works at this rate
    const int k = rc->RateFactor;
    const int n = 131072 * k;
    const int n32 = n / 32;
    const int n64 = n / 64;
    const int rate = DecayRate();
    R.TimeTrace = Capture;
    if (static_cast<int>(R.TimeTrace.size()) != n) return false;
    // Comes after the length check, so a capture of the wrong size leaves the shared rate alone.
    UpdateRate([rate](RateConfig& c) { c.SampleRateF = rate; });

    // Deconvolve below 750 Hz.
    DataArray re = Capture;
    DataArray im;
    if (!FFTRealHalf(re, im, *rc)) return false;
    if (!ComplexMultiplySpectra(re, im, Inverse.Re, Inverse.Im, 1, n64 - 1)) return false;
    re[0] = 0.0;
    im[0] = 0.0;
    R.TimeTrace = re;

    // Decimate in frequency: the band below 750 Hz becomes the whole band of an N/32-point response.
    DataArray dre(re.begin(), re.begin() + n64);
    DataArray dim(im.begin(), im.begin() + n64);
    // At RateFactor 1, 2048 bins of 48000 / 131072 = 0.366 Hz reach 750 Hz. 4096 points at 1500 Hz
    // have the same bin width, so the bins carry over unchanged.
    dre.resize(n32, 0.0);
    dim.resize(n32, 0.0);
    const int taper = static_cast<int>(RoundHalfEven(0.8 * n64));
    // Windowed before the mirroring, so both halves get the same taper.
    ApplyTimeWindow(dre, taper, n64 - 1, 5, false);
    ApplyTimeWindow(dim, taper, n64 - 1, 5, false);
    for (int i = 1; i < n64; ++i) {
        dre[n32 - i] = dre[i];
        dim[n32 - i] = -dim[i];
    }
    dre[n64] = 0.0;
    dim[n64] = 0.0;

    // Power for the view and the normalisation factors.
    DataArray power(static_cast<std::size_t>(n64) + 1);
    for (int i = 0; i <= n64; ++i) power[i] = dre[i] * dre[i] + DecayImagWeight * dim[i] * dim[i];
    const SharedArray& grid = Grid.OctaveFreqs;
    R.DispPower.assign(grid ? grid->size() : 0, 0.0);
    AxisMapContext ctx = AxisMapContextOf(Grid, *rc);
    ctx.SampleRateF = rate; // the decimated response's rate, published above
    SpectrumToDisplayAxis(power, R.DispPower, ctx);
    ApplyFirstOrderFilter(R.DispPower, Grid);
    R.DecayLevelFactors.resize(DecayFreqs.size(), 1.0);
    if (grid) {
        // The level is doubled because DispPower is a power, while the conversion is for
        // amplitudes.
        const double ref = DBToAmplitude(2.0 * S.DecayRefLevel);
        std::size_t j = 0;
        for (std::size_t i = 0; i < grid->size() && i < R.DispPower.size(); ++i)
            if (j < DecayFreqs.size() && (*grid)[i] >= DecayFreqs[j]) {
                R.DecayLevelFactors[j] = S.DecayNormalise ? R.DispPower[i] / ref : 1.0;
                ++j;
            }
    }

    // The decimated response, peak at 100 ms.
    if (!FFTComplexAnySize(dre, dim, *rc)) return false;
    R.SyncPos = IndexOfMaxAbs(dre, 0, n32 - 1);
    R.SweepPeakValue = std::fabs(dre[R.SyncPos]);
    RotateArray(dre, R.SyncPos - static_cast<int>(RoundHalfEven(150.0 * k)));
    R.ImpulseFound = ImpulseClearOfNoise(dre, n32 - rate, 100 * k, R.SweepPeakValue);
    R.DecimatedIR = dre;
    R.DecimatedRate = rate;
    R.DecimatedPeakIndex = static_cast<int>(RoundHalfEven(150.0 * k));

    // Spectrum of the first half.
    dre.resize(n64);
    DataArray sre = dre;
    DataArray sim;
    if (!FFTRealAnySize(sre, sim, *rc)) return false;

    // The loop reads DecayFreqs[freqCount] as the closing frequency, so the count stays below the
    // list's size.
    const int freqCount = std::clamp(DecayFreqCount, 0, std::max(static_cast<int>(DecayFreqs.size()) - 1, 0));
    R.DecayTimes.resize(static_cast<std::size_t>(std::max(DecayFreqCount, 0)));
    // At k = 1 this gives 4 steps, down to -20 dB; at k = 2 it gives 7, down to -35 dB.
    const int levels = 3 * k + 1;
    for (int f = 0; f < freqCount && DecayFreqs[f] < DecayFreqs[freqCount]; ++f) {
        DataArray bre = sre;
        DataArray bim = sim;
        BandFilterSpectrum(bre, bim, false, DecayFreqs[f]);
        if (!FFTComplexAnySize(bre, bim, *rc)) return false;
        BackwardIntegrate(bre, static_cast<int>(RoundHalfEven(0.73 * bre.size())));
        // A band with factor 10 starts 10 dB above the reference, so it must fall 15 dB to reach
        // the -5 dB step.
        if (S.DecayNormalise)
            for (double& v : bre) v *= R.DecayLevelFactors[f];
        DataArray& times = R.DecayTimes[f];
        times.resize(static_cast<std::size_t>(4 * k), 0.0);
        int pos = static_cast<int>(bre.size()) - 1;
        // The curve never rises, so going from the deepest step to the shallowest lets pos move
        // back only once through it. A curve that stays above a threshold gives the time of its
        // last point.
        for (int step = levels; step >= 1; --step) {
            const double threshold = std::pow(10.0, -5.0 * step / 10.0);
            while (pos >= 0 && bre[pos] < threshold) --pos;
            times[step - 1] = static_cast<double>(pos) / rate;
        }
    }
    return true;
}

} // namespace kel
