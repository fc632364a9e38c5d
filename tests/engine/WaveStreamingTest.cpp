// The engine's audio chain on the simulated rig: the streams, the done rings and the handler thread.

#include "engine/streaming/WaveStreaming.h"
#include "engine/AudioWindowHooks.h"
#include "engine/capture/CaptureState.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/InputGain.h"
#include "engine/devices/PlayLevel.h"
#include "engine/session/AudioChain.h"
#include "engine/session/DeviceChange.h"
#include "engine/session/MMEThread.h"
#include "engine/session/RateSetup.h"
#include "engine/session/StreamControl.h"
#include "engine/stimuli/Stimuli.h"

#include "dsp/RateConfig.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"
#include "platform/mixer/MasterMute.h"

#include "HeadlessHost.h"
#include "support/EngineState.h"
#include "support/HeardFrames.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kel {
namespace {

using namespace std::chrono_literals;

// The stimulus' peak at the start's play level (the box's 0 dB), less a little: what a played signal
// reaches and silence does not.
const int kPlayedPeak = static_cast<int>(0.97 * 24572.0 * PlayLevelGainAtZeroDB);

constexpr int kDelay = 1234; // frames from the played to the recorded signal in the wire

// What went through the streams, seen by the block observers.
struct BlockLog {
    std::mutex mutex;
    std::vector<std::int16_t> played;   // every filled playback sample, in fill order
    std::vector<std::int16_t> captured; // main channel of every processed capture frame
    std::vector<std::int16_t> other;    // the other channel
    std::vector<int> outIndex, inIndex; // buffer indices in the order they were handled
    std::vector<char> order;            // 'o' / 'i' per handled buffer

    static void Played(void* self, const std::uint32_t* words, int index) {
        auto& log = *static_cast<BlockLog*>(self);
        std::lock_guard lock(log.mutex);
        for (int w = 0; w < OutBufferPairs; ++w) {
            log.played.push_back(static_cast<std::int16_t>(words[w] & 0xFFFFu));
            log.played.push_back(static_cast<std::int16_t>(words[w] >> 16));
        }
        log.outIndex.push_back(index);
        log.order.push_back('o');
    }
    static void Captured(void* self, const std::int16_t* samples, int index) {
        auto& log = *static_cast<BlockLog*>(self);
        std::lock_guard lock(log.mutex);
        for (int k = 0; k < InBufferFrames; ++k) {
            log.captured.push_back(samples[2 * k]);
            log.other.push_back(samples[2 * k + 1]);
        }
        log.inIndex.push_back(index);
        log.order.push_back('i');
    }
    void Clear() {
        std::lock_guard lock(mutex);
        played.clear();
        captured.clear();
        other.clear();
        outIndex.clear();
        inIndex.clear();
        order.clear();
    }
};

// Counts recorded frames that are not the played sample kDelay frames earlier (the 48 kHz model's
// second channel carries it 20 dB lower with the opposite polarity, quantised again).
std::int64_t Mismatches(BlockLog& log) {
    std::lock_guard lock(log.mutex);
    const bool lowerPath = CurrentRate()->SampleRate == 48000;
    std::int64_t bad = 0;
    for (std::size_t n = 0; n < log.captured.size(); ++n) {
        const std::int16_t expect = n >= kDelay ? log.played.at(n - kDelay) : 0;
        const std::int16_t other =
            lowerPath ? static_cast<std::int16_t>(std::clamp(
                            std::nearbyint(SimRig::SecondChannelGain48k * (expect / 32768.0) * 32768.0),
                            -32768.0, 32767.0))
                      : expect;
        if (log.captured[n] != expect || log.other[n] != other) ++bad;
    }
    return bad;
}

// Buffer indices must follow each other round the cycle with nothing skipped or repeated.
bool Cyclic(const std::vector<int>& indices, int count) {
    for (std::size_t k = 0; k < indices.size(); ++k)
        if (indices[k] != static_cast<int>(k % static_cast<std::size_t>(count))) return false;
    return true;
}

class WaveStreamingTest : public ::testing::Test {
protected:
    test::HeadlessHost host;
    std::unique_ptr<SimRig> rig;
    BlockLog log;

