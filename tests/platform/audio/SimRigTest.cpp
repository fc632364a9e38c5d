#include "platform/audio/SimRig.h"

#include "StreamRig.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace kel {
namespace {

using test::kBuffers;
using test::kFrames;
using test::PlayedSample;
using test::StreamRig;

SimSettings Wire(int rate, double delaySamples) {
    SimSettings s = SimSettings::Identity();
    s.model = rate;
    s.delayMs = delaySamples * 1000.0 / rate;
    return s;
}

// Sixty seconds through a straight wire: every recorded frame is the played sample of a fixed number
// of frames earlier, on both channels (the 48 kHz model's second one with the opposite polarity, as
// the hardware delivers it), and every buffer comes back once and in order.
class SimStreaming : public ::testing::TestWithParam<int> {};

TEST_P(SimStreaming, RecordsThePlayedSignalBitExactAfterAConstantDelay) {
    const int rate = GetParam();
    const int primed = rate == 96000 ? 12 : 6;
    SimRig rig(Wire(rate, 1234), SimPacing::Stepped);
    StreamRig s;
    s.delay = 1234;
    s.secondPath48k = rate == 48000;
    ASSERT_EQ(s.Start(rig, rate, primed), WaveOk);
    EXPECT_EQ(rig.OpenStreamCount(), 2);

    const std::int64_t total = 60ll * rate;
    while (rig.FramesRun() < total) {
        rig.Advance(1000); // deliberately not a divisor of the buffer or the rig's period
        s.Drain();
    }
    EXPECT_GE(s.recorded, total - kBuffers * kFrames);
    EXPECT_EQ(s.mismatches, 0);
    EXPECT_EQ(s.orderErrors, 0);
    const SimStreamTiming timing = rig.StreamTiming();
    EXPECT_EQ(timing.outputStart, timing.inputStart) << "both directions start in the same period";
    EXPECT_EQ(timing.outputUnderrunCount + timing.inputOverrunCount, 0) << "a handler that keeps up";

    s.requeue = false;
    s.Stop();
    EXPECT_EQ(rig.OpenStreamCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, SimStreaming, ::testing::Values(48000, 96000));

// New settings wait for the next start of the streams (a reset): the open streams keep the wire, the
// reopened ones play through the new loudspeaker; the model stays.
TEST(SimRig, ReplacedSettingsTakeEffectWhenTheStreamsOpenAgain) {
    SimRig rig(Wire(48000, 100), SimPacing::Stepped);
    SimSettings shelf = Wire(96000, 100);
    shelf.filters = {SimFilter{SimFilterType::HighShelf, 10000.0, 0.7, 2.0}};
    auto run = [&](bool expectWire) {
        StreamRig s;
        s.delay = 100;
        s.secondPath48k = true;
        ASSERT_EQ(s.Start(rig, 48000, 6), WaveOk);
        if (expectWire) rig.ReplaceSettings(shelf);
        const std::int64_t end = rig.FramesRun() + 48000;
        while (rig.FramesRun() < end) {
            rig.Advance(1000);
            s.Drain();
        }
        if (expectWire)
            EXPECT_EQ(s.mismatches, 0);
        else
            EXPECT_GT(s.mismatches, 0);
        s.requeue = false;
        s.Stop();
    };
    run(true);
    run(false);
    EXPECT_EQ(rig.Settings().model, 48000);
    ASSERT_EQ(rig.Settings().filters.size(), 1u);
    EXPECT_EQ(rig.Settings().filters[0].type, SimFilterType::HighShelf);
}

// RESET SYSTEM reads "Simulator.ini" again while the model stays as it started. A file that leaves the
// gain to its default (the README's reset example names the other model and no gain) keeps the default
// of the model that runs, so every curve keeps its level; a gain the file gives is taken as it is.
TEST(SimRig, AResetKeepsTheModelAndTheDefaultGainOfTheModelThatRuns) {
    const auto dir = std::filesystem::temp_directory_path() / ("kel_simreset_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const struct {
        int model;
        const char* file;
        double gain;
    } cases[] = {
        {48000, "[Simulator]\nModel=96000\nFilter1=highpass,90,0.9\n", -20.0},
        {96000, "[Simulator]\nModel=48000\n", -32.0},
        {48000, "[Simulator]\nModel=96000\nGain=-26\n", -26.0},
        {96000, "[Simulator]\nGain=-20\n", -20.0},
        {48000, "[Simulator]\nModel=96000\nGain=loud\n", -20.0}, // refused: the default
    };
    for (const auto& c : cases) {
        SimSettings start;
        start.model = c.model;
        start.gainDb = SimSettings::DefaultGainDb(c.model);
        SimRig rig(start, SimPacing::Stepped);
        std::ofstream(dir / "Simulator.ini") << c.file;
        rig.ReplaceSettings(LoadSimSettings(dir / "Simulator.ini"));
        StreamRig s;
        ASSERT_EQ(s.Start(rig, c.model, 6), WaveOk) << c.file;
        s.requeue = false;
        s.Stop();
        EXPECT_EQ(rig.Settings().model, c.model) << c.file;
        EXPECT_EQ(rig.Settings().gainDb, c.gain) << c.file;
    }
    std::filesystem::remove_all(dir);
}

// "OtherChannel=played": the second channel is the photo-sync reference, the played signal itself
// without the device's delay, while the first channel still comes the delay later.
TEST(SimRig, PlayedOtherChannelCarriesThePlayedSignalUndelayed) {
    SimSettings w = Wire(96000, 192);
    w.otherChannel = SimOtherChannel::Played;
    SimRig rig(w, SimPacing::Stepped);
    StreamRig s;
    s.delay = 192;
    s.secondPlayed = true;
    ASSERT_EQ(s.Start(rig, 96000, 12), WaveOk);
    while (rig.FramesRun() < 96000) {
        rig.Advance(1000);
        s.Drain();
    }
    EXPECT_GT(s.recorded, 80000);
    EXPECT_EQ(s.mismatches, 0);
    s.requeue = false;
    s.Stop();
}

// A room impulse response the rig cannot use is named with the reader's reason; a cut one is used with
// a warning.
TEST(SimRig, RoomFileProblemsAreReportedWithTheirReason) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("kelvora-simroom-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    // A 16-bit mono header declaring 100 frames, followed by 30 of them.
    const auto header = [](std::uint16_t tag) {
        std::string h = "RIFF";
        const auto put32 = [&h](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        const auto put16 = [&h](std::uint32_t v) {
            for (int i = 0; i < 2; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        put32(36 + 200);
        h += "WAVEfmt ";
        put32(16);
        put16(tag);
        put16(1);
        put32(48000);
        put32(96000);
        put16(2);
        put16(16);
        h += "data";
        put32(200);
        return h + std::string(60, '\x01');
    };
    std::ofstream((dir / "float.wav").string(), std::ios::binary) << header(3);
    std::ofstream((dir / "cut.wav").string(), std::ios::binary) << header(1);
    SimSettings s = Wire(48000, 0);
    s.roomIr = (dir / "float.wav").string();
    const std::vector<std::string> refused = SimRig(s, SimPacing::Stepped).SettingsProblems();
    s.roomIr = (dir / "cut.wav").string();
    const std::vector<std::string> cut = SimRig(s, SimPacing::Stepped).SettingsProblems();
    std::filesystem::remove_all(dir);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], "Simulator.ini: cannot read the room impulse response \"" +
                              (dir / "float.wav").string() +
                              "\": unsupported format: 16-bit float; no room is used");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0], "Simulator.ini: the room impulse response \"" + (dir / "cut.wav").string() +
                          "\" is incomplete: file ends inside the data: 30 of 100 frames");
}

// A room response file that cannot be read is a problem for the user to see, and the rig measures
// the room it would have without that line: the built-in one, or none when Room is off.
TEST(SimRig, UnreadableRoomFileIsReportedAndCountsAsNotGiven) {
    auto run = [](bool room, const std::string& file, std::vector<std::string>* problems) {
        SimSettings s = Wire(48000, 0);
        s.room = room;
        s.roomIr = file;
        SimRig rig(s, SimPacing::Stepped, {"Simulator.ini: Gain=abc ignored"});
        if (problems) *problems = rig.SettingsProblems();
        StreamRig r;
        r.secondPath48k = true; // the 48 kHz model
        EXPECT_EQ(r.Start(rig, 48000, 6), WaveOk);
        while (rig.FramesRun() < 48000) {
            rig.Advance(1000);
            r.Drain();
        }
        r.requeue = false;
        r.Stop();
        return std::make_pair(r.fingerprint, r.mismatches);
    };
    const auto builtIn = run(true, "", nullptr);
    const auto none = run(false, "", nullptr);
    std::vector<std::string> problems;
    const auto missingWithRoom = run(true, "/nonexistent/room.wav", &problems);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], "Simulator.ini: Gain=abc ignored");
    EXPECT_EQ(problems[1], "Simulator.ini: cannot read the room impulse response \"/nonexistent/room.wav\": "
                           "cannot open the file (No such file or directory); the built-in room is used");
    EXPECT_EQ(missingWithRoom.first, builtIn.first);
    EXPECT_GT(builtIn.second, 0);

    const auto missingNoRoom = run(false, "/nonexistent/room.wav", &problems);
    EXPECT_NE(problems.back().find("no room is used"), std::string::npos);
    EXPECT_EQ(missingNoRoom.first, none.first);
    EXPECT_NE(none.first, builtIn.first);
    EXPECT_EQ(none.second, 0);
}

