// The wavelet spectrogram's computation: its coefficients and their cache, the zero-phase smoothing,
// where clicks and tone bursts land in the map, the levels, and the guards against bad input.
#include "views3d/WaveletSpectro.h"

#include "dsp/DataMath.h"
#include "dsp/FFT.h"
#include "dsp/RateConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kel {
namespace {

// Only the rate, the map's size and its upper frequency are set here; the other fields keep the
// defaults of WaterfallSettings, so the tests built on this also depend on those defaults.
WaterfallSettings MapSettings(int rate, int freqs, int times) {
    WaterfallSettings s;
    s.Rate = std::make_shared<const RateConfig>(MakeRateConfig(rate));
    s.WaveletFreqCount = freqs;
    s.WaveletTimeCount = times;
    s.WaveletMaxFreq = 20000.0;
    return s;
}

// Column of a time t (s after the response's first sample).
double ColumnOf(const WaterfallSettings& s, double t) {
    // The result is fractional and unclamped: t = 0 gives column 0 and the whole span gives the
    // last one, 255 for 256 columns. Callers compare it with a tolerance or use it as a bound.
    return t / (s.WaveletTimeSpan - s.WaveletStartTime) * (s.WaveletTimeCount - 1);
}

std::size_t ArgMax(const DataArray& a) {
    // The first of several equal maxima wins, and an empty array gives 0.
    return static_cast<std::size_t>(std::max_element(a.begin(), a.end()) - a.begin());
}

TEST(WaveletSpectrogram, CoefficientsAt48kHzMode2AndTheirCache) {
    const int n = WaveletTransformLength(2, 1);
    EXPECT_EQ(n, 16384);
    EXPECT_EQ(WaveletTransformLength(3, 2), 65536);
    EXPECT_EQ(WaveletTransformLength(7, 1), 4096) << "another mode takes the shortest length";
    // 16384 / √2 is 11585.2. That is more than the half spectrum of 8193 bins, so the set reaches
    // past the Nyquist frequency.
    const int m = WaveletBinCount(n, 1.0);
    EXPECT_EQ(m, 11585);
    const auto c = WaveletSmoothingFor(m, 1.0, n, 48000.0);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->BinFreqs.size(), 11585u);
    // The bin spacing is the rate over the transform length, 48000 / 16384.
    EXPECT_DOUBLE_EQ(c->BinFreqs[1], 2.9296875);
    // Bin 0 lies at 0 Hz, so there is no logarithmic step from it to bin 1. A pole of 0 and a gain
    // of 1 let bin 1 through unsmoothed.
    EXPECT_EQ(c->Pole[0], 0.0);
    EXPECT_EQ(c->Pole[1], 0.0);
    EXPECT_EQ(c->Gain[1], 1.0);
    // Bin 2 is an octave above bin 1: the pole is -e^(-2π/b).
    EXPECT_NEAR(c->Pole[2], -std::exp(-2.0 * std::numbers::pi * std::log(2.0) / Ln2), 1e-12);
    // The pole is stored negative, so 1 + pole gives the one-pole filter unit gain on a constant.
    // Here the pole is about -0.00187 and the gain about 0.99813.
    EXPECT_DOUBLE_EQ(c->Gain[2], 1.0 + c->Pole[2]);
    // Pointers are compared, not contents, so a second set with equal values would fail here.
    EXPECT_EQ(WaveletSmoothingFor(m, 1.0, n, 48000.0), c) << "the same keys reuse the set";
    EXPECT_NE(WaveletSmoothingFor(m, 2.0, n, 48000.0), c);
    EXPECT_FALSE(WaveletSmoothingFor(1, 1.0, n, 48000.0));
}

