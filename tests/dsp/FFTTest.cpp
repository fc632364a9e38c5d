#include "dsp/FFT.h"

#include "dsp/RateConfig.h"

#include "support/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

namespace kel {
namespace {

// The plain kernel, step by step as the transform is defined: Gold-Rader bit reversal, then the
// twiddle-outer radix-2 stages with the table index stepped forward and back. The production kernel
// must match it bit for bit.
void ReferenceKernel(double* re, double* im, const DataArray& T, int M, bool negative) {
    int r = 0;
    for (int i = 0; i <= M - 3; ++i) {
        if (i < r) {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
        int h = M / 2;
        while (r >= h) {
            r -= h;
            h /= 2;
        }
        r += h;
    }
    const int q4 = M / 4;
    int step = 0;
    int m = 0;
    for (int h = 1; h <= M / 2; h *= 2) {
        if (h >= 2) step = (h == 2) ? q4 : step / 2; // (M/4) div (h/2)
        for (int j = 0; j < h; ++j) {
            double s, c;
            if (h == 1) {
                s = T[0];
                c = T[q4];
            } else if (j < h / 2) {
                s = T[m];
                c = T[q4 - m];
            } else {
                s = T[m];
                c = -T[q4 - m];
            }
            if (negative) s = -s;
            for (int p = j; p <= M - 1; p += 2 * h) {
                const int q = p + h;
                const double tre = c * re[q] - s * im[q];
                const double tim = c * im[q] + s * re[q];
                re[q] = re[p] - tre;
                im[q] = im[p] - tim;
                re[p] = re[p] + tre;
                im[p] = im[p] + tim;
            }
            if (h >= 2) m += (j < h / 2) ? step : -step; // forward up to M/4 at j = h/2, then back
        }
        EXPECT_EQ(m, 0) << "table index must be back at 0 after stage " << h;
    }
}

bool BitIdentical(const DataArray& a, const DataArray& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

using test::Noise;

// Relative RMS error of (re, im) against a long-double reference.
double RelRms(const DataArray& re, const DataArray& im, const std::vector<long double>& rr,
              const std::vector<long double>& ri) {
    long double err = 0, ref = 0;
    for (std::size_t j = 0; j < re.size(); ++j) {
        const long double dr = re[j] - rr[j], di = im[j] - ri[j];
        err += dr * dr + di * di;
        ref += rr[j] * rr[j] + ri[j] * ri[j];
    }
    return static_cast<double>(std::sqrt(err / ref));
}

// Direct DFT in long double with exact long-double twiddles.
void DirectDft(const DataArray& xr, const DataArray& xi, bool negative, std::vector<long double>& outR,
               std::vector<long double>& outI) {
    const std::size_t M = xr.size();
    std::vector<long double> cw(M), sw(M);
    const long double pi = 3.141592653589793238462643383279502884L;
    for (std::size_t n = 0; n < M; ++n) {
        cw[n] = cosl(2 * pi * n / M);
        sw[n] = sinl(2 * pi * n / M);
    }
    const long double sign = negative ? -1 : 1;
    outR.assign(M, 0);
    outI.assign(M, 0);
    for (std::size_t j = 0; j < M; ++j) {
        long double ar = 0, ai = 0;
        std::size_t idx = 0;
        for (std::size_t n = 0; n < M; ++n) {
            const long double c = cw[idx], s = sign * sw[idx];
            ar += xr[n] * c - xi[n] * s;
            ai += xr[n] * s + xi[n] * c;
            idx += j;
            if (idx >= M) idx -= M;
        }
        outR[j] = ar;
        outI[j] = ai;
    }
}

// Radix-2 FFT entirely in long double with twiddles from sinl/cosl: an independent oracle for the
// large sizes where a direct DFT is too slow.
void LongDoubleFft(const DataArray& xr, const DataArray& xi, bool negative, std::vector<long double>& re,
                   std::vector<long double>& im) {
    const std::size_t M = xr.size();
    re.assign(xr.begin(), xr.end());
    im.assign(xi.begin(), xi.end());
    for (std::size_t i = 1, r = 0; i < M; ++i) {
        std::size_t bit = M >> 1;
        for (; r & bit; bit >>= 1) r ^= bit;
        r ^= bit;
        if (i < r) {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
    }
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<long double> cw(M / 2), sw(M / 2);
    for (std::size_t n = 0; n < M / 2; ++n) {
        cw[n] = cosl(2 * pi * n / M);
        sw[n] = (negative ? -1 : 1) * sinl(2 * pi * n / M);
    }
    for (std::size_t h = 1; h < M; h *= 2) {
        const std::size_t stride = M / (2 * h);
        for (std::size_t g = 0; g < M; g += 2 * h)
            for (std::size_t j = 0; j < h; ++j) {
                const long double c = cw[j * stride], s = sw[j * stride];
                const std::size_t p = g + j, q = p + h;
                const long double tr = c * re[q] - s * im[q], ti = c * im[q] + s * re[q];
                re[q] = re[p] - tr;
                im[q] = im[p] - ti;
                re[p] += tr;
                im[p] += ti;
            }
    }
}

class FFTTest : public ::testing::Test {
protected:
    void SetUp() override { SetRate(48000); }
    void TearDown() override {
        SetClosing(false);
        SetRate(48000);
    }
    void SetRate(int rate) {
        rc_ = MakeRateConfig(rate);
        BuildSineTables(rc_);
    }
    RateConfig rc_ = MakeRateConfig(48000); // the rate the transforms are called with
};

TEST_F(FFTTest, TableValuesAndLength) {
    const SineTablePtr t = MakeSineTable(4096);
    ASSERT_EQ(t->Sin.size(), 1025u);
    EXPECT_EQ(t->Sin[0], 0.0);
    EXPECT_EQ(t->Sin[1024], 1.0);
    EXPECT_EQ(t->Sin[512], static_cast<double>(sinl(3.141592653589793238462643383279502884L / 4)));
    for (int i = 0; i <= 1024; ++i) EXPECT_NEAR(t->Sin[i], std::sin(2 * M_PI * i / 4096), 2.3e-16);
}

// Every kernel build (portable, AVX2, AVX-512 where the processor has them) gives exactly the bits of
// the plain kernel, at all sizes in use, both signs, for noise and for inputs with zeros of both signs;
// so does each build of the kernel that reads its input interleaved, into arrays that start as NaN
// (an element it failed to write would show).
TEST_F(FFTTest, KernelBitIdenticalToPlainKernel) {
    using Fn = void (*)(double*, double*, const TSineTable&, bool);
    using InterleavedFn = void (*)(const double*, double*, double*, const TSineTable&, bool);
    std::vector<std::pair<const char*, Fn>> kernels = {{"dispatch", &FFTKernel},
                                                       {"portable", &FFTKernelPortable}};
    std::vector<std::pair<const char*, InterleavedFn>> interleaved = {
        {"dispatch", &FFTKernelInterleaved}, {"portable", &FFTKernelInterleavedPortable}};
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        kernels.push_back({"avx2", &FFTKernelAvx2});
        interleaved.push_back({"avx2", &FFTKernelInterleavedAvx2});
    }
    if (__builtin_cpu_supports("avx512f")) {
        kernels.push_back({"avx512", &FFTKernelAvx512});
        interleaved.push_back({"avx512", &FFTKernelInterleavedAvx512});
    }
    for (int M : {4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072,
                  262144, 524288}) {
        const SineTablePtr t = MakeSineTable(M);
        DataArray re0 = Noise(M, M), im0 = Noise(M, M + 1);
        if (M >= 8) {
            re0[3] = -0.0;
            im0[3] = 0.0;
            im0[5] = -0.0;
        }
        for (bool negative : {true, false}) {
            DataArray rr = re0, ri = im0;
            ReferenceKernel(rr.data(), ri.data(), t->Sin, M, negative);
            for (auto& [name, fn] : kernels) {
                DataArray kr = re0, ki = im0;
                fn(kr.data(), ki.data(), *t, negative);
                EXPECT_TRUE(BitIdentical(kr, rr) && BitIdentical(ki, ri))
                    << name << " M=" << M << " negative=" << negative;
            }
            DataArray x(2 * M);
            for (int p = 0; p < M; ++p) {
                x[2 * p] = re0[p];
                x[2 * p + 1] = im0[p];
            }
            for (auto& [name, fn] : interleaved) {
                DataArray kr(M, NAN), ki(M, NAN);
                fn(x.data(), kr.data(), ki.data(), *t, negative);
                EXPECT_TRUE(BitIdentical(kr, rr) && BitIdentical(ki, ri))
                    << "interleaved " << name << " M=" << M << " negative=" << negative;
            }
        }
    }
}

// Accuracy against long-double references at every size the transforms accept, at both rates.
TEST_F(FFTTest, AccuracyAtEverySizeAndRate) {
    for (int rate : {48000, 96000}) {
        SetRate(rate);
        const int k = rc_.RateFactor;
        for (int base : {256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 131072, 262144}) {
            const int M = base * k;
            DataArray x = Noise(M, 7 + M), y = Noise(M, 9 + M);
            std::vector<long double> rr, ri;
            const DataArray zeros(M, 0.0);
            if (M <= 4096)
                DirectDft(x, zeros, true, rr, ri);
            else
                LongDoubleFft(x, zeros, true, rr, ri);
            DataArray re = x, im;
            if (base == 131072)
                ASSERT_TRUE(FFTRealHalf(re, im, rc_));
            else
                ASSERT_TRUE(FFTRealAnySize(re, im, rc_)) << M;
            EXPECT_LE(RelRms(re, im, rr, ri), 1e-13) << "real forward M=" << M;

            if (base == 131072) continue; // no complex transform of that size
            if (M <= 4096)
                DirectDft(x, y, false, rr, ri);
            else
                LongDoubleFft(x, y, false, rr, ri);
            re = x;
            im = y;
            ASSERT_TRUE(FFTComplexAnySize(re, im, rc_));
            EXPECT_LE(RelRms(re, im, rr, ri), 1e-13) << "complex inverse M=" << M;
        }
        // The long complex forward transform.
        const int M = 262144 * k;
        DataArray x = Noise(M, 1), y = Noise(M, 2), re = x, im = y;
        std::vector<long double> rr, ri;
        LongDoubleFft(x, y, true, rr, ri);
        ASSERT_TRUE(FFTComplexForward(re, im, rc_));
        EXPECT_LE(RelRms(re, im, rr, ri), 1e-13);
    }
}

TEST_F(FFTTest, SignsScalingAndRoundTripAtBothRates) {
    for (int rate : {48000, 96000}) {
        SetRate(rate);
        const int M = 262144 * rc_.RateFactor;
        DataArray re(M, 0.0), im;
        re[0] = 1.0;
        ASSERT_TRUE(FFTReal(re, im, rc_));
        ASSERT_EQ(im.size(), static_cast<std::size_t>(M));
        for (int j = 0; j < M; ++j) ASSERT_TRUE(re[j] == 1.0 && im[j] == 0.0) << j;

        DataArray x(M);
        for (int n = 0; n < M; ++n) x[n] = std::cos(2 * M_PI * n * 5 / M);
        re = x;
        ASSERT_TRUE(FFTReal(re, im, rc_));
        EXPECT_NEAR(re[5], M / 2.0, 1e-9 * M);
        EXPECT_NEAR(re[M - 5], M / 2.0, 1e-9 * M);
        EXPECT_NEAR(re[6], 0.0, 1e-9);
        EXPECT_NEAR(im[5], 0.0, 1e-9);
        ASSERT_TRUE(FFTComplex(re, im, rc_));
        for (int n = 0; n < M; n += 997) {
            EXPECT_NEAR(re[n], M * x[n], 1e-8);
            EXPECT_NEAR(im[n], 0.0, 1e-8);
        }

        for (int n = 0; n < M; ++n) re[n] = std::sin(2 * M_PI * n / M);
        ASSERT_TRUE(FFTReal(re, im, rc_));
        EXPECT_NEAR(im[1], -M / 2.0, 1e-9 * M);
        EXPECT_NEAR(im[M - 1], M / 2.0, 1e-9 * M);

        re.assign(M, 0.0);
        im.assign(M, 0.0);
        re[1] = 1.0;
        ASSERT_TRUE(FFTComplex(re, im, rc_));
        for (int n = 0; n < M; n += 1009) {
            EXPECT_NEAR(re[n], std::cos(2 * M_PI * n / M), 1e-15);
            EXPECT_NEAR(im[n], std::sin(2 * M_PI * n / M), 1e-15);
        }
    }
}

// What each variant does with a length it does not accept.
TEST_F(FFTTest, RejectedLengthsLeaveArraysAsDocumented) {
    const int M = 262144;
    const DataArray x = Noise(M - 1, 3), y = Noise(M - 1, 4);
    using Fn = bool (*)(DataArray&, DataArray&, const RateConfig&);
    // Variants that leave both arrays untouched.
    for (Fn fn :
         {&FFTReal, &FFTComplex, &FFTComplexForward, &FFTRealHalf, &FFTComplexAnySize, &FFTComplexDirect,
          &FFTShortTable, &FFTRealTableA, &FFTRealTableB, &FFTRealTableC, &EnergyStorageFFT}) {
        DataArray re = x, im = y;
        EXPECT_FALSE(fn(re, im, rc_));
        EXPECT_TRUE(BitIdentical(re, x) && BitIdentical(im, y));
    }
    // Powers of two that a fixed-size variant does not serve are rejected, not mis-transformed.
    for (Fn fn : {&FFTComplexForward, &FFTRealHalf, &FFTShortTable, &FFTRealTableA, &FFTComplexDirect}) {
        DataArray re = Noise(65536, 5), im = Noise(65536, 6);
        const DataArray re0 = re, im0 = im;
        EXPECT_FALSE(fn(re, im, rc_));
        EXPECT_TRUE(BitIdentical(re, re0) && BitIdentical(im, im0));
    }
    // The real any-size transform still gives Im as zeros of the input's length.
    for (int len : {1000, 65536, 131072}) {
        DataArray re = Noise(len, 8), im{1.0, 2.0};
        const DataArray re0 = re;
        EXPECT_FALSE(FFTRealAnySize(re, im, rc_));
        EXPECT_TRUE(BitIdentical(re, re0));
        EXPECT_EQ(im, DataArray(len, 0.0));
    }
    // A complex pair whose halves differ in length is never transformed.
    DataArray re = Noise(4096, 1), im(100, 0.0);
    EXPECT_FALSE(FFTComplexAnySize(re, im, rc_));
    // At 96 kHz a length that is not a multiple of the rate factor is rejected.
    SetRate(96000);
    DataArray odd = Noise(8193, 2), oddIm;
    EXPECT_FALSE(FFTRealAnySize(odd, oddIm, rc_));
    EXPECT_EQ(oddIm, DataArray(8193, 0.0));
    DataArray ok = Noise(8192, 2), okIm;
    EXPECT_TRUE(FFTRealAnySize(ok, okIm, rc_));
}

TEST_F(FFTTest, ClosingCancelsLongTransformsButSizesIm) {
    SetClosing(true);
    const int M = 262144;
    const DataArray x = Noise(M, 11);
    DataArray re = x, im{5.0};
    EXPECT_FALSE(FFTReal(re, im, rc_));
    EXPECT_TRUE(BitIdentical(re, x));
    EXPECT_EQ(im, DataArray(M, 0.0));
    DataArray re2 = x, im2 = x;
    EXPECT_FALSE(FFTComplex(re2, im2, rc_));
    EXPECT_FALSE(FFTComplexAnySize(re2, im2, rc_));
    EXPECT_FALSE(FFTRealAnySize(re2, im2, rc_));
    EXPECT_TRUE(BitIdentical(re2, x));
    // The short transforms still run.
    DataArray s = Noise(4096, 1), si;
    EXPECT_TRUE(FFTRealAnySize(s, si, rc_));
}

TEST_F(FFTTest, VariantsMatchTheKernelOnTheirTables) {
    const auto check = [this](bool (*fn)(DataArray&, DataArray&, const RateConfig&), int M, bool real,
                              bool negative) {
        const DataArray x = Noise(M, M + 3), y = real ? DataArray(M, 0.0) : Noise(M, M + 4);
        DataArray rr = x, ri = y;
        ReferenceKernel(rr.data(), ri.data(), MakeSineTable(M)->Sin, M, negative);
        DataArray re = x, im = real ? DataArray{} : y;
        ASSERT_TRUE(fn(re, im, rc_)) << M;
        EXPECT_TRUE(BitIdentical(re, rr) && BitIdentical(im, ri)) << M;
    };
    for (int rate : {48000, 96000}) {
        SetRate(rate);
        const int k = rc_.RateFactor;
        check(&FFTComplexDirect, 32768 * k, false, false);
        check(&FFTRealTableA, 8192 * k, true, true);
        check(&FFTRealTableB, 4096 * k, true, true);
        check(&FFTRealTableC, 16384 * k, true, true);
        check(&FFTRealHalf, 131072 * k, true, true);
        check(&FFTComplexForward, 262144 * k, false, true);
    }
}

// The long and the block real transforms go through a complex transform of half the size: each agrees
// with the plain kernel on (x, 0) to rounding (relative RMS difference at most 1e-15) and its spectrum
// is exactly conjugate-symmetric, with real bins 0 and M/2.
TEST_F(FFTTest, RealTransformsThroughHalfSizeAgreeWithPlainKernel) {
    using Fn = bool (*)(DataArray&, DataArray&, const RateConfig&);
    for (const auto& [transform, base] : {std::pair<Fn, int>{&FFTReal, 262144}, {&FFTShortTable, 32768}})
        for (int rate : {48000, 96000}) {
            SetRate(rate);
            const int M = base * rc_.RateFactor;
            DataArray alternating(M), ramp(M), impulse(M, 0.0);
            for (int n = 0; n < M; ++n) {
                alternating[n] = (n % 2) ? -1.0 : 1.0; // all energy at M/2
                ramp[n] = static_cast<double>(n) / M;
            }
            impulse[M - 1] = 1.0; // only an odd sample
            const struct {
                const char* name;
                DataArray x;
            } cases[] = {
                {"noise", Noise(M, 21)}, {"alternating", alternating}, {"ramp", ramp}, {"impulse", impulse}};
            for (const auto& c : cases) {
                DataArray rr = c.x, ri(M, 0.0);
                ReferenceKernel(rr.data(), ri.data(), MakeSineTable(M)->Sin, M, true);
                DataArray re = c.x, im{7.0};
                ASSERT_TRUE(transform(re, im, rc_));
                ASSERT_EQ(im.size(), static_cast<std::size_t>(M));
                long double err = 0, ref = 0;
                for (int j = 0; j < M; ++j) {
                    const long double dr = re[j] - rr[j], di = im[j] - ri[j];
                    err += dr * dr + di * di;
                    ref += static_cast<long double>(rr[j]) * rr[j] + static_cast<long double>(ri[j]) * ri[j];
                }
                EXPECT_LE(static_cast<double>(std::sqrt(err / ref)), 1e-15) << c.name << " M=" << M;
                EXPECT_EQ(im[0], 0.0) << c.name;
                EXPECT_EQ(im[M / 2], 0.0) << c.name;
                bool mirrored = true;
                for (int k = 1; k < M / 2; ++k)
                    mirrored = mirrored && re[M - k] == re[k] && im[M - k] == -im[k];
                EXPECT_TRUE(mirrored) << c.name;
            }
        }
}

// The builds of the real transform through the half size agree bit for bit, from sizes where the split
// has no full vector of pairs to the long ones, with Z kept in im or in room of its own (unaligned
// here), and stay within rounding of the plain kernel; im and the room start as NaN, so a bin left
// unwritten or Z read after it was overwritten would show.
TEST_F(FFTTest, RealViaHalfBuildsAgreeBitForBit) {
    using Fn = void (*)(double*, double*, double*, const TSineTable&, const TSineTable&);
    std::vector<std::pair<const char*, Fn>> builds = {{"portable", &FFTRealViaHalfPortable},
                                                      {"dispatch", &FFTRealViaHalf}};
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) builds.push_back({"avx2", &FFTRealViaHalfAvx2});
    if (__builtin_cpu_supports("avx512f")) builds.push_back({"avx512", &FFTRealViaHalfAvx512});
    for (int M : {8, 16, 32, 64, 128, 256, 4096, 65536, 524288}) {
        const SineTablePtr full = MakeSineTable(M), half = MakeSineTable(M / 2);
        const DataArray x = Noise(M, M + 5);
        DataArray rr = x, ri(M, 0.0);
        ReferenceKernel(rr.data(), ri.data(), full->Sin, M, true);
        DataArray firstRe, firstIm;
        for (auto& [name, fn] : builds)
            for (bool inIm : {true, false}) {
                DataArray re = x, im(M, NAN), room(M + 1, NAN);
                fn(re.data(), im.data(), inIm ? im.data() : room.data() + 1, *full, *half);
                if (firstRe.empty()) {
                    firstRe = re;
                    firstIm = im;
                    std::vector<long double> lr(rr.begin(), rr.end()), li(ri.begin(), ri.end());
                    EXPECT_LE(RelRms(re, im, lr, li), 1e-15) << name << " M=" << M;
                } else {
                    EXPECT_TRUE(BitIdentical(re, firstRe) && BitIdentical(im, firstIm))
                        << name << " M=" << M << " in im " << inIm;
                }
            }
    }
}

TEST_F(FFTTest, EnergyStorageIgnoresUpperHalfAndDc) {
    const int M = 1024;
    DataArray re = Noise(M, 1), im = Noise(M, 2);
    DataArray re2 = re, im2 = im;
    for (int j = M / 2; j < M; ++j) {
        re2[j] = 1e6 * j;
        im2[j] = -3.0;
    }
    re2[0] = 42;
    im2[0] = -42;
    ASSERT_TRUE(EnergyStorageFFT(re, im, rc_));
    ASSERT_TRUE(EnergyStorageFFT(re2, im2, rc_));
    EXPECT_TRUE(BitIdentical(re, re2) && BitIdentical(im, im2));
}

TEST_F(FFTTest, PowerAndPhaseSpectrumOfABlock) {
    const int M = rc_.BlockLength;
    DataArray x(M, 1.0);
    ASSERT_TRUE(PowerSpectrumBlock(x, rc_));
    ASSERT_EQ(x.size(), static_cast<std::size_t>(M / 2 + 1));
    EXPECT_EQ(x[0], static_cast<double>(M) * M);
    for (int j = 1; j <= M / 2; ++j) ASSERT_EQ(x[j], 0.0) << j;

    DataArray y(M), ph{1, 2, 3};
    for (int n = 0; n < M; ++n) y[n] = std::sin(2 * M_PI * n * 3 / M);
    ASSERT_TRUE(PhaseSpectrumPow2(y, ph, rc_));
    ASSERT_EQ(ph.size(), static_cast<std::size_t>(M / 2 + 1));
    ASSERT_EQ(y.size(), ph.size());
    EXPECT_NEAR(ph[3], -90.0, 1e-9);
    EXPECT_NEAR(y[3], (M / 2.0) * (M / 2.0), 1e-3);

    DataArray wrong(M - 2, 1.0);
    EXPECT_FALSE(PowerSpectrumBlock(wrong, rc_));
    EXPECT_EQ(wrong.size(), static_cast<std::size_t>(M - 2));
}

TEST_F(FFTTest, TablesFollowTheRate) {
    TSineTables& tables = SineTables();
    tables.FFTSinTable.store(nullptr);
    BuildMainFftSineTable(rc_);
    const SineTablePtr t48 = tables.FFTSinTable.load();
    ASSERT_EQ(t48->Sin.size(), 65537u);
    BuildMainFftSineTable(rc_); // a page change keeps a fitting table
    EXPECT_EQ(tables.FFTSinTable.load(), t48);

    SetRate(96000);
    DataArray re(524288, 0.0), im;
    ASSERT_TRUE(FFTReal(re, im, rc_));
    EXPECT_EQ(tables.FFTSinTable.load()->Sin.size(), 131073u);
    EXPECT_EQ(t48->Sin.size(), 65537u); // a holder of the old table still has it whole
    BuildHalfFftSineTable(rc_);
    EXPECT_EQ(tables.FFTSinTableHalf.load()->Sin.size(), 65537u);
    EXPECT_EQ(tables.SinTable256.load()->Sin.size(), 129u);
    EXPECT_EQ(tables.SinTableBlock.load()->Sin.size(), 16385u);

    // BuildSineTables keeps tables that fit the rate and replaces them all when one does not.
    const SineTablePtr block = tables.SinTableBlock.load();
    BuildSineTables(rc_);
    EXPECT_EQ(tables.SinTableBlock.load(), block);
    tables.SinTable512.store(MakeSineTable(512));
    BuildSineTables(rc_);
    EXPECT_NE(tables.SinTableBlock.load(), block);
    EXPECT_EQ(tables.SinTable512.load()->Points, 1024);

    // FFTShortTable rebuilds the short tables when the block table is of another rate.
    SetRate(48000);
    DataArray b(32768, 0.0), bi;
    b[0] = 1;
    ASSERT_TRUE(FFTShortTable(b, bi, rc_));
    EXPECT_EQ(tables.SinTableBlock.load()->Sin.size(), 8193u);
    EXPECT_EQ(tables.SinTable4k.load()->Sin.size(), 1025u);
}

// Transforms on two threads while a third keeps switching the rate and rebuilding every table: each
// transform either rejects the length of the moment or transforms with a whole table. Run it under
// ThreadSanitizer (-DKELVORA_SANITIZE=thread) to check that no table is touched while it is in use.
TEST_F(FFTTest, TransformsOnTwoThreadsAcrossRateChanges) {
    std::atomic<int> running{2};
    const auto worker = [&](unsigned seed) {
        int transformed = 0;
        for (int round = 0; round < 4; ++round) {
            for (int len : {262144, 524288, 32768, 65536, 4096}) {
                const RateSnapshot rc = CurrentRate(); // one snapshot per transform set
                DataArray re = Noise(len, seed + round), im;
                const DataArray x = re;
                if (FFTRealAnySize(re, im, *rc)) {
                    ++transformed;
                    // The inverse of the forward transform gives M x back.
                    if (FFTComplexAnySize(re, im, *rc)) {
                        EXPECT_NEAR(re[len / 3] / len, x[len / 3], 1e-12);
                    }
                }
                DataArray p = Noise(len, seed);
                PowerSpectrumBlock(p, *rc);
                DataArray h = Noise(len, seed), hi;
                FFTRealHalf(h, hi, *rc);
            }
        }
        --running;
        return transformed;
    };
    int a = 0, b = 0;
    std::thread t1([&] { a = worker(1); });
    std::thread t2([&] { b = worker(2); });
    // Keep switching the rate and rebuilding every table until both workers are done.
    for (int i = 0; running > 0 || i < 4; ++i) {
        const int rate = (i % 2) ? 48000 : 96000;
        const RateConfig next = MakeRateConfig(rate);
        PublishSampleRate(rate);
        BuildSineTables(next);
        BuildMainFftSineTable(next);
        BuildHalfFftSineTable(next);
    }
    t1.join();
    t2.join();
    PublishSampleRate(48000);
    EXPECT_GT(a + b, 0);
}

} // namespace
} // namespace kel
