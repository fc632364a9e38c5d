#include "engine/analysis/EnergyTimePass.h"

#include "PassTestRig.h"
#include "dsp/Envelope.h"
#include "dsp/FFT.h"
#include "dsp/LogSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>

namespace kel {
namespace {

using testing::RateGuard;

constexpr double kDecay60 = 6.907755; // ln(1000): 60 dB of energy

// A room that decays by 60 dB in T seconds: diffuse (seeded noise) or one tone per octave band (whose
// band intensities are the decay itself), cut 90 dB down.
std::vector<double> RoomDecay(double T, int rate, bool tones) {
    const int n = static_cast<int>(1.5 * T * rate);
    std::vector<double> ir(n);
    std::mt19937 gen(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        if (tones)
            for (int b = 0; b < 7; ++b) v += std::sin(2.0 * std::numbers::pi * 125.0 * (1 << b) * i / rate);
        else
            v = noise(gen);
        ir[i] = 0.05 * v * std::exp(-kDecay60 * i / rate / T);
    }
    return ir;
}

DataArray LongSweep(int rate) {
    DataArray s;
    GenerateLogSweep(s, 262144 * (rate / 48000), rate, 19200 * (rate / 48000));
    return s;
}

// Reverberation time from a backward-integrated decay: the least-squares slope of its level between
// -5 and -25 dB, extended to 60 dB.
double ReverbTime(const DataArray& E, int rate) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (std::size_t i = 0; i < E.size(); ++i) {
        const double db = 10.0 * std::log10(E[i] / E[0]);
        if (db > -5.0) continue;
        if (db < -25.0) break;
        const double t = static_cast<double>(i) / rate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++n;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}

// Reverberation time from a backward-integrated decay: the least-squares slope of its level from
// `from` down to `to` dB, extended to 60 dB (EDT: 0 .. -10, T20: -5 .. -25, T30: -5 .. -35). 0 when the
// curve does not reach `to`.
double DecayTime(const DataArray& E, int rate, double from, double to) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    bool reached = false;
    for (std::size_t i = 0; i < E.size(); ++i) {
        const double db = 10.0 * std::log10(E[i] / E[0]);
        if (db > from) continue;
        if (!(db >= to)) {
            reached = true;
            break;
        }
        const double t = static_cast<double>(i) / rate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++n;
    }
    if (!reached || n < 2) return 0.0;
    return -60.0 / ((n * sxy - sx * sy) / (n * sxx - sx * sx));
}

class EnergyTimeRates : public ::testing::TestWithParam<int> {};

// What a synchronised capture of the periodic stimulus records in a room: the stimulus circularly
// convolved with the room's response, plus steady noise of the given rms (none below -200 dBFS).
DataArray RecordInRoom(const DataArray& stimulus, const std::vector<double>& room, double noiseDb) {
    const int n = static_cast<int>(stimulus.size());
    DataArray xr = stimulus, xi(n, 0.0), hr(n, 0.0), hi(n, 0.0);
    for (std::size_t i = 0; i < room.size(); ++i) hr[i % n] += room[i];
    const SineTablePtr table = MakeSineTable(n);
    FFTKernel(xr.data(), xi.data(), *table, true);
    FFTKernel(hr.data(), hi.data(), *table, true);
    for (int k = 0; k < n; ++k) {
        const double re = xr[k] * hr[k] - xi[k] * hi[k];
        xi[k] = xr[k] * hi[k] + xi[k] * hr[k];
        xr[k] = re;
    }
    FFTKernel(xr.data(), xi.data(), *table, false);
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0.0, noiseDb > -200.0 ? std::pow(10.0, noiseDb / 20.0) : 0.0);
    for (double& v : xr) v = v / n + noise(gen);
    return xr;
}

// The decay the page's method gives with the expected time as it is (the noise window where the
// expected time puts it), for comparison.
DataArray PlainDecay(const DataArray& response, int rate, double expected) {
    DataArray e = response;
    EXPECT_TRUE(TailNoiseLevel(e, 0, rate, expected));
    return e;
}

