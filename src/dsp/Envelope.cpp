#include "dsp/Envelope.h"

#include "dsp/FFT.h"
#include "dsp/Rounding.h"

#include <algorithm>

namespace kel {

namespace {

long long LongTransformLength(const RateConfig& rc) {
    return 262144LL * rc.RateFactor;
}

} // namespace

bool AnalyticEnvelope(DataArray& X, int Skip, const RateConfig& rc, const TFirstOrderFilter* Smoother) {
    const long long len = static_cast<long long>(X.size());
    if (Skip < 0 || Skip >= len - 1) return false;
    X.erase(X.begin(), X.begin() + Skip);
    X.resize(static_cast<size_t>(len - Skip - 1));
    const long long n = LongTransformLength(rc);
    X.resize(static_cast<size_t>(n), 0.0);

    DataArray im;
    if (!FFTReal(X, im, rc)) return false;
    // Keep DC, double the positive frequencies (Nyquist included), clear the negative ones.
    for (long long j = 1; j <= n / 2; ++j) {
        X[j] *= 2.0;
        im[j] *= 2.0;
    }
    std::fill(X.begin() + n / 2 + 1, X.end(), 0.0);
    std::fill(im.begin() + n / 2 + 1, im.end(), 0.0);
    if (!FFTComplex(X, im, rc)) return false;
    for (long long i = 0; i < n; ++i) X[i] = X[i] * X[i] + im[i] * im[i];

    if (Smoother) ForwardBackwardPass(X, *Smoother);
    return true;
}

void SquareArray(DataArray& X, const RateConfig& rc) {
    for (double& x : X) x *= x;
    X.resize(static_cast<size_t>(LongTransformLength(rc)), 0.0);
}

bool TailNoiseLevel(DataArray& IR, int Count, double SweepSampleRate, double ExpectedRT60) {
    const double rate = SweepSampleRate;
    const long long guard = RoundToInt(0.15 * rate);
    const long long w = RoundToInt(0.1 * rate);
    // The decay is integrated over twice the expected time: a room that rings up to twice as long as
    // expected still has its 35 dB of decay (T30) inside, and its noise estimate comes after the decay
    // rather than from it.
    const long long cap =
        std::max(0LL, static_cast<long long>(RoundToInt(rate * 2.0 * ExpectedRT60)) + guard + 2 * w);
    const long long len = std::min(static_cast<long long>(IR.size()), cap);
    const long long m = len - guard - 1;
    const long long windowStart = m - w;
    // The noise window must fit, and at least one sample must stay before it after dropping Count.
    if (w < 1 || windowStart < 0 || Count < 0 || windowStart - Count <= 0) return false;

    IR.resize(static_cast<size_t>(len));
    double sum = 0.0;
    for (long long i = windowStart; i <= m; ++i) sum += IR[i];
    const double mean = sum / w;
    double var = 0.0;
    for (long long i = windowStart; i <= m; ++i) var += (IR[i] - mean) * (IR[i] - mean);
    const double noise = var / w; // noise power per sample

    const long long n = windowStart - Count;
    IR.erase(IR.begin(), IR.begin() + Count);
    IR.resize(static_cast<size_t>(n));
    IR[n - 1] = noise;
    for (long long k = n - 2; k >= 0; --k) IR[k] = IR[k] * IR[k] + IR[k + 1] - noise;

    return true;
}

} // namespace kel