    // The rig at that rate, its microphone found, the frequency-response page playing noise; play
    // switched on unless asked otherwise.
    void Use(int rate, SimPacing pacing = SimPacing::Stepped, bool playOn = true) {
        SimSettings s = SimSettings::Identity();
        s.model = rate;
        s.delayMs = kDelay * 1000.0 / rate;
        CloseAudioStreams();
        rig = std::make_unique<SimRig>(s, pacing);
        SetWaveBackend(rig.get());
        // Device detection finds the rig's microphone and takes its rate and devices.
        PublishSimMicrophone(*rig);
        EnumerateAudioDevices(*rig);
        ASSERT_TRUE(Devices().MicPresent.load());
        ASSERT_EQ(CurrentRate()->SampleRate, rate);
        ResetLiveTracesAndRates(false);
        InitLevelFilters();
        Capture().ResetCaptureProcessing();
        // Frequency-response page playing a block of pseudo-random values over the whole range.
        CaptureConfig config;
        config.MeasMode = 2;
        config.CaptureLength = CurrentRate()->BlockLength;
        Capture().PublishCaptureConfig(config, true);
        auto noise = std::make_shared<DataArray>(static_cast<std::size_t>(CurrentRate()->BlockLength));
        std::uint64_t x = 0x2545F4914F6CDD1Dull;
        for (double& v : *noise) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            v = static_cast<double>(static_cast<std::int64_t>(x >> 11) % 2000001 - 1000000) / 1000000.0;
        }
        Stimulus().StimulusBufA.store(noise);
        if (playOn) test::SwitchPlayOn();
    }

    void SetUp() override {
        Streams().BlockTapContext.store(&log);
        Streams().PlayedBlockTap.store(&BlockLog::Played);
        Streams().CapturedBlockTap.store(&BlockLog::Captured);
        Chain().MMEHandlerThread = std::make_unique<TMMEHandlerThread>(true);
    }

    void TearDown() override {
        CloseAudioStreams();
        Chain().MMEHandlerThread.reset();
        Streams().PlayedBlockTap.store(nullptr);
        Streams().CapturedBlockTap.store(nullptr);
        SetWaveBackend(nullptr);
        rig.reset();
        AudioWindow() = AudioWindowHooks{};
        Stimulus().StimulusBufA.store(nullptr);
        Capture().PublishCaptureConfig(CaptureConfig{}, true);
        test::ResetMicState();
        host.closing();
    }

    // Waits until the handler has taken every returned buffer.
    static bool Drained() {
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (!(Streams().WaveInDone.Empty() && Streams().WaveOutDone.Empty())) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(50us);
        }
        return true;
    }

    // Runs the rig for `seconds` in steps that never let the primed playback buffers run dry.
    void Stream(double seconds) {
        const std::int64_t end =
            rig->FramesRun() + static_cast<std::int64_t>(seconds * CurrentRate()->SampleRate);
        while (rig->FramesRun() < end) {
            rig->Advance(4096);
            ASSERT_TRUE(Drained());
        }
    }

    int QueuedHeaders(int first) {
        int n = 0;
        for (int i = first; i < first + WaveBufferCount; ++i) n += WaveHeaders(i)->IsQueued() ? 1 : 0;
        return n;
    }
};

class SixtySeconds : public WaveStreamingTest, public ::testing::WithParamInterface<int> {};

