#include "HeadlessHost.h"
#include "LevelFilterGolden.h"

#include "dsp/RateConfig.h"
#include "engine/capture/CaptureState.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/InputGain.h"
#include "engine/devices/PlayState.h"
#include "engine/streaming/WaveStreaming.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace kel {
namespace {

// Capture buffers cut from an endless two-channel stream given per global frame.
class Stream {
public:
    using Channel = std::function<int(long long)>;
    Stream(Channel first, Channel second) : first_(std::move(first)), second_(std::move(second)) {}

    // Processes the next buffer; returns the global frame at which it started.
    long long feed() {
        std::vector<std::int16_t> buf(2 * InBufferFrames);
        for (int f = 0; f < InBufferFrames; ++f) {
            buf[2 * f] = static_cast<std::int16_t>(first_(next_ + f));
            buf[2 * f + 1] = static_cast<std::int16_t>(second_(next_ + f));
        }
        const long long start = next_;
        next_ += InBufferFrames;
        Capture().ProcessCaptureBlock(buf.data(), Capture().CurrentCaptureSettings());
        return start;
    }
    long long next() const { return next_; }

private:
    Channel first_, second_;
    long long next_ = 0;
};

// Two channels that together name the global frame: its residues modulo two primes.
constexpr long long P = 30011, Q = 29989;
int Lo(long long g) {
    return static_cast<int>(g % P) - 15000;
}
int Hi(long long g) {
    return static_cast<int>(g % Q) - 15000;
}
long long Decode(double lo, double hi) {
    const long long a = std::llround(lo) + 15000, b = std::llround(hi) + 15000;
    // g = a + P k with a + P k = b (mod Q).
    long long inv = 1;
    for (long long base = P % Q, e = Q - 2; e > 0; e >>= 1, base = base * base % Q)
        if (e & 1) inv = inv * base % Q;
    const long long k = (((b - a) % Q + Q) % Q) * inv % Q;
    return a + P * k;
}

class CaptureBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        PublishSampleRate(48000);
        InitLevelFilters();
        Capture().ResetCaptureProcessing();
        Streams().AudioStopped = false;
        Devices().InScale = 1.0;
        Devices().InScale2 = 1.0;
        Devices().Plus20Range = true;
        Devices().MicPresent = false;
        Devices().Is96kMic = false;
        Devices().AutoGain = false;
        Playback().PhotosyncEnabled = false;
        Capture().SkipCaptures = 0;
        Capture().ChannelCheckPending = false;
        Devices().RecLevelPos = 0;
        Devices().GainPos = 0;
        Devices().GainTarget[0] = 0;
        Devices().GainTarget[1] = 0;
        SetDamping(0.125);
        Configure(0, 32768);
    }
    void TearDown() override { Streams().AudioStopped = true; }

    static void SetDamping(double tau) {
        Capture().UpdatePassSettings([&](PassSettings& s) {
            s.DampCoefA = 1.0 - std::exp(-1.0 / (48000.0 * tau));
            s.DampCoefB = std::exp(-1.0 / (48000.0 * tau));
        });
    }
    static void Configure(int mode, int length, bool keepOverlap = true, bool align = false) {
        CaptureConfig c;
        c.MeasMode = mode;
        c.CaptureLength = length;
        c.Samples100ms = 4800;
        c.KeepOverlap = keepOverlap;
        c.PhotoSyncAlign = align;
        Capture().PublishCaptureConfig(c, true);
    }
    // The window side of the hand-over: copies a ready set and releases the next one.
    static bool TakeSet(DataArray& set, DataArray* set2 = nullptr) {
        if (!Capture().CaptureSetReady.load()) return false;
        set = Capture().CaptureSet;
        if (set2) *set2 = Capture().CaptureSet2;
        Capture().CaptureSetReady = false;
        Capture().CaptureTaken = true;
        return true;
    }

    test::HeadlessHost host;
};

