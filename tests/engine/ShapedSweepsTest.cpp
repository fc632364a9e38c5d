/*
 * Builds each shaped variant of the log sweep and compares its spectrum or samples with a plain
 * sweep from GenerateLogSweep. Spectrum turns samples into bins, Filter and ResponseDB give the
 * level a filter row should add at a frequency, and the tests compare the two in dB. Dividing by
 * the plain sweep's spectrum removes the sweep's own slope, so just the shaping is left. The
 * current rate is process-wide state: the fixture publishes 48000 Hz before and after each test,
 * and tests at 96000 Hz publish their rate before they build anything.
 */
#include "engine/stimuli/ShapedSweeps.h"
#include "support/EngineState.h"
#include "support/RecordingReporter.h"

#include "engine/analysis/LongSweepResponse.h"
#include "engine/stimuli/StimulusSpectra.h"
#include "engine/stimuli/StimulusState.h"

#include "dsp/ErrorReporter.h"
#include "dsp/FFT.h"
#include "dsp/LogSweep.h"
#include "dsp/RateConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <unistd.h>
#include <vector>

namespace kel {
namespace {
namespace fs = std::filesystem;
using cd = std::complex<double>;

// Transforms a copy, because FFTKernel works in place, and keeps bins 0..N/2; for real input the
// upper half only mirrors them.
std::vector<cd> Spectrum(const DataArray& x) {
    DataArray re = x, im(x.size(), 0.0);
    FFTKernel(re.data(), im.data(), *MakeSineTable(static_cast<int>(x.size())), true);
    std::vector<cd> s(x.size() / 2 + 1);
    for (std::size_t k = 0; k < s.size(); ++k) s[k] = {re[k], im[k]};
    return s;
}

// InitSweepFilter comes first and DesignSweepFilter last, since the coefficients are derived from
// the fields set in between.
TBiquadD Filter(const TSweepFilterRow& r, double rate) {
    TBiquadD b;
    InitSweepFilter(b);
    b.Freq = r.Freq;
    b.Q = r.Q;
    b.GainDB = r.GainDB;
    b.Kind = r.Kind;
    b.Rate = rate;
    DesignSweepFilter(b);
    return b;
}

// Evaluates the transfer function on the unit circle. The feedback terms are subtracted in the
// denominator, so a1 and a2 are the values added in the recursion: at 0 Hz the gain is (b0 + b1 +
// b2) / (1 - a1 - a2).
double ResponseDB(const TBiquadD& b, double f, double rate) {
    const cd z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    const cd h = (b.b0 + b.b1 * z1 + b.b2 * z1 * z1) / (1.0 - b.a1 * z1 - b.a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

class ShapedSweepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        PublishSampleRate(48000);
        // The process id keeps test processes running at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("kelvora_shaped_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        PublishSampleRate(48000);
    }
    test::RecordingReporter reporter_;
    fs::path dir_;
};

// The rows work in pairs, F1 with F3 and F2 with F4. A row at 0.45 of the rate, 21600 Hz here,
// takes its partner out as well, and the other pair must stay fully active.
TEST_F(ShapedSweepsTest, BandLimitedSweepCarriesItsFiltersAndSkipsPairsNearNyquist) {
    const int n = 32768, tail = 9600, rate = 48000;
    DataArray plain;
    GenerateLogSweep(plain, n, rate, tail);
    const auto plainSpec = Spectrum(plain);
    const TSweepFilterRow low{100.0, 0.707, -20.0, 6}, high{5000.0, 0.707, -6.0, 7};
    const TSweepFilterRow nearNyquist{0.45 * rate, 0.707, -6.0, 7};
    const struct {
        const char* what;
        TSweepFilterRow f1, f2, f3, f4;
        std::vector<TSweepFilterRow> expected;
    } cases[] = {
        {"all four", low, high, low, high, {low, low, high, high}},
        {"F3 at 0.45 rate drops F1 too", low, high, nearNyquist, high, {high, high}},
        {"F2 at 0.45 rate drops F4 too", low, nearNyquist, low, high, {low, low}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataArray out;
        MakeBandLimitedSweep(out, n, c.f1, tail, rate, c.f2, c.f3, c.f4);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(n));
        const auto spec = Spectrum(out);
        double worst = 0.0;
        for (std::size_t k = 1; k < spec.size(); ++k) {
            const double f = static_cast<double>(k) * rate / n;
            // Bins are 1.46 Hz apart, so this keeps bins 14 (20.5 Hz) to 13653 (19999.5 Hz).
            if (f < 20.0 || f > 20000.0) continue;
            double want = 0.0;
            // Filters in series multiply their gains, so their dB values add; a row listed twice
            // counts twice.
            for (const auto& r : c.expected) want += ResponseDB(Filter(r, rate), f, rate);
            const double got = 20.0 * std::log10(std::abs(spec[k]) / std::abs(plainSpec[k]));
            worst = std::max(worst, std::fabs(got - want));
        }
        EXPECT_LT(worst, 0.1);
    }
}

TEST_F(ShapedSweepsTest, CalSweepIsLevelledAndSkipsRowsThatGiveNoFilter) {
    const int n = 32768, tail = 9600, rate = 48000;
    // 22000 Hz is still below Nyquist (24000 Hz), yet the row must be skipped just like the one
    // with Q 0.
    const TSweepFilterRow f1{200.0, 1.0, 6.0, 5}, aboveLimit{22000.0, 1.0, 6.0, 5},
        zeroQ{1000.0, 0.0, 6.0, 5};
    DataArray out;
    MakeCalSweep(out, n, f1, tail, rate, -6.0, aboveLimit, zeroQ);
    DataArray want;
    GenerateLogSweep(want, n, rate, tail);
    // -6 dB is a factor of 0.501. With the single filter below, this is the whole expected
    // shaping, and the tolerance of 1e-15 leaves room only for rounding.
    for (double& v : want) v *= std::pow(10.0, -6.0 / 20.0);
    TBiquadD b = Filter(f1, rate);
    RunSweepFilter(want, b, 0, n - 1);
    ASSERT_EQ(out.size(), want.size());
    for (int i = 0; i < n; ++i) ASSERT_NEAR(out[i], want[i], 1e-15) << i;

    // Rows typed with Q or frequency 0 never turn the band-limited sweep into NaN.
    const TSweepFilterRow zeroFreq{0.0, 0.707, -6.0, 6};
    MakeBandLimitedSweep(out, n, zeroQ, tail, rate, zeroFreq, zeroQ, zeroFreq);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); }));
}