// The chain from the stimulus through the wire back into the capture processing for sixty seconds:
// every recorded frame is the played sample kDelay frames earlier, and every buffer comes round in
// turn, none lost, none twice.
TEST_P(SixtySeconds, RecordsThePlayedSignalBitExact) {
    const int rate = GetParam();
    Use(rate);
    ASSERT_TRUE(StartAudioChain());
    ASSERT_TRUE(Chain().MMEHandlerThread->Started());
    const int primed = rate == 96000 ? 12 : 6;
    EXPECT_EQ(QueuedHeaders(0), primed);
    EXPECT_EQ(QueuedHeaders(WaveBufferCount), 12);
    EXPECT_EQ(log.outIndex.size(), static_cast<std::size_t>(primed));
    EXPECT_EQ(rig->OpenStreamCount(), 2);

    Stream(60.0);
    EXPECT_EQ(Streams().WaveOutDone.Overflows.load() + Streams().WaveInDone.Overflows.load(), 0u);
    {
        std::lock_guard lock(log.mutex);
        EXPECT_GE(static_cast<std::int64_t>(log.captured.size()), 60ll * rate - 2 * 2730);
        EXPECT_TRUE(Cyclic(log.outIndex, primed));
        EXPECT_TRUE(Cyclic(log.inIndex, 12));
        // The stimulus really reaches both ends of the range (silence would match trivially).
        const auto [lo, hi] = std::minmax_element(log.captured.begin(), log.captured.end());
        EXPECT_LT(*lo, -kPlayedPeak);
        EXPECT_GT(*hi, kPlayedPeak);
    }
    EXPECT_EQ(Mismatches(log), 0);

    CloseAudioStreams();
    EXPECT_EQ(rig->OpenStreamCount(), 0);
    EXPECT_TRUE(Streams().AudioStopped.load());
    EXPECT_FALSE(Streams().OutputOpen.load() || Streams().InputOpen.load());
}

INSTANTIATE_TEST_SUITE_P(Rates, SixtySeconds, ::testing::Values(48000, 96000));

// Play off: the device gets every block as silence of the same length, so the capture keeps its timing
// (every recorded frame is still the device's sample kDelay frames earlier); play on: the stimulus
// again; off: silence again. The program starts with play off.
TEST_F(WaveStreamingTest, PlayOffSilencesTheDeviceAndKeepsTheCapturesTiming) {
    Use(48000, SimPacing::Stepped, false);
    ASSERT_TRUE(StartAudioChain());
    // The lowest and highest recorded sample from frame `from` on.
    auto stretch = [this](std::size_t from) {
        std::lock_guard lock(log.mutex);
        if (from >= log.captured.size()) return std::pair(1, -1);
        const auto [lo, hi] =
            std::minmax_element(log.captured.begin() + static_cast<std::ptrdiff_t>(from), log.captured.end());
        return std::pair<int, int>(*lo, *hi);
    };
    auto recorded = [this] {
        std::lock_guard lock(log.mutex);
        return log.captured.size();
    };
    Stream(1.0);
    {
        std::lock_guard lock(log.mutex);
        EXPECT_TRUE(std::all_of(log.played.begin(), log.played.end(), [](std::int16_t v) { return v == 0; }));
    }
    EXPECT_EQ(stretch(0), std::pair(0, 0));

    test::SwitchPlayOn();
    const std::size_t onAt = recorded();
    Stream(1.0);
    const auto [lo, hi] = stretch(onAt);
    EXPECT_LT(lo, -kPlayedPeak);
    EXPECT_GT(hi, kPlayedPeak);

    Devices().PlayEnabled.store(false);
    SyncSoundcardPlayState(PlaySyncView{.MenuSaysPlaying = true});
    ASSERT_TRUE(MasterMuted());
    // The blocks filled before the switch still play: the primed buffers, then the wire's delay.
    const std::size_t offAt = recorded() + 7 * 2 * OutBufferPairs + kDelay;
    Stream(1.0);
    EXPECT_EQ(stretch(offAt), std::pair(0, 0));

    EXPECT_EQ(Mismatches(log), 0);
    std::lock_guard lock(log.mutex);
    EXPECT_GE(static_cast<std::int64_t>(log.captured.size()), 3ll * 48000 - 2 * 2730);
    EXPECT_TRUE(Cyclic(log.outIndex, 6));
    EXPECT_TRUE(Cyclic(log.inIndex, 12));
}

