/*
 * Turns an impulse response into one decay curve per frequency of a 1/12-octave grid.
 * computeEnergyStorage transforms the response once, then for each grid frequency copies that
 * spectrum, shapes the copy with ToneburstResponse (which weights the bins by ToneburstFactor),
 * passes it through EnergyStorageFFT and reads levels at steps of 0.2 cycle. The grid and the work
 * arrays are local to the call, so the curves do not depend on earlier calls. A setting out of
 * range or a failed transform gives null, not a partial picture.
 */
#include "views3d/EnergyStorage.h"

#include "dsp/DataMath.h"
#include "dsp/DisplayGrid.h"
#include "dsp/FFT.h"
#include "dsp/FreqAxis.h"
#include "dsp/Rounding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kel {

namespace {

double Sinc(double u) {
    return u == 0.0 ? 1.0 : std::sin(u) / u;
}

long long Round(double x) {
    return RoundToInt(x);
}

} // namespace

double ToneburstFactor(double Fi, double F, int n) {
    // A/(fi - Fx) with A = sin(pi·n·fi/F)·F/(n·pi) equals (-1)^m·sinc(pi·n·(fi - Fx)/F), m being n, n - 1
    // and n + 1 for F, F1 and F2.
    const double u = std::numbers::pi * n / F;
    // With n = 4 and F = 1000, F1 is 750 and F2 is 1250. At Fi = 1000 both side terms are
    // sinc(±pi) = 0, so the result is 1; at Fi = 750 the F1 term alone remains and gives 0.5.
    const double sign = n % 2 == 0 ? 1.0 : -1.0;
    const double F1 = (1.0 - 1.0 / n) * F;
    const double F2 = (1.0 + 1.0 / n) * F;
    return sign * (Sinc(u * (Fi - F)) + 0.5 * (Sinc(u * (Fi - F1)) + Sinc(u * (Fi - F2))));
}

bool ToneburstResponse(DataArray& Re, DataArray& Im, double F, int n, double SampleRate) {
    const std::size_t M = Re.size();
    if (n < 1 || !(F > 0.0) || !(SampleRate > 0.0) || M != Im.size() || M < 4 || M % 2 != 0) return false;
    const double df = SampleRate / static_cast<double>(M);
    const double fHigh = std::min(0.98 * SampleRate / 2.0, 1.56 * F);
    const long long half = static_cast<long long>(M / 2);
    // Starting no lower than bin 1 keeps the constant part of the response out of the curves.
    const long long lo = std::max(1LL, Round(0.01 / df) - 1);
    const long long hi = std::min(half - 1, Round(fHigh / df) + 1);
    for (long long i = 0; i < std::min(lo, static_cast<long long>(M)); ++i) Re[i] = Im[i] = 0.0;
    for (long long i = lo; i <= hi; ++i) {
        const double K = ToneburstFactor(df * static_cast<double>(i), F, n);
        Re[i] *= K;
        Im[i] *= K;
    }
    if (hi + 1 < half)
        for (long long i = std::max(hi + 1, lo); i < static_cast<long long>(M); ++i) Re[i] = Im[i] = 0.0;
    return true;
}

int EnergyStorageLength(int Length, const RateConfig& Rate) {
    // A response of 1000 samples asks for 1500 points and gets 2048. The lower limit is applied
    // last, so it wins if the two limits conflict.
    long long N = NextPowerOf2(Round(1.5 * Length));
    while (N > Rate.BlockLength) N /= 2;
    while (N < 256LL * Rate.RateFactor) N *= 2;
    return static_cast<int>(N);
}

