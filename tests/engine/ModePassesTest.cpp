// The page analyses run as mode bodies of the analysis thread: a capture recorded through the simulated
// rig is handed over by the service tick, analysed on the worker thread and read back in the view
// update, with the stimulus module's own inverse spectra.

#include "HeadlessHost.h"
#include "PassTestRig.h"
#include "dsp/DisplayGrid.h"
#include "dsp/RateConfig.h"

#include "dsp/Envelope.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/LogSweep.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/analysis/ModePasses.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/session/RateSetup.h"
#include "engine/session/SessionEngine.h"
#include "engine/stimuli/StimulusSpectra.h"
#include "engine/streaming/WaveStreaming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

namespace kel {
namespace {

// Keeps what the view update sees (EnvelopeWork is emptied after it).
class ResultSink : public ViewSink {
public:
    void passFinished() override {
        ++updates;
        drawn = BeginLiveViewUpdate(false);
        if (onUpdate) onUpdate();
    }
    std::atomic<int> updates{0};
    bool drawn = false;
    std::function<void()> onUpdate;
};

class ModePasses : public ::testing::Test {
protected:
    void SetUp() override {
        EngineResults().Clear();
        PublishSampleRate(48000);
        UpdateRate([&](RateConfig& c) { c.SweepSampleRate = 48000.0; });
        InstallModePasses();
        Worker().WorkerIdle = true;
        Worker().WorkerBusy = false;
        Worker().SkipAnalysis = false;
        Worker().ServiceTimerBusy = false;
        Capture().CaptureSetReady = false;
        Capture().CaptureTaken = true;
        Worker().SoundPanelAdviceShown = true;
        Streams().AudioStopped = false;
        Streams().StopRequested = false; // running streams, as far as the tick is concerned
        SetClosing(false);
        UpdateGrid([](DisplayGrid& g) { g.SmoothOctaves = 0.0; });
        Analysis().WorkerSmoothOctaves = 0.0;
        Analysis().PreparedSmoothOctaves = -1.0;
        Stimulus().InvSweepSpectrum.store(nullptr);
        Stimulus().InvShortSweepSpectrum.store(nullptr);
        SetViewSink(&sink);
        StartAnalysisThread();
    }
    void TearDown() override {
        host.closing();
        StopAnalysisThread();
        SetViewSink(nullptr);
        for (int m : {0, 1, 3, 4, 5}) SetModePass(m, nullptr);
        Streams().AudioStopped = true;
        Streams().StopRequested = true;
        Playback().MeasMode = MeasMode::Spectrum;
    }

    // Hands the capture over on the page and waits for the view update of its pass.
    void Analyse(int page, const DataArray& capture) {
        Playback().MeasMode = static_cast<MeasMode>(page);
        UpdateRate([&capture](RateConfig& c) { c.CaptureLength = static_cast<int>(capture.size()); });
        Capture().CaptureSet = capture;
        Capture().CaptureTaken = false;
        Capture().CaptureSetReady = true;
        const int before = sink.updates.load();
        engine.ServiceTimerTimer();
        ASSERT_TRUE(host.pumpUntil([&] { return sink.updates.load() > before; }));
    }