TEST_F(CaptureBlockTest, SetsFollowTheStreamWithOverlapOnlyOnPagesTwoToFive) {
    const int L = 32768, T = 10922;
    // On the frequency-response page photo-sync keeps the second channel, which must overlap alike.
    Devices().Is96kMic = true;
    Playback().PhotosyncEnabled = true;
    for (int mode = 0; mode <= 5; ++mode) {
        SCOPED_TRACE("page " + std::to_string(mode));
        Capture().ResetCaptureProcessing();
        Configure(mode, L);
        Stream s([](long long g) { return Lo(g); }, [](long long g) { return Hi(g); });
        const long long base = Capture().FramesCaptured.load(); // the count is never reset
        const bool overlap = mode >= 2;
        long long expectedStart = 0;
        int sets = 0;
        for (int b = 0; b < 40; ++b) {
            s.feed();
            DataArray set, set2;
            if (!TakeSet(set, &set2)) continue;
            ASSERT_EQ(static_cast<int>(set.size()), L);
            for (int i = 0; i < L; i += 997)
                ASSERT_EQ(set[i], Lo(expectedStart + i)) << "set " << sets << " at " << i;
            ASSERT_EQ(set2.size(), mode == 2 ? set.size() : 0u);
            if (mode == 2) {
                for (int i = 0; i < L; i += 997)
                    ASSERT_EQ(set2[i], Hi(expectedStart + i)) << "set " << sets << " at " << i;
            }
            ASSERT_EQ(set[L - 1], Lo(expectedStart + L - 1));
            ASSERT_EQ(Capture().CaptureSetStart, base + expectedStart) << "set " << sets;
            expectedStart += overlap ? L - T : L;
            ++sets;
        }
        EXPECT_EQ(sets, overlap ? 4 : 3);
    }
}

TEST_F(CaptureBlockTest, ASetCompletedWhileNotTakenIsDropped) {
    Configure(0, 8192);
    Stream s([](long long g) { return Lo(g); }, [](long long) { return 0; });
    for (int b = 0; b < 4; ++b) s.feed(); // 10920 frames: the first set is published
    DataArray first;
    ASSERT_TRUE(Capture().CaptureSetReady.load());
    first = Capture().CaptureSet;
    const double* held = Capture().CaptureSet.data();
    // The window holds the set; the next one completes meanwhile and is dropped, even after the
    // capture length changed without a restart: the held set is neither copied over nor resized.
    for (int b = 0; b < 3; ++b) s.feed();
    EXPECT_EQ(Capture().CaptureSet, first);
    EXPECT_EQ(Capture().CaptureSet.data(), held);
    EXPECT_TRUE(Capture().CaptureSetReady.load());
    CaptureConfig c = Capture().CurrentCaptureConfig();
    c.CaptureLength = 4096;
    Capture().PublishCaptureConfig(c, false);
    for (int b = 0; b < 3; ++b) s.feed();
    EXPECT_EQ(Capture().CaptureSet, first);
    EXPECT_EQ(Capture().CaptureSet.data(), held);

    DataArray taken;
    ASSERT_TRUE(TakeSet(taken));
    EXPECT_EQ(taken, first);
    // Sets keep following the stream: 8192..16383 and 16384..20479, 20480..24575 were dropped; the
    // one completed after the hand-back (in the next buffer) is published.
    s.feed();
    DataArray next;
    ASSERT_TRUE(TakeSet(next));
    ASSERT_EQ(next.size(), 4096u);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(next[i], Lo(24576 + i)) << i;
}

TEST_F(CaptureBlockTest, MainChannelChoiceAndScale) {
    struct Case {
        bool Plus20, Debug, Invert;
        int ExpectedChannel;
    };
    for (const Case& c :
         {Case{true, false, false, 0}, Case{false, false, false, 1}, Case{true, true, false, 1},
          Case{false, true, false, 0}, Case{true, false, true, 0}, Case{false, true, true, 0}}) {
        Capture().ResetCaptureProcessing();
        Devices().Plus20Range = c.Plus20;
        Capture().UpdatePassSettings([&](PassSettings& s) { s.DebugMode = c.Debug; });
        Capture().InvertCapture = c.Invert;
        Devices().InScale = -0.5;
        Stream s([](long long g) { return static_cast<int>(g % 1000); },
                 [](long long g) { return -static_cast<int>(g % 1000) - 3; });
        s.feed();
        ASSERT_EQ(Capture().CaptureFill.load(), InBufferFrames);
        for (int f : {0, 1, 999, 2729}) {
            const int v = c.ExpectedChannel == 0 ? f % 1000 : -(f % 1000) - 3;
            EXPECT_EQ(Capture().CaptureBuffer[f], v * (c.Invert ? 0.5 : -0.5))
                << c.Plus20 << c.Debug << c.Invert << " frame " << f;
        }
        EXPECT_EQ(Capture().BlockPeak.load(), c.ExpectedChannel == 0 ? 999 : 1002);
    }
}