TEST(SimRig, ModelNamesAndIdsLetDeviceDetectionFindTheMicrophone) {
    for (int rate : {48000, 96000}) {
        SimRig rig(Wire(rate, 0), SimPacing::Stepped);
        ASSERT_EQ(rig.InputDeviceNames().size(), 1u);
        std::string upper = rig.InputDeviceNames()[0];
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(upper.find("KELVORA"), std::string::npos);
        EXPECT_EQ(rig.InputDeviceNames()[0].find(rate == 96000 ? "Kelvora40k" : "Kelvora v2"), 0u);
        EXPECT_EQ(rig.UsbProductId(), rate == 96000 ? "0a96" : "0a48");
        EXPECT_EQ(rig.OutputDeviceNames().size(), 1u);
    }
}

TEST(SimRig, ResetReturnsEveryQueuedBufferInOrder) {
    SimRig rig(Wire(48000, 0), SimPacing::Stepped);
    StreamRig s;
    ASSERT_EQ(s.Start(rig, 48000, 6), WaveOk);
    rig.Advance(kFrames + 1000); // one buffer each way done, the next ones partly moved
    ASSERT_EQ(rig.FramesRun(), 3584);
    s.requeue = false;
    s.Drain();
    ASSERT_EQ(s.inOrder.size(), 11u);
    ASSERT_EQ(s.outOrder.size(), 5u);

    std::vector<WaveBuffer*> returned;
    ASSERT_EQ(s.in->Reset(), WaveOk);
    while (WaveBuffer* b = s.inDone.Pop()) returned.push_back(b);
    ASSERT_EQ(returned.size(), 11u);
    for (size_t i = 0; i < returned.size(); ++i) {
        EXPECT_EQ(returned[i], &s.inBuf[i + 1]);
        EXPECT_TRUE(returned[i]->IsDone());
        EXPECT_EQ(returned[i]->bytesRecorded, i == 0 ? (3584u - kFrames) * 4 : 0u);
    }

    returned.clear();
    ASSERT_EQ(s.out->Reset(), WaveOk);
    while (WaveBuffer* b = s.outDone.Pop()) returned.push_back(b);
    ASSERT_EQ(returned.size(), 5u);
    for (size_t i = 0; i < returned.size(); ++i) EXPECT_EQ(returned[i], &s.outBuf[i + 1]);
    for (const WaveBuffer& b : s.outBuf) EXPECT_FALSE(b.IsQueued());

    // The reset stopped the input: nothing is recorded until it starts again.
    ASSERT_EQ(s.in->AddBuffer(s.inBuf[0]), WaveOk);
    rig.Advance(3 * kFrames);
    EXPECT_TRUE(s.inDone.Empty());
    ASSERT_EQ(s.in->Start(), WaveOk);
    rig.Advance(kFrames);
    EXPECT_EQ(s.inDone.Pop(), &s.inBuf[0]);
    s.Stop();
}

