/*
 * Checks the simulated audio device in double precision against results that can be worked out by
 * hand: an exact shift, a known harmonic, a directly summed convolution. Most tests start from the
 * identity settings and turn on one effect, so a failure points at a single stage. RunDut carries
 * a generated signal through a fresh device and hands back the output, which is compared sample by
 * sample or reduced to one tone's level by Amplitude. The filter test instead evaluates the
 * designed coefficients directly, and the last test runs the default settings together with the
 * built-in room.
 */
#include "platform/audio/SimDut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace kel {
namespace {

constexpr int kBlock = 256;

// Runs `x` through the device under test in blocks (the length is a multiple of the block).
std::vector<double> RunDut(const SimSettings& s, int rate, std::vector<double> x,
                           const std::vector<double>& room = {}) {
    // A new device for each call means no delay line, filter or noise state carries over between
    // runs. Process works in place on the by-value copy, so the caller's signal stays intact for
    // comparison.
    SimDut dut(s, rate, kBlock, room);
    for (size_t i = 0; i < x.size(); i += kBlock) dut.Process(&x[i]);
    return x;
}

std::vector<double> Sine(double freq, double amp, int rate, size_t n) {
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = amp * std::sin(2 * std::numbers::pi * freq * i / rate);
    return x;
}

// Amplitude of the component at `freq` over the last `len` samples (a whole number of periods).
double Amplitude(const std::vector<double>& y, double freq, int rate, size_t len) {
    // Correlates the tail with a rotating phasor. A real tone puts only half its amplitude at the
    // positive frequency, hence the factor 2 in the result. A `len` above y.size() would wrap the
    // unsigned start index.
    std::complex<double> acc;
    for (size_t i = y.size() - len; i < y.size(); ++i)
        acc += y[i] * std::polar(1.0, -2 * std::numbers::pi * freq * i / rate);
    return 2.0 * std::abs(acc) / len;
}

TEST(SimDut, IdentityPassesEverySampleUnchanged) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> x(4 * kBlock);
    for (double& v : x) v = u(rng);
    EXPECT_EQ(RunDut(SimSettings::Identity(), 48000, x), x);
}

TEST(SimDut, DelayOfWholeAndFractionalSamples) {
    // Whole samples: an exact shift.
    SimSettings s = SimSettings::Identity();
    // 37/48 ms at 48 samples per ms is 37 samples, so the impulse at 5 must come out at 42.
    s.delayMs = 37.0 / 48.0;
    std::vector<double> x(2 * kBlock, 0.0);
    x[5] = 0.75;
    const std::vector<double> y = RunDut(s, 48000, x);
    for (size_t i = 0; i < y.size(); ++i) EXPECT_EQ(y[i], i == 42 ? 0.75 : 0.0) << i;

    // A fraction: a 1 kHz tone comes out shifted by exactly that many samples.
    for (double d : {20.25, 100.5, 3.7}) {
        SCOPED_TRACE(d);
        s.delayMs = d / 48.0;
        const double actual = std::max(d, 16.0); // shorter fractional delays are lengthened
        const std::vector<double> out = RunDut(s, 48000, Sine(1000, 0.5, 48000, 8 * kBlock));
        // The first 400 samples are skipped because the tone starts abruptly and the longest delay
        // here, 100.5 samples, has to pass first.
        for (size_t i = 400; i < out.size(); ++i)
            ASSERT_NEAR(out[i], 0.5 * std::sin(2 * std::numbers::pi * 1000 * (i - actual) / 48000), 2e-4)
                << i;
    }
}

TEST(SimDut, FilterShapesAtTheirCornerFrequency) {
    struct Case {
        SimFilterType type;
        double probe; // frequency where the gain is checked
        double expectDb;
    };
    // At the corner a low-pass or high-pass has gain q, so 2.0 gives about 6.02 dB. The shelves
    // are probed far from the corner, at 5 Hz and 23 kHz, where they have levelled out at g.
    const double q = 2.0, g = 6.0;
    const Case cases[] = {
        {SimFilterType::LowPass, 1000, 20 * std::log10(q)},
        {SimFilterType::HighPass, 1000, 20 * std::log10(q)},
        {SimFilterType::Peak, 1000, g},
        {SimFilterType::LowShelf, 5, g},
        {SimFilterType::HighShelf, 23000, g},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        SimBiquad b = SimBiquad::Design({c.type, 1000.0, q, g}, 48000);
        // `z` stands for one sample of delay, z^-1 in the usual notation.
        const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * c.probe / 48000);
        const std::complex<double> h = (b.b0 + b.b1 * z + b.b2 * z * z) / (1.0 + b.a1 * z + b.a2 * z * z);
        EXPECT_NEAR(20 * std::log10(std::abs(h)), c.expectDb, 0.05);
    }
}

