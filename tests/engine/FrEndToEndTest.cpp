// A frequency-response measurement from the simulated sound card to the results, without a window:
// the output path plays the block sweep through the rig's device under test, the capture processing
// collects the sets, the service tick hands them over and the analysis thread measures them.

#include "FrRig.h"
#include "HeadlessHost.h"
#include "support/EngineState.h"

#include "dsp/DisplayGrid.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/capture/CaptureState.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/PlayState.h"
#include "engine/devices/RecordGain.h"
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
#include <cstdio>
#include <optional>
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

// What one measurement through the chain gave.
struct FrReading {
    bool plus20 = false;
    double recGainDb = 0.0; // the record gain the engine assumes for the channel it reads
    double mixerDb = 0.0;   // the level the rig's record control was set to
    double levelDb = 0.0;   // the response at 1 kHz, in dB of the analysis unit
    double worstDb = 0.0;   // largest deviation of the relative magnitude from the device's, 50 Hz - 15 kHz
    double constant = 0.0;  // fitted constant phase against the device, degrees
    double delay = 0.0;     // fitted delay, samples
    double residual = 0.0;  // phase residual after the fitted delay and constant, degrees
    int peakSign = 0;       // sign of the impulse response's main peak
    bool channelsCompared = false;
    bool channelsDiffer = false; // the capture found the two channels' peaks different
};

class FrChain : public ::testing::Test {
protected:
    void TearDown() override { Stop(); }

    void Stop() {
        if (host) host->closing();
        SetMixerAccess(nullptr);
        StopAnalysisThread();
        CloseAudioStreams();
        Chain().MMEHandlerThread.reset();
        SetWaveBackend(nullptr);
        rig.reset();
        SetViewSink(nullptr);
        Stimulus().StimulusBufA.store(nullptr);
        Capture().PublishCaptureConfig(CaptureConfig{}, true);
        test::ResetMicState();
        host.reset();
    }