// Each start call fails in turn: the start answers False, every device it opened is closed again, the
// flags the main window acts on are set, and the next start succeeds (the device was not left open).
TEST_F(WaveStreamingTest, AFailureAtEveryStartStepClosesWhatWasOpened) {
    Use(48000);
    Chain().MMEHandlerThread->Resume();
    struct Step {
        WaveCall call;
        int skip;
    };
    const Step steps[] = {{WaveCall::OpenOutput, 0}, {WaveCall::OutPause, 0},    {WaveCall::OpenInput, 0},
                          {WaveCall::OutPrepare, 0}, {WaveCall::OutWrite, 0},    {WaveCall::OutWrite, 5},
                          {WaveCall::InPrepare, 0},  {WaveCall::InAddBuffer, 0}, {WaveCall::InAddBuffer, 11},
                          {WaveCall::OutRestart, 0}, {WaveCall::InStart, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.call) * 100 + step.skip);
        rig->InjectFailure(step.call, WaveErrNoMemory, step.skip);
        EXPECT_FALSE(OpenAudioStreams());
        EXPECT_EQ(rig->OpenStreamCount(), 0);
        EXPECT_TRUE(Streams().AudioStopped.load() && Streams().StopRequested.load() &&
                    Streams().StreamsClosed.load());
        EXPECT_FALSE(Streams().OutputOpen.load() || Streams().InputOpen.load());
        rig->ClearFaults();
        ASSERT_TRUE(OpenAudioStreams());
        EXPECT_FALSE(Streams().StopRequested.load() || Streams().StreamsClosed.load());
        CloseAudioStreams();
    }
}

TEST_F(WaveStreamingTest, StartWithoutMicrophoneOrWithoutCaptureDevice) {
    Use(48000);
    int serviceOn = 0;
    AudioWindow().SetServiceTimer = [&](bool on) { serviceOn += on ? 1 : 0; };
    Devices().MicPresent.store(false);
    EXPECT_FALSE(OpenAudioStreams());
    EXPECT_TRUE(Streams().AudioStopped.load());

    // No capture device: the timers run and nothing is opened.
    Devices().MicPresent.store(true);
    Devices().RecDeviceNames.clear();
    EXPECT_TRUE(OpenAudioStreams());
    EXPECT_FALSE(Streams().AudioStopped.load());
    EXPECT_EQ(rig->OpenStreamCount(), 0);
    EXPECT_EQ(serviceOn, 1);
    // A second start while "running" changes nothing.
    EXPECT_FALSE(OpenAudioStreams());
    CloseAudioStreams();

    Devices().RecDeviceNames = rig->InputDeviceNames();
    ASSERT_TRUE(OpenAudioStreams());
    const auto before = Streams().HWaveOut.load();
    EXPECT_FALSE(OpenAudioStreams());
    EXPECT_EQ(Streams().HWaveOut.load(), before);
    EXPECT_EQ(rig->OpenStreamCount(), 2);
}

TEST_F(WaveStreamingTest, BuffersAreAllocatedOnce) {
    AllocateWaveBuffers();
    std::uint32_t* play = PlayBufferAt(3);
    std::int16_t* capture = CaptureBufferAt(11);
    AllocateWaveBuffers();
    EXPECT_EQ(PlayBufferAt(3), play);
    EXPECT_EQ(CaptureBufferAt(11), capture);
    EXPECT_EQ(PlayBufferAt(12), nullptr);
    EXPECT_EQ(CaptureBufferAt(-1), nullptr);
    EXPECT_EQ(WaveHeaders(24), nullptr);
}

