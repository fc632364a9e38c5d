// The hand-off of capture sets to the analysis thread and the pass frame, driven tick by tick with a
// headless window side.

#include "HeadlessHost.h"

#include "dsp/DisplayGrid.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "engine/AudioWindowHooks.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "engine/session/AudioChain.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/SessionEngine.h"
#include "engine/streaming/WaveStreaming.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kel {
namespace {

// A mode body the tests control: counts its runs, may end early, remembers its input.
std::atomic<int> gPassRuns{0};
std::atomic<int> gPassEnd{0}; // 0 completed, 1 early
std::atomic<bool> gPassHold{false};
double gFirstSample = 0.0;
TAnalysisSnapshot gSeenSnapshot;

PassEnd ProbePass(PassContext& thread) {
    gPassRuns.fetch_add(1);
    gFirstSample = Worker().AnalysisData.empty() ? 0.0 : Worker().AnalysisData[0];
    gSeenSnapshot = Worker().WorkerSnapshot;
    while (gPassHold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Analysis().WorkerSmoothOctaves.load() > 0.0 &&
        Analysis().WorkerSmoothOctaves.load() != Analysis().PreparedSmoothOctaves.load() &&
        !thread.PrepareDisplay(static_cast<int>(Playback().MeasMode.load())))
        return PassEnd::Abandoned;
    if (gPassEnd.load() == 1) return PassEnd::EndedEarly;
    // A completed pass publishes its result (an empty one of its mode here).
    PublishPassResult(
        std::make_shared<PassResult>(static_cast<ResultMode>(static_cast<int>(Playback().MeasMode.load()))));
    return PassEnd::Completed;
}

// The window's live view update as far as the engine needs it.
class CountingSink : public ViewSink {
public:
    void passFinished() override {
        ++updates;
        drawn += BeginLiveViewUpdate(paused) ? 1 : 0;
    }
    void resetDeadman() override { deadmanResets.fetch_add(1); }
    std::atomic<int> updates{0};
    int drawn = 0;
    bool paused = false;
    std::atomic<int> deadmanResets{0};
};

class HandOff : public ::testing::Test {
protected:
    void SetUp() override {
        EngineResults().Clear();
        PublishSampleRate(48000);
        UpdateRate([&](RateConfig& c) { c.CaptureLength = 1000; });
        Playback().MeasMode = MeasMode::Spectrum;
        SetModePass(0, ProbePass);
        gPassRuns = 0;
        gPassEnd = 0;
        gPassHold = false;
        Worker().WorkerIdle = true;
        Worker().WorkerBusy = false;
        Worker().SkipAnalysis = false;
        Worker().PendingWindow = false;
        Worker().HLThreadEnded = false;
        Worker().ServiceTimerBusy = false;
        Capture().CaptureSetReady = false;
        Capture().CaptureTaken = true;
        Capture().CollectionRestartRequested = false;
        Worker().SoundPanelAdviceShown = false;
        Capture().ChannelCheckPending = false;
        Capture().ChannelsDiffer = true;
        Devices().Is96kMic = false;
        Streams().AudioStopped = false;
        // Running streams with no restart asked for, as far as the tick is concerned.
        Streams().StopRequested = false;
        Chain().RestartRequested = false;
        SetClosing(false);
        UpdateGrid([](DisplayGrid& g) { g.SmoothOctaves = 0.0; });
        Analysis().WorkerSmoothOctaves = 0.0;
        Analysis().PreparedSmoothOctaves = -1.0;
        Worker().LiveSnapshot = TAnalysisSnapshot{};
        Worker().WorkerSnapshot = TAnalysisSnapshot{};
        Capture().CaptureSet.clear();
        Capture().CaptureSet2.clear();
        Worker().AnalysisData.clear();
        Worker().AnalysisData2.clear();
        SetViewSink(&sink);
        InstallWindowSide();
    }
    void TearDown() override {
        host.closing();
        StopAnalysisThread();
        SetViewSink(nullptr);
        AudioWindow() = {};
        SetModePass(0, nullptr);
        SetClosing(false);
        Streams().AudioStopped = true;
    }