TEST(WaveletSpectrogram, SmoothingKeepsAConstantAndMovesNoPeak) {
    const auto c = WaveletSmoothingFor(4000, 0.5, 8192, 48000.0);
    ASSERT_TRUE(c);
    // The smoothing works in place. Two different constants would also show a mix-up of the real
    // and imaginary arrays.
    DataArray re(4000, 3.0), im(4000, -2.0);
    ASSERT_TRUE(LogIIRSmooth(re, im, *c));
    for (std::size_t i = 0; i < re.size(); ++i) {
        ASSERT_NEAR(re[i], 3.0, 1e-9) << i;
        ASSERT_NEAR(im[i], -2.0, 1e-9) << i;
    }
    // Zero phase: a single bin spreads to both sides, its peak stays where it was (within the one bin
    // by which the bandwidth, growing with frequency, tilts it).
    for (const std::size_t k : {40u, 700u, 3000u}) {
        DataArray x(4000, 0.0), y(4000, 0.0);
        x[k] = 1.0;
        y[k] = -1.0;
        ASSERT_TRUE(LogIIRSmooth(x, y, *c));
        // The casts to long matter: an unsigned difference would wrap when the peak lands below k.
        EXPECT_LE(std::abs(static_cast<long>(ArgMax(x)) - static_cast<long>(k)), 1) << k;
        // A forward pass alone would leave the bins below k at zero, so a positive value here
        // needs the backward pass too. The smallest k is 40, so k - 5 stays inside the array.
        EXPECT_GT(x[k - 5], 0.0);
        EXPECT_GT(x[k + 5], 0.0);
    }
    DataArray shortRe(10), shortIm(10);
    EXPECT_FALSE(LogIIRSmooth(shortRe, shortIm, *c)) << "arrays of another length are left alone";
}

TEST(WaveletSpectrogram, AClickPeaksAtItsTimeInEveryBand) {
    const WaterfallSettings s = MapSettings(48000, 120, 256);
    DataArray ir(16384, 0.0);
    const int sample = 48 + 480; // 10 ms after the peak position
    ir[sample] = 1.0;
    const WaterfallResultPtr r = ComputeWaveletSpectrogram(ir, s);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->WaveletRows.size(), 256u);
    // Sample 528 is 11 ms after the first sample, which is the origin that ColumnOf counts from,
    // not the peak position.
    const double expected = ColumnOf(s, sample / 48000.0);
    for (int f = 0; f < 120; ++f) {
        // Wavelets get longer towards low frequencies and their peaks broader, so the tolerance of
        // one column is asked only between 300 Hz and 18 kHz.
        if (r->WaveletFreqAxis[f] < 300.0 || r->WaveletFreqAxis[f] > 18000.0) continue;
        int best = 0;
        for (int j = 1; j < 256; ++j)
            if (r->WaveletRows[j][f] > r->WaveletRows[best][f]) best = j;
        EXPECT_NEAR(best, expected, 1.0) << r->WaveletFreqAxis[f] << " Hz";
        EXPECT_LE(r->WaveletRows[best][f], 0.0);
    }
}

TEST(WaveletSpectrogram, AToneBurstPeaksAtItsFrequencyWithinItsTime) {
    const WaterfallSettings s = MapSettings(48000, 200, 300);
    DataArray ir(16384, 0.0);
    const double f0 = 2000.0;
    // 20 cycles of 2 kHz from 5 ms to 15 ms after the first sample, Hann-shaped.
    const int a = 240, b = 720;
    // The window is zero at a and reaches 1 at sample 480. Soft ends keep the burst's energy close
    // to 2 kHz, where a hard start would spread it.
    for (int i = a; i < b; ++i)
        ir[i] = std::sin(2 * std::numbers::pi * f0 * i / 48000.0) *
                (0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i - a) / (b - a)));
    const WaterfallResultPtr r = ComputeWaveletSpectrogram(ir, s);
    ASSERT_TRUE(r);
    int bestJ = 0, bestF = 0;
    for (int j = 0; j < 300; ++j)
        for (int f = 0; f < 200; ++f)
            if (r->WaveletRows[j][f] > r->WaveletRows[bestJ][bestF]) {
                bestJ = j;
                bestF = f;
            }
    EXPECT_NEAR(r->WaveletRows[bestJ][bestF], 0.0, 1e-9) << "the overall peak is 0 dB";
    // The tolerance is taken from the first two frequencies, which fits the whole axis only while
    // its spacing is logarithmic.
    const double step = std::log(r->WaveletFreqAxis[1] / r->WaveletFreqAxis[0]);
    EXPECT_LE(std::fabs(std::log(r->WaveletFreqAxis[bestF] / f0)), 1.5 * step) << r->WaveletFreqAxis[bestF];
    EXPECT_GE(bestJ, ColumnOf(s, a / 48000.0));
    EXPECT_LE(bestJ, ColumnOf(s, b / 48000.0));
}