// The station's sweep is deconvolved with the long sweep's inverse: at either rate the result must be
// one compact impulse response (the shaping filters'), not a smeared chirp of two unlike sweeps.
TEST_F(ShapedSweepsTest, TheStationSweepFitsTheLongSweepsInverse) {
    for (const int rate : {48000, 96000}) {
        PublishSampleRate(rate);
        // Both builders depend on the published rate, so a sweep and an inverse made at different
        // rates would not fit together.
        MakeInverseSweep();
        PublishCalStationSweep();
        const auto sweep = Stimulus().CalStationSweep.load();
        const auto inverse = Stimulus().InvSweepSpectrum.load();
        ASSERT_TRUE(sweep && inverse);
        // The deconvolution overwrites its argument, so it gets a copy and the published sweep
        // stays unchanged.
        DataArray ir = *sweep;
        ASSERT_TRUE(DeconvolveLongSweep(ir, *inverse, 0, NoBinLimit, *CurrentRate())) << rate;
        // Energy within 100 ms after the start (and a little before it, for the circular wrap).
        const std::size_t n = ir.size(), near = static_cast<std::size_t>(rate / 10);
        double total = 0.0, compact = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            total += ir[i] * ir[i];
            // At 48000 Hz this counts the first 4800 samples and the last 480, the 10 ms that wrap
            // round from before the start.
            if (i < near || i + near / 10 >= n) compact += ir[i] * ir[i];
        }
        EXPECT_GT(compact / total, 0.999) << rate;
    }
}

TEST_F(ShapedSweepsTest, SweepsShorterThanTheFixed96kLengthStayInsideTheirArray) {
    PublishSampleRate(96000);
    const TSweepFilterRow none{};
    for (int n : {131072, 65536 * 3}) {
        DataArray out;
        // A level of 0 dB is a factor of 1, so the samples must stay within full scale.
        MakeCalSweep(out, n, none, 19200, 96000, 0.0, none, none);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(n));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(),
                                [](double v) { return std::isfinite(v) && std::fabs(v) <= 1.0; }));
    }
}

