#include "views3d/WaveletSpectro.h"

#include "dsp/AtomicSharedPtr.h"
#include "dsp/DataMath.h"
#include "dsp/FFT.h"
#include "dsp/FreqAxis.h"
#include "dsp/Rounding.h"
#include "dsp/Spline.h"
#include "views3d/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace kel {
namespace {

// The last coefficient set built; sets are immutable, so every computation holds the one it loaded.
AtomicSharedPtr<const WaveletCoefficients>& CoefficientCache() {
    static AtomicSharedPtr<const WaveletCoefficients> cache;
    return cache;
}

// How one output frequency is read from the bins: the spline interval it lies in with its weights, or,
// outside the bins, the straight line through the end interval.
struct SplinePoint {
    std::size_t k = 1;    // interval X[k-1] .. X[k]
    bool outside = false; // beyond the data: the end interval's line
    double x = 0.0;       // the abscissa (log of frequency)
    double dx = 0.0;
    SplineWeights w{};
};

// The resampling of every time step onto the output axis: SplineOnLogAxis with the abscissae and the
// intervals found once.
struct SplinePlan {
    DataArray X; // SafeLn(1e5·f) of the bins
    std::vector<SplinePoint> points;
    // The bins any point reads (an interval's ends and their neighbours, for the slopes), ascending.
    std::vector<std::size_t> needed;

    SplinePlan(const DataArray& BinFreqs, const DataArray& Axis) : X(BinFreqs.size()) {
        for (std::size_t i = 0; i < X.size(); ++i) X[i] = SafeLn(1e5 * BinFreqs[i]);
        const std::size_t h = X.size() - 1;
        points.resize(Axis.size());
        for (std::size_t n = 0; n < Axis.size(); ++n) {
            SplinePoint& p = points[n];
            p.x = SafeLn(1e5 * Axis[n]);
            if (p.x < X[0] || p.x > X[h]) {
                p.outside = true;
                p.k = p.x < X[0] ? 1 : h;
                continue;
            }
            p.k = SplineIntervalOf(X, p.x);
            p.dx = X[p.k] - X[p.k - 1];
            p.w = SplineWeightsAt(X[p.k - 1], X[p.k], p.x);
        }
        std::vector<bool> reads(X.size(), false);
        for (const SplinePoint& p : points)
            for (std::size_t i = p.k < 2 ? 0 : p.k - 2; i <= std::min(p.k + 1, h); ++i) reads[i] = true;
        for (std::size_t i = 0; i < reads.size(); ++i)
            if (reads[i]) needed.push_back(i);
    }

    double Value(const SplinePoint& p, const DataArray& Y) const {
        const std::size_t k = p.k;
        if (p.outside) {
            const double m = (Y[k] - Y[k - 1]) / GuardedDifference(X[k - 1], X[k]);
            return m * p.x + (Y[k] - m * X[k]);
        }
        if (p.dx == 0.0) return Y[k];
        double s0 = 0.0, s1 = 0.0;
        SplineIntervalSlopes(X, Y, k, s0, s1);
        const double r = SplineCubic(p.w, Y[k - 1], Y[k], s0, s1, p.dx);
        return std::isfinite(r) ? r : p.w.a * Y[k - 1] + p.w.b * Y[k];
    }
};

// What every column reads: the spectrum, the per-column rotation, the smoothing and the resampling.
struct Inputs {
    DataArray XRe, XIm;         // the spectrum, N/2 bins
    DataArray StepCos, StepSin; // rotation by one column step, per bin
    std::shared_ptr<const WaveletCoefficients> C;
    const SplinePlan* Plan = nullptr;
    double Start = 0.0; // time of column 0 from the first sample (0)
    double Step = 0.0;  // time between columns
};

// Columns computed together: their smoothing passes run side by side, so the passes' recursion along
// the bins (each bin waits for its neighbour) keeps several independent chains busy at once.
constexpr int kLanes = 8;

using v2d = double __attribute__((vector_size(16)));
#if defined(__x86_64__)
using v4d = double __attribute__((vector_size(32)));
#endif

// One bin of the smoothing over all lanes: cur = cur·g - near·a, and cur becomes the next bin's near.
template <class V, std::size_t K>
inline __attribute__((always_inline)) void SmoothBin(double* cur, V (&near)[K], double g, double a) {
    constexpr std::size_t W = sizeof(V) / sizeof(double);
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) {
        V c;
        __builtin_memcpy(&c, cur + k * W, sizeof(V));
        c = c * g - near[k] * a;
        __builtin_memcpy(cur + k * W, &c, sizeof(V));
        near[k] = c;
    }
}