TEST(WaveletSpectrogram, LevelsAgainstThePeakTheSilentResponseAndEQFlat) {
    WaterfallSettings s = MapSettings(48000, 60, 80);
    DataArray ir(16384, 0.0);
    const WaterfallResultPtr silent = ComputeWaveletSpectrogram(ir, s);
    ASSERT_TRUE(silent);
    for (const DataArray& row : silent->WaveletRows)
        for (const double v : row) ASSERT_EQ(v, kWaveletFloorDB) << "a zero peak gives the floor, not NaN";

    // The tone starts at 1 ms and falls by a factor e every 40 samples. So short a decay is
    // broadband, which gives all 60 frequencies some level to scale.
    for (int i = 48; i < 600; ++i) ir[i] = std::exp(-(i - 48) / 40.0) * std::sin(0.3 * i);
    s.EQFlat = true;
    const WaterfallResultPtr flat = ComputeWaveletSpectrogram(ir, s);
    ASSERT_TRUE(flat);
    for (int f = 0; f < 60; ++f) {
        double top = -1e9;
        for (const DataArray& row : flat->WaveletRows) {
            ASSERT_TRUE(std::isfinite(row[f]));
            ASSERT_LE(row[f], 1e-9);
            top = std::max(top, row[f]);
        }
        EXPECT_NEAR(top, 0.0, 1e-9) << "every frequency reaches 0 dB with EQ flat";
    }
}

TEST(WaveletSpectrogram, ThreadsGiveTheSameMapAndBadInputNone) {
    WaterfallSettings s = MapSettings(96000, 90, 130);
    s.WaveletFFTMode = 1;
    s.WaveletSmoothing = 0.25;
    DataArray ir(32768, 0.0);
    // The phase grows with the square of i, so the tone glides up from about 820 Hz to about 2 kHz
    // at 96 kHz while it decays.
    for (int i = 96; i < 2000; ++i)
        ir[i] = std::exp(-(i - 96) / 150.0) * std::cos(0.05 * i + 0.002 * i * i / 100);
    const WaterfallResultPtr one = ComputeWaveletSpectrogram(ir, s, 1);
    const WaterfallResultPtr four = ComputeWaveletSpectrogram(ir, s, 4);
    ASSERT_TRUE(one && four);
    for (int j = 0; j < 130; ++j)
        for (int f = 0; f < 90; ++f) {
            if (one->WaveletRows[j][f] <= -120.0) continue; // the rotation's rounding differs between blocks
            ASSERT_NEAR(one->WaveletRows[j][f], four->WaveletRows[j][f], 1e-3) << j << " " << f;
        }

    // Each case starts again from the good settings, so one wrong field alone must be enough for a
    // null result.
    WaterfallSettings bad = s;
    bad.WaveletTimeCount = 1; // one column: no time step
    EXPECT_FALSE(ComputeWaveletSpectrogram(ir, bad));
    bad = s;
    bad.WaveletFreqCount = 0;
    EXPECT_FALSE(ComputeWaveletSpectrogram(ir, bad));
    bad = s;
    bad.WaveletMinFreq = bad.WaveletMaxFreq;
    EXPECT_FALSE(ComputeWaveletSpectrogram(ir, bad));
    DataArray nan = ir;
    // One sample that is not a number, among 32768, must refuse the whole map.
    nan[500] = std::nan("");
    EXPECT_FALSE(ComputeWaveletSpectrogram(nan, s));
}

} // namespace
} // namespace kel
