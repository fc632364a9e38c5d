// Sessions one after the other in one process: each owns its streams, hand-off and threads, so a
// measurement in a later session, even after one at another rate, gives what the first one gave.

#include "FrRig.h"
#include "HeadlessHost.h"
#include "support/EngineState.h"

#include "engine/analysis/AnalysisResults.h"
#include "engine/capture/CaptureState.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "engine/session/AudioChain.h"
#include "engine/session/DeviceChange.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/MeasurementSession.h"
#include "engine/session/SessionEngine.h"
#include "engine/stimuli/ToneSets.h"
#include "engine/streaming/WaveStreaming.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace kel {
namespace {

using namespace std::chrono_literals;

struct Measured {
    int drawn = 0;
    bool found = false;
    DataArray power;
    DataArray phase;
};

class LastResult : public ViewSink {
public:
    void passFinished() override {
        if (!BeginLiveViewUpdate(false)) return;
        const auto r = EngineResults().Latest<FrequencyResponseResult>();
        if (!r) return;
        ++m.drawn;
        m.found = r->ImpulseFound;
        m.power = r->LiveResultB;
        m.phase = r->LiveResult;
    }
    Measured m;
};

// Opens a session, measures the frequency response of the stepped rig's device at `rate` until the
// third pass is drawn, and closes the session with its streams and threads still running.
Measured MeasureInASession(int rate) {
    test::HeadlessHost host;
    SessionEngine engine; // drives the service tick
    SimSettings settings = test::TestDut(rate, 1234);
    settings.model = rate;
    settings.gainDb = -10.0; // room for the +6 dB peak within the 16-bit capture
    SimRig rig(settings, SimPacing::Stepped);
    LastResult sink;
    {
        MeasurementSession session;
        SetWaveBackend(&rig);
        PublishSimMicrophone(rig);
        EnumerateAudioDevices(rig);
        EXPECT_TRUE(Devices().MicPresent.load());
        test::PrepareFrequencyResponsePage(rate);
        Capture().ChannelsDiffer = true;
        EngineResults().Clear();

        SetViewSink(&sink);
        StartAnalysisThread();
        Chain().MMEHandlerThread = std::make_unique<TMMEHandlerThread>(true);
        test::SwitchPlayOn();
        EXPECT_TRUE(StartAudioChain());
        const auto deadline = std::chrono::steady_clock::now() + 300s;
        while (sink.m.drawn < 3 && std::chrono::steady_clock::now() < deadline) {
            rig.Advance(4096);
            while (!(Streams().WaveInDone.Empty() && Streams().WaveOutDone.Empty()))
                std::this_thread::sleep_for(50us);
            engine.ServiceTimerTimer();
            host.pump();
        }
        // A pass waiting for the window is released; closing the session stops the rest.
        host.closing();
    }
    SetViewSink(nullptr);
    SetWaveBackend(nullptr);
    SetClosing(false);
    test::ResetMicState();
    return sink.m;
}

TEST(MeasurementSession, ASessionAfterOneAtTheOtherRateMeasuresTheSame) {
    const Measured first = MeasureInASession(48000);
    const Measured other = MeasureInASession(96000);
    const Measured again = MeasureInASession(48000);

    for (const Measured* m : {&first, &other, &again}) {
        ASSERT_GE(m->drawn, 3);
        EXPECT_TRUE(m->found);
    }
    // The same response to the last rounding: the set that the third pass analyses may start at another
    // point of the periodic sweep, which only rotates the capture.
    ASSERT_EQ(again.power.size(), first.power.size());
    ASSERT_EQ(again.phase.size(), first.phase.size());
    double worstDb = 0.0, worstDeg = 0.0;
    for (std::size_t i = 1; i < first.power.size(); ++i) {
        worstDb = std::max(worstDb, std::fabs(10.0 * std::log10(again.power[i] / first.power[i])));
        worstDeg = std::max(worstDeg, std::fabs(std::remainder(again.phase[i] - first.phase[i], 360.0)));
    }
    std::printf("largest difference: %.3g dB, %.3g degrees\n", worstDb, worstDeg);
    EXPECT_LT(worstDb, 1e-6);
    EXPECT_LT(worstDeg, 1e-6);
}

} // namespace
} // namespace kel