// Stopped: capture entries are dropped, playback entries stay until the next start empties the ring,
// and the handler sleeps (its CPU time stays a small part of the time it was stopped). The restart
// then streams bit-exact again from playback buffer 0, with no entry of the old run served.
TEST_F(WaveStreamingTest, StoppedStreamsCostNothingAndARestartServesNoStaleEntry) {
    Use(48000);
    ASSERT_TRUE(StartAudioChain());
    Stream(2.0);
    rig->Advance(2 * 2730); // two buffers each way come back and are handled...
    CloseAudioStreams();    // ...while the close returns everything else
    ASSERT_TRUE(host.pumpUntil([] { return Streams().WaveInDone.Empty(); }));
    EXPECT_FALSE(Streams().WaveOutDone.Empty());

    const auto cpu0 = Chain().MMEHandlerThread->CpuTime();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(300ms);
    const auto cpu = Chain().MMEHandlerThread->CpuTime() - cpu0;
    const auto wall = std::chrono::steady_clock::now() - wall0;
    EXPECT_LT(cpu * 20, wall) << "handler used " << std::chrono::duration<double>(cpu).count() << " s of CPU";
    EXPECT_FALSE(Streams().WaveOutDone.Empty());

    log.Clear();
    RestartAudioChain();
    ASSERT_FALSE(Streams().AudioStopped.load());
    EXPECT_EQ(QueuedHeaders(0), 6);
    Stream(3.0);
    {
        std::lock_guard lock(log.mutex);
        EXPECT_TRUE(Cyclic(log.outIndex, 6));
        EXPECT_TRUE(Cyclic(log.inIndex, 12));
        EXPECT_GT(log.captured.size(), 3u * 48000 - 2 * 2730);
    }
    EXPECT_EQ(Mismatches(log), 0);
}

// The handler takes one capture entry and then one playback entry per cycle.
TEST_F(WaveStreamingTest, CaptureAndPlaybackEntriesAlternate) {
    Use(48000);
    ASSERT_TRUE(StartAudioChain());
    {
        HandlerHold hold;
        rig->Advance(3 * 2730 + 200);
        log.Clear();
    }
    ASSERT_TRUE(Drained());
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(std::string(log.order.begin(), log.order.end()), "ioioio");
}

TEST_F(WaveStreamingTest, ABufferThatNeverComesBackDelaysTheCloseButEverythingCloses) {
    Use(48000);
    ASSERT_TRUE(StartAudioChain());
    Stream(0.5);
    rig->StickBuffer(WaveDirection::Output, 2);
    rig->Advance(6 * 2730);
    ASSERT_TRUE(Drained());
    CloseAudioStreams();
    EXPECT_EQ(rig->OpenStreamCount(), 0);
    for (int i = 0; i < 2 * WaveBufferCount; ++i) EXPECT_FALSE(WaveHeaders(i)->IsQueued()) << i;
}

// A playback buffer whose write fails stays at the ring's head and is refilled and written again on a
// later cycle; the stream goes on.
TEST_F(WaveStreamingTest, AFailedWriteIsRetried) {
    Use(48000);
    ASSERT_TRUE(StartAudioChain());
    log.Clear();
    rig->InjectFailure(WaveCall::OutWrite, WaveErrNoMemory);
    rig->Advance(2730 + 256);
    ASSERT_TRUE(Drained());
    Stream(1.0);
    EXPECT_FALSE(Streams().AudioStopped.load());
    std::lock_guard lock(log.mutex);
    ASSERT_GE(log.outIndex.size(), 3u);
    EXPECT_EQ(log.outIndex[0], 0);
    EXPECT_EQ(log.outIndex[1], 0);
    EXPECT_EQ(log.outIndex[2], 1);
}