TEST_F(CaptureBlockTest, ChannelCheckWaitsForAUsablePeak) {
    Devices().MicPresent = true;
    Capture().ChannelCheckPending = true;
    struct Case {
        int Main, Other;
        bool Pending, Differ;
    };
    for (const Case& c : {Case{32766, 32766, true, false}, Case{30, 30, true, false},
                          Case{1000, 1001, false, false}, Case{1000, 2000, false, true}}) {
        Capture().ChannelCheckPending = true;
        Capture().ChannelsDiffer = true;
        Stream s([&](long long) { return c.Main; }, [&](long long) { return c.Other; });
        s.feed();
        EXPECT_EQ(Capture().ChannelCheckPending.load(), c.Pending) << c.Main << " " << c.Other;
        EXPECT_EQ(Capture().ChannelsDiffer.load(), c.Differ) << c.Main << " " << c.Other;
    }
}

TEST_F(CaptureBlockTest, LevelTickEveryNineteenthBufferEvenWhenStopped) {
    Streams().AudioStopped = true;
    Stream s([](long long) { return 0; }, [](long long) { return 0; });
    int ticks = 0;
    for (int b = 1; b <= 38; ++b) {
        s.feed();
        for (const auto& m : host.takePosted())
            if (m.event == EngineEvent::LevelTick) {
                ++ticks;
                EXPECT_EQ(b % 19, 0) << b;
            }
    }
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(Capture().CaptureFill.load(), 0); // nothing collected while stopped
}

TEST_F(CaptureBlockTest, PeakIsPostedWithEveryBuffer) {
    Stream s([](long long g) { return g == 5 ? -1234 : 7; }, [](long long) { return 0; });
    s.feed();
    s.feed();
    const auto posted = host.takePosted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].event, EngineEvent::SplReadout);
    EXPECT_EQ(posted[0].wParam, 1234);
    EXPECT_EQ(posted[1].wParam, 1234); // PeakSample holds until cleared
    EXPECT_EQ(Capture().MaxBlockPeak.load(), 1234.0);
    Capture().PeakSampleClearRequested = true;
    s.feed();
    EXPECT_EQ(host.takePosted().back().wParam, 7);
}

// The input overdrives when a buffer's peak passes the overload level (the rule of "INPUT OVERDRIVE!"):
// every capture that began before the end of the last such buffer holds clipped samples.
TEST_F(CaptureBlockTest, TheLastOverdrivenBufferMarksTheCapturesThatHoldIt) {
    Devices().OverloadLevel = 10500;
    const long long base = Capture().FramesCaptured.load();
    // Buffer 3 passes the level by one; the others stay at it.
    Stream s([](long long g) { return g == 3 * InBufferFrames + 7 ? -10501 : 10500; },
             [](long long) { return 0; });
    for (int b = 0; b < 6; ++b) s.feed();
    const std::int64_t loudEnd = base + 4 * InBufferFrames;
    EXPECT_EQ(Capture().LastOverdriveEnd.load(), loudEnd);
    EXPECT_TRUE(Capture().OverdrivenSince(base));
    EXPECT_TRUE(Capture().OverdrivenSince(loudEnd - 1));
    EXPECT_FALSE(Capture().OverdrivenSince(loudEnd));
}

std::complex<double> GoldenResponse(const char* record, double f) {
    for (const auto& g : golden::LevelFilterResponses)
        if (g.Rate == 48000 && g.Freq == f && std::strcmp(g.Record, record) == 0) return {g.Re, g.Im};
    ADD_FAILURE() << record;
    return 0.0;
}

