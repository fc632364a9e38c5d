#include "dsp/Envelope.h"

#include "dsp/FFT.h"
#include "dsp/Rounding.h"

#include <algorithm>
#include <vector>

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

namespace {

// Where TailNoiseLevel puts its noise window in a response of Size samples: samples Start .. End
// (inclusive, End - Start = Width samples apart), the integration keeping the samples before Start.
struct TailWindow {
    long long Length = 0; // the response as cut
    long long Start = 0;
    long long End = 0;
    long long Width = 0;
};

TailWindow TailWindowAt(long long Size, double Rate, double ExpectedRT60) {
    const long long guard = RoundToInt(0.15 * Rate);
    const long long w = RoundToInt(0.1 * Rate);
    // The decay is integrated over twice the expected time: a room that rings up to twice as long as
    // expected still has its 35 dB of decay (T30) inside, and its noise estimate comes after the decay
    // rather than from it.
    const long long cap =
        std::max(0LL, static_cast<long long>(RoundToInt(Rate * 2.0 * ExpectedRT60)) + guard + 2 * w);
    TailWindow t;
    t.Length = std::min(Size, cap);
    t.End = t.Length - guard - 1;
    t.Start = t.End - w;
    t.Width = w;
    return t;
}

// Variance of IR[From .. From + Width] (Width + 1 samples) over Width: the noise power per sample.
double WindowPower(const DataArray& IR, long long From, long long Width) {
    double sum = 0.0;
    for (long long i = From; i <= From + Width; ++i) sum += IR[i];
    const double mean = sum / Width;
    double var = 0.0;
    for (long long i = From; i <= From + Width; ++i) var += (IR[i] - mean) * (IR[i] - mean);
    return var / Width;
}

} // namespace

bool TailNoiseLevel(DataArray& IR, int Count, double SweepSampleRate, double ExpectedRT60) {
    const TailWindow t = TailWindowAt(static_cast<long long>(IR.size()), SweepSampleRate, ExpectedRT60);
    // The noise window must fit, and at least one sample must stay before it after dropping Count.
    if (t.Width < 1 || t.Start < 0 || Count < 0 || t.Start - Count <= 0) return false;

    IR.resize(static_cast<size_t>(t.Length));
    const double noise = WindowPower(IR, t.Start, t.Width); // noise power per sample

    const long long n = t.Start - Count;
    IR.erase(IR.begin(), IR.begin() + Count);
    IR.resize(static_cast<size_t>(n));
    IR[n - 1] = noise;
    for (long long k = n - 2; k >= 0; --k) IR[k] = IR[k] * IR[k] + IR[k + 1] - noise;

    return true;
}

DecayIntegration IntegrateDecay(DataArray& IR, double SweepSampleRate, double ExpectedRT60) {
    DecayIntegration result;
    result.IntegratedRT60 = ExpectedRT60;
    const double rate = SweepSampleRate;
    const long long size = static_cast<long long>(IR.size());
    const long long second = RoundToInt(rate);
    const long long w = RoundToInt(0.1 * rate);

    // The late stretch, 2 s .. 1 s before the end (clear of what the deconvolution puts just before
    // the peak): the median power of its 0.1 s blocks is the noise a fitting window finds.
    double late = 0.0;
    const long long lateFrom = size - 2 * second, safeEnd = size - second;
    if (w >= 1 && lateFrom >= 0) {
        std::vector<double> blocks;
        for (long long b = lateFrom; b + w < safeEnd; b += w) blocks.push_back(WindowPower(IR, b, w));
        if (!blocks.empty()) {
            std::nth_element(blocks.begin(), blocks.begin() + blocks.size() / 2, blocks.end());
            late = blocks[blocks.size() / 2];
        }
    }
    // Whether the window for Expected lies on the decay in a way that matters: its power (with the
    // next 0.2 s) is more than twice the late noise, and subtracted over the integration it exceeds 3 % of
    // the energy left at -35 dB (1e-5 of all). Windows that reach into the last second are taken as they are.
    double total = 0.0; // energy of the samples before `summed`
    long long summed = 0;
    auto onDecay = [&](double expected) {
        const TailWindow t = TailWindowAt(size, rate, expected);
        if (lateFrom < 0 || t.Start <= 0 || t.End >= safeEnd) return false;
        const double power = WindowPower(IR, t.Start, t.Width);
        // Against the fluctuation of narrow-band noise, the window and the two 0.1 s blocks after it
        // must lie above the noise (their median), not the window alone.
        double near[3] = {power, 0.0, 0.0};
        for (int b = 1; b < 3; ++b)
            near[b] = t.Start + (b + 1) * w < safeEnd ? WindowPower(IR, t.Start + b * w, w) : power;
        std::sort(near, near + 3);
        if (!(near[1] > 2.0 * late)) return false;
        // The windows are tried in increasing order: the energy before each extends the last sum.
        for (; summed < t.Start; ++summed) total += IR[summed] * IR[summed];
        return power * static_cast<double>(t.Start) > 1e-5 * total;
    };

    double expected = ExpectedRT60;
    if (onDecay(expected)) {
        result.LongerThanExpected = true;
        // The track bar's steps, up to the window that ends just before the last second.
        for (int step = 1;; ++step) {
            const double next = ExpectedRT60 + 0.1 * step;
            if (TailWindowAt(size, rate, next).End >= safeEnd) break;
            expected = next;
            if (!onDecay(expected)) break;
        }
    }
    result.IntegratedRT60 = expected;
    if (!TailNoiseLevel(IR, 0, rate, expected)) {
        result.TailTooShort = true;
        return result;
    }
    // The energy still to come cannot be negative: where the noise-compensated integral reaches zero,
    // the decay has sunk into the noise and ends.
    const auto end = std::find_if(IR.begin(), IR.end(), [](double e) { return !(e > 0.0); });
    IR.erase(end, IR.end());
    return result;
}

} // namespace kel