    // The block sweep through the stepped rig of the model for `rate`, its record level at `position`
    // (48 kHz model: above 24 the upper range, below 20 the lower, 20 .. 24 the range of `from`; 96 kHz
    // model: the gain position 0 .. 2), set through the rig's mixer as on the hardware; the chain is
    // stopped afterwards. gainDb is the rig's gain at a record level of 0 dB; by default the capture
    // sits 10 dB below full scale whatever the record level (room for the sweep's +6 dB peak).
    void Measure(int rate, int position, FrReading& out, std::optional<double> gainDb = {}, int from = -1) {
        host = std::make_unique<test::HeadlessHost>();
        SimSettings s = test::TestDut(rate, 1234);
        s.model = rate;
        const double recordDb = rate == 48000 ? (position > 24 ? position - 20 : position) : 8.0 * position;
        s.gainDb = gainDb ? *gainDb : -10.0 - recordDb;
        rig = std::make_unique<SimRig>(s, SimPacing::Stepped);
        SetWaveBackend(rig.get());
        SetMixerAccess(rig->CreateMixer());
        PublishSimMicrophone(*rig);
        EnumerateAudioDevices(*rig);
        ASSERT_TRUE(Devices().MicPresent.load());
        ASSERT_EQ(CurrentRate()->SampleRate, rate);
        for (const int p : {from, position}) {
            if (p < 0) continue;
            if (rate == 48000)
                Devices().ui.recLevelPosition = p;
            else
                Devices().ui.gain96kPosition = p;
            tbRecLevelChange(true);
        }
        out.plus20 = Devices().Plus20Range.load();
        out.recGainDb = Devices().RecGainDB.load();
        test::PrepareFrequencyResponsePage(rate);
        // The one-shot comparison of the two channels' peaks is made on the first usable block.
        Capture().ChannelCheckPending = true;
        Capture().ChannelsDiffer = false;

        RecordingSink sink;
        SetViewSink(&sink);
        StartAnalysisThread();
        Chain().MMEHandlerThread = std::make_unique<TMMEHandlerThread>(true);
        test::SwitchPlayOn();
        ASSERT_TRUE(StartAudioChain());

        // The first sets hold the start of the playback; the third is steady.
        const auto deadline = std::chrono::steady_clock::now() + 300s;
        while (sink.drawn < 3 && std::chrono::steady_clock::now() < deadline) {
            rig->Advance(4096);
            while (!(Streams().WaveInDone.Empty() && Streams().WaveOutDone.Empty()))
                std::this_thread::sleep_for(50us);
            engine.ServiceTimerTimer();
            host->pump();
        }
        const int blockLength = CurrentRate()->BlockLength;
        out.channelsCompared = !Capture().ChannelCheckPending.load();
        out.channelsDiffer = Capture().ChannelsDiffer.load();
        MixerControls controls;
        out.mixerDb =
            GetMixerAccess().ScanMixerControls(controls) == MixerStatus::Ok ? controls.leftDB : -999.0;
        Stop();
        ASSERT_GE(sink.drawn, 3);
        EXPECT_TRUE(sink.found);
        ASSERT_EQ(sink.power.size(), static_cast<std::size_t>(blockLength / 2 + 1));

        const double binWidth = static_cast<double>(rate) / blockLength;
        auto bin = [&](double f) { return static_cast<int>(std::lround(f / binWidth)); };
        const int ref = bin(1000.0);
        out.levelDb = 10.0 * std::log10(sink.power[ref]);
        const double analyticRefDb = 20.0 * std::log10(std::abs(test::DutResponse(s, rate, ref * binWidth)));
        out.worstDb = 0.0;
        for (int i = bin(50.0); i <= bin(15000.0); ++i) {
            const double measured = 10.0 * std::log10(sink.power[i]) - out.levelDb;
            const double analytic =
                20.0 * std::log10(std::abs(test::DutResponse(s, rate, i * binWidth))) - analyticRefDb;
            out.worstDb = std::max(out.worstDb, std::fabs(measured - analytic));
        }
        out.residual =
            test::PhaseResidual(sink.phase, s, rate, binWidth, 50.0, 15000.0, out.constant, out.delay);
        out.peakSign = sink.peakSign;
    }

    std::unique_ptr<test::HeadlessHost> host;
    SessionEngine engine; // drives the service tick
    std::unique_ptr<SimRig> rig;
};

class FrEndToEnd : public FrChain, public ::testing::WithParamInterface<FrCase> {};

TEST_P(FrEndToEnd, SweepThroughTheSimulatedRig) {
    const int rate = GetParam().rate;
    FrReading r;
    ASSERT_NO_FATAL_FAILURE(Measure(rate, rate == 96000 ? 0 : GetParam().plus20 ? 30 : 10, r));
    ASSERT_EQ(r.plus20, GetParam().plus20);
    EXPECT_LT(r.worstDb, 0.1);
    std::printf("rate %d, %s range: phase against the device %+.3f degrees constant, %.3f degrees residual; "
                "impulse peak sign %+d\n",
                rate, GetParam().plus20 ? "upper" : "lower", r.constant, r.residual, r.peakSign);
    EXPECT_LT(r.residual, 2.0);
    // Whatever channel the model is read from, the chain has the device's own polarity: no constant
    // phase, and the impulse response peaks upwards as the device's does.
    EXPECT_NEAR(r.constant, 0.0, 2.0);
    EXPECT_EQ(r.peakSign, 1);
}