TEST(SimRig, PausedOutputHoldsItsBuffersAndPlaysSilence) {
    SimRig rig(Wire(48000, 0), SimPacing::Stepped);
    StreamRig s;
    ASSERT_EQ(s.Start(rig, 48000, 2), WaveOk);
    s.requeue = false;
    ASSERT_EQ(s.out->Pause(), WaveOk);
    rig.Advance(2 * kFrames + 200);
    EXPECT_TRUE(s.outDone.Empty());
    WaveBuffer* first = s.inDone.Pop();
    ASSERT_NE(first, nullptr);
    const auto* rec = static_cast<const std::int16_t*>(first->data);
    EXPECT_TRUE(std::all_of(rec, rec + 2 * kFrames, [](std::int16_t v) { return v == 0; }));

    ASSERT_EQ(s.out->Restart(), WaveOk);
    rig.Advance(kFrames + SimRig::PeriodFrames);
    EXPECT_EQ(s.outDone.Pop(), &s.outBuf[0]);
    s.Stop();
}

// A stepping caller can tell whether the program has kept up: a period is queued on each running
// direction until the buffers are used up, and again once the program hands them back.
TEST(SimRig, PeriodQueuedFollowsTheProgramsBuffers) {
    SimRig rig(Wire(48000, 0), SimPacing::Stepped);
    EXPECT_TRUE(rig.PeriodQueued()) << "nothing open holds nothing back";
    StreamRig s;
    ASSERT_EQ(s.Start(rig, 48000, 2), WaveOk); // two playback buffers, every capture buffer
    s.requeue = false;
    EXPECT_TRUE(rig.PeriodQueued());
    rig.Advance(2 * kFrames - SimRig::PeriodFrames);
    EXPECT_TRUE(rig.PeriodQueued()) << "one period left of the last playback buffer";
    rig.Advance(SimRig::PeriodFrames);
    EXPECT_FALSE(rig.PeriodQueued()) << "the playback ran dry";
    ASSERT_EQ(s.out->Pause(), WaveOk);
    EXPECT_TRUE(rig.PeriodQueued()) << "a paused playback plays silence by design";
    ASSERT_EQ(s.out->Restart(), WaveOk);
    s.requeue = true;
    s.Drain();
    EXPECT_TRUE(rig.PeriodQueued()) << "the buffers handed back";
    s.Stop();
}