    test::HeadlessHost host;
    SessionEngine engine; // drives the service tick
    ResultSink sink;
};

// The reverberation page through the worker: a room decaying by 60 dB in 0.5 s (one tone per octave
// band) gives the speech transmission index of that decay; the long sweep's inverse is built on demand.
TEST_F(ModePasses, EnergyTimePageGivesTheRoomsSpeechIndex) {
    DataArray sweep;
    GenerateLogSweep(sweep, 262144, 48000, 19200);
    std::vector<double> room(36000);
    for (std::size_t i = 0; i < room.size(); ++i) {
        double v = 0.0;
        for (int b = 0; b < 7; ++b) v += std::sin(2.0 * std::numbers::pi * 125.0 * (1 << b) * i / 48000.0);
        room[i] = 0.05 * v * std::exp(-6.907755 * i / 48000.0 / 0.5);
    }
    const DataArray capture = testing::RecordThroughDut(sweep, SimSettings::Identity(), 48000, room);
    Analysis().EtcFullBand = true;
    Analysis().EnvelopeMode = true;
    Analysis().STIKind = 1;
    std::size_t envelope = 0;
    sink.onUpdate = [&] {
        const auto r = EngineResults().Latest<EnergyTimeResult>();
        envelope = r ? r->EnvelopeWork.size() : 0;
    };
    Analyse(4, capture);
    const auto r = EngineResults().Latest<EnergyTimeResult>();
    ASSERT_TRUE(r);
    std::printf("STI through the worker: %.4f (expected 0.735)\n", r->STIValue);
    EXPECT_TRUE(sink.drawn);
    EXPECT_TRUE(r->ImpulseFound);
    EXPECT_NEAR(r->STIValue, 0.735, 0.02);
    EXPECT_DOUBLE_EQ(r->RASTIValue, -1.0);
    EXPECT_EQ(r->STIKind, 1);
    EXPECT_EQ(envelope, 262144u);
    ASSERT_TRUE(Stimulus().InvSweepSpectrum.load());
    EXPECT_EQ(Stimulus().InvSweepSpectrum.load()->Re.size(), 131073u);
    Analysis().STIKind = 0;
    Analysis().EnvelopeMode = false;
}

// The bass-decay page through the worker: the 40 Hz resonance's decay times, the page's display axis
// prepared on the window thread, and a capture of the wrong length released without a view update.
TEST_F(ModePasses, BassDecayPageGivesTheResonancesDecay) {
    ResetLiveTracesAndRates(false);
    DataArray sweep;
    GenerateShortLogSweep(sweep, 131072, 48000, 750.0, 2400);
    SimSettings dut = SimSettings::Identity();
    dut.filters.push_back({SimFilterType::LowPass, 40.0, 8.0, 0.0});
    Analyse(5, testing::RecordThroughDut(sweep, dut, 48000));
    const auto r = EngineResults().Latest<BassDecayResult>();
    ASSERT_TRUE(r);
    EXPECT_TRUE(sink.drawn);
    EXPECT_TRUE(r->ImpulseFound);
    EXPECT_DOUBLE_EQ(Analysis().PreparedSmoothOctaves.load(), 1.0 / 12.0);
    const auto freqs = Analysis().CurrentBands()->DecayFreqs;
    ASSERT_TRUE(freqs);
    EXPECT_EQ(r->DecayFreqs, freqs);
    ASSERT_EQ(r->DecayTimes.size(), freqs->size() - 1);
    EXPECT_EQ(r->DecayLevelFactors.size(), freqs->size());
    EXPECT_FALSE(r->DispPower.empty());
    // 10 * 2^(48/24) = 40 Hz; the resonance seen through its analysis band (the array test derives
    // 64 and 179 ms for the 5 and 20 dB points).
    EXPECT_NEAR(r->DecayTimes[48][0], 0.064, 0.0064);
    EXPECT_NEAR(r->DecayTimes[48][3], 0.179, 0.0179);
    EXPECT_EQ(r->SyncPos, Capture().SyncPos.load());

    const int updates = sink.updates.load();
    Playback().MeasMode = MeasMode::BassDecay;
    UpdateRate([&](RateConfig& c) { c.CaptureLength = 1000; });
    Capture().CaptureSet.assign(1000, 0.1);
    Capture().CaptureTaken = false;
    Capture().CaptureSetReady = true;
    engine.ServiceTimerTimer();
    ASSERT_TRUE(host.pumpUntil([] { return Worker().WorkerIdle.load() && !Worker().WorkerBusy.load(); }));
    EXPECT_EQ(sink.updates.load(), updates);
    // Nothing is published for the early end.
    EXPECT_EQ(EngineResults().Latest<BassDecayResult>(), r);
}

// The spectrum page fills the analyser bands of the rate set-up; the distortion page gives its
// fundamental and harmonic traces from the long sweep.
TEST_F(ModePasses, SpectrumAndDistortionPages) {
    ResetLiveTracesAndRates(false);
    Analysis().SpectrumSmoothingOn = false;
    DataArray tone(CurrentRate()->BlockLength);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5 * std::sin(2.0 * std::numbers::pi * 683 * i / 32768.0);
    Streams().StreamStartTime = 0.0;
    Analyse(0, tone);
    EXPECT_GT(Streams().StreamStartTime.load(), 40000.0); // a date after 2009
    const auto spectrum = EngineResults().Latest<SpectrumResult>();
    ASSERT_TRUE(spectrum);
    const DataArray& levels = spectrum->LiveResultC;
    ASSERT_EQ(levels.size(), static_cast<std::size_t>(Analysis().CurrentBands()->RTABandCount));
    const auto bands = spectrum->RTABandFreqs;
    ASSERT_TRUE(bands);
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i] > levels[loudest]) loudest = i;
    EXPECT_NEAR((*bands)[loudest], 1000.0, 60.0);

