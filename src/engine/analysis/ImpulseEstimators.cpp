/*
 * Locates peaks in an impulse response more finely than the sample grid by upsampling its start
 * through the spectrum. EstimateSyncFraction and EstimatePeakFraction upsample X in place and
 * climb to the nearest extremum, so the caller is left with the longer array. EstimateArrivalMs
 * only reads an array that is already upsampled, and Factor must be the one used for it. The
 * sample rate comes from CurrentRate at each call, not from the caller.
 */
#include "engine/analysis/ImpulseEstimators.h"

#include "dsp/FFT.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"

#include <cmath>
#include <cstdint>

namespace kel {

namespace {

bool IsPowerOfTwo(std::int64_t n) {
    return n >= 4 && (n & (n - 1)) == 0;
}

// The any-size transforms serve the program's block sizes; other powers of two get a table of their own.
bool ForwardReal(DataArray& re, DataArray& im, const RateConfig& rc) {
    if (FFTRealAnySize(re, im, rc)) return true;
    // A table made for exactly this length lets the kernel run on sizes that the shared transform
    // turns down.
    const SineTablePtr t = MakeSineTable(static_cast<int>(re.size()));
    im.assign(re.size(), 0.0);
    FFTKernel(re.data(), im.data(), *t, true);
    return true;
}

bool InverseComplex(DataArray& re, DataArray& im, const RateConfig& rc) {
    if (FFTComplexAnySize(re, im, rc)) return true;
    // At the long block's size a refusal while closing means the program is ending, not that the
    // size is unknown, so no table is built and the caller gets False.
    if (IsClosing() && re.size() == static_cast<std::size_t>(262144 * rc.RateFactor)) return false;
    const SineTablePtr t = MakeSineTable(static_cast<int>(re.size()));
    FFTKernel(re.data(), im.data(), *t, false);
    return true;
}

bool SameSign(double a, double b) {
    return (a >= 0.0) == (b >= 0.0);
}

} // namespace

bool UpsampleByFFT(DataArray& X, int N, int Factor) {
    if (N < 0) N = 0;
    X.resize(N, 0.0);
    const std::int64_t total = static_cast<std::int64_t>(N) * Factor;
    // The cap of 2^26 points also keeps the total within int. X has already been cut or padded to
    // N here.
    if (!IsPowerOfTwo(N) || Factor < 1 || !IsPowerOfTwo(total) || total > (1 << 26)) return false;
    const RateSnapshot rc = CurrentRate();
    DataArray im;
    ForwardReal(X, im, *rc);
    const int m = static_cast<int>(total);
    X.resize(m, 0.0);
    im.resize(m, 0.0);
    // The upper half holds the negative frequencies and must stay at the end of the longer
    // spectrum: with N = 8 and Factor = 2, bins 4..7 move to 12..15 and zeros fill the gap. At
    // Factor 1 source and target coincide, and the clearing would wipe the bins.
    if (m != N) {
        for (int i = N - 1; i >= N / 2; --i) {
            const int dst = m - N + i;
            X[dst] = X[i];
            im[dst] = im[i];
            X[i] = 0.0;
            im[i] = 0.0;
        }
    }
    return InverseComplex(X, im, *rc);
}

double EstimateSyncFraction(DataArray& X, int N, int Factor, int IRShift, int& Index) {
    Index = 0;
    if (!UpsampleByFFT(X, N, Factor) || X.empty()) return 0.0;
    const long long rate = CurrentRate()->SampleRate;
    const int len = static_cast<int>(X.size());
    // At 48000 Hz, IRShift 1 and Factor 8 this is 48 * 8 = 384. The double modulo below brings
    // negative positions into 0 .. len - 1 too.
    const long long nominal = static_cast<long long>(RoundHalfEven(IRShift * rate / 1000.0)) * Factor;
    int a = static_cast<int>(((nominal % len) + len) % len);
    const int start = a;
    auto next = [len](int i) { return i + 1 == len ? 0 : i + 1; };
    auto prev = [len](int i) { return i == 0 ? len - 1 : i - 1; };
    // Each step goes to a strictly larger magnitude, so neither climb can go round for ever.
    while (SameSign(X[next(a)], X[a]) && std::fabs(X[next(a)]) > std::fabs(X[a])) a = next(a);
    if (a == start)
        while (SameSign(X[prev(a)], X[a]) && std::fabs(X[prev(a)]) > std::fabs(X[a])) a = prev(a);
    Index = a;
    const long long scaled = rate * Factor;
    const long long origin = static_cast<long long>(IRShift) * rate * Factor / 1000;
    return static_cast<double>(a - origin) / static_cast<double>(scaled);
}

double EstimatePeakFraction(DataArray& X, int N, int Factor, int IRShift) {
    int index = 0;
    return EstimateSyncFraction(X, N, Factor, IRShift, index);
}

double EstimateArrivalMs(const DataArray& X, int Factor) {
    if (X.empty() || Factor < 1) return 0.0;
    int d = 0;
    double c = -1.0;
    for (int i = 0; i < static_cast<int>(X.size()); ++i)
        if (std::fabs(X[i]) > c) {
            c = std::fabs(X[i]);
            d = i;
        }
    const double e = 1.0 / (static_cast<double>(Factor) * CurrentRate()->SampleRate);
    // The 5 ms search span in upsampled samples: 1920 at 48000 Hz and Factor 8.
    const int w = static_cast<int>(std::max(RoundHalfEven(0.005 / e), 0.0));
    double h = 0.1 * c;
    bool above = false;
    for (int i = std::max(d - w, 1); i <= d - 1; ++i) {
        const double v = std::fabs(X[i]);
        if (!above) {
            if (v > h) {
                above = true;
                h = v;
            }
        } else if (v > h) {
            h = v; // follow the rise to its first local maximum
        } else {
            // The first sample that does not rise ends the search, so the one before it is the
            // maximum. If this is never reached, d stays on the largest peak.
            d = i - 1;
            break;
        }
    }
    // w / 5 is 1 ms, so the subtraction below cannot give a negative time; d = 768 at 384000
    // samples per second gives 2 - 1 = 1 ms.
    if (d < w / 5.0) return 0.0;
    return e * d * 1000.0 - 1.0;
}

} // namespace kel