    // The window side of the tick, recorded in order.
    void InstallWindowSide() {
        AudioWindowHooks& w = AudioWindow();
        w = {};
        w.ResetDeadmanTicks = [this] { calls.push_back("deadman"); };
        w.RestartDone = [this](bool) { calls.push_back("page"); };
        w.SetThreadedTimer = [this](bool on) { calls.push_back(on ? "tt on" : "tt off"); };
        w.SetServiceTimer = [this](bool on) { calls.push_back(on ? "service on" : "service off"); };
        w.ShowSoundPanelAdvice = [this] {
            calls.push_back("advice");
            // The box is modal: ticks that arrive meanwhile return at once.
            Capture().CaptureSetReady = true;
            engine.ServiceTimerTimer();
            Capture().CaptureSetReady = false;
        };
    }

    // The capture side publishes a set whose samples all equal value.
    void publish(double value, int length = -1, int length2 = 0) {
        Capture().CaptureSet.assign(length < 0 ? CurrentRate()->CaptureLength : length, value);
        Capture().CaptureSet2.assign(length2, value);
        Capture().CaptureTaken = false;
        Capture().CaptureSetReady = true;
    }

    // The program's ticks; the restart and the close of the streams are only recorded.
    struct RecordingEngine : SessionEngine {
        explicit RecordingEngine(std::vector<std::string>& calls) : calls_(calls) {}
        void RestartAudioChain() override { calls_.push_back("restart"); }
        void CloseAudioStreams() override { calls_.push_back("close"); }
        std::vector<std::string>& calls_;
    };