TEST(SimDut, DistortionGivesTheHarmonicsOfThePolynomial) {
    SimSettings s = SimSettings::Identity();
    s.distortion2 = 0.1;
    s.distortion3 = 0.05;
    const double a = 0.5;
    // 750 Hz: 64 samples per period at 48 kHz, so the analysis window holds whole periods.
    const std::vector<double> y = RunDut(s, 48000, Sine(750, a, 48000, 16 * kBlock));
    // Squaring a sine of amplitude a gives a second harmonic of a²/2, cubing it a third of a³/4:
    // here 0.0125 and 0.0015625. The 4096 samples are the entire output, so even a start-up
    // transient would count.
    EXPECT_NEAR(Amplitude(y, 1500, 48000, 4096), s.distortion2 * a * a / 2, 1e-9);
    EXPECT_NEAR(Amplitude(y, 2250, 48000, 4096), s.distortion3 * a * a * a / 4, 1e-9);
}

TEST(SimDut, RoomConvolutionMatchesDirectConvolution) {
    std::mt19937 rng(11);
    std::normal_distribution<double> n(0.0, 0.3);
    // One tap, less than a block, and a response spanning four blocks.
    for (size_t irLength : {1u, 200u, 1000u}) {
        SCOPED_TRACE(irLength);
        std::vector<double> h(irLength), x(12 * kBlock);
        for (double& v : h) v = n(rng);
        for (double& v : x) v = n(rng);
        const std::vector<double> y = RunDut(SimSettings::Identity(), 48000, x, h);
        double worst = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            double ref = 0;
            for (size_t k = 0; k < h.size() && k <= i; ++k) ref += h[k] * x[i - k];
            worst = std::max(worst, std::abs(y[i] - ref));
        }
        EXPECT_LT(worst, 1e-12);
    }
}

TEST(SimDut, NoiseHasTheSetLevelAndRepeatsWithItsSeed) {
    SimSettings s = SimSettings::Identity();
    s.noiseDb = -60;
    const std::vector<double> a = RunDut(s, 48000, std::vector<double>(48000 / kBlock * kBlock, 0.0));
    double sum = 0;
    for (double v : a) sum += v * v;
    // The mean of the squares is a power, hence 10 and not 20 times the logarithm.
    EXPECT_NEAR(10 * std::log10(sum / a.size()), -60.0, 0.1);
    EXPECT_EQ(RunDut(s, 48000, std::vector<double>(a.size(), 0.0)), a);
    s.noiseSeed = 2;
    EXPECT_NE(RunDut(s, 48000, std::vector<double>(a.size(), 0.0)), a);
}

TEST(SimDut, DefaultsSoundLikeASmallLoudspeakerInARoom) {
    const SimSettings s; // the defaults
    for (int rate : {48000, 96000}) {
        SCOPED_TRACE(rate);
        const std::vector<double> room = BuiltInRoomImpulse(rate);
        EXPECT_NEAR(room.size() / static_cast<double>(rate), 0.3, 0.01);
        auto level = [&](double f) {
            // The tenth of a second at the end holds 4 periods of 40 Hz and 100 of 1 kHz, and lies
            // well after the 0.3 s room response has built up.
            return 20 * std::log10(Amplitude(RunDut(s, rate, Sine(f, 0.1, rate, 256 * kBlock), room), f, rate,
                                             static_cast<size_t>(rate / 10)));
        };
        const double mid = level(1000);
        EXPECT_NEAR(mid, 20 * std::log10(0.1) + s.gainDb, 4.0); // the gain, give or take the room
        EXPECT_LT(level(40), mid - 10.0);                       // the small box's bass roll-off
    }
}

} // namespace
} // namespace kel