TEST_F(CaptureBlockTest, ASPLOfASineMatchesTheFilterResponseAndAResetDoesNotJump) {
    Capture().UpdatePassSettings([](PassSettings& s) {
        s.WeightingIndex = 1;
        s.IntegrateIndex = 0;
    });
    const double amplitude = 3277.0; // about -20 dBFS
    Devices().InScale = 0.001;
    Stream s(
        [&](long long g) {
            return static_cast<int>(
                std::lround(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * g / 48000.0)));
        },
        [](long long) { return 0; });
    for (int b = 0; b < 40; ++b) s.feed(); // 2.3 s: the fast average has settled
    // The weighting is 0 dB at 1 kHz: only the DC high-pass acts on the level there.
    const std::complex<double> a =
        GoldenResponse("A1", 1000.0) * GoldenResponse("A2", 1000.0) * GoldenResponse("A3", 1000.0);
    std::complex<double> h = a / std::abs(a) * GoldenResponse("DCHighPass", 1000.0);
    // The rounded sine carries a little quantisation noise; 0.01 dB covers it.
    const double expected = 0.5 * std::pow(amplitude * 0.001 * std::abs(h), 2.0);
    EXPECT_NEAR(10.0 * std::log10(Capture().LevelAverage.load() / expected), 0.0, 0.01);
    EXPECT_GT(Capture().SPLIntegral.load(), 0.0);
    const double seconds = 40.0 * InBufferFrames / 48000.0;
    EXPECT_NEAR(Capture().SPLIntegral.load() / (expected * seconds), 1.0, 0.05);

    Capture().LevelReset = true;
    s.feed();
    EXPECT_FALSE(Capture().LevelReset.load());
    EXPECT_NEAR(10.0 * std::log10(Capture().LevelMax.load() / expected), 0.0, 0.05);
    EXPECT_EQ(Capture().LevelMax.load(), Capture().LevelMin.load());
    for (int b = 0; b < 5; ++b) s.feed();
    EXPECT_NEAR(10.0 * std::log10(Capture().LevelMax.load() / expected), 0.0, 0.05);
    EXPECT_NEAR(10.0 * std::log10(Capture().LevelAverage.load() / expected), 0.0, 0.01);
    // Weighting runs in place on the capture: the collected samples are the weighted ones.
    EXPECT_LT(std::abs(Capture().CaptureBuffer[100]), amplitude * 0.001 * 1.02);

    Capture().MinMaxResetRequested = true;
    s.feed();
    EXPECT_EQ(Capture().SPLPeak.load() > 0.0, true);
    EXPECT_NEAR(Capture().LevelMax.load() / Capture().LevelAverage.load(), 1.0, 0.01);
}

// A constant input: the DC high-pass takes it out of the level unless the page or the factory switch
// bypasses it.
TEST_F(CaptureBlockTest, DCHighPassAndItsBypasses) {
    struct Case {
        bool NoDC, HighPassOff, Filtered;
    };
    for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
        Capture().ResetCaptureProcessing();
        Capture().UpdatePassSettings([&](PassSettings& s) { s.NoDCFilter = c.NoDC; });
        Capture().HighPassDisabled = c.HighPassOff;
        Stream s([](long long) { return 1000; }, [](long long) { return 0; });
        for (int b = 0; b < 40; ++b) s.feed(); // 2.3 s: the fast average and the filter have settled
        if (c.Filtered)
            EXPECT_LT(Capture().LevelAverage.load(), 1.0) << c.NoDC << c.HighPassOff;
        else
            EXPECT_NEAR(Capture().LevelAverage.load(), 1.0e6, 1.0) << c.NoDC << c.HighPassOff;
    }
}

TEST_F(CaptureBlockTest, ImpulseDampingRisesFastAndFallsSlowly) {
    Capture().UpdatePassSettings([&](PassSettings& s) {
        s.DampingIndex = 3;
        s.DampCoefA = 1.0 - std::exp(-1.0 / (48000.0 * 0.035));
        s.DampCoefB = std::exp(-1.0 / (48000.0 * 0.035));
        s.DampKeep = 1.0 - std::exp(-1.0 / (48000.0 * 1.5));
        s.DampGain = std::exp(-1.0 / (48000.0 * 1.5));
        s.NoDCFilter = true;
    });
    Devices().InScale = 1.0;
    bool loud = true;
    Stream s([&](long long g) { return loud ? ((g & 1) ? 1000 : -1000) : 0; }, [](long long) { return 0; });
    for (int b = 0; b < 20; ++b) s.feed();
    EXPECT_NEAR(Capture().LevelAverage.load(), 1.0e6, 1.0e6 * 1e-3);
    EXPECT_EQ(Capture().SPLPeak.load(), 1.0e6);
    loud = false;
    s.feed(); // 57 ms of silence: the 1.5 s fall keeps most of the level
    EXPECT_NEAR(Capture().LevelAverage.load(), 1.0e6 * std::exp(-InBufferFrames / (48000.0 * 1.5)), 1.0e3);
}