// The expected reverberation time bounds the decay integration and places the noise estimate after
// it. Set to fit the room (at least its reverberation time), the figures are the plain method's and
// nothing is flagged. Set too short (the track bar's default 0.4 s for a room of 1.6 s or more), the
// noise window lies on the decay: the pass flags it and moves the window onto the noise, so that EDT,
// T20 and T30 stay within 5 % for rooms of 0.2 .. 3 s, with and without steady noise in the recording.
TEST_P(EnergyTimeRates, ReverbTimesHoldWhateverTheExpectedTime) {
    const int rate = GetParam();
    RateGuard guard(rate);
    const DataArray sweep = LongSweep(rate);
    const FDomArray inverse = testing::InverseOf(sweep);
    DataArray stimulus = sweep;
    for (double& v : stimulus) v *= 0.5;
    for (const double floorDb : {-300.0, -40.0}) {
        for (const double T : {0.2, 0.3, 0.8, 1.6, 2.0, 3.0}) {
            const DataArray capture = RecordInRoom(stimulus, RoomDecay(T, rate, false), floorDb);
            for (const double expected : {0.4, T / 2.0, T, std::min(2.0 * T, 3.0)}) {
                SCOPED_TRACE(::testing::Message() << "rate " << rate << " floor " << floorDb << " RT60 " << T
                                                  << " expected " << expected);
                TEnergyTimeSettings s;
                s.ExpectedRT60 = expected;
                TEnergyTimeResult r;
                ASSERT_TRUE(EnergyTimePass(capture, inverse, s, r, *CurrentRate()));
                ASSERT_FALSE(r.TailTooShort);
                const DataArray plain = PlainDecay(r.TimeTrace, rate, expected);
                const double edt = DecayTime(r.EnvelopeWork, rate, 0.0, -10.0);
                const double t20 = DecayTime(r.EnvelopeWork, rate, -5.0, -25.0);
                const double t30 = DecayTime(r.EnvelopeWork, rate, -5.0, -35.0);
                std::printf("rate %d floor %g dB RT60 %.1f s, expected %.2f s (integrated %.2f s%s): EDT "
                            "%+.1f %%, T20 %+.1f %% (plain %+.1f %%), T30 %+.1f %% (plain %+.1f %%)\n",
                            rate, floorDb, T, expected, r.IntegratedRT60,
                            r.DecayLongerThanExpected ? ", flagged" : "", 100.0 * (edt / T - 1.0),
                            100.0 * (t20 / T - 1.0), 100.0 * (DecayTime(plain, rate, -5.0, -25.0) / T - 1.0),
                            100.0 * (t30 / T - 1.0), 100.0 * (DecayTime(plain, rate, -5.0, -35.0) / T - 1.0));
                EXPECT_NEAR(edt, T, 0.05 * T);
                EXPECT_NEAR(t20, T, 0.05 * T);
                EXPECT_NEAR(t30, T, 0.05 * T);
                if (expected >= T) {
                    EXPECT_FALSE(r.DecayLongerThanExpected) << "a fitting expected time";
                }
                if (expected == 0.4 && T >= 1.6) {
                    EXPECT_TRUE(r.DecayLongerThanExpected);
                }
                if (!r.DecayLongerThanExpected) {
                    // Unflagged, the decay is the plain method's up to where it sinks into the noise.
                    EXPECT_DOUBLE_EQ(r.IntegratedRT60, expected);
                    ASSERT_LE(r.EnvelopeWork.size(), plain.size());
                    EXPECT_TRUE(std::equal(r.EnvelopeWork.begin(), r.EnvelopeWork.end(), plain.begin()));
                    if (r.EnvelopeWork.size() < plain.size()) {
                        EXPECT_LE(plain[r.EnvelopeWork.size()], 0.0);
                    }
                }
                // The integral of the energy still to come never rises: it ends where it reaches zero.
                for (std::size_t i = 1; i < r.EnvelopeWork.size(); ++i) {
                    ASSERT_GT(r.EnvelopeWork[i], 0.0) << i;
                }
            }
        }
    }
}

// In a narrow band the noise after the decay fluctuates: a fitting expected time is not flagged there
// either, and the decay still never rises.
TEST_P(EnergyTimeRates, NarrowBandNoiseIsNotTakenForADecay) {
    const int rate = GetParam();
    RateGuard guard(rate);
    const DataArray sweep = LongSweep(rate);
    const FDomArray inverse = testing::InverseOf(sweep);
    DataArray stimulus = sweep;
    for (double& v : stimulus) v *= 0.5;
    const DataArray capture = RecordInRoom(stimulus, RoomDecay(0.5, rate, false), -40.0);
    for (const double low : {63.0, 100.0, 125.0, 160.0, 1000.0}) {
        TEnergyTimeSettings s;
        s.EtcFullBand = false;
        s.BandLowFreq = low;
        s.BandHighFreq = low * 1.26;
        s.ExpectedRT60 = 0.5;
        TEnergyTimeResult r;
        ASSERT_TRUE(EnergyTimePass(capture, inverse, s, r, *CurrentRate()));
        EXPECT_FALSE(r.DecayLongerThanExpected) << low;
        for (std::size_t i = 1; i < r.EnvelopeWork.size(); ++i)
            ASSERT_GT(r.EnvelopeWork[i], 0.0) << low << " " << i;
    }
}