WaterfallResultPtr computeEnergyStorage(const DataArray& IR, const WaterfallSettings& S) {
    if (!S.Rate) return nullptr;
    const RateConfig& rc = *S.Rate;
    const double rate = rc.SampleRate;
    if (IR.size() < 4 || IR.size() > static_cast<std::size_t>(rc.BlockLength)) return nullptr;
    if (!std::all_of(IR.begin(), IR.end(), [](double v) { return std::isfinite(v); })) return nullptr;
    // A burst of no cycle has no spectrum (the side terms would divide by zero).
    if (S.BurstCycles < 1 || S.BurstCycles > 1000) return nullptr;
    if (!(S.Cycles >= 0.0 && S.Cycles <= 1000.0)) return nullptr;
    const double fHigh = std::min(19000.0 * rc.RateFactor, S.FreqMax);
    const double fLow = S.FreqMin;
    if (!(fLow > 0.0) || !(fHigh > fLow) || !std::isfinite(fHigh)) return nullptr;

    DisplayGrid grid;
    if (!BuildOctaveBands(grid, fHigh, fLow, 1.0 / 12.0)) return nullptr;

    auto R = std::make_shared<WaterfallResult>();
    R->Type = kWaterfallEnergyStorage;
    R->Settings = S;
    R->ComputedBurstCycles = S.BurstCycles;
    R->ESFreqs = *grid.OctaveFreqs;

    const long long d = Round(rate / 1000.0);
    const int N = EnergyStorageLength(static_cast<int>(IR.size()), rc);
    // The cap on N can make it smaller than the response, so the copy stops at N before the
    // padding.
    DataArray Re(IR.begin(), IR.begin() + std::min<std::size_t>(IR.size(), static_cast<std::size_t>(N)));
    Re.resize(static_cast<std::size_t>(N), 0.0);
    DataArray Im;
    if (!FFTRealAnySize(Re, Im, rc)) return nullptr;

    const bool eq = S.EQFlat;
    const double sampleLimit = 0.7 * N;
    double offset = -1000.0;
    DataArray x, y;
    R->ESSlices.reserve(R->ESFreqs.size());
    for (const double f : R->ESFreqs) {
        const double r = -PowerToDB(f / ESInverseFRef);
        double p = -1000.0;
        std::vector<CyclePoint> slice;
        x = Re;
        y = Im;
        ToneburstResponse(x, y, f, S.BurstCycles, rate);
        if (!EnergyStorageFFT(x, y, rc)) return nullptr;
        double previous = -1.0;
        // c = 0.2·k with a tolerance, so that a limit that is a multiple of 0.2 is reached.
        for (long long k = 0;; ++k) {
            const double c = 0.2 * static_cast<double>(k);
            if (c > S.Cycles + 1e-9) break;
            const long long s = Round(c * rate / f) + d;
            if (static_cast<double>(s) >= sampleLimit) break;
            // Computed back from the rounded sample, so the point sits where it was read: at 48000
            // Hz and f = 1000, c = 0.2 asks for 9.6 samples, reads 10 and is stored as 0.2083
            // cycles.
            const double cycles = static_cast<double>(s - d) * f / rate;
            // At high frequencies two steps can round to one sample: at 48000 Hz and f = 19000 a
            // step is 0.505 samples, so k = 1 and k = 2 both give sample 1 and the second is
            // dropped.
            if (!slice.empty() && cycles == previous) continue;
            previous = cycles;
            const std::size_t i = static_cast<std::size_t>(s);
            // The burst factor peaks at 1 for any f while its width grows with f, which makes the
            // time signal grow in proportion to f. Dividing the power by f squared takes that
            // growth out.
            const double L = PowerToDB((x[i] * x[i] + y[i] * y[i]) / (f * f));
            slice.push_back({cycles, L});
            if (!eq) offset = std::max(offset, L);
            p = std::max(p, L);
        }
        if (eq) {
            // Lowering p by r leaves the curve's peak at r instead of at 0 dB.
            if (S.ESInverseF) p -= r;
            for (CyclePoint& point : slice) point.DB -= p;
            offset = 0.0;
        }
        R->ESSlices.push_back(std::move(slice));
    }
    R->LevelOffset = -offset;
    return R;
}

} // namespace kel