TEST_F(CaptureBlockTest, ScopeTriggerNeedsNinetySixSamplesOfHistory) {
    Configure(1, 4096);
    Capture().UpdatePassSettings([](PassSettings& s) {
        s.TriggerMode = 1;
        s.TriggerLevel = 0.5;
    });
    Capture().SkipCaptures = 2;
    // Rising crossings at frames 50 (too early) and 500 of the first buffer.
    Stream s([](long long g) { return g == 50 || g >= 500 ? 1 : -1; }, [](long long) { return 0; });
    s.feed();
    EXPECT_TRUE(Capture().Triggered.load());
    EXPECT_TRUE(Capture().ScopeRetrigger.load());
    EXPECT_EQ(Capture().SkipCaptures.load(), 0);
    EXPECT_EQ(Capture().CaptureFill.load(), InBufferFrames - (500 - 96));
    EXPECT_EQ(Capture().CaptureBuffer[95], -1.0);
    EXPECT_EQ(Capture().CaptureBuffer[96], 1.0);
    EXPECT_EQ(Capture().CaptureBuffer.size(), static_cast<std::size_t>(Capture().CaptureFill.load()));
    s.feed(); // fills the set: 2326 + 2730 > 4096
    DataArray set;
    ASSERT_TRUE(TakeSet(set));
    EXPECT_EQ(set[96], 1.0);
    EXPECT_EQ(set[95], -1.0);
}

TEST_F(CaptureBlockTest, ScopeWithoutTriggerKeepsOnlyTheLastNinetySix) {
    Configure(1, 4096);
    Capture().UpdatePassSettings([](PassSettings& s) {
        s.TriggerMode = -1;
        s.TriggerLevel = -5.0;
    });
    Stream s([](long long g) { return static_cast<int>(g % 7); }, [](long long) { return 0; });
    s.feed();
    EXPECT_FALSE(Capture().Triggered.load());
    EXPECT_EQ(Capture().CaptureFill.load(), 96);
    EXPECT_EQ(Capture().CaptureBuffer[0], static_cast<double>((InBufferFrames - 96) % 7));
    EXPECT_EQ(Capture().CaptureBuffer[95], static_cast<double>((InBufferFrames - 1) % 7));
    // A falling crossing in the next buffer triggers with the 96 samples of history in front.
    Capture().UpdatePassSettings([](PassSettings& s) { s.TriggerLevel = 3.5; });
    s.feed();
    EXPECT_TRUE(Capture().Triggered.load());
    EXPECT_LE(Capture().CaptureBuffer[96], 3.5);
}

