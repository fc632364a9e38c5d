// The reverberation page end to end without sound card: the output plays the long sweep into the
// simulated rig, whose room decays by 60 dB in 0.5 s; the capture processing assembles the sets, the
// service tick hands them to the analysis thread, and the view update reads the speech index.

#include "HeadlessHost.h"
#include "MicStateReset.h"

#include "dsp/RateGlobals.h"
#include "dsp/WavFile.h"
#include "engine/AnalysisResults.h"
#include "engine/AudioChain.h"
#include "engine/CaptureBlock.h"
#include "engine/DeviceSelection.h"
#include "engine/EngineSettings.h"
#include "engine/HeavyLiftingThread.h"
#include "engine/LevelFilters.h"
#include "engine/MMEThread.h"
#include "engine/ModePasses.h"
#include "engine/RateSetup.h"
#include "engine/StimulusSpectra.h"
#include "engine/WaveStreaming.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <thread>

namespace kel {
namespace {

using namespace std::chrono_literals;

class KeepingSink : public ViewSink {
public:
    void passFinished() override {
        if (BeginLiveViewUpdate(false)) {
            sti = STIValue.load();
            found = ImpulseFound.load();
        }
        ++updates;
    }
    std::atomic<int> updates{0};
    double sti = -1.0;
    bool found = false;
};

bool Drained() {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!(WaveInDone.Empty() && WaveOutDone.Empty())) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50us);
    }
    return true;
}

TEST(RigChain, ReverberationPageGivesTheRoomsSpeechIndex) {
    test::HeadlessHost host;
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("kelvora_rigchain_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    ApplySampleRateGlobals(48000);
    // One tone per octave band under a 0.5 s decay: each band's intensity is the decay itself.
    DataArray room(36000);
    for (std::size_t i = 0; i < room.size(); ++i) {
        double v = 0.0;
        for (int b = 0; b < 7; ++b) v += std::sin(2.0 * std::numbers::pi * 125.0 * (1 << b) * i / 48000.0);
        room[i] = v * std::exp(-6.907755 * i / 48000.0 / 0.5) / 7.0;
    }
    const std::string roomFile = (dir / "room.wav").string();
    ASSERT_TRUE(SaveArrayAsWav(room, roomFile, 1, 1.0, 32));

    SimSettings s = SimSettings::Identity();
    s.model = 48000;
    s.roomIr = roomFile;
    s.gainDb = -45.0; // keeps the tones' build-up in the room below full scale
    auto rig = std::make_unique<SimRig>(s, SimPacing::Stepped);
    SetWaveBackend(rig.get());
    PublishSimMicrophone(*rig);
    EnumerateAudioDevices(*rig);
    ASSERT_TRUE(MicPresent.load());
    ResetLiveTracesAndRates(false);
    InitLevelFilters();
    ResetCaptureProcessing();
    MMEHandlerThread = std::make_unique<TMMEHandlerThread>(true);

    KeepingSink sink;
    SetViewSink(&sink);
    InstallModePasses();
    StartAnalysisThread();
    WorkerIdle = true;
    WorkerBusy = false;
    SkipAnalysis = false;
    SoundPanelAdviceShown = true;
    EtcFullBand = true;
    EnvelopeMode = true;
    STIKind = 1;
    MakeInverseSweep();

    ASSERT_TRUE(StartAudioChain());
    // The page change after the start (the start sets the block length).
    CaptureConfig config;
    config.MeasMode = 4;
    config.CaptureLength = 262144;
    config.Samples100ms = 9600;
    config.PhotoSyncAlign = true;
    PublishCaptureConfig(config, true);
    MeasMode = 4;
    // The first set starts with the room not yet excited; the later ones hold whole periods.
    const std::int64_t limit = rig->FramesRun() + 40 * 48000;
    while (sink.updates.load() < 3 && rig->FramesRun() < limit) {
        rig->Advance(4096);
        ASSERT_TRUE(Drained());
        ServiceTimerTimer();
        host.pump();
    }

    ASSERT_TRUE(host.pumpUntil([&] { return WorkerIdle.load() && !WorkerBusy.load(); }));
    std::printf("STI through the streams: %.4f (expected 0.735) after %d passes\n", sink.sti,
                sink.updates.load());
    EXPECT_GE(sink.updates.load(), 3);
    EXPECT_TRUE(sink.found);
    EXPECT_NEAR(sink.sti, 0.735, 0.02);

    CloseAudioStreams();
    MMEHandlerThread.reset();
    host.closing();
    StopAnalysisThread();
    SetViewSink(nullptr);
    for (int m : {0, 3, 4, 5}) SetModePass(m, nullptr);
    SetWaveBackend(nullptr);
    rig.reset();
    PublishCaptureConfig(CaptureConfig{}, true);
    test::ResetMicState();
    STIKind = 0;
    EnvelopeMode = false;
    MeasMode = 0;
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kel