// Through the rig: the long sweep played into an exponentially decaying room. The pass finds the
// response with its peak first; its backward-integrated curve gives the room's reverberation time, and
// the speech transmission index matches the modulation transfer of the decay, at either rate.
TEST_P(EnergyTimeRates, DecayingRoomGivesReverbTimeAndSpeechIndex) {
    const int rate = GetParam();
    RateGuard guard(rate);
    const DataArray sweep = LongSweep(rate);
    const FDomArray inverse = testing::InverseOf(sweep);
    DataArray stimulus = sweep;
    for (double& v : stimulus) v *= 0.5;

    for (const double T : {0.5, 1.0}) {
        const DataArray capture =
            testing::RecordThroughDut(stimulus, SimSettings::Identity(), rate, RoomDecay(T, rate, false));
        TEnergyTimeSettings s;
        s.ExpectedRT60 = 1.0;
        TEnergyTimeResult r;
        ASSERT_TRUE(EnergyTimePass(capture, inverse, s, r, *CurrentRate()));
        EXPECT_TRUE(r.ImpulseFound);
        EXPECT_EQ(IndexOfMaxAbs(r.TimeTrace, 0, static_cast<int>(r.TimeTrace.size()) - 1), 0);
        EXPECT_DOUBLE_EQ(r.STIValue, -1.0);
        const double rt = ReverbTime(r.EnvelopeWork, rate);
        std::printf("rate %d: RT %.4f s (expected %.2f s)\n", rate, rt, T);
        EXPECT_NEAR(rt, T, 0.05 * T);
    }

    const struct { double T, sti, rasti; } cases[] = {{0.5, 0.735, 0.737}, {1.0, 0.593, 0.587}};
    for (const auto& c : cases) {
        const DataArray capture =
            testing::RecordThroughDut(stimulus, SimSettings::Identity(), rate, RoomDecay(c.T, rate, true));
        TEnergyTimeSettings s;
        s.EnvelopeMode = true;
        s.STIKind = 1;
        TEnergyTimeResult r;
        ASSERT_TRUE(EnergyTimePass(capture, inverse, s, r, *CurrentRate()));
        s.STIKind = 2;
        TEnergyTimeResult r2;
        ASSERT_TRUE(EnergyTimePass(capture, inverse, s, r2, *CurrentRate()));
        std::printf("rate %d T %.1f: STI %.4f (expected %.3f), RASTI %.4f (expected %.3f)\n", rate, c.T,
                    r.STIValue, c.sti, r2.RASTIValue, c.rasti);
        EXPECT_NEAR(r.STIValue, c.sti, 0.02);
        EXPECT_DOUBLE_EQ(r.RASTIValue, -1.0);
        EXPECT_NEAR(r2.RASTIValue, c.rasti, 0.02);
        EXPECT_DOUBLE_EQ(r2.STIValue, -1.0);
    }
}

// A capture that holds no sweep (the sound off: only the room's noise) is flagged by the noise test
// and gives neither index; the same noise with the sweep in it gives both.
TEST_P(EnergyTimeRates, NoSpeechIndexFromACaptureWithoutTheSweep) {
    const int rate = GetParam();
    RateGuard guard(rate);
    const DataArray sweep = LongSweep(rate);
    const FDomArray inverse = testing::InverseOf(sweep);
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0.0, 1e-3);
    DataArray quiet(sweep.size()), played(sweep.size());
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        quiet[i] = noise(gen);
        played[i] = 0.5 * sweep[i] + quiet[i];
    }
    struct Case {
        const char* Name;
        const DataArray* Capture;
        bool Found;
    };
    for (const Case& c : {Case{"noise", &quiet, false}, Case{"sweep", &played, true}})
        for (const int kind : {1, 2}) {
            TEnergyTimeSettings s;
            s.EnvelopeMode = true;
            s.STIKind = kind;
            TEnergyTimeResult r;
            ASSERT_TRUE(EnergyTimePass(*c.Capture, inverse, s, r, *CurrentRate()));
            SCOPED_TRACE(std::string(c.Name) + ", kind " + std::to_string(kind));
            EXPECT_EQ(r.ImpulseFound, c.Found);
            EXPECT_EQ((kind == 1 ? r.STIValue : r.RASTIValue) >= 0.0, c.Found);
            EXPECT_DOUBLE_EQ(kind == 1 ? r.RASTIValue : r.STIValue, -1.0);
        }
}

INSTANTIATE_TEST_SUITE_P(Rates, EnergyTimeRates, ::testing::Values(48000, 96000));

// The page's band: 100 Hz .. 1 kHz at 48000 Hz fades in up to bin 546 and out from bin 5461; a
// band-limited page computes no speech index; a capture of the wrong length ends the pass early.
TEST(EnergyTimePass, BandEdgesAndEarlyEnd) {
    EXPECT_EQ(EtcBandBin(100.0, MakeRateConfig(48000)), 546);
    EXPECT_EQ(EtcBandBin(1000.0, MakeRateConfig(48000)), 5461);
    EXPECT_EQ(EtcBandBin(-5.0, MakeRateConfig(48000)), 0);

    const DataArray sweep = LongSweep(48000);
    const FDomArray inverse = testing::InverseOf(sweep);
    TEnergyTimeSettings s;
    s.EtcFullBand = false;
    s.EnvelopeMode = true;
    s.STIKind = 1;
    TEnergyTimeResult r;
    ASSERT_TRUE(EnergyTimePass(sweep, inverse, s, r, *CurrentRate()));
    EXPECT_DOUBLE_EQ(r.STIValue, -1.0);
    EXPECT_TRUE(r.ImpulseFound);

    r.SyncPos = 5;
    EXPECT_FALSE(EnergyTimePass(DataArray(1000, 0.1), inverse, s, r, MakeRateConfig(48000)));
    EXPECT_EQ(r.TimeTrace.size(), 1000u);
    EXPECT_EQ(r.SyncPos, 5);
}

} // namespace
} // namespace kel