TEST_F(CaptureBlockTest, RealignmentMovesBothChannels) {
    // Photo-sync on the frequency-response page keeps the second channel.
    Devices().Is96kMic = true;
    Playback().PhotosyncEnabled = true;
    const int L = 32768, S100 = 4800;
    struct Case {
        int SyncPos;       // below 0: the shift waits for exactly -SyncPos more buffers
        int BuffersBefore; // buffers of the second set collected before the analysis reports
    };
    for (const Case& c :
         {Case{20000, 0}, Case{20000, 8}, Case{100, 3}, Case{31000, 10}, Case{-1, 0}, Case{-2, 1}}) {
        SCOPED_TRACE("SyncPos " + std::to_string(c.SyncPos) + " after " + std::to_string(c.BuffersBefore));
        Capture().ResetCaptureProcessing();
        Configure(2, L, false, true);
        Stream s([](long long g) { return Lo(g); }, [](long long g) { return Hi(g); });
        const long long base = Capture().FramesCaptured.load();
        DataArray set, set2;
        while (!TakeSet(set, &set2)) s.feed();
        ASSERT_EQ(set2.size(), static_cast<std::size_t>(L));
        EXPECT_EQ(Decode(set[0], set2[0]), 0);
        for (int b = 0; b < c.BuffersBefore; ++b) s.feed();
        // A sweep start whose pending shift reaches exactly 0 at the end of a buffer: the new set
        // starts right after that buffer.
        const int syncPos =
            c.SyncPos >= 0 ? c.SyncPos : Capture().CaptureFill.load() + S100 - c.SyncPos * InBufferFrames;
        ASSERT_LT(syncPos, L);
        Capture().SyncPos = syncPos;
        const long long reported = s.next();
        bool found = false;
        for (int b = 0; b < 40 && !found; ++b) {
            s.feed();
            if (!TakeSet(set, &set2)) continue;
            const long long g0 = Decode(set[0], set2[0]);
            if (g0 < reported - L) continue;
            found = true;
            // The sweep start (period L from SyncPos) now lies at Samples100ms, in both channels.
            EXPECT_EQ(((g0 + S100) % L + L) % L, syncPos);
            EXPECT_EQ(Capture().CaptureSetStart, base + g0);
            for (int i = 0; i < L; i += 331) ASSERT_EQ(Decode(set[i], set2[i]), g0 + i) << i;
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(Capture().SyncPos.load(), -1);
    }
}

TEST_F(CaptureBlockTest, SyncPosInsideTheWindowChangesNothing) {
    Configure(2, 32768, false, true);
    Stream s([](long long g) { return Lo(g); }, [](long long g) { return Hi(g); });
    s.feed();
    Capture().SyncPos = 5000; // inside 2400..7200
    s.feed();
    EXPECT_EQ(Capture().SyncPos.load(), -1);
    EXPECT_EQ(Capture().CaptureFill.load(), 2 * InBufferFrames);
    EXPECT_EQ(Capture().CaptureBuffer[0], Lo(0));
}

TEST_F(CaptureBlockTest, AutomaticGainOnlyStepsDown) {
    Devices().MicPresent = true;
    Devices().AutoGain = true;
    Devices().RecLevelPos = 12260;
    ASSERT_EQ(RecLevelToDB(12260), 10.0); // + 20 in the upper range: position 30
    struct Case {
        double DbBelowFullScale;
        int Proposed; // -1: no step
    };
    for (const Case& c : {Case{9.0, 26}, Case{3.0, 22}, Case{11.0, -1}, Case{20.0, -1}}) {
        Devices().GainStepRequest = -1;
        const int peak = static_cast<int>(std::lround(32768.0 * std::pow(10.0, -c.DbBelowFullScale / 20.0)));
        Stream s([&](long long g) { return g == 7 ? peak : 0; }, [](long long) { return 0; });
        s.feed();
        EXPECT_EQ(Devices().GainStepRequest.load(), c.Proposed) << c.DbBelowFullScale;
    }
    // The window applies the proposal: both targets move by the step, within 0..44.
    Devices().GainStepRequest = 26;
    Devices().GainPos = 30;
    Devices().GainTarget[0] = 30;
    Devices().GainTarget[1] = 2;
    EXPECT_TRUE(Devices().ApplyGainStepRequest());
    EXPECT_EQ(Devices().GainPos.load(), 26);
    EXPECT_EQ(Devices().GainTarget[0].load(), 26);
    EXPECT_EQ(Devices().GainTarget[1].load(), 0);
    EXPECT_FALSE(Devices().ApplyGainStepRequest());

    // Not for the 96 kHz model.
    Devices().Is96kMic = true;
    Devices().GainStepRequest = -1;
    Stream s([](long long g) { return g == 7 ? 11627 : 0; }, [](long long) { return 0; });
    s.feed();
    EXPECT_EQ(Devices().GainStepRequest.load(), -1);
}

} // namespace
} // namespace kel