    test::HeadlessHost host;
    CountingSink sink;
    std::vector<std::string> calls;
    RecordingEngine engine{calls};
};

TEST_F(HandOff, TickCopiesTheSetAndReleasesTheWorkerLast) {
    Worker().LiveSnapshot.WindowRight = 7.5;
    UpdateGrid([](DisplayGrid& g) { g.SmoothOctaves = 1.0 / 6.0; });
    Worker().PendingWindow = true;
    // The one window-mode value, which the capture thread reads too.
    Capture().UpdatePassSettings([](PassSettings& s) { s.WindowMode = 0; });
    publish(0.25);
    engine.ServiceTimerTimer();
    Capture().UpdatePassSettings([](PassSettings& s) { s.WindowMode = 1; });
    EXPECT_EQ(Worker().WorkerSnapshot.WindowMode, 0);
    EXPECT_FALSE(Worker().WorkerIdle.load());
    EXPECT_TRUE(Worker().WorkerBusy.load());
    EXPECT_FALSE(Capture().CaptureSetReady.load());
    EXPECT_TRUE(Capture().CaptureTaken.load());
    EXPECT_FALSE(Worker().PendingWindow.load());
    ASSERT_EQ(Worker().AnalysisData.size(), 1000u);
    EXPECT_EQ(Worker().AnalysisData[999], 0.25);
    EXPECT_EQ(Worker().WorkerSnapshot.WindowRight, 7.5);
    EXPECT_DOUBLE_EQ(Analysis().WorkerSmoothOctaves.load(), 1.0 / 6.0);

    // A second set waits while the worker is busy; nothing is copied.
    publish(0.5);
    engine.ServiceTimerTimer();
    EXPECT_TRUE(Capture().CaptureSetReady.load());
    EXPECT_EQ(Worker().AnalysisData[0], 0.25);
}

// The capture thread writes the next set, and where it starts, as soon as the tick gives the last one
// back: the tick takes the start with the set, before giving it back.
TEST_F(HandOff, EachSetsStartGoesWithItsSet) {
    std::atomic<bool> stop{false};
    std::thread capture([&] {
        for (int k = 1; !stop.load(); ++k) {
            while (!Capture().CaptureTaken.load(std::memory_order_acquire))
                if (stop.load()) return;
            Capture().CaptureSet.assign(1000, double(k));
            Capture().CaptureSetStart = k;
            Capture().CaptureTaken.store(false, std::memory_order_release);
            Capture().CaptureSetReady.store(true, std::memory_order_release);
        }
    });
    int handOffs = 0;
    while (handOffs < 300) {
        engine.ServiceTimerTimer();
        if (Worker().WorkerIdle.load()) continue; // no set yet
        ++handOffs;
        ASSERT_EQ(double(Analysis().WorkerCaptureStart.load()), Worker().AnalysisData[0]);
        // The pass ends at once.
        Worker().WorkerBusy = false;
        Worker().WorkerIdle = true;
    }
    stop = true;
    capture.join();
}

TEST_F(HandOff, SetOfAnotherLengthIsDroppedAndCollectionStartsAgain) {
    publish(1.0, 999);
    engine.ServiceTimerTimer();
    EXPECT_TRUE(Capture().CollectionRestartRequested.load());
    EXPECT_FALSE(Capture().CaptureSetReady.load());
    EXPECT_TRUE(Capture().CaptureTaken.load());
    EXPECT_FALSE(Worker().WorkerBusy.load());
    EXPECT_TRUE(Worker().WorkerIdle.load());
}

TEST_F(HandOff, SecondChannelIsCopiedOnlyAtTheCaptureLength) {
    Capture().PhotosyncActive = true;
    publish(0.5, -1, 1000);
    engine.ServiceTimerTimer();
    ASSERT_EQ(Worker().AnalysisData2.size(), 1000u);
    EXPECT_EQ(Worker().AnalysisData2[999], 0.5);

    // A second channel left from another capture length is never read past its end.
    Worker().WorkerIdle = true;
    Worker().WorkerBusy = false;
    publish(0.5, -1, 600);
    engine.ServiceTimerTimer();
    EXPECT_TRUE(Worker().AnalysisData2.empty());
    EXPECT_FALSE(Worker().WorkerIdle.load());
}

TEST_F(HandOff, RestartWaitsForTheIdleWorkerThenPageChange) {
    Chain().RestartRequested = true;
    Worker().WorkerIdle = false;
    engine.ServiceTimerTimer();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(Chain().RestartRequested.load());
    Worker().WorkerIdle = true;
    engine.ServiceTimerTimer();
    // The watchdog counts afresh from the restart on.
    EXPECT_EQ(calls, (std::vector<std::string>{"deadman", "restart", "page"}));
    EXPECT_FALSE(Chain().RestartRequested.load());
}

TEST_F(HandOff, StopTurnsTheTimersOff) {
    Streams().StopRequested = true;
    publish(1.0);
    engine.ServiceTimerTimer();
    EXPECT_EQ(calls, (std::vector<std::string>{"tt off"}));
    EXPECT_TRUE(Capture().CaptureSetReady.load()); // no hand-off while stopping
    calls.clear();
    Streams().AudioStopped = true;
    engine.ServiceTimerTimer();
    EXPECT_EQ(calls, (std::vector<std::string>{"tt off", "service off"}));
}

// The service timer's idle check (asked on its own thread) declares a tick idle only where the tick would
// change nothing, over every combination of the flags the tick reads; a restart request, a stop request and
// a capture set for an idle worker are always handed over.
TEST_F(HandOff, ServiceTimerIdleOnlyWhereTheTickChangesNothing) {
    for (int bits = 0; bits < 32; ++bits) {
        const bool restart = bits & 1, stop = bits & 2, stopped = bits & 4, ready = bits & 8,
                   idleWorker = bits & 16;
        Chain().RestartRequested = restart;
        Streams().StopRequested = stop;
        Streams().AudioStopped = stopped;
        Worker().WorkerIdle = idleWorker;
        Worker().WorkerBusy = !idleWorker;
        if (ready)
            publish(0.5);
        else
            Capture().CaptureSetReady = false;
        calls.clear();
        const bool idle = engine.ServiceTimerIdle();
        EXPECT_EQ(idle, !restart && !stop && !(ready && idleWorker)) << "case " << bits;
        if (!idle) continue;
        engine.ServiceTimerTimer();
        EXPECT_TRUE(calls.empty()) << "case " << bits;
        EXPECT_EQ(Chain().RestartRequested.load(), restart) << "case " << bits;
        EXPECT_EQ(Capture().CaptureSetReady.load(), ready) << "case " << bits;
        EXPECT_EQ(Worker().WorkerIdle.load(), idleWorker) << "case " << bits;
    }
}

TEST_F(HandOff, FastTimerTurnsStopsIntoARestart) {
    // Running streams: the window goes on with its own checks.
    EXPECT_TRUE(engine.FastTimerStreamTick());
    EXPECT_TRUE(calls.empty());
    // A stop request marks the streams closed and asks for a restart.
    Streams().StopRequested = true;
    EXPECT_FALSE(engine.FastTimerStreamTick());
    EXPECT_TRUE(Streams().StreamsClosed.load());
    EXPECT_TRUE(Chain().RestartRequested.load());
    EXPECT_TRUE(calls.empty());
    // Streams that stopped by themselves are closed; the service timer runs on for a waiting restart.
    Streams().StopRequested = false;
    Streams().StreamsClosed = false;
    Streams().AudioStopped = true;
    EXPECT_FALSE(engine.FastTimerStreamTick());
    EXPECT_EQ(calls, (std::vector<std::string>{"tt off", "close"}));
    EXPECT_TRUE(Streams().StreamsClosed.load());
    // Without a restart waiting it stops as well.
    calls.clear();
    Chain().RestartRequested = false;
    Streams().StreamsClosed = false;
    Streams().StopRequested = false;
    EXPECT_FALSE(engine.FastTimerStreamTick());
    EXPECT_EQ(calls, (std::vector<std::string>{"tt off", "close", "service off"}));
    // A changed device count closes the streams for a restart, which the service timer runs.
    calls.clear();
    Chain().RestartRequested = false;
    engine.CaptureDevicesChanged();
    EXPECT_TRUE(Chain().RestartRequested.load());
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "service on"}));
}

