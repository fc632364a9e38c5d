#include "dsp/Harmonics.h"

#include "dsp/LogSweep.h"
#include "dsp/RateConfig.h"
#include "dsp/TimeWindows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace kel {
namespace {

class HarmonicsTest : public ::testing::Test {
protected:
    // What the stimulus set-up stores for a rate, before the stimuli are loaded.
    void UseRate(int rate) {
        rc_ = MakeRateConfig(rate);
        rc_.SweepSampleRate = static_cast<double>(rate);
        rc_.SweepTimeScale[0] = 242944.0 * rc_.RateFactor / rate;
    }
    RateConfig rc_ = MakeRateConfig(48000); // the rate snapshot the operations are given
};

// The advance by its closed form, in double: T ln n / ln(F1/F0) less the guard (g - g/n) / R.
double ExpectedAdvance(int n, const RateConfig& rc) {
    const double f0 = 48000.0 / 242844.0;
    const double t = 242944.0 / 48000.0;
    const double g = 10.0 * rc.RateFactor;
    return t / std::log((24000.0 - f0) / f0) * std::log(n) - (g - g / n) / rc.SweepSampleRate;
}

TEST_F(HarmonicsTest, OrderAndAdvance) {
    for (int n : {-3, 0, 1, 51, 1000}) {
        EXPECT_EQ(HarmonicOrder(n), 1.0) << n;
        EXPECT_EQ(HarmonicAdvance(n, rc_), 0.0) << n;
    }
    EXPECT_EQ(HarmonicOrder(2), 2.0);
    EXPECT_EQ(HarmonicOrder(50), 50.0);

    for (int rate : {48000, 96000}) {
        UseRate(rate);
        for (int n : {2, 3, 5, 50})
            EXPECT_NEAR(HarmonicAdvance(n, rc_), ExpectedAdvance(n, rc_), 1e-12) << rate << " " << n;
    }
    UseRate(48000);
    // The 2nd harmonic's response lies 14384.19 samples before the linear one; the cut starts 5 later.
    EXPECT_NEAR(HarmonicAdvance(2, rc_) * 48000.0, 14379.19, 0.01);
}

TEST_F(HarmonicsTest, WindowAndBandEdge) {
    const double t = 242944.0 / 48000.0;
    const double f0 = 48000.0 / 242944.0;
    const double l = std::log((24000.0 - f0) / f0);
    for (int n : {1, -1, 0}) EXPECT_EQ(HarmonicWindow(n, 0.25, rc_), 0.25) << n;
    EXPECT_NEAR(HarmonicWindow(2, 1.0, rc_), t / l * std::log(2.0), 1e-12);
    EXPECT_NEAR(HarmonicWindow(-3, 1.0, rc_), t / l * std::log(1.5), 1e-12);
    EXPECT_EQ(HarmonicWindow(4, 0.01, rc_), 0.01); // bounded by the limit until the stimuli are loaded
    rc_.StimuliLoaded = true;
    EXPECT_NEAR(HarmonicWindow(4, 0.01, rc_), t / l * std::log(4.0 / 3.0), 1e-12);

    EXPECT_DOUBLE_EQ(UsableBandEdge(1, 48000), 23280.0);
    EXPECT_DOUBLE_EQ(UsableBandEdge(4, 96000), 11640.0);
    EXPECT_DOUBLE_EQ(UsableBandEdge(0, 48000), 23280.0);
}

TEST_F(HarmonicsTest, DecimateSpectrum) {
    struct Case {
        int rate;
        int n;
        size_t len;
        size_t kept; // round(20000 k / n / R * rc_.SweepSegLength), at most len
    };
    const Case cases[] = {{48000, 2, 6828, 3413},
                          {48000, 5, 6828, 1365},
                          {96000, 3, 13654, 4551},
                          {48000, 3, 100, 100},
                          {48000, 1, 6828, 6827}};
    for (const Case& c : cases) {
        UseRate(c.rate);
        DataArray p(c.len);
        for (size_t i = 0; i < c.len; ++i) p[i] = static_cast<double>(i);
        DecimateSpectrum(p, c.n, rc_);
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.n << " " << c.len);
        ASSERT_EQ(p.size(), c.len);
        for (size_t i = 0; i < c.len; ++i) {
            const double want = i < c.kept && c.n * i < c.len ? static_cast<double>(c.n * i) : 0.0;
            ASSERT_EQ(p[i], want) << i;
        }
    }
    DataArray p{1, 2, 3};
    DecimateSpectrum(p, 0, rc_);
    EXPECT_EQ(p, DataArray({1, 2, 3}));
}