    UpdateRate([](RateConfig& c) { c.SweepTimeScale[0] = 242944.0 / 48000.0; });
    DataArray sweep;
    GenerateLogSweep(sweep, 262144, 48000, 19200);
    SimSettings dut = SimSettings::Identity();
    dut.distortion2 = 0.05;
    Analyse(3, testing::RecordThroughDut(sweep, dut, 48000));
    const auto distortion = EngineResults().Latest<DistortionResult>();
    ASSERT_TRUE(distortion);
    EXPECT_TRUE(distortion->ImpulseFound);
    EXPECT_EQ(distortion->FundamentalSpectrum.size(), distortion->DistortionSpectrum.size());
    EXPECT_FALSE(distortion->FundamentalSpectrum.empty());
    for (const DataArray& h : distortion->Harmonics) EXPECT_FALSE(h.empty());
}

// The display axis each page's pass is prepared with, at both rates: the grid's step and ends, the width
// recorded, the spectrum's band factor and the distortion kernels; the oscilloscope and reverberation
// pages only record the width.
TEST(PrepareModeAxes, AxisPerPageAndWidth) {
    const GridSnapshot kept = CurrentGrid();
    struct Case {
        int mode;
        double width;
        double step;      // octaves between grid points; 0: the ERB axis; -1: left as it was
        double low, high; // the grid's limits (high is multiplied by the rate factor for modes 0, 2, 3)
        double prepared;
    } cases[] = {
        {2, 1.0 / 6, 1.0 / 48, 5.0, 20000.0, 1.0 / 6},
        {2, 0.5, 0.0, 0, 0, 0.5},
        {2, 1.0, 0.0, 0, 0, 1.0},
        {0, 1.0 / 12, 1.0 / 96, 5.0, 20000.0, 1.0 / 12},
        {3, 1.0 / 3, 1.0 / 24, 5.0, 20000.0, 1.0 / 3},
        {5, 1.0 / 3, 1.0 / 96, 4.8, 510.0, 1.0 / 12},
        {1, 1.0 / 6, -1.0, 0, 0, 1.0 / 6},
        {4, 1.0 / 6, -1.0, 0, 0, 1.0 / 6},
    };
    for (int rate : {48000, 96000}) {
        PublishSampleRate(rate);
        MakeERBAxis(*CurrentRate());
        const int k = CurrentRate()->RateFactor;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "rate " << rate << " mode " << c.mode << " width " << c.width);
            UpdateGrid([&](DisplayGrid& g) {
                g.OctaveFreqs = std::make_shared<const DataArray>(DataArray{1.0, 2.0});
            });
            const auto before = CurrentGrid()->OctaveFreqs;
            Analysis().PrepMode = c.mode;
            Analysis().WorkerSmoothOctaves = c.width;
            PrepareModeDisplay();
            EXPECT_DOUBLE_EQ(Analysis().PreparedSmoothOctaves.load(), c.prepared);
            const GridSnapshot prepared = CurrentGrid();
            const auto grid = prepared->OctaveFreqs;
            ASSERT_TRUE(grid);
            if (c.step < 0.0) {
                EXPECT_EQ(grid, before);
                continue;
            }
            if (c.step == 0.0) {
                EXPECT_EQ(*grid, *prepared->LogFreqs800);
                continue;
            }
            ASSERT_GT(grid->size(), 10u);
            const double ratio = std::pow(2.0, c.step);
            for (std::size_t i = 1; i < grid->size(); ++i)
                ASSERT_NEAR((*grid)[i] / (*grid)[i - 1], ratio, 1e-9) << i;
            const double high = c.mode == 5 ? c.high : c.high * k;
            // Bands centred half a step inside the limits, from the top down to the first at or below the
            // lower one.
            const double half = std::sqrt(ratio);
            EXPECT_NEAR(grid->back(), high / half, high * 1e-12);
            EXPECT_LE(grid->front(), c.low / half);
            EXPECT_GT(grid->front(), c.low / half / ratio);
            if (c.mode == 0) {
                EXPECT_DOUBLE_EQ(Analysis().SpectrumBandFactor.load(), SmoothingBandFactor(c.width));
            }
            if (c.mode == 3) {
                const auto kernels = prepared->SmoothKernels;
                ASSERT_TRUE(kernels);
                ASSERT_EQ(kernels->size(), static_cast<std::size_t>(6 * k));
                for (const DataArray& kernel : *kernels) EXPECT_EQ(kernel.size(), grid->size());
            }
        }
    }
    UpdateGrid([&](DisplayGrid& g) {
        g.OctaveFreqs = kept->OctaveFreqs;
        g.SmoothKernels = kept->SmoothKernels;
        g.GridOctaveFraction = kept->GridOctaveFraction;
    });
}

} // namespace
} // namespace kel