TEST(SimRig, BufferAndHandleRulesAnswerTheirCodes) {
    SimRig rig(Wire(48000, 0), SimPacing::Stepped);
    StreamRig s;
    std::unique_ptr<WaveOut> out;
    std::unique_ptr<WaveIn> in;
    EXPECT_EQ(rig.OpenOutput(1, {48000, 1, 16}, {}, out), WaveErrBadDeviceId);
    EXPECT_EQ(rig.OpenInput(-1, {48000, 2, 16}, {}, in), WaveErrBadDeviceId);
    EXPECT_EQ(rig.OpenInput(0, {96000, 2, 16}, {}, in), WaveErrBadFormat); // the 48 kHz model
    EXPECT_EQ(rig.OpenOutput(0, {48000, 1, 24}, {}, out), WaveErrBadFormat);
    EXPECT_EQ(rig.QueryOutputFormat(0, {48000, 1, 16}), WaveOk);
    EXPECT_EQ(rig.QueryOutputFormat(0, {48000, 3, 16}), WaveErrBadFormat);
    EXPECT_FALSE(out || in);
    EXPECT_EQ(rig.OpenStreamCount(), 0);

    ASSERT_EQ(rig.OpenOutput(0, {48000, 1, 16}, {&StreamRig::Push, &s.outDone}, out), WaveOk);
    std::unique_ptr<WaveOut> second;
    EXPECT_EQ(rig.OpenOutput(0, {48000, 1, 16}, {}, second), WaveErrAllocated);
    EXPECT_EQ(rig.OpenInput(0, {44100, 2, 16}, {}, in), WaveErrBadFormat);

    WaveBuffer& b = s.outBuf[0];
    EXPECT_EQ(out->Write(b), WaveErrUnprepared);
    WaveBuffer odd;
    std::int16_t three[3];
    odd.data = three;
    odd.bytes = 5;
    EXPECT_EQ(out->Prepare(odd), WaveErrInvalidParam);
    ASSERT_EQ(out->Prepare(b), WaveOk);
    ASSERT_EQ(out->Write(b), WaveOk);
    EXPECT_EQ(out->Write(b), WaveErrStillPlaying);
    EXPECT_EQ(out->Prepare(b), WaveErrStillPlaying);
    EXPECT_EQ(out->Unprepare(b), WaveErrStillPlaying);

    // Close takes the queued buffer back without a callback; the handle is dead afterwards, also
    // once the device is opened again.
    ASSERT_EQ(out->Close(), WaveOk);
    EXPECT_EQ(b.state.load(), WaveBufferState::Idle);
    EXPECT_TRUE(s.outDone.Empty());
    EXPECT_EQ(out->Close(), WaveErrInvalidHandle);
    ASSERT_EQ(rig.OpenOutput(0, {48000, 1, 16}, {}, second), WaveOk);
    EXPECT_EQ(out->Reset(), WaveErrInvalidHandle);
    EXPECT_EQ(out->Write(b), WaveErrInvalidHandle);
    EXPECT_EQ(second->Unprepare(b), WaveOk);
    EXPECT_EQ(second->Write(b), WaveErrUnprepared);
    second.reset(); // destroying an open stream closes it
    EXPECT_EQ(rig.OpenStreamCount(), 0);
}

