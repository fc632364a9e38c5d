#include "engine/analysis/BassDecayPass.h"
#include "dsp/DisplayGrid.h"
#include "dsp/RateConfig.h"

#include "PassTestRig.h"
#include "dsp/LogSweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

namespace kel {
namespace {

using testing::RateGuard;

// The analysis frequencies of the page: 1/24 octave from 10 Hz up to below 540 Hz, plus the one that
// closes the range.
DataArray DecayFrequencies() {
    DataArray f;
    for (int i = 0; 10.0 * std::pow(2.0, i / 24.0) < 540.0; ++i) f.push_back(10.0 * std::pow(2.0, i / 24.0));
    return f;
}

// Times at which the energy of the resonance, seen through the analysis band around Centre, has fallen
// by 5, 10, 15 and 20 dB: its transfer function times the band's shape on a fine grid, transformed to
// a response, integrated backwards from its peak to 3 s later.
std::vector<double> BandDecayTimes(const SimBiquad& q, double rate, double Centre) {
    const int n = 1 << 16;
    const double fs = 1500.0;
    DataArray re(n, 0.0), im(n, 0.0);
    for (int i = 1; i < n / 2; ++i) {
        const double f = i * fs / n;
        if (f < Centre / 1.377 || f > Centre * 1.377) continue;
        const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
        const std::complex<double> h = (q.b0 + q.b1 * z + q.b2 * z * z) / (1.0 + q.a1 * z + q.a2 * z * z);
        const double d = 8.65136 * (Centre / f - f / Centre);
        const std::complex<double> v = h / std::sqrt(1.0 + d * d * d * d);
        re[i] = v.real();
        im[i] = v.imag();
        re[n - i] = v.real();
        im[n - i] = -v.imag();
    }
    FFTKernel(re.data(), im.data(), *MakeSineTable(n), false);
    int peak = 0;
    for (int i = 0; i < n; ++i)
        if (std::fabs(re[i]) > std::fabs(re[peak])) peak = i;
    const int len = static_cast<int>(3.0 * fs);
    DataArray e(len, 0.0);
    double sum = 0.0;
    for (int i = len - 1; i >= 0; --i) {
        sum += re[(peak + i) % n] * re[(peak + i) % n];
        e[i] = sum;
    }
    std::vector<double> times;
    for (int j = 1; j <= 4; ++j) {
        int i = len - 1;
        while (i > 0 && e[i] < e[0] * std::pow(10.0, -0.5 * j)) --i;
        times.push_back(i / fs);
    }
    return times;
}

class BassDecayRates : public ::testing::TestWithParam<int> {};

// A 40 Hz resonance of Q 8 (a second-order low-pass in the rig) loses its energy at
// 10 log10(e) * 2 pi 40 / 8 = 136.4 dB/s on its own; the analysis band (about 1/12 octave wide, as
// narrow as the resonance) adds its own ringing, so the times follow the resonance seen through that
// band. The noiseless rig also drives every other analysis frequency through the integration without a
// fault.
TEST_P(BassDecayRates, ResonanceGivesItsDecayTimes) {
    const int rate = GetParam();
    const int k = rate / 48000;
    RateGuard guard(rate);
    DataArray sweep;
    GenerateShortLogSweep(sweep, 131072 * k, rate, 750.0, 2400);
    const FDomArray inverse = testing::InverseOf(sweep);
    DataArray stimulus = sweep;
    for (double& v : stimulus) v *= 0.5;
    SimSettings dut = SimSettings::Identity();
    dut.filters.push_back({SimFilterType::LowPass, 40.0, 8.0, 0.0});
    const DataArray capture = testing::RecordThroughDut(stimulus, dut, rate);

    const DataArray freqs = DecayFrequencies();
    const int count = static_cast<int>(freqs.size()) - 1;
    TBassDecaySettings s;
    TBassDecayResult r;
    ASSERT_TRUE(BassDecayPass(capture, inverse, freqs, count, s, r, *CurrentGrid()));
    UpdateRate([&](RateConfig& c) { c.SampleRateF = rate; });
    EXPECT_TRUE(r.ImpulseFound);
    ASSERT_EQ(r.DecayTimes.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(r.DecayLevelFactors.size(), freqs.size());

    const int at40 = 48; // 10 * 2^(48/24)
    ASSERT_NEAR(freqs[at40], 40.0, 1e-9);
    const double rateDb = 10.0 * std::log10(std::numbers::e) * 2.0 * std::numbers::pi * 40.0 / 8.0;
    const std::vector<double> band = BandDecayTimes(SimBiquad::Design(dut.filters[0], rate), rate, 40.0);
    for (int j = 0; j < 4; ++j) {
        const double expected = band[j];
        std::printf("rate %d: -%d dB at %.1f ms (band-limited resonance %.1f ms, resonance alone %.1f ms)\n",
                    rate, 5 * (j + 1), 1000.0 * r.DecayTimes[at40][j], 1000.0 * expected,
                    5000.0 * (j + 1) / rateDb);
        EXPECT_NEAR(r.DecayTimes[at40][j], expected, 0.1 * expected) << j;
    }
    for (const DataArray& t : r.DecayTimes) {
        ASSERT_EQ(t.size(), static_cast<std::size_t>(4 * k));
        for (const double v : t) EXPECT_TRUE(std::isfinite(v));
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, BassDecayRates, ::testing::Values(48000, 96000));

// Responses with no usable slope: a lone pulse (its tail is exactly zero), a decay so steep that the
// 30 dB time rounds to nothing, a response that does not decay at all, one too short for the slope,
// and silence. Each gives Count + 1 finite values starting at 1.0 and never leaving 0 .. 1.
TEST(BassDecayPass, BackwardIntegrateDegenerateResponses) {
    RateGuard guard(48000); // the lengths below are those of the 48 kHz model
    const int n = 2048;
    const int count = static_cast<int>(std::lround(0.73 * n));
    DataArray pulse(n, 0.0);
    pulse[100] = 1.0;
    DataArray steep(n);
    for (int i = 0; i < n; ++i) steep[i] = std::pow(0.9, i);
    steep[400] = 1e-150; // a trace of a tail keeps the integral at 240 ms above 0
    DataArray flat(n, 0.5);
    DataArray silent(n, 0.0);
    const struct {
        const char* name;
        DataArray x;
        int count;
    } cases[] = {{"pulse", pulse, count},   {"steep", steep, count},
                 {"flat", flat, count},     {"short", DataArray(300, 1.0), count},
                 {"silent", silent, count}, {"empty", {}, 10}};
    for (const auto& c : cases) {
        DataArray x = c.x;
        BackwardIntegrate(x, c.count);
        ASSERT_EQ(x.size(), static_cast<std::size_t>(c.count) + 1) << c.name;
        EXPECT_DOUBLE_EQ(x[0], 1.0) << c.name;
        for (const double v : x) {
            ASSERT_TRUE(std::isfinite(v)) << c.name;
            ASSERT_GE(v, 0.0) << c.name;
            ASSERT_LE(v, 1.0) << c.name;
        }
    }
    // A response that does not decay is integrated over its whole length: a straight fall to 1/n.
    DataArray x = flat;
    BackwardIntegrate(x, count);
    EXPECT_NEAR(x[1000], (n - 1000.0) / n, 1e-12);
}

// An exponential decay (5.79 dB of energy per 100 samples) is integrated over 1.1 times its 30 dB time,
// about 570 samples, and holds its level beyond.
TEST(BassDecayPass, BackwardIntegrateHoldsBeyondTheIntegrationLength) {
    RateGuard guard(48000); // the lengths below are those of the 48 kHz model
    const int n = 2048;
    DataArray x(n);
    for (int i = 0; i < n; ++i) x[i] = std::exp(-i / 150.0);
    BackwardIntegrate(x, 1495);
    ASSERT_EQ(x.size(), 1496u);
    EXPECT_NEAR(10.0 * std::log10(x[100]), -5.797, 0.01);
    int hold = 1495;
    while (hold > 0 && x[hold - 1] == x[1495]) --hold;
    EXPECT_NEAR(hold, 570, 10);
    EXPECT_GT(x[hold - 1], x[hold]);
}

// The band filter keeps centre / 1.377 .. centre * 1.377, passes the centre whole and mirrors the kept
// half into the upper half as its conjugate.
TEST(BassDecayPass, BandFilterSpectrumShapesAndMirrors) {
    RateGuard guard(48000); // the lengths below are those of the 48 kHz model
    const int n = 2048;     // bin width 1500 / 2048 Hz
    DataArray re(n, 1.0), im(n, 0.5);
    const double h = 1500.0 / n;
    const double centre = 100 * h; // on bin 100
    BandFilterSpectrum(re, im, false, centre);
    EXPECT_DOUBLE_EQ(re[100], 1.0);
    EXPECT_DOUBLE_EQ(im[100], 0.5);
    EXPECT_EQ(re[72], 0.0); // below round(100 / 1.377) = 73
    EXPECT_GT(re[73], 0.0);
    EXPECT_GT(re[138], 0.0); // round(137.7)
    EXPECT_EQ(re[139], 0.0);
    EXPECT_LT(re[110], 0.5);
    EXPECT_DOUBLE_EQ(re[n - 110], re[110]);
    EXPECT_DOUBLE_EQ(im[n - 110], -im[110]);
    EXPECT_EQ(re[0], 0.0);
}

} // namespace
} // namespace kel