TEST_F(HarmonicsTest, CutStaysWithinTheSegment) {
    // A long window wraps around the response: the cut stops when the segment is full. Kind 5 weights
    // the segment with the falling half of a window over the copied length, from its peak on.
    rc_.StimuliLoaded = true;
    rc_.SweepTimeScale[0] = 20.0;
    const int len = 100000;
    DataArray ir(len, 0.0);
    ir[len - 5000] = 0.5; // the segment's first sample
    ir[100] = 3.0;        // 5100 samples into the segment, after the wrap
    ir[20000] = 7.0;      // beyond the 16384 samples of the segment
    DataArray p;
    CutHarmonicSpectrum(ir, p, 0, 16383, 2, 5000, rc_);
    ASSERT_EQ(p.size(), 6828u);
    const double w = 3.0 * WindowWeight(5, 8192 + 5100, 16384);
    // |0.5 + w e^(-i 2 pi j 5100 / 16384)|^2 at bin j = 2i after the decimation.
    for (int i = 0; i < 3413; i += 7) {
        const double ph = 2.0 * std::numbers::pi * 2 * i * 5100 / 16384.0;
        const double want = std::pow(0.5 + w * std::cos(ph), 2) + std::pow(w * std::sin(ph), 2);
        ASSERT_NEAR(p[i], want, 1e-12) << i;
    }

    // A window of at most one sample copies at most that sample, not the whole response.
    rc_.StimuliLoaded = false;
    rc_.SweepTimeScale[0] = 242944.0 / 48000.0;
    DataArray ones(50000, 1.0);
    CutHarmonicSpectrum(ones, p, 0, 1, 2, 100, rc_);
    for (double v : p) ASSERT_LE(v, 1.0 + 1e-12);
    CutHarmonicSpectrum(DataArray{}, p, 0, 16383, 2, 100, rc_);
    for (double v : p) ASSERT_EQ(v, 0.0);
}

TEST_F(HarmonicsTest, SpectraRecoverKnownLevels) {
    const double amp[] = {0.5, 0.1, 0.03, 0.01, 0.003}; // fundamental, harmonics 2..5
    for (int rate : {48000, 96000}) {
        UseRate(rate);
        const int k = rc_.RateFactor;
        const int len = 65536 * k;
        DataArray ir(len, 0.0);
        // Impulses where each segment starts, at the peak of its window (within 1e-5 dB for an odd
        // segment length): the fundamental at 0, harmonic n its advance before it in the circular
        // response.
        ir[0] = amp[0];
        for (int n = 2; n <= 5; ++n) ir[len - std::lround(HarmonicAdvance(n, rc_) * rate)] = amp[n - 1];
        DataArray fundamental, total;
        HarmonicTraces traces;
        HarmonicSpectra(5, 0, rc_.BlockLength / 2 - 1, ir, fundamental, total, traces, rc_);

        SCOPED_TRACE(rate);
        const size_t bins = static_cast<size_t>(rc_.SweepSegLength / 2 + 1);
        const int nb = k == 1 ? 6828 : 13654; // bins up to 20 kHz
        const auto axis = HarmonicBinAxis(rc_);
        ASSERT_EQ(axis->size(), bins);
        EXPECT_DOUBLE_EQ((*axis)[bins - 1], rate / 2.0);
        ASSERT_EQ(fundamental.size(), bins);
        ASSERT_EQ(total.size(), bins);
        EXPECT_EQ(fundamental[0], -240.0);
        for (int i = 1; i < nb; ++i) ASSERT_NEAR(fundamental[i], 20 * std::log10(amp[0]), 1e-5) << i;
        for (size_t i = nb; i < bins; ++i) ASSERT_EQ(fundamental[i], -240.0) << i;

        int kept[6];
        for (int n = 2; n <= 5; ++n) {
            kept[n] = static_cast<int>(std::nearbyint(20000.0 * k / n / rate * rc_.SweepSegLength));
            const DataArray& trace = traces[static_cast<std::size_t>(n - 2)];
            ASSERT_EQ(trace.size(), bins);
            EXPECT_EQ(trace[0], -240.0);
            for (int i = 1; i < kept[n]; ++i) ASSERT_NEAR(trace[i], 20 * std::log10(amp[n - 1]), 1e-5) << n;
            for (size_t i = kept[n]; i < bins; ++i) ASSERT_EQ(trace[i], -240.0) << n << " " << i;
        }

        // The total sums the powers of the harmonics present at each bin.
        const auto powerSum = [&](int top) {
            double s = 0;
            for (int n = 2; n <= top; ++n) s += amp[n - 1] * amp[n - 1];
            return 10 * std::log10(s);
        };
        EXPECT_EQ(total[0], -240.0);
        EXPECT_NEAR(total[kept[5] / 2], powerSum(5), 1e-5);
        EXPECT_NEAR(total[(kept[5] + kept[4]) / 2], powerSum(4), 1e-5);
        EXPECT_NEAR(total[(kept[4] + kept[3]) / 2], powerSum(3), 1e-5);
        EXPECT_NEAR(total[(kept[3] + kept[2]) / 2], powerSum(2), 1e-5);
        EXPECT_EQ(total[kept[2] + 1], -240.0);
    }
}