// The smoothing of kLanes time steps at once on x, bin i of lane l at x[i·2·kLanes + l] (real parts)
// and x[i·2·kLanes + kLanes + l] (imaginary parts): per lane exactly LogIIRSmooth. The 2·kLanes values
// of a bin are held in vectors of V, and each recursion keeps the bin it just computed in registers.
// Every lane does exactly the scalar arithmetic (the build forbids contraction into fused
// multiply-adds), so the result does not depend on the vector width.
template <class V>
inline __attribute__((always_inline)) void SmoothLanesBody(double* x, const double* g, const double* a,
                                                           std::size_t M) {
    constexpr std::size_t L = 2 * kLanes;
    constexpr std::size_t W = sizeof(V) / sizeof(double);
    constexpr std::size_t K = L / W;
    V near[K];
    for (int pass = 0; pass < 3; ++pass) {
        __builtin_memcpy(&near, x, sizeof near);
        for (std::size_t i = 1; i < M; ++i) SmoothBin(x + i * L, near, g[i], a[i]);
        __builtin_memcpy(&near, x + (M - 1) * L, sizeof near);
        for (std::size_t i = M - 1; i-- > 0;) SmoothBin(x + i * L, near, g[i + 1], a[i + 1]);
    }
}

void SmoothLanesPlain(double* x, const double* g, const double* a, std::size_t M) {
    SmoothLanesBody<v2d>(x, g, a, M);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void SmoothLanesAvx2(double* x, const double* g, const double* a,
                                                     std::size_t M) {
    SmoothLanesBody<v4d>(x, g, a, M);
}
#endif

void SmoothLanes(DataArray& W, const WaveletCoefficients& C) {
    using Fn = void (*)(double*, const double*, const double*, std::size_t);
#if defined(__x86_64__)
    static const Fn fn = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? Fn{&SmoothLanesAvx2} : Fn{&SmoothLanesPlain};
    }();
#else
    static const Fn fn = &SmoothLanesPlain;
#endif
    fn(W.data(), C.Gain.data(), C.Pole.data(), static_cast<std::size_t>(C.M));
}

// Columns [j0, j1) into Rows, with the running peak per output frequency in Peak.
void ComputeColumns(const Inputs& In, int j0, int j1, TDAArray& Rows, DataArray& Peak) {
    constexpr int L = 2 * kLanes;
    const std::size_t half = In.XRe.size();
    const std::size_t M = static_cast<std::size_t>(In.C->M);
    const std::size_t F = In.Plan->points.size();
    const DataArray& f = In.C->BinFreqs;
    // The rotated spectrum of the next column, advanced by one step per column.
    DataArray cRe(half), cIm(half);
    const double t0 = In.Start + j0 * In.Step;
    for (std::size_t i = 0; i < half; ++i) {
        const double angle = TwoPi * f[i] * t0;
        const double c = std::cos(angle), s = std::sin(angle);
        cRe[i] = In.XRe[i] * c - In.XIm[i] * s;
        cIm[i] = In.XRe[i] * s + In.XIm[i] * c;
    }
    DataArray W(M * L, 0.0);
    DataArray re(M), im(M);
    for (int j = j0; j < j1; j += kLanes) {
        const int lanes = std::min(kLanes, j1 - j);
        for (std::size_t i = 0; i < half; ++i) {
            double* w = W.data() + i * L;
            double r = cRe[i], m = cIm[i];
            for (int l = 0; l < lanes; ++l) {
                w[l] = r;
                w[kLanes + l] = m;
                const double next = r * In.StepCos[i] - m * In.StepSin[i];
                m = r * In.StepSin[i] + m * In.StepCos[i];
                r = next;
            }
            cRe[i] = r;
            cIm[i] = m;
        }
        std::fill(W.begin() + static_cast<std::ptrdiff_t>(half * L), W.end(), 0.0);
        SmoothLanes(W, *In.C);
        for (int l = 0; l < lanes; ++l) {
            for (const std::size_t i : In.Plan->needed) {
                re[i] = W[i * L + l];
                im[i] = W[i * L + kLanes + l];
            }
            DataArray& row = Rows[static_cast<std::size_t>(j + l)];
            row.resize(F);
            for (std::size_t n = 0; n < F; ++n) {
                const SplinePoint& p = In.Plan->points[n];
                const double a = In.Plan->Value(p, re), b = In.Plan->Value(p, im);
                const double v = std::sqrt(a * a + b * b);
                row[n] = v;
                Peak[n] = std::max(Peak[n], v);
            }
        }
    }
}

} // namespace

