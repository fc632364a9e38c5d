// Capture, window and analysis threads together: a capture thread publishes sets, the window side
// ticks and pumps, the analysis thread runs frequency-response passes. Run it under ThreadSanitizer with
// KELVORA_PASS_COUNT=500 for the long run; the default count keeps the normal test run fast.

#include "FrRig.h"
#include "HeadlessHost.h"

#include "dsp/DisplayGrid.h"
#include "dsp/FreqAxis.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/capture/CaptureState.h"
#include "engine/session/AudioChain.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/SessionEngine.h"
#include "engine/streaming/WaveStreaming.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace kel {
namespace {

int PassCount() {
    const char* env = std::getenv("KELVORA_PASS_COUNT");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 12;
}

class CheckingSink : public ViewSink {
public:
    void passFinished() override {
        if (!BeginLiveViewUpdate(false)) return;
        ++updates;
        const auto r = EngineResults().Latest<FrequencyResponseResult>();
        if (!r || !r->ImpulseFound || r->PeakIndex != 1234 || r->LiveResultB.size() != 16385) ++bad;
    }
    std::atomic<int> updates{0};
    int bad = 0;
};

TEST(AnalysisThread, PassesAcrossThreadsAndCloseDuringAPass) {
    test::HeadlessHost host;
    SessionEngine engine; // drives the service tick
    test::SetUpFrRate(48000);
    Playback().MeasMode = MeasMode::FrequencyResponse;
    Worker().SkipAnalysis = false;
    SetClosing(false);
    Streams().AudioStopped = false;
    Worker().WorkerIdle = true;
    Worker().WorkerBusy = false;
    Capture().CaptureSetReady = false;
    Capture().CaptureTaken = true;
    Capture().ChannelsDiffer = true;
    Streams().StopRequested = false; // the streams run
    Chain().RestartRequested = false;
    // Alternate the smoothing so that passes also wait for the display preparation.
    UpdateGrid([](DisplayGrid& g) { g.SmoothOctaves = 0.0; });
    Analysis().PreparedSmoothOctaves = -1.0;
    Worker().LiveSnapshot = TAnalysisSnapshot{};
    Worker().LiveSnapshot.AutoWindowEnable = true;
    const DataArray capture =
        test::CaptureThroughDut(*Stimulus().StimulusBufA.load(), test::TestDut(48000, 1234), 48000);

    CheckingSink sink;
    SetViewSink(&sink);
    StartAnalysisThread();

    std::atomic<bool> stop{false};
    std::thread capturer([&] {
        while (!stop.load()) {
            if (Capture().CaptureTaken.load(std::memory_order_acquire)) {
                Capture().CaptureSet = capture;
                Capture().CaptureTaken.store(false, std::memory_order_release);
                Capture().CaptureSetReady.store(true, std::memory_order_release);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    const int passes = PassCount();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (sink.updates.load() < passes && std::chrono::steady_clock::now() < deadline) {
        UpdateGrid(
            [&](DisplayGrid& g) { g.SmoothOctaves = (sink.updates.load() / 3) % 2 ? 1.0 / 6.0 : 0.0; });
        engine.ServiceTimerTimer();
        host.pump();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_EQ(sink.updates.load(), passes);
    EXPECT_EQ(sink.bad, 0);
    EXPECT_NEAR(Worker().LiveSnapshot.WindowRight, 250.0, 1e-9); // the automatic window came back each time

    // Close while a pass runs: hand one more set over and close before it finishes.
    while (!Capture().CaptureSetReady.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    engine.ServiceTimerTimer();
    ASSERT_FALSE(Worker().WorkerIdle.load());
    const int before = sink.updates.load();
    SetClosing(true);
    host.closing();
    StopAnalysisThread();
    EXPECT_TRUE(Worker().HLThreadEnded.load());
    EXPECT_EQ(sink.updates.load(), before);

    stop = true;
    capturer.join();
    SetViewSink(nullptr);
    SetClosing(false);
    Streams().AudioStopped = true;
    Streams().StopRequested = true;
    UpdateGrid([](DisplayGrid& g) { g.SmoothOctaves = 0.0; });
}

} // namespace
} // namespace kel