// A measured response has its fundamental's peak some way into the cut (10 ms), and each harmonic's
// peak its exact advance before it, where the shorter falling windows of the higher orders weigh less
// than 1: every level still reads as the impulse's own amplitude.
TEST_F(HarmonicsTest, LevelsDoNotDependOnWhereThePeakFallsInTheCut) {
    const double amp[] = {0.5, 0.1, 0.03, 0.01, 0.003}; // fundamental, harmonics 2..5
    for (int rate : {48000, 96000}) {
        UseRate(rate);
        rc_.StimuliLoaded = true;
        const int k = rc_.RateFactor;
        const int len = 262144 * k;
        const int peak = 480 * k;
        DataArray ir(len, 0.0);
        ir[peak] = amp[0];
        for (int n = 2; n <= 5; ++n) {
            // The exact advance (without the guard the cut keeps) puts the impulse between samples:
            // shared by its two neighbours, whose sum at low frequencies is the amplitude.
            const double g = 10.0 * k;
            const double at = peak - (HarmonicAdvance(n, rc_) * rate + (g - g / n)) + len;
            const int i0 = static_cast<int>(std::floor(at));
            ir[i0] += amp[n - 1] * (1.0 - (at - i0));
            ir[i0 + 1] += amp[n - 1] * (at - i0);
        }
        DataArray fundamental, total;
        HarmonicTraces traces;
        HarmonicSpectra(5, 0, rc_.BlockLength / 2 - 1, ir, fundamental, total, traces, rc_);
        SCOPED_TRACE(rate);
        const int bin = static_cast<int>(std::lround(100.0 * rc_.SweepSegLength / rate)); // 100 Hz
        EXPECT_NEAR(fundamental[bin], 20 * std::log10(amp[0]), 0.01);
        for (int n = 2; n <= 5; ++n)
            EXPECT_NEAR(traces[static_cast<std::size_t>(n - 2)][bin], 20 * std::log10(amp[n - 1]), 0.01) << n;
    }
}

// A deconvolved response has lost its mean (the sweep holds nothing at 0 Hz): every sample carries a
// constant some 110 dB below the fundamental, which a low harmonic's cut must not turn into a ripple
// over its spectrum. Impulses at the nearest samples to the exact advances, at the levels of a clean
// device.
TEST_F(HarmonicsTest, ResponseWithoutItsMeanGivesFlatHarmonics) {
    const double amp[] = {0.5, 3e-3, 1e-3, 3e-4, 3e-4}; // fundamental, harmonics 2..5
    for (int rate : {48000, 96000}) {
        UseRate(rate);
        rc_.StimuliLoaded = true;
        const int k = rc_.RateFactor;
        const int len = 262144 * k;
        const int peak = 480 * k;
        DataArray ir(len, 0.0);
        ir[peak] = amp[0];
        for (int n = 2; n <= 5; ++n) {
            const double g = 10.0 * k;
            ir[std::lround(peak - (HarmonicAdvance(n, rc_) * rate + (g - g / n)) + len)] = amp[n - 1];
        }
        double mean = 0.0;
        for (double v : ir) mean += v;
        mean /= len;
        for (double& v : ir) v -= mean;
        DataArray fundamental, total;
        HarmonicTraces traces;
        HarmonicSpectra(5, 0, rc_.BlockLength / 2 - 1, ir, fundamental, total, traces, rc_);
        SCOPED_TRACE(rate);
        const auto axis = HarmonicBinAxis(rc_);
        for (int n = 2; n <= 5; ++n) {
            double worst = 0.0;
            for (std::size_t i = 1; i < axis->size(); ++i) {
                const double f = (*axis)[i];
                if (f < 100.0 || n * f > 0.99 * 20000.0 * k) continue;
                const double d = traces[static_cast<std::size_t>(n - 2)][i] - 20 * std::log10(amp[n - 1]);
                if (std::fabs(d) > std::fabs(worst)) worst = d;
            }
            std::printf("rate %d: H%d worst bin %+.3f dB\n", rate, n, worst);
            EXPECT_LT(std::fabs(worst), 0.05) << n;
        }
    }
}

TEST_F(HarmonicsTest, HighestOrderAndNoHarmonics) {
    const int len = 65536;
    DataArray ir(len, 0.0);
    ir[0] = 1.0;
    ir[len - std::lround(HarmonicAdvance(6, rc_) * 48000.0)] = 0.001;
    DataArray fundamental, total;
    HarmonicTraces traces;
    HarmonicSpectra(6, 0, rc_.BlockLength / 2 - 1, ir, fundamental, total, traces, rc_);
    EXPECT_NEAR(traces[3][100], -60.0, 1e-5); // the 6th harmonic is left in the last trace

    // Fewer than two harmonics: the traces stay as they were and the total is empty.
    const HarmonicTraces before = traces;
    HarmonicSpectra(1, 0, rc_.BlockLength / 2 - 1, ir, fundamental, total, traces, rc_);
    EXPECT_EQ(traces, before);
    EXPECT_EQ(total, DataArray(8193, -240.0));
    EXPECT_NEAR(fundamental[100], 0.0, 1e-5);
}

} // namespace
} // namespace kel