TEST_F(ShapedSweepsTest, FlattenedSweepUndoesAStoredShelf) {
    const int n = 32768, tail = 9600, rate = 48000;
    const double fLow = 50.0, fHigh = 5000.0;
    // A stored response: a +6 dB low shelf at 200 Hz, 1/12-octave points from 10 Hz to 24 kHz.
    const TBiquadD shelf = Filter(TSweepFilterRow{200.0, 0.707, 6.0, 6}, rate);
    const std::string file = (dir_ / "shelf.frd").string();
    {
        std::ofstream out(file);
        out << "\"shelf\"\n\"second\"\n";
        // Steps of 2^(1/12) give 135 points, the last near 22988 Hz.
        for (double f = 10.0; f < 24000.0; f *= std::pow(2.0, 1.0 / 12.0))
            out << f << '\t' << ResponseDB(shelf, f, rate) << "\t0\n";
    }
    DataArray plain, out;
    GenerateLogSweep(plain, n, rate, tail);
    MakeFlattenedSweep(out, n, rate, tail, file, fLow, fHigh);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(n));
    double peak = 0.0;
    for (double v : out) peak = std::max(peak, std::fabs(v));
    // Exact equality holds because the sweep is scaled by its own peak. The absolute level
    // therefore says nothing, and the checks below are relative to a bin under fLow.
    EXPECT_EQ(peak, 1.0);

    const auto x = Spectrum(plain), y = Spectrum(out);
    // The played level relative to the plain sweep: one scale below FLow and above FHigh.
    const double below = std::abs(y[10] / x[10]);
    double lo = 1e9, hi = -1e9;
    for (std::size_t k = 1; k < x.size(); ++k) {
        const double f = static_cast<double>(k) * rate / n;
        const cd r = y[k] / x[k];
        // Same polarity everywhere: the band is not flipped against the unity parts.
        ASSERT_GT(r.real(), 0.0) << f;
        if (f < fLow) {
            EXPECT_NEAR(std::abs(r) / below, 1.0, 1e-9) << f;
        }
        if (f >= fLow && f <= fHigh) {
            // Through the shelf the flattened sweep comes out flat.
            const double level = 20.0 * std::log10(std::abs(r) / below) + ResponseDB(shelf, f, rate);
            lo = std::min(lo, level);
            hi = std::max(hi, level);
        }
    }
    // The sweep is unshaped up to fLow, so the flat level in the band is the shelf's level at 50
    // Hz, close to +6 dB, and not 0 dB.
    const double atLow = ResponseDB(shelf, fLow, rate);
    EXPECT_LT(std::max(std::fabs(hi - atLow), std::fabs(lo - atLow)), 0.5) << lo << " " << hi;
    // The band joins 1.0 at FLow.
    const std::size_t kLow = static_cast<std::size_t>(std::ceil(fLow * n / rate));
    // kLow is 35 (50 * 32768 / 48000 = 34.13, rounded up), the first bin inside the band at 51.3
    // Hz.
    EXPECT_NEAR(20.0 * std::log10(std::abs(y[kLow] / x[kLow]) / below), 0.0, 0.05);
}

TEST_F(ShapedSweepsTest, UnreadableOrEmptyFileGivesThePlainSweep) {
    const int n = 32768, tail = 9600, rate = 48000;
    DataArray plain;
    GenerateLogSweep(plain, n, rate, tail);
    const std::string noPoints = (dir_ / "empty.frd").string();
    std::ofstream(noPoints) << "\"only text\"\n";
    const std::string broken = (dir_ / "broken.frd").string();
    // The repeated frequency makes the file invalid. The temporary stream closes at the end of the
    // statement, so the text is on disk before it is read.
    std::ofstream(broken) << "100 1\n100 2\n";
    for (const std::string& file : {(dir_ / "missing.frd").string(), noPoints, broken}) {
        DataArray out;
        MakeFlattenedSweep(out, n, rate, tail, file, 50.0, 5000.0);
        // Compared exactly: the fallback must not even be rescaled to a peak of 1.
        EXPECT_EQ(out, plain) << file;
    }
}

} // namespace
} // namespace kel
