// A frequency-response measurement from the simulated sound card to the results, without a window:
// the output path plays the block sweep through the rig's device under test, the capture processing
// collects the sets, the service tick hands them over and the analysis thread measures them.

#include "FrRig.h"
#include "HeadlessHost.h"
#include "support/EngineState.h"

#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/capture/CaptureBlock.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DriverAccessories.h"
#include "engine/devices/PlayLevel.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/AudioChain.h"
#include "engine/session/EngineSettings.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/MMEThread.h"
#include "engine/stimuli/StimulusState.h"
#include "engine/streaming/WaveStreaming.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

namespace kel {
namespace {

using namespace std::chrono_literals;

// Keeps the results of every drawn pass.
class RecordingSink : public ViewSink {
public:
    void passFinished() override {
        if (!BeginLiveViewUpdate(false)) return;
        ++drawn;
        const auto r = EngineResults().Latest<FrequencyResponseResult>();
        found = r && r->ImpulseFound;
        peakIndex = r ? r->PeakIndex : -1;
        power = r ? r->LiveResultB : DataArray{};
        phase = r ? r->LiveResult : DataArray{};
        if (r && !r->TimeTrace.empty())
            peakSign = r->TimeTrace[static_cast<std::size_t>(
                           IndexOfMaxAbs(r->TimeTrace, 0, static_cast<int>(r->TimeTrace.size()) - 1))] > 0.0
                           ? 1
                           : -1;
    }
    int peakSign = 0;
    int drawn = 0;
    bool found = false;
    int peakIndex = -1;
    DataArray power;
    DataArray phase;
};

// The rate and the gain range of the microphone: the 48 kHz model is read from its first channel in the
// upper range (Plus20Range) and from its inverted second channel below it.
struct FrCase {
    int rate;
    bool plus20;
};

class FrEndToEnd : public ::testing::TestWithParam<FrCase> {
protected:
    void TearDown() override {
        host.closing();
        StopAnalysisThread();
        CloseAudioStreams();
        MMEHandlerThread.reset();
        SetWaveBackend(nullptr);
        rig.reset();
        SetViewSink(nullptr);
        Stimulus().StimulusBufA.store(nullptr);
        PublishCaptureConfig(CaptureConfig{}, true);
        WindowMode = 1;
        test::ResetMicState();
    }

    test::HeadlessHost host;
    std::unique_ptr<SimRig> rig;
    RecordingSink sink;
};

TEST_P(FrEndToEnd, SweepThroughTheSimulatedRig) {
    const int rate = GetParam().rate;
    SimSettings s = test::TestDut(rate, 1234);
    s.model = rate;
    s.gainDb = -10.0; // room for the +6 dB peak within the 16-bit capture
    rig = std::make_unique<SimRig>(s, SimPacing::Stepped);
    SetWaveBackend(rig.get());
    PublishSimMicrophone(*rig);
    EnumerateAudioDevices(*rig);
    ASSERT_TRUE(Devices().MicPresent.load());
    ASSERT_EQ(CurrentRate()->SampleRate, rate);
    if (rate == 48000) {
        // The record level's position picks the range: above 24 the upper one, below 20 the lower.
        Devices().ui.recLevelPosition = GetParam().plus20 ? 30 : 10;
        tbRecLevelChange(true);
    }
    ASSERT_EQ(Devices().Plus20Range.load(), GetParam().plus20);
    test::SetUpFrRate(rate);
    InitLevelFilters();
    ResetCaptureProcessing();
    CaptureConfig config;
    config.MeasMode = 2;
    config.CaptureLength = CurrentRate()->BlockLength;
    PublishCaptureConfig(config, true);
    MeasMode = 2;
    FRStimulus = 1;
    WaterfallType = 0;
    // The output plays the full-band block sweep at full level.
    SweepFullBand = true;
    PSTFormShown = false;
    Tone55On = false;
    Stimulus().toneSets.ToneSetActive = false;
    PlayLevelGain = 1.0;
    InvertPlayLevel = false;
    PowerSweepOn = false;
    ComprState = 0;
    SmoothOctaves = 0.0;
    LiveSnapshot = TAnalysisSnapshot{};
    WindowMode = 0;
    ChannelsDiffer = true;

    SetViewSink(&sink);
    StartAnalysisThread();
    MMEHandlerThread = std::make_unique<TMMEHandlerThread>(true);
    ASSERT_TRUE(StartAudioChain());

    // The first sets hold the start of the playback; the third is steady.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (sink.drawn < 3 && std::chrono::steady_clock::now() < deadline) {
        rig->Advance(4096);
        while (!(WaveInDone.Empty() && WaveOutDone.Empty())) std::this_thread::sleep_for(50us);
        ServiceTimerTimer();
        host.pump();
    }
    ASSERT_GE(sink.drawn, 3);
    EXPECT_TRUE(sink.found);
    ASSERT_EQ(sink.power.size(), static_cast<std::size_t>(CurrentRate()->BlockLength / 2 + 1));

    const double binWidth = static_cast<double>(rate) / CurrentRate()->BlockLength;
    auto bin = [&](double f) { return static_cast<int>(std::lround(f / binWidth)); };
    const int ref = bin(1000.0);
    const double refDb = 10.0 * std::log10(sink.power[ref]);
    const double analyticRefDb = 20.0 * std::log10(std::abs(test::DutResponse(s, rate, ref * binWidth)));
    double worst = 0.0;
    for (int i = bin(50.0); i <= bin(15000.0); ++i) {
        const double measured = 10.0 * std::log10(sink.power[i]) - refDb;
        const double analytic =
            20.0 * std::log10(std::abs(test::DutResponse(s, rate, i * binWidth))) - analyticRefDb;
        worst = std::max(worst, std::fabs(measured - analytic));
    }
    EXPECT_LT(worst, 0.1);
    double constant = 0.0, delay = 0.0;
    const double residual =
        test::PhaseResidual(sink.phase, s, rate, binWidth, 50.0, 15000.0, constant, delay);
    std::printf("rate %d, %s range: phase against the device %+.3f degrees constant, %.3f degrees residual; "
                "impulse peak sign %+d\n",
                rate, GetParam().plus20 ? "upper" : "lower", constant, residual, sink.peakSign);
    EXPECT_LT(residual, 2.0);
    // Whatever channel the model is read from, the chain has the device's own polarity: no constant
    // phase, and the impulse response peaks upwards as the device's does.
    EXPECT_NEAR(constant, 0.0, 2.0);
    EXPECT_EQ(sink.peakSign, 1);
}

INSTANTIATE_TEST_SUITE_P(RatesAndRanges, FrEndToEnd,
                         ::testing::Values(FrCase{48000, true}, FrCase{48000, false}, FrCase{96000, true}),
                         [](const ::testing::TestParamInfo<FrCase>& i) {
                             return std::to_string(i.param.rate) + (i.param.plus20 ? "Upper" : "Lower");
                         });

} // namespace
} // namespace kel
