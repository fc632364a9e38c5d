// The sweep pages end to end without sound card: the output plays the page's sweep into the simulated
// rig, the capture processing assembles the sets, the service tick hands them to the analysis thread,
// and the view update reads the results.

#include "HeadlessHost.h"
#include "support/EngineState.h"

#include "dsp/DisplayGrid.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/Harmonics.h"
#include "dsp/LogSweep.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/analysis/ModePasses.h"
#include "engine/capture/CaptureState.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/PlayState.h"
#include "engine/session/AudioChain.h"
#include "engine/session/DeviceChange.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/MMEThread.h"
#include "engine/session/RateSetup.h"
#include "engine/session/SessionEngine.h"
#include "engine/session/StreamControl.h"
#include "engine/stimuli/StimulusSpectra.h"
#include "engine/streaming/WaveStreaming.h"
#include "io/WavFile.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <thread>

namespace kel {
namespace {

using namespace std::chrono_literals;

// Runs a check of the results in each view update that draws them.
class CheckingSink : public ViewSink {
public:
    void passFinished() override {
        if (BeginLiveViewUpdate(false) && check) check();
        ++updates;
    }
    std::atomic<int> updates{0};
    std::function<void()> check;
};

class RigChain : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override {
        CloseAudioStreams();
        Chain().MMEHandlerThread.reset();
        host.closing();
        StopAnalysisThread();
        SetViewSink(nullptr);
        for (int m : {0, 1, 3, 4, 5}) SetModePass(m, nullptr);
        EngineResults().Clear();
        SetWaveBackend(nullptr);
        rig.reset();
        Capture().PublishCaptureConfig(CaptureConfig{}, true);
        test::ResetMicState();
        Analysis().STIKind = 0;
        Analysis().EnvelopeMode = false;
        Playback().MeasMode = MeasMode::Spectrum;
        Playback().PlayLevelGain = 1.0;
        UpdateGrid([](DisplayGrid& g) { g.SmoothOctaves = 0.0; });
        Analysis().WorkerSmoothOctaves = 0.0;
        UpdateRate([&](RateConfig& c) {
            c.SweepSampleRate = 48000.0;
            c.SweepTimeScale[0] = 242944.0 / 48000.0;
        });
        PublishSampleRate(48000);
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // A room of one tone per octave band under a decay of T seconds (60 dB), as a WAV file for the rig.
    std::string RoomFile(double T, int rate) {
        dir = std::filesystem::temp_directory_path() /
              ("kelvora_rigchain_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(dir);
        DataArray room(static_cast<std::size_t>(1.5 * T * rate));
        for (std::size_t i = 0; i < room.size(); ++i) {
            double v = 0.0;
            for (int b = 0; b < 7; ++b) v += std::sin(2.0 * std::numbers::pi * 125.0 * (1 << b) * i / rate);
            room[i] = v * std::exp(-6.907755 * i / rate / T) / 7.0;
        }
        const std::string file = (dir / "room.wav").string();
        PublishSampleRate(rate); // the file is written at the rig's rate
        EXPECT_TRUE(SaveArrayAsWav(room, file, 1, 1.0, 32));
        return file;
    }

    // Starts the chain on the rig, changes to the page and streams until `passes` view updates drew.
    void RunPage(SimSettings s, int page, int captureLength, int samples100ms, int passes) {
        rig = std::make_unique<SimRig>(s, SimPacing::Stepped);
        SetWaveBackend(rig.get());
        PublishSimMicrophone(*rig);
        EnumerateAudioDevices(*rig);
        ASSERT_TRUE(Devices().MicPresent.load());
        ASSERT_EQ(CurrentRate()->SampleRate, s.model);
        ResetLiveTracesAndRates(false);
        InitLevelFilters();
        Capture().ResetCaptureProcessing();
        UpdateRate([&](RateConfig& c) {
            c.SweepSampleRate = c.SampleRate;
            c.SweepTimeScale[0] = 242944.0 * c.RateFactor / c.SampleRate;
        });
        Chain().MMEHandlerThread = std::make_unique<TMMEHandlerThread>(true);
        SetViewSink(&sink);
        InstallModePasses();
        StartAnalysisThread();
        Worker().WorkerIdle = true;
        Worker().WorkerBusy = false;
        Worker().SkipAnalysis = false;
        Worker().SoundPanelAdviceShown = true;
        Analysis().PreparedSmoothOctaves = -1.0;
        // Unsmoothed results, whatever display width an earlier page designed.
        UpdateGrid([](DisplayGrid& g) { g.SmoothOctaves = 0.0; });
        Analysis().WorkerSmoothOctaves = 0.0;
        test::SwitchPlayOn();
        ASSERT_TRUE(StartAudioChain());

        // The page change (after the start, which sets the block length).
        if (page == 5) {
            BuildShortSweepStimulus();
            MakeInverseShortSweep();
        } else {
            MakeInverseSweep();
        }
        CaptureConfig config;
        config.MeasMode = page;
        config.CaptureLength = captureLength;
        config.Samples100ms = samples100ms;
        config.PhotoSyncAlign = true;
        Capture().PublishCaptureConfig(config, true);
        Playback().MeasMode = static_cast<MeasMode>(page);

        // The first set starts before the device under test has settled; later sets hold whole periods.
        const std::int64_t limit = rig->FramesRun() + 20ll * captureLength;
        while (sink.updates.load() < passes && rig->FramesRun() < limit) {
            rig->Advance(4096);
            const auto end = std::chrono::steady_clock::now() + 120s;
            while (!(Streams().WaveInDone.Empty() && Streams().WaveOutDone.Empty()) &&
                   std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(50us);
            engine.ServiceTimerTimer();
            // A handed-over set is analysed before the rig runs on: the frame limit then counts
            // capture sets, whatever the speed of the worker next to this loop.
            ASSERT_TRUE(
                host.pumpUntil([&] { return Worker().WorkerIdle.load() && !Worker().WorkerBusy.load(); }));
        }
        EXPECT_GE(sink.updates.load(), passes);
    }

    test::HeadlessHost host;
    SessionEngine engine; // drives the service tick
    CheckingSink sink;
    std::unique_ptr<SimRig> rig;
    std::filesystem::path dir;
};

// The reverberation page: a room decaying by 60 dB in 0.5 s gives its speech transmission index.
TEST_P(RigChain, ReverberationPageGivesTheRoomsSpeechIndex) {
    const int rate = GetParam();
    const int k = rate / 48000;
    SimSettings s = SimSettings::Identity();
    s.model = rate;
    s.roomIr = RoomFile(0.5, rate);
    s.gainDb = -45.0; // keeps the tones' build-up in the room below full scale
    Analysis().EtcFullBand = true;
    Analysis().EnvelopeMode = true;
    Analysis().STIKind = 1;
    double sti = -1.0;
    bool found = false;
    sink.check = [&] {
        const auto r = EngineResults().Latest<EnergyTimeResult>();
        sti = r ? r->STIValue : -1.0;
        found = r && r->ImpulseFound;
    };
    RunPage(s, 4, 262144 * k, 9600 * k, 3);
    std::printf("rate %d: STI through the streams %.4f (expected 0.735)\n", rate, sti);
    EXPECT_TRUE(found);
    EXPECT_NEAR(sti, 0.735, 0.02);
}

// The distortion page: the driver's polynomial gives its 2nd and 3rd harmonics relative to the
// fundamental at the played amplitude (the output's full scale, 24572 of 32768).
TEST_P(RigChain, DistortionPageGivesThePolynomialsHarmonics) {
    const int rate = GetParam();
    const int k = rate / 48000;
    SimSettings s = SimSettings::Identity();
    s.model = rate;
    s.distortion2 = 0.05;
    s.distortion3 = 0.08;
    Playback().PlayLevelGain = 1.0;
    const double A = 24572.0 / 32768.0;
    const double fund = A + 0.75 * s.distortion3 * A * A * A;
    const double h2 = 20.0 * std::log10(0.5 * s.distortion2 * A * A / fund);
    const double h3 = 20.0 * std::log10(0.25 * s.distortion3 * A * A * A / fund);
    double mean2 = 0.0, mean3 = 0.0, worst2 = 0.0, worst3 = 0.0;
    sink.check = [&] {
        const auto r = EngineResults().Latest<DistortionResult>();
        if (!r || !r->HarmonicFreqs) return;
        const auto& axis = r->HarmonicFreqs;
        const DataArray* t2 = &r->Harmonics[0];
        const DataArray* t3 = &r->Harmonics[1];
        const DataArray& fundamental = r->FundamentalSpectrum;
        int n = 0;
        mean2 = mean3 = worst2 = worst3 = 0.0;
        for (std::size_t i = 0; i < axis->size(); ++i) {
            if ((*axis)[i] < 100.0 || (*axis)[i] > 5000.0) continue;
            const double d2 = (*t2)[i] - fundamental[i] - h2;
            const double d3 = (*t3)[i] - fundamental[i] - h3;
            mean2 += d2;
            mean3 += d3;
            if (std::fabs(d2) > std::fabs(worst2)) worst2 = d2;
            if (std::fabs(d3) > std::fabs(worst3)) worst3 = d3;
            ++n;
        }
        mean2 /= n;
        mean3 /= n;
    };
    RunPage(s, 3, 262144 * k, 9600 * k, 3);
    std::printf(
        "rate %d: through the streams H2 %.2f dB expected, mean %+.3f worst %+.3f; H3 %.2f dB expected, "
        "mean %+.3f worst %+.3f\n",
        rate, h2, mean2, worst2, h3, mean3, worst3);
    EXPECT_LT(std::fabs(mean2), 0.5);
    EXPECT_LT(std::fabs(worst2), 0.5);
    EXPECT_LT(std::fabs(mean3), 0.5);
    EXPECT_LT(std::fabs(worst3), 0.5);
}

// The bass-decay page: the 40 Hz resonance of Q 8, seen through its analysis band (64 and 179 ms to the
// 5 and 20 dB points, see the pass's own test).
TEST_P(RigChain, BassDecayPageGivesTheResonancesDecay) {
    const int rate = GetParam();
    const int k = rate / 48000;
    SimSettings s = SimSettings::Identity();
    s.model = rate;
    s.filters.push_back({SimFilterType::LowPass, 40.0, 8.0, 0.0});
    s.gainDb = -20.0;
    std::vector<double> times;
    sink.check = [&] {
        const auto r = EngineResults().Latest<BassDecayResult>();
        if (r && r->DecayTimes.size() > 48) times = r->DecayTimes[48];
    };
    RunPage(s, 5, 131072 * k, 1200 * k, 3);
    ASSERT_GE(times.size(), 4u);
    std::printf("rate %d: through the streams 40 Hz decays -5 dB %.1f ms, -20 dB %.1f ms\n", rate,
                1000.0 * times[0], 1000.0 * times[3]);
    EXPECT_NEAR(times[0], 0.064, 0.0064);
    EXPECT_NEAR(times[3], 0.179, 0.0179);
}

INSTANTIATE_TEST_SUITE_P(Rates, RigChain, ::testing::Values(48000, 96000));

} // namespace
} // namespace kel