TEST_F(HandOff, SoundPanelAdviceOncePerRunAndOnlyForTheDuplicatedInput) {
    struct Case {
        bool is96k, pending, differ, expect;
    };
    for (const Case c : {Case{false, false, false, true}, Case{true, false, false, false},
                         Case{false, true, false, false}, Case{false, false, true, false}}) {
        SetUp();
        calls.clear();
        Devices().Is96kMic = c.is96k;
        Capture().ChannelCheckPending = c.pending;
        Capture().ChannelsDiffer = c.differ;
        publish(1.0);
        engine.ServiceTimerTimer();
        EXPECT_EQ(!calls.empty(), c.expect);
        if (c.expect) {
            EXPECT_EQ(calls, (std::vector<std::string>{"advice"}));
        } // the nested tick returned at once
        Worker().WorkerIdle = true;
        calls.clear();
        publish(1.0);
        engine.ServiceTimerTimer();
        EXPECT_TRUE(calls.empty());
    }
}

TEST_F(HandOff, CompletedPassLeavesTheReleaseToTheViewUpdate) {
    Worker().WorkerSnapshot.WindowRight = 4.0;
    publish(3.0);
    Capture().CaptureSetStart = 123456; // where the set began in the stream
    engine.ServiceTimerTimer();
    THLThread worker(true);
    // The pass found a window of its own.
    SetModePass(0, [](PassContext&) {
        Worker().WorkerSnapshot.WindowRight = 5.0;
        Worker().WorkerSnapshot.WindowLeft = -1.0;
        Worker().WorkerSnapshot.AutoWinValue = 500.0;
        Worker().PendingWindow = true;
        PublishPassResult(std::make_shared<PassResult>(ResultMode::Spectrum));
        return PassEnd::Completed;
    });
    // Run on a thread of its own, so the view update waits for the window side.
    std::thread t([&] { worker.AnalysisPass(); });
    ASSERT_TRUE(host.pumpUntil([&] { return !Worker().WorkerBusy.load(); }));
    // Between the end of the pass and the view update no tick can hand a new set over.
    publish(4.0);
    engine.ServiceTimerTimer();
    EXPECT_TRUE(Capture().CaptureSetReady.load());
    ASSERT_TRUE(host.pumpUntil([&] { return sink.updates.load() == 1; }));
    t.join();
    EXPECT_TRUE(Worker().WorkerIdle.load());
    EXPECT_EQ(sink.drawn, 1);
    EXPECT_EQ(Worker().LiveSnapshot.WindowRight, 5.0);
    EXPECT_EQ(Worker().LiveSnapshot.AutoWinValue, 500.0);
    EXPECT_FALSE(Worker().PendingWindow.load());
    // The result says where its capture began.
    EXPECT_EQ(EngineResults().Latest(ResultMode::Spectrum)->CaptureStart, 123456);
    // The waiting set goes over at the next tick, with its own start.
    Capture().CaptureSetStart = 789012;
    engine.ServiceTimerTimer();
    EXPECT_EQ(Worker().AnalysisData[0], 4.0);
    EXPECT_EQ(Analysis().WorkerCaptureStart.load(), 789012);
}