int WaveletTransformLength(int Mode, int RateFactor) {
    const int k = std::max(RateFactor, 1);
    return Mode >= 0 && Mode <= 3 ? (4096 << Mode) * k : 4096 * k;
}

int WaveletBinCount(int N, double Bandwidth) {
    return static_cast<int>(RoundHalfEven(ShiftOctaves(N / 2.0, Bandwidth / 2.0)));
}

std::shared_ptr<const WaveletCoefficients> WaveletSmoothingFor(int M, double Bandwidth, int N,
                                                               double SampleRate) {
    if (M < 2 || N < 2 || !(Bandwidth > 0.0) || !(SampleRate > 0.0)) return nullptr;
    if (auto c = CoefficientCache().load();
        c && c->M == M && c->Bandwidth == Bandwidth && c->N == N && c->SampleRate == SampleRate)
        return c;
    auto c = std::make_shared<WaveletCoefficients>();
    c->M = M;
    c->Bandwidth = Bandwidth;
    c->N = N;
    c->SampleRate = SampleRate;
    c->BinFreqs.resize(static_cast<std::size_t>(M));
    c->Gain.assign(static_cast<std::size_t>(M), 1.0);
    c->Pole.assign(static_cast<std::size_t>(M), 0.0);
    const double k = TwoPi / (Ln2 * Bandwidth);
    for (int i = 0; i < M; ++i) {
        c->BinFreqs[i] = SampleRate / N * i;
        if (i < 2) continue;
        const double a = -std::exp(-k * std::log(c->BinFreqs[i] / c->BinFreqs[i - 1]));
        c->Pole[i] = a;
        c->Gain[i] = 1.0 + a;
    }
    std::shared_ptr<const WaveletCoefficients> done = std::move(c);
    CoefficientCache().store(done);
    return done;
}

bool LogIIRSmooth(DataArray& Re, DataArray& Im, const WaveletCoefficients& C) {
    const std::size_t M = static_cast<std::size_t>(C.M);
    if (M < 2 || Re.size() != M || Im.size() != M || C.Gain.size() != M || C.Pole.size() != M) {
        std::fprintf(stderr, "LogIIR fail: %zu and %zu values for %zu coefficients\n", Re.size(), Im.size(),
                     M);
        return false;
    }
    double* x = Re.data();
    double* y = Im.data();
    const double* g = C.Gain.data();
    const double* a = C.Pole.data();
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t i = 1; i < M; ++i) {
            x[i] = x[i] * g[i] - x[i - 1] * a[i];
            y[i] = y[i] * g[i] - y[i - 1] * a[i];
        }
        for (std::size_t i = M - 1; i-- > 0;) {
            x[i] = x[i] * g[i + 1] - x[i + 1] * a[i + 1];
            y[i] = y[i] * g[i + 1] - y[i + 1] * a[i + 1];
        }
    }
    return true;
}

