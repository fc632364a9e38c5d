// Holding live responses into the average, measured through the simulated rig: the sweep plays through
// the rig's device under test (with its noise), the analysis thread measures each capture, and each
// drawn response is added to the average as the hold button adds the live curve.

#include "curves/AverageCurve.h"
#include "engine/FrRig.h"
#include "engine/HeadlessHost.h"
#include "support/EngineState.h"

#include "dsp/DisplayGrid.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/capture/CaptureState.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/PlayState.h"
#include "engine/session/AudioChain.h"
#include "engine/session/DeviceChange.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/MMEThread.h"
#include "engine/session/SessionEngine.h"
#include "engine/session/StreamControl.h"
#include "engine/stimuli/StimulusState.h"
#include "engine/streaming/WaveStreaming.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace kel {
namespace {

using namespace std::chrono_literals;

// Every drawn response as the page's live curve: dB on a logarithmic grid of 300 points, 50 Hz..15 kHz.
class LiveCurveSink : public ViewSink {
public:
    void passFinished() override {
        if (!BeginLiveViewUpdate(false)) return;
        const auto result = EngineResults().Latest<FrequencyResponseResult>();
        if (!result || result->LiveResultB.empty()) return;
        const DataArray& power = result->LiveResultB;
        CurvePoints c;
        for (int i = 0; i < 300; ++i) {
            const double f = 50.0 * std::pow(300.0, i / 299.0);
            const auto bin = static_cast<std::size_t>(std::lround(f / binWidth));
            if (bin >= power.size()) return;
            c.Freq.push_back(bin * binWidth);
            c.Mag.push_back(10.0 * std::log10(power[bin]));
        }
        curves.push_back(std::move(c));
    }
    double binWidth = 1.0;
    std::vector<CurvePoints> curves;
};

class AverageOnTheRig : public ::testing::Test {
protected:
    void TearDown() override {
        host.closing();
        StopAnalysisThread();
        CloseAudioStreams();
        Chain().MMEHandlerThread.reset();
        SetWaveBackend(nullptr);
        rig.reset();
        SetViewSink(nullptr);
        Stimulus().StimulusBufA.store(nullptr);
        Capture().PublishCaptureConfig(CaptureConfig{}, true);
        test::ResetMicState();
    }

    test::HeadlessHost host;
    SessionEngine engine; // drives the service tick
    std::unique_ptr<SimRig> rig;
    LiveCurveSink sink;
};

// The largest distance of a curve from the device's response, both taken relative to 1 kHz.
double WorstDeviation(const CurvePoints& c, const SimSettings& s, int rate) {
    auto analytic = [&](double f) { return 20.0 * std::log10(std::abs(test::DutResponse(s, rate, f))); };
    std::size_t ref = 0;
    while (ref + 1 < c.size() && c.Freq[ref] < 1000.0) ++ref;
    double worst = 0.0;
    for (std::size_t i = 0; i < c.size(); ++i)
        worst = std::max(worst,
                         std::fabs((c.Mag[i] - c.Mag[ref]) - (analytic(c.Freq[i]) - analytic(c.Freq[ref]))));
    return worst;
}

TEST_F(AverageOnTheRig, EightHeldCapturesAverageToTheRigsResponse) {
    const int rate = 48000;
    SimSettings s = test::TestDut(rate, 1234);
    s.model = rate;
    s.gainDb = -10.0;
    s.noiseDb = -62.0; // enough noise that one capture alone strays
    s.noiseSeed = 7;
    rig = std::make_unique<SimRig>(s, SimPacing::Stepped);
    SetWaveBackend(rig.get());
    PublishSimMicrophone(*rig);
    EnumerateAudioDevices(*rig);
    ASSERT_TRUE(Devices().MicPresent.load());
    test::PrepareFrequencyResponsePage(rate);
    Capture().ChannelsDiffer = true;
    sink.binWidth = static_cast<double>(rate) / CurrentRate()->BlockLength;

    SetViewSink(&sink);
    StartAnalysisThread();
    Chain().MMEHandlerThread = std::make_unique<TMMEHandlerThread>(true);
    test::SwitchPlayOn();
    ASSERT_TRUE(StartAudioChain());

    // The first two sets hold the start of the playback; eight steady ones follow.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (sink.curves.size() < 10 && std::chrono::steady_clock::now() < deadline) {
        rig->Advance(4096);
        while (!(Streams().WaveInDone.Empty() && Streams().WaveOutDone.Empty()))
            std::this_thread::sleep_for(50us);
        engine.ServiceTimerTimer();
        host.pump();
    }
    ASSERT_GE(sink.curves.size(), 10u);

    HoldAverage hold;
    double worstSingle = 0.0;
    for (std::size_t k = 2; k < 10; ++k) {
        ASSERT_TRUE(hold.AddToAverage(sink.curves[k], AveragePageInputs{}));
        worstSingle = std::max(worstSingle, WorstDeviation(sink.curves[k], s, rate));
    }
    EXPECT_EQ(hold.HoldCount, 8);
    EXPECT_EQ(hold.Controls.HoldCaption, "more Averages 8");
    const double worstAverage = WorstDeviation(hold.AverageCurve(), s, rate);
    // Which capture sets the analysis takes depends on the worker's timing, so both figures vary from
    // run to run (single 0.17..0.32 dB, average of 8 0.05..0.11 dB over 25 runs): the average must stay
    // close to the response and take at least a third off the worst single capture's deviation.
    EXPECT_LT(worstAverage, 0.15);
    EXPECT_LT(worstAverage, 0.7 * worstSingle);
    std::printf("worst deviation from the rig's response: single capture %.3f dB, average of 8 %.3f dB\n",
                worstSingle, worstAverage);
}

} // namespace
} // namespace kel