TEST_F(HandOff, EarlyEndReleasesTheWorkerWithoutViewUpdate) {
    gPassEnd = 1;
    StartAnalysisThread();
    publish(1.0);
    engine.ServiceTimerTimer();
    ASSERT_TRUE(host.pumpUntil([&] { return Worker().WorkerIdle.load(); }));
    EXPECT_FALSE(Worker().WorkerBusy.load());
    EXPECT_EQ(sink.updates.load(), 0);
    EXPECT_GE(sink.deadmanResets.load(), 1);
    // The same input is never analysed again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host.pump();
    EXPECT_EQ(gPassRuns.load(), 1);
}

TEST_F(HandOff, PausedPassesComputeNothingAndKeepTheViews) {
    sink.paused = true;
    StartAnalysisThread();
    for (int i = 1; i <= 3; ++i) {
        publish(i);
        engine.ServiceTimerTimer();
        ASSERT_TRUE(host.pumpUntil([&] { return sink.updates.load() == i; }));
    }
    // The first pass ran before the pause reached SkipAnalysis; the others ran empty.
    EXPECT_EQ(gPassRuns.load(), 1);
    EXPECT_EQ(sink.drawn, 0);
    EXPECT_TRUE(Worker().SkipAnalysis.load());
}

TEST_F(HandOff, ModeMismatchDropsTheResults) {
    publish(1.0);
    engine.ServiceTimerTimer();
    THLThread worker(true);
    SetModePass(0, [](PassContext&) {
        Playback().MeasMode = MeasMode::FrequencyResponse; // the page changed while the pass ran
        return PassEnd::Completed;
    });
    worker.AnalysisPass();
    EXPECT_EQ(sink.updates.load(), 1);
    EXPECT_EQ(sink.drawn, 0);
    EXPECT_TRUE(Worker().WorkerIdle.load());
}

TEST_F(HandOff, DisplayIsPreparedOnTheWindowThreadWhenTheSmoothingChanges) {
    UpdateGrid([](DisplayGrid& g) { g.SmoothOctaves = 1.0 / 3.0; });
    Playback().MeasMode = MeasMode::Spectrum;
    StartAnalysisThread();
    publish(1.0);
    engine.ServiceTimerTimer();
    ASSERT_TRUE(host.pumpUntil([&] { return sink.updates.load() == 1; }));
    EXPECT_DOUBLE_EQ(Analysis().PreparedSmoothOctaves.load(), 1.0 / 3.0);
    const GridSnapshot prepared = CurrentGrid();
    ASSERT_TRUE(prepared->OctaveFreqs);
    // The pass ran on the axis the window thread prepared.
    ASSERT_TRUE(EngineResults().Last());
    EXPECT_EQ(EngineResults().Last()->OctaveFreqs, prepared->OctaveFreqs);
    EXPECT_NEAR(prepared->GridOctaveFraction, 1.0 / 24.0, 1e-12);
    EXPECT_NEAR(Analysis().SpectrumBandFactor.load(), 74.9464 * 0.9547, 1e-9);
}

TEST_F(HandOff, ClosingDuringAPassEndsCleanly) {
    gPassHold = true;
    StartAnalysisThread();
    publish(1.0);
    engine.ServiceTimerTimer();
    while (gPassRuns.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The close request: no blocking calls any more, the thread is asked to end, the worker released.
    SetClosing(true);
    host.closing();
    RequestAnalysisThreadStop();
    gPassHold = false;
    StopAnalysisThread();
    EXPECT_TRUE(Worker().HLThreadEnded.load());
    EXPECT_EQ(sink.updates.load(), 0);
    EXPECT_TRUE(Worker().WorkerBusy.load()); // a pass that ends while closing leaves the flags alone
    EXPECT_EQ(gPassRuns.load(), 1);
}

TEST_F(HandOff, SmoothingBandFactorClasses) {
    struct Case {
        double v, c;
    };
    for (const Case c :
         {Case{0.0, 6.4528}, Case{0.01, 13.3276}, Case{0.039, 18.6102}, Case{1.0 / 15.0, 37.1322},
          Case{0.1, 53.058}, Case{1.0 / 3.0, 74.9464}, Case{0.5, 125.82}})
        EXPECT_NEAR(SmoothingBandFactor(c.v), c.c * 0.9547, 1e-12) << c.v;
}

} // namespace
} // namespace kel