namespace kel {
namespace {

TEST_F(CaptureBlockTest, PhotosyncNeedsEveryCondition) {
    struct Case {
        bool Mic96, Enabled, Noise, Closing;
        int Page, Stimulus, Waterfall, Window;
        bool Active;
    };
    for (const Case& c :
         {Case{true, true, false, false, 2, 1, 0, 1, true},
          Case{false, true, false, false, 2, 1, 0, 1, false},
          Case{true, false, false, false, 2, 1, 0, 1, false},
          Case{true, true, true, false, 2, 1, 0, 1, false}, Case{true, true, false, false, 3, 1, 0, 1, false},
          Case{true, true, false, false, 2, 0, 0, 1, false},
          Case{true, true, false, false, 2, 1, 1, 1, false},
          Case{true, true, false, false, 2, 1, 0, 0, false},
          Case{true, true, false, false, 2, 1, 0, 2, true}}) {
        Devices().Is96kMic = c.Mic96;
        Playback().PhotosyncEnabled = c.Enabled;
        Capture().UpdatePassSettings([&](PassSettings& s) {
            s.FRNoise = c.Noise;
            s.FRStimulus = c.Stimulus;
            s.WaterfallType = c.Waterfall;
            s.WindowMode = c.Window;
        });
        Configure(c.Page, 32768);
        Capture().PhotosyncActive = !c.Active;
        Capture().UpdatePhotosyncActive(Capture().CurrentCaptureSettings());
        EXPECT_EQ(Capture().PhotosyncActive.load(), c.Active);
    }
    // While closing the value stays as it was.
    SetClosing(true);
    Devices().Is96kMic = false;
    Capture().PhotosyncActive = true;
    Capture().UpdatePhotosyncActive(Capture().CurrentCaptureSettings());
    EXPECT_TRUE(Capture().PhotosyncActive.load());
    SetClosing(false);
}

TEST_F(CaptureBlockTest, APageChangeStartsANewSet) {
    Configure(2, 32768);
    Stream s([](long long g) { return Lo(g); }, [](long long) { return 0; });
    s.feed();
    s.feed();
    EXPECT_EQ(Capture().CaptureFill.load(), 2 * InBufferFrames);
    Capture().CaptureTaken = false;
    Capture().CaptureSetReady = true;
    Configure(3, 32768); // the window's page change
    EXPECT_TRUE(Capture().CaptureTaken.load());
    EXPECT_FALSE(Capture().CaptureSetReady.load());
    const long long start = s.feed();
    EXPECT_EQ(Capture().CaptureFill.load(), InBufferFrames);
    EXPECT_EQ(Capture().CaptureBuffer[0], Lo(start));
}

// The capture thread and the window's hand-over running at once: every set the window takes is one
// contiguous stretch of the stream.
TEST_F(CaptureBlockTest, HandOverAcrossThreadsDeliversWholeSets) {
    Configure(2, 8192);
    std::atomic<bool> done{false};
    std::thread capture([&] {
        Stream s([](long long g) { return Lo(g); }, [](long long) { return 0; });
        for (int b = 0; b < 400; ++b) s.feed();
        done = true;
    });
    int sets = 0;
    DataArray set;
    while (!done.load() || Capture().CaptureSetReady.load()) {
        if (!TakeSet(set)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(set.size(), 8192u);
        const long long g0 = set[0] + 15000;
        for (int i = 0; i < 8192; ++i) ASSERT_EQ(set[i], Lo(g0 + i)) << "set " << sets << " at " << i;
        ++sets;
    }
    capture.join();
    EXPECT_GT(sets, 0);
}

// The window publishes its settings while the capture thread takes them: every buffer's copy is one
// publication whole (the damping pair, the index and the other pages' settings of the same click),
// and a later buffer never gets an older publication back.
TEST(PassSettingsPublication, EveryBufferSeesOnePublicationWhole) {
    constexpr int kPublications = 2000;
    std::atomic<bool> done{false};
    std::thread capture([&] {
        int last = 0;
        while (!done.load()) {
            const CaptureSettings s = Capture().CurrentCaptureSettings();
            const int i = s.DampingIndex;
            ASSERT_GE(i, last);
            last = i;
            if (i == 2) continue; // the start values
            ASSERT_EQ(s.DampCoefA, i * 0.5);
            ASSERT_EQ(s.DampCoefB, -i * 0.5);
            ASSERT_EQ(s.TriggerLevel, i);
            ASSERT_EQ(s.WindowMode, i % 3);
            ASSERT_EQ(s.FRNoise, i % 2 == 1);
        }
    });
    for (int i = 3; i < 3 + kPublications; ++i) {
        Capture().UpdatePassSettings([i](PassSettings& p) {
            p.DampingIndex = i;
            p.DampCoefA = i * 0.5;
            p.DampCoefB = -i * 0.5;
            p.TriggerLevel = i;
            p.WindowMode = i % 3;
            p.FRNoise = i % 2 == 1;
        });
    }
    done.store(true);
    capture.join();
    EXPECT_EQ(Capture().CurrentPassSettings().DampingIndex, 2 + kPublications);
}

} // namespace
} // namespace kel