// The rig's own pacing thread returns the buffers (as a sound card's callback does): every buffer is
// handled in turn, and what was captured is bit-exact outside the xruns the rig reports (none while the
// handler keeps up; a starved one, as under ThreadSanitizer on a busy machine, gets silence and lost
// frames as from a sound card).
TEST_F(WaveStreamingTest, PacedInRealTimeTheHandlerKeepsUp) {
    Use(96000, SimPacing::RealTime);
    ASSERT_TRUE(StartAudioChain());
    // About half a second of real time: a busy machine may take longer to get there, never fewer buffers.
    ASSERT_TRUE(host.pumpUntil(
        [&] {
            std::lock_guard lock(log.mutex);
            return log.inIndex.size() >= 17;
        },
        300s));
    CloseAudioStreams();
    EXPECT_EQ(rig->OpenStreamCount(), 0);
    const SimStreamTiming timing = rig->StreamTiming();
    ASSERT_TRUE(timing.Complete());
    std::lock_guard lock(log.mutex);
    EXPECT_GE(log.inIndex.size(), 3u);
    EXPECT_TRUE(Cyclic(log.outIndex, 12));
    EXPECT_TRUE(Cyclic(log.inIndex, 12));
    test::HeardFrames heard(kDelay);
    std::int64_t bad = 0;
    for (std::size_t n = 0; n < log.captured.size(); ++n) {
        const std::int64_t j = heard.Next(timing);
        if (log.captured[n] != (j >= 0 ? log.played.at(static_cast<std::size_t>(j)) : 0)) ++bad;
    }
    EXPECT_EQ(bad, 0) << timing.outputUnderrunCount << " output under-runs, " << timing.inputOverrunCount
                      << " input overruns reported";
}

// The restart keeps the page's capture length, and a restart asked for while one runs returns at once.
TEST_F(WaveStreamingTest, RestartKeepsThePageCaptureLengthAndDoesNotNest) {
    Use(48000);
    ASSERT_TRUE(StartAudioChain());
    CaptureConfig page = Capture().CurrentCaptureConfig();
    page.MeasMode = 3;
    page.CaptureLength = 8 * CurrentRate()->BlockLength;
    Capture().PublishCaptureConfig(page, true);
    int nested = 0, closes = 0;
    AudioWindow().ResetDeadmanTicks = [&] {
        ++nested;
        RestartAudioChain();
    };
    AudioWindow().SetThreadedTimer = [&](bool on) { closes += on ? 0 : 1; };
    RestartAudioChain();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(closes, 2); // the restart and the open it runs; the nested call did neither
    EXPECT_TRUE(Chain().RestartIdle.load());
    EXPECT_FALSE(Streams().AudioStopped.load());
    EXPECT_EQ(CurrentRate()->CaptureLength, 8 * CurrentRate()->BlockLength);
    EXPECT_EQ(Capture().CurrentCaptureConfig().CaptureLength, 8 * CurrentRate()->BlockLength);
    EXPECT_EQ(Capture().CurrentCaptureConfig().MeasMode, 3);
}

TEST(MMEHandlerThread, EndsOnTerminateAndNeverHangsWhenNeverStarted) {
    {
        TMMEHandlerThread never(true); // destroyed without ever running
        EXPECT_FALSE(never.Started());
        never.Hold(); // nothing to hold
        never.Release();
    }
    Chain().MMEThreadFinished.store(false);
    TMMEHandlerThread t(false);
    EXPECT_TRUE(t.Started());
    t.Hold();
    t.Terminate(); // while held: the loop still ends
    t.Release();
    t.WaitFor();
    EXPECT_TRUE(Chain().MMEThreadFinished.load());
}

TEST(ProcessPriority, OnlyLevelsOneToFourChangeIt) {
    // Nice values are per thread on Linux: try them on a thread of their own.
    std::thread([] {
        const int start = getpriority(PRIO_PROCESS, 0);
        SetProcessPriority(0);
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), start);
        SetProcessPriority(5);
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), start);
        SetProcessPriority(1);
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 19);
    }).join();
}

} // namespace
} // namespace kel
