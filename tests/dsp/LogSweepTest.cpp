#include "dsp/LogSweep.h"

#include "dsp/RateConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kel {
namespace {

constexpr double Pi = std::numbers::pi;

class LogSweepTest : public ::testing::Test {};

// Instantaneous frequency of a slowly gliding sine from three neighbouring samples,
// x[j-1] + x[j+1] = 2 cos(w) x[j], taken at the first crest at or after j (where the glide biases the
// identity least); j is moved to that crest.
double LocalFrequency(const DataArray& x, int& j, double rate) {
    while (std::fabs(x[j]) < 0.999) ++j;
    return std::acos((x[j - 1] + x[j + 1]) / (2.0 * x[j])) * rate / (2.0 * Pi);
}

// Index of the last non-zero sample (-1 when all are zero).
long LastNonZero(const DataArray& x) {
    for (long i = static_cast<long>(x.size()) - 1; i >= 0; --i)
        if (x[i] != 0.0) return i;
    return -1;
}

TEST_F(LogSweepTest, FullBandSweepEndpointsAt48k) {
    const int len = 262144;
    const double f0 = 48000.0 / len;
    const double fe = 24000.0 - f0;
    DataArray out;
    GenerateLogSweep(out, len, 48000, 0);
    ASSERT_EQ(out.size(), static_cast<size_t>(len));

    // The first phase step is the start frequency exactly.
    EXPECT_EQ(out[0], 0.0);
    EXPECT_NEAR(std::asin(out[1]) * 48000.0 / (2.0 * Pi), f0, 1e-12);

    // The frequency read from the samples follows f0 (fe/f0)^(j/len) over the whole sweep.
    for (int j : {150000, 180000, 210000, 240000, 260000}) {
        const double measured = LocalFrequency(out, j, 48000.0);
        const double expected = f0 * std::pow(fe / f0, static_cast<double>(j) / len);
        EXPECT_NEAR(measured / expected, 1.0, 1e-4) << "sample " << j;
    }

    // Every sample, the last one included, carries the accumulated phase of that law (closed form of
    // the geometric series of steps), so the sweep ends one step short of fe.
    const long double q = std::exp(std::log(static_cast<long double>(fe) / f0) / len);
    const long double step0 = 2.0L * std::numbers::pi_v<long double> * f0 / 48000.0L;
    for (int j : {1, 1000, 131072, 200000, len - 2, len - 1}) {
        const long double phase = step0 * (std::pow(q, static_cast<long double>(j)) - 1.0L) / (q - 1.0L);
        EXPECT_NEAR(out[j], static_cast<double>(std::sin(phase)), 1e-6) << "sample " << j;
    }
}

TEST_F(LogSweepTest, LengthsAndStartFrequenciesAt96k) {
    struct Case {
        bool shortSweep;
        int totalLen;
        int offset;
        long sweepSamples;
        double f0;
    };
    const Case cases[] = {
        {false, 524288, 38400, 514656, 96000.0 / 485888}, // long stimulus
        {false, 65536, 9600, 49769, 96000.0 / 55936},     // TotalLen = BlockLength at 96000 Hz
        {true, 262144, 2400, 257344, 96000.0 / 257344},   // offset doubled to 4800
        // Arrays shorter than the fixed lengths get a sweep as long as the array, never an overrun.
        {false, 400000, 0, 400000, 96000.0 / 400000},
        {true, 200000, 0, 200000, 96000.0 / 200000},
    };
    for (const Case& c : cases) {
        DataArray out(7, 1.0);
        if (c.shortSweep)
            GenerateShortLogSweep(out, c.totalLen, 96000, 750.0, c.offset);
        else
            GenerateLogSweep(out, c.totalLen, 96000, c.offset);
        SCOPED_TRACE(c.totalLen);
        ASSERT_EQ(out.size(), static_cast<size_t>(c.totalLen));
        EXPECT_EQ(LastNonZero(out), c.sweepSamples - 1);
        EXPECT_NEAR(std::asin(out[1]) * 96000.0 / (2.0 * Pi), c.f0, 1e-12);
    }
}

TEST_F(LogSweepTest, ShortSweepReachesItsEndFrequency) {
    // 48000 Hz, 131072 samples, 2400 silent, top 750 Hz.
    const int sweepLen = 131072 - 2400;
    DataArray out;
    GenerateShortLogSweep(out, 131072, 48000, 750.0, 2400);
    EXPECT_EQ(LastNonZero(out), sweepLen - 1);
    const double f0 = 48000.0 / sweepLen;
    const double fe = 750.0 - f0;
    int j = sweepLen - 400;
    const double atEnd = LocalFrequency(out, j, 48000.0);
    EXPECT_NEAR(atEnd / (f0 * std::pow(fe / f0, static_cast<double>(j) / sweepLen)), 1.0, 1e-4);
}

TEST_F(LogSweepTest, DegenerateArgumentsGiveSilence) {
    DataArray out(5, 1.0);
    GenerateLogSweep(out, 1000, 48000, 1000); // no sweep samples
    EXPECT_EQ(out, DataArray(1000, 0.0));
    GenerateLogSweep(out, 1000, 48000, 2000);
    EXPECT_EQ(out, DataArray(1000, 0.0));
    GenerateShortLogSweep(out, 1000, 48000, 10.0, 0); // end at or below the start frequency
    EXPECT_EQ(out, DataArray(1000, 0.0));
    GenerateLogSweep(out, -5, 48000, 0);
    EXPECT_TRUE(out.empty());
    GenerateSweepWithHarmonic(out, 1000, 0, 0, 2, 10.0, 0.0);
    EXPECT_EQ(out, DataArray(1000, 0.0));
}

TEST_F(LogSweepTest, SweepWithHarmonic) {
    DataArray plain;
    GenerateLogSweep(plain, 262144, 48000, 0);
    DataArray out;
    GenerateSweepWithHarmonic(out, 262144, 48000, 0, 2, 0.0, 123.0);
    EXPECT_EQ(out, plain);
    // Percent values that would divide by zero or poison the samples give the plain sweep too.
    for (double bad : {-100.0, -250.0, std::nan("")}) {
        GenerateSweepWithHarmonic(out, 262144, 48000, 0, 2, bad, 0.0);
        EXPECT_EQ(out, plain);
    }
}

TEST_F(LogSweepTest, HarmonicEndsAtAFixedPointOfTheSweep) {
    // The harmonic's phase (radians) is compared with H * FE' (hertz); where that cuts off depends on
    // the rate: near an 8242 Hz fundamental at 48000 Hz, near 17780 Hz at 96000 Hz.
    struct Case {
        int rate;
        int totalLen;
        long sweepLen;
        double cutHz;
    };
    for (const Case c : {Case{48000, 262144, 262144, 8242.1}, Case{96000, 524288, 514656, 17779.9}}) {
        DataArray plain, out;
        GenerateLogSweep(plain, c.totalLen, c.rate, 0);
        GenerateSweepWithHarmonic(out, c.totalLen, c.rate, 0, 2, 10.0, 0.0);
        long lastHarmonic = -1;
        double peak = 0.0;
        for (long j = 0; j < c.totalLen; ++j) {
            const double h = out[j] - plain[j] / 1.1;
            if (std::fabs(h) > 1e-9) lastHarmonic = j;
            peak = std::max(peak, std::fabs(h));
        }
        SCOPED_TRACE(c.rate);
        EXPECT_NEAR(peak, 1.0 - 1.0 / 1.1, 1e-6);
        const double f0 = static_cast<double>(c.rate) / c.totalLen;
        const double fe = c.rate / 2.0 - f0;
        const double cutHz = f0 * std::pow(fe / f0, static_cast<double>(lastHarmonic + 1) / c.sweepLen);
        EXPECT_NEAR(cutHz, c.cutHz, 1.0);
    }
}

TEST_F(LogSweepTest, SetSweepLengthAtBothRates) {
    RateConfig c = MakeRateConfig(48000);
    c.SweepSampleRate = 48000.0;
    c.SweepTimeScale[0] = 242944.0 / 48000.0;
    SetSweepLength(c);
    EXPECT_EQ(c.SweepLength.Len, 242944);
    EXPECT_EQ(c.SweepLength.F0, 48000.0L / 242944.0L);
    EXPECT_EQ(c.SweepLength.F1, 24000.0L - 48000.0L / 242944.0L);

    c.SweepSampleRate = 96000.0;
    c.SweepTimeScale[0] = 242944.0 * 2 / 96000.0;
    SetSweepLength(c);
    EXPECT_EQ(c.SweepLength.Len, 514656);
    EXPECT_EQ(c.SweepLength.F0, 48000.0L / 242944.0L);
    EXPECT_EQ(c.SweepLength.F1, 48000.0L - 48000.0L / 242944.0L);

    // A duration without samples changes nothing.
    c.SweepTimeScale[0] = 0.0;
    SetSweepLength(c);
    EXPECT_EQ(c.SweepLength.Len, 514656);
    EXPECT_EQ(c.SweepLength.F0, 48000.0L / 242944.0L);
}

} // namespace
} // namespace kel