// The 48 kHz model's two channels differ as its two record paths do: the first, read in the upper range
// with 20 dB added to the record gain, carries the signal 20 dB above the second. The same mixer setting
// (position p + 20 in the upper range, p in the lower) therefore reads the same level from either.
TEST_F(FrChain, BothGainRangesOfThe48kModelReadTheSameLevel) {
    for (int lower : {10, 19}) {
        FrReading up, down;
        ASSERT_NO_FATAL_FAILURE(Measure(48000, lower + 20, up));
        ASSERT_NO_FATAL_FAILURE(Measure(48000, lower, down));
        ASSERT_TRUE(up.plus20);
        ASSERT_FALSE(down.plus20);
        std::printf(
            "positions %d / %d: record gain %.1f / %.1f dB, 1 kHz level %.3f / %.3f dB (difference "
            "%+.3f dB), constant phase %+.3f / %+.3f degrees, peak sign %+d / %+d, channels differ %d / %d\n",
            lower + 20, lower, up.recGainDb, down.recGainDb, up.levelDb, down.levelDb,
            down.levelDb - up.levelDb, up.constant, down.constant, up.peakSign, down.peakSign,
            up.channelsDiffer, down.channelsDiffer);
        EXPECT_NEAR(down.levelDb, up.levelDb, 0.05) << lower;
        // Two channels of different level are not one channel delivered twice.
        EXPECT_TRUE(up.channelsCompared && up.channelsDiffer) << lower;
        EXPECT_TRUE(down.channelsCompared && down.channelsDiffer) << lower;
        EXPECT_LT(down.worstDb, 0.1) << lower;
        EXPECT_NEAR(down.constant, 0.0, 2.0) << lower;
        EXPECT_EQ(down.peakSign, 1) << lower;
    }
}

// The record level the program sets reaches the rig as the hardware's input gain: whatever the position
// of the record slider, in either range of the 48 kHz model (either side of the 20 .. 24 switch, from
// below and from above) and at each gain position of the 96 kHz model, the calibrated level of the same
// loudspeaker is the same.
TEST_F(FrChain, CalibratedLevelIsTheSameAtEveryRecordLevel) {
    const struct {
        int rate, position, from;
        bool plus20;
    } cases[] = {{48000, 0, -1, false},  {48000, 10, -1, false}, {48000, 19, -1, false},
                 {48000, 20, -1, false}, {48000, 24, -1, false}, {48000, 25, -1, true},
                 {48000, 30, -1, true},  {48000, 44, -1, true},  {48000, 24, 30, true},
                 {48000, 20, 44, true},  {96000, 0, -1, true},   {96000, 1, -1, true},
                 {96000, 2, -1, true}};
    double first[2] = {0.0, 0.0};
    bool have[2] = {false, false};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " position " << c.position << " from " << c.from);
        FrReading r;
        // The loudest case (+24 dB on the first channel) stays clear of the 16-bit capture's limit.
        ASSERT_NO_FATAL_FAILURE(Measure(c.rate, c.position, r, -36.0, c.from));
        EXPECT_EQ(r.plus20, c.plus20);
        const int m = c.rate == 48000 ? 0 : 1;
        std::printf("rate %d position %d (from %d): %s range, mixer %.1f dB, assumed gain %.1f dB, 1 kHz "
                    "level %.3f dB\n",
                    c.rate, c.position, c.from, r.plus20 ? "upper" : "lower", r.mixerDb, r.recGainDb,
                    r.levelDb);
        if (!have[m]) {
            first[m] = r.levelDb;
            have[m] = true;
        }
        EXPECT_NEAR(r.levelDb, first[m], 0.1);
    }
}

// The menu's capture polarity: the same measurement with the captured signal inverted gives the device's
// response turned over, an impulse that peaks downwards and a constant phase of 180 degrees.
TEST_F(FrChain, InvertedCaptureTurnsTheImpulseOver) {
    Capture().InvertCapture = true;
    FrReading r;
    ASSERT_NO_FATAL_FAILURE(Measure(48000, 30, r));
    EXPECT_EQ(r.peakSign, -1);
    EXPECT_NEAR(std::fabs(r.constant), 180.0, 2.0);
    EXPECT_LT(r.worstDb, 0.1);
}

INSTANTIATE_TEST_SUITE_P(RatesAndRanges, FrEndToEnd,
                         ::testing::Values(FrCase{48000, true}, FrCase{48000, false}, FrCase{96000, true}),
                         [](const ::testing::TestParamInfo<FrCase>& i) {
                             return std::to_string(i.param.rate) + (i.param.plus20 ? "Upper" : "Lower");
                         });

} // namespace
} // namespace kel