// A failure injected at each step of the start sequence: the step answers the chosen code, and after
// the caller's reset and close nothing is open and no buffer is left queued.
TEST(SimRig, InjectedFailureAtEachStartStepLeavesEveryDeviceClosed) {
    struct Case {
        WaveCall call;
        int skip;
    };
    const Case cases[] = {
        {WaveCall::OpenOutput, 0}, {WaveCall::OutPause, 0},    {WaveCall::OpenInput, 0},
        {WaveCall::OutPrepare, 3}, {WaveCall::OutWrite, 0},    {WaveCall::OutWrite, 5},
        {WaveCall::InPrepare, 7},  {WaveCall::InAddBuffer, 0}, {WaveCall::InAddBuffer, 11},
        {WaveCall::OutRestart, 0}, {WaveCall::InStart, 0},
    };
    WaveResult code = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call));
        SimRig rig(Wire(48000, 0), SimPacing::Stepped);
        rig.InjectFailure(c.call, ++code, c.skip);
        StreamRig s;
        EXPECT_EQ(s.Start(rig, 48000, 6), code);
        EXPECT_EQ(rig.OpenStreamCount(), 0);
        for (int i = 0; i < kBuffers; ++i) {
            EXPECT_FALSE(s.outBuf[i].IsQueued());
            EXPECT_FALSE(s.inBuf[i].IsQueued());
        }
        // The fault fires once: the next start succeeds.
        StreamRig again;
        EXPECT_EQ(again.Start(rig, 48000, 6), WaveOk);
        again.Stop();
        EXPECT_EQ(rig.OpenStreamCount(), 0);
    }

    // Failures of reset: the code comes back and close still closes.
    SimRig rig(Wire(48000, 0), SimPacing::Stepped);
    rig.InjectFailure(WaveCall::OutReset, WaveErrInvalidHandle);
    rig.InjectFailure(WaveCall::InReset, WaveErrUnspecified);
    StreamRig s;
    ASSERT_EQ(s.Start(rig, 48000, 6), WaveOk);
    EXPECT_EQ(s.out->Reset(), WaveErrInvalidHandle);
    EXPECT_EQ(s.in->Reset(), WaveErrUnspecified);
    EXPECT_EQ(s.out->Close(), WaveOk);
    EXPECT_EQ(s.in->Close(), WaveOk);
    EXPECT_EQ(rig.OpenStreamCount(), 0);
}

TEST(SimRig, StuckBufferNeverComesBackUntilClose) {
    SimRig rig(Wire(48000, 0), SimPacing::Stepped);
    rig.StickBuffer(WaveDirection::Input, 3);
    rig.StickBuffer(WaveDirection::Output, 1);
    StreamRig s;
    ASSERT_EQ(s.Start(rig, 48000, 6), WaveOk);
    s.requeue = false;
    rig.Advance(6 * kFrames + SimRig::PeriodFrames);
    std::vector<std::uintptr_t> in, out;
    while (WaveBuffer* b = s.inDone.Pop()) in.push_back(b->user);
    while (WaveBuffer* b = s.outDone.Pop()) out.push_back(b->user);
    EXPECT_EQ(in, (std::vector<std::uintptr_t>{0, 1, 2, 4, 5}));
    EXPECT_EQ(out, (std::vector<std::uintptr_t>{0, 2, 3, 4, 5}));
    EXPECT_TRUE(s.inBuf[3].IsQueued());
    EXPECT_TRUE(s.outBuf[1].IsQueued());

    // Reset returns the rest, but not the stuck ones.
    ASSERT_EQ(s.in->Reset(), WaveOk);
    int returned = 0;
    while (WaveBuffer* b = s.inDone.Pop()) {
        EXPECT_NE(b->user, 3u);
        ++returned;
    }
    EXPECT_EQ(returned, 6);
    EXPECT_TRUE(s.inBuf[3].IsQueued());

    ASSERT_EQ(s.in->Close(), WaveOk);
    ASSERT_EQ(s.out->Close(), WaveOk);
    EXPECT_EQ(s.inBuf[3].state.load(), WaveBufferState::Idle);
    EXPECT_EQ(s.outBuf[1].state.load(), WaveBufferState::Idle);
    EXPECT_EQ(rig.OpenStreamCount(), 0);
}