WaterfallResultPtr ComputeWaveletSpectrogram(const DataArray& IR, const WaterfallSettings& S, int Threads) {
    const int freqCount = S.WaveletFreqCount, timeCount = S.WaveletTimeCount;
    if (!S.Rate || freqCount < 2 || timeCount < 2) return nullptr;
    if (!(S.WaveletMinFreq > 0.0) || !(S.WaveletMaxFreq > S.WaveletMinFreq) ||
        !std::isfinite(S.WaveletMaxFreq) || !(S.WaveletTimeSpan > S.WaveletStartTime) ||
        !std::isfinite(S.WaveletTimeSpan) || !(S.WaveletSmoothing > 0.0) ||
        !std::isfinite(S.WaveletSmoothing))
        return nullptr;
    for (const double v : IR)
        if (!std::isfinite(v)) return nullptr;
    const RateConfig& rc = *S.Rate;
    const int N = WaveletTransformLength(S.WaveletFFTMode, rc.RateFactor);
    const int M = WaveletBinCount(N, S.WaveletSmoothing);

    // One transform of the response, cut or zero-padded to N.
    Inputs in;
    DataArray re(IR.begin(), IR.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(IR.size(), N)));
    re.resize(static_cast<std::size_t>(N), 0.0);
    DataArray im;
    if (!FFTRealAnySize(re, im, rc)) return nullptr;
    const std::size_t half = static_cast<std::size_t>(std::min(N / 2, M));
    re.resize(half);
    im.resize(half);
    in.XRe = std::move(re);
    in.XIm = std::move(im);

    in.C = WaveletSmoothingFor(M, S.WaveletSmoothing, N, rc.SampleRate);
    if (!in.C) return nullptr;
    auto result = std::make_shared<WaterfallResult>();
    result->Type = kWaterfallWavelet;
    result->Settings = S;
    result->WaveletFreqCount = freqCount;
    result->WaveletTimeCount = timeCount;
    if (!MakeLogAxis(freqCount, result->WaveletFreqAxis, S.WaveletMinFreq, S.WaveletMaxFreq)) return nullptr;
    const SplinePlan plan(in.C->BinFreqs, result->WaveletFreqAxis);
    in.Plan = &plan;
    // Time counts from the first sample of the response.
    in.Start = 0.0;
    in.Step = (S.WaveletTimeSpan - S.WaveletStartTime) / (timeCount - 1);
    in.StepCos.resize(half);
    in.StepSin.resize(half);
    for (std::size_t i = 0; i < half; ++i) {
        const double angle = TwoPi * in.C->BinFreqs[i] * in.Step;
        in.StepCos[i] = std::cos(angle);
        in.StepSin[i] = std::sin(angle);
    }

    // Columns in contiguous blocks, one per thread (the pool's workers and this one); each block keeps
    // its own peaks.
    static_assert(kWaveletMaxThreads <= kViewWorkers + 1, "every block has a thread of its own");
    int threads = Threads > 0 ? Threads
                              : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                           kWaveletMaxThreads);
    threads = std::clamp(threads, 1, std::min(kWaveletMaxThreads, timeCount));
    result->WaveletRows.resize(static_cast<std::size_t>(timeCount));
    std::vector<DataArray> peaks(static_cast<std::size_t>(threads),
                                 DataArray(static_cast<std::size_t>(freqCount), 0.0));
    auto block = [&](int t) { return static_cast<int>(static_cast<long long>(timeCount) * t / threads); };
    RunParts(threads, threads - 1, [&](int t) {
        ComputeColumns(in, block(t), block(t + 1), result->WaveletRows, peaks[static_cast<std::size_t>(t)]);
    });
    DataArray& peak = peaks[0];
    for (int t = 1; t < threads; ++t)
        for (int n = 0; n < freqCount; ++n) peak[n] = std::max(peak[n], peaks[t][n]);

    // dB against the peak (each frequency's own with EQ flat); a zero peak gives the floor.
    const double overall = *std::max_element(peak.begin(), peak.end());
    for (DataArray& row : result->WaveletRows)
        for (int n = 0; n < freqCount; ++n) {
            const double ref = S.EQFlat ? peak[n] : overall;
            row[n] = ref > 1e-30 ? std::max(AmplitudeToDB(row[n] / ref), kWaveletFloorDB) : kWaveletFloorDB;
        }
    return result;
}

} // namespace kel