// A handler that falls behind, as on a busy machine: the playback runs dry and plays silence, the
// capture finds no buffer and loses what it hears, as a sound card does; each stretch is reported where it
// happened, and outside them the recording is still the played signal, bit-exact and in order.
TEST(SimRig, XrunsPlaySilenceAndLoseFramesAndAreReportedWhereTheyHappen) {
    SimRig rig(Wire(48000, 300), SimPacing::Stepped);
    StreamRig s;
    s.delay = 300;
    s.secondPath48k = true;
    ASSERT_EQ(s.Start(rig, 48000, 6), WaveOk);
    const auto run = [&](std::int64_t frames, bool drain) {
        const std::int64_t end = rig.FramesRun() + frames;
        while (rig.FramesRun() < end) {
            rig.Advance(SimRig::PeriodFrames);
            if (drain) s.Drain();
        }
    };
    run(48000, true);
    // The handler stalls for longer than the queued buffers last both ways (12 x 2730 frames).
    run(kBuffers * kFrames + 10 * SimRig::PeriodFrames, false);
    s.Drain();
    run(48000, true);

    const SimStreamTiming timing = rig.StreamTiming();
    ASSERT_TRUE(timing.Complete());
    ASSERT_EQ(timing.outputUnderruns.size(), 1u);
    ASSERT_EQ(timing.inputOverruns.size(), 1u);
    // The six primed buffers ran out before the twelve capture buffers filled.
    EXPECT_LT(timing.outputUnderruns[0].frame, timing.inputOverruns[0].frame);
    EXPECT_GT(timing.outputUnderruns[0].frames, 0);
    EXPECT_GT(timing.inputOverruns[0].frames, 0);
    EXPECT_GE(s.recorded, 2 * 48000 - kBuffers * kFrames);
    EXPECT_EQ(s.mismatches, 0);
    EXPECT_EQ(s.orderErrors, 0);

    s.requeue = false;
    s.Stop();
}

// The rig paced by its own thread, with a handler thread that requeues from the rings as the engine
// does. Run under ThreadSanitizer in CI, where the handler may be starved: the rig then under-runs and
// reports it, and whatever the machine's speed every buffer comes back in order and the recording is the
// played signal outside the reported xruns, bit-exact.
TEST(SimRig, PacedStreamingWithAHandlerThread) {
    SimSettings settings = Wire(96000, 77);
    settings.speed = 2.0;
    SimRig rig(settings, SimPacing::RealTime);
    StreamRig s;
    s.delay = 77;
    ASSERT_EQ(s.Start(rig, 96000, 12), WaveOk);

    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> checked{0};
    std::thread handler([&] {
        while (!stop.load(std::memory_order_acquire)) {
            s.Drain();
            checked.store(s.recorded, std::memory_order_release);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // A second of sound at the least; a starved handler takes longer to get there, and the limit only
    // keeps a broken rig from hanging the run.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (checked.load(std::memory_order_acquire) < 96000 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.store(true, std::memory_order_release);
    handler.join();
    const SimStreamTiming timing = rig.StreamTiming();
    s.requeue = false;
    s.Stop();

    EXPECT_EQ(rig.OpenStreamCount(), 0);
    EXPECT_GE(s.recorded, 96000);
    EXPECT_TRUE(timing.Complete());
    EXPECT_EQ(s.mismatches, 0);
    EXPECT_EQ(s.orderErrors, 0);
    ::testing::Test::RecordProperty("outputUnderruns", std::to_string(timing.outputUnderrunCount));
    ::testing::Test::RecordProperty("inputOverruns", std::to_string(timing.inputOverrunCount));
    if (timing.outputUnderrunCount + timing.inputOverrunCount > 0)
        std::printf("the handler fell behind: %lld output under-runs, %lld input overruns reported\n",
                    static_cast<long long>(timing.outputUnderrunCount),
                    static_cast<long long>(timing.inputOverrunCount));
}

} // namespace
} // namespace kel
