// The frequency-response pass on captures made through the simulated rig's device under test.

#include "FrRig.h"
#include "HeadlessHost.h"

#include "dsp/DataMath.h"
#include "dsp/DisplayGrid.h"
#include "dsp/FreqAxis.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/FrequencyResponsePass.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/analysis/WaterfallLink.h"
#include "engine/capture/CaptureState.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/stimuli/Stimuli.h"
#include "engine/streaming/WaveStreaming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kel {
namespace {

constexpr int kLatency = 1234;

double Db(double power) {
    return 10.0 * std::log10(power);
}

class FrPass : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        rate = GetParam();
        test::SetUpFrRate(rate);
        Playback().MeasMode = MeasMode::FrequencyResponse;
        Worker().InvertPolarity = false;
        Analysis().WaterfallRecalc = false;
        Worker().SkipAnalysis = false;
        SetClosing(false);
        Streams().AudioStopped = false;
        UpdateGrid([](DisplayGrid& g) { g.SmoothOctaves = 0.0; });
        Analysis().WorkerSmoothOctaves = 0.0;
        Analysis().PreparedSmoothOctaves = -1.0;
        Worker().WorkerPhotosync = false;
        Worker().PendingWindow = false;
        Worker().WorkerSnapshot = TAnalysisSnapshot{};
        Worker().WorkerSnapshot.WindowMode = 0;
        Worker().LiveSnapshot = TAnalysisSnapshot{};
        EngineResults().Clear();
        dut = test::TestDut(rate, kLatency);
    }
    void TearDown() override { Streams().AudioStopped = true; }

    // Plays the stimulus through the device, hands the capture to a pass and runs it.
    PassEnd measure(bool noise, const std::vector<double>& room = {}) {
        Capture().UpdatePassSettings([&](PassSettings& s) {
            s.FRStimulus = noise ? 0 : 1;
            s.FRNoise = noise;
        });
        const auto stimulus = noise ? Stimulus().NoiseStimulus.load() : Stimulus().StimulusBufA.load();
        Worker().AnalysisData = test::CaptureThroughDut(*stimulus, dut, rate, room);
        Worker().WorkerBusy = true;
        Worker().WorkerIdle = false;
        THLThread worker(true);
        return worker.AnalysisPass();
    }

    // The last published frequency-response result.
    static std::shared_ptr<const FrequencyResponseResult> Fr() {
        return EngineResults().Latest<FrequencyResponseResult>();
    }

    int bin(double f) const { return static_cast<int>(std::lround(f * CurrentRate()->BlockLength / rate)); }

    test::HeadlessHost host;
    int rate = 48000;
    SimSettings dut;
};

TEST_P(FrPass, MagnitudeAndPhaseOfTheDeviceUnderTest) {
    ASSERT_EQ(measure(false), PassEnd::Completed);
    ASSERT_TRUE(Fr()->ImpulseFound);
    EXPECT_EQ(Fr()->PeakIndex, kLatency);
    EXPECT_EQ(Capture().SyncPos.load(), kLatency);
    EXPECT_EQ(IndexOfMaxAbs(Fr()->TimeTrace, 0, 0), std::lround(rate / 1000.0));
    EXPECT_EQ(Fr()->WavExportData, Fr()->TimeTrace);
    EXPECT_TRUE(Worker().WorkerIdle.load());
    EXPECT_FALSE(Worker().WorkerBusy.load());

    ASSERT_EQ(Fr()->LiveResultB.size(), static_cast<std::size_t>(CurrentRate()->BlockLength / 2 + 1));
    const int ref = bin(1000.0);
    const double measuredRef = Db(Fr()->LiveResultB[ref]);
    const double analyticRef =
        20.0 * std::log10(std::abs(test::DutResponse(dut, rate, ref * CurrentRate()->BinWidth)));
    double worstDb = 0.0;
    for (int i = bin(50.0); i <= bin(15000.0); ++i) {
        const double h = std::abs(test::DutResponse(dut, rate, i * CurrentRate()->BinWidth));
        worstDb = std::max(worstDb, std::fabs((Db(Fr()->LiveResultB[i]) - measuredRef) -
                                              (20.0 * std::log10(h) - analyticRef)));
    }
    EXPECT_LT(worstDb, 0.1);
    // Phase: what differs from the device's phase is a pure delay, less than a sample after the peak
    // was placed at 1 ms.
    double constant = 0.0, delay = 0.0;
    EXPECT_LT(test::PhaseResidual(Fr()->LiveResult, dut, rate, CurrentRate()->BinWidth, 50.0, 15000.0,
                                  constant, delay),
              2.0);
    EXPECT_LT(std::fabs(constant), 2.0);
    EXPECT_LT(std::fabs(delay), 1.0);
}

TEST_P(FrPass, PseudoNoiseGivesTheSweepsShape) {
    ASSERT_EQ(measure(false), PassEnd::Completed);
    const DataArray sweep = Fr()->LiveResultB;
    // A noise made here, then the program's own noise file when the build's data folder has it.
    for (int source = 0; source < 2; ++source) {
        if (source == 0) {
            test::MakeTestNoise();
        } else {
            if (!LoadStimuli()) continue;
            Stimulus().RefCorrectionLoaded = false;
        }
        ASSERT_EQ(measure(true), PassEnd::Completed);
        EXPECT_TRUE(Fr()->ImpulseFound) << source; // the peak stands far above the noise of the last 20 ms
        const int ref = bin(1000.0);
        double worst = 0.0;
        for (int i = bin(50.0); i <= bin(15000.0); ++i)
            worst = std::max(worst, std::fabs((Db(Fr()->LiveResultB[i]) - Db(Fr()->LiveResultB[ref])) -
                                              (Db(sweep[i]) - Db(sweep[ref]))));
        EXPECT_LT(worst, 0.2) << source;
        // The input scales alone set the level difference of the two stimuli.
        EXPECT_NEAR(Db(sweep[ref]) - Db(Fr()->LiveResultB[ref]), 20.0 * std::log10(0.95 / 0.2412308), 0.01)
            << source;
    }
}

TEST_P(FrPass, AutomaticWindowFindsTheFirstReflection) {
    Worker().WorkerSnapshot.AutoWindowEnable = true;
    Worker().WorkerSnapshot.WindowMode = 1;
    std::vector<double> room(static_cast<std::size_t>(rate / 100), 0.0);
    room[0] = 1.0;
    room[static_cast<std::size_t>(rate / 200)] = 0.5; // -6 dB, 5 ms later
    ASSERT_EQ(measure(false, room), PassEnd::Completed);
    // The view update took the edges over into the live settings.
    EXPECT_FALSE(Worker().PendingWindow.load());
    EXPECT_EQ(Worker().LiveSnapshot.WindowRight, Worker().WorkerSnapshot.WindowRight);
    EXPECT_EQ(Worker().LiveSnapshot.WindowLeft, Worker().WorkerSnapshot.WindowLeft);
    EXPECT_DOUBLE_EQ(Worker().WorkerSnapshot.WindowLeft, -1.0);
    EXPECT_NEAR(Worker().WorkerSnapshot.WindowRight, 5.0, 1000.0 / rate + 1e-9);
    EXPECT_NEAR(Worker().WorkerSnapshot.AutoWinValue, 3000.0 / (Worker().WorkerSnapshot.WindowRight + 1.0),
                1e-9);

    // Without a reflection the window ends 250 ms after the peak.
    Worker().WorkerSnapshot = TAnalysisSnapshot{};
    Worker().WorkerSnapshot.AutoWindowEnable = true;
    ASSERT_EQ(measure(false), PassEnd::Completed);
    EXPECT_NEAR(Worker().WorkerSnapshot.WindowRight, 250.0, 1e-9);
}

TEST_P(FrPass, WindowValueFollowsTheEdges) {
    Worker().WorkerSnapshot.WindowMode = 1; // edges -1 and 4 ms: a 5 ms window resolves 600 Hz
    ASSERT_EQ(measure(false), PassEnd::Completed);
    EXPECT_DOUBLE_EQ(Worker().WorkerSnapshot.AutoWinValue, 600.0);
    // Equal edges keep the previous value (no division by a zero span).
    Worker().WorkerSnapshot.WindowMode = 2;
    Worker().WorkerSnapshot.WindowLeft = Worker().WorkerSnapshot.WindowRight = 2.0;
    ASSERT_EQ(measure(false), PassEnd::Completed);
    EXPECT_DOUBLE_EQ(Worker().WorkerSnapshot.AutoWinValue, 600.0);
    EXPECT_TRUE(std::isfinite(Fr()->LiveResultB[bin(1000.0)]));
}

// The experimental menu's split and low-pass factors reach the frequency-dependent window: with a
// reflection inside the record, each changes the windowed curve; the nominal factors give the default.
TEST_P(FrPass, SplitFactorsShapeTheFrequencyDependentWindow) {
    std::vector<double> room(static_cast<std::size_t>(rate / 50), 0.0);
    room[0] = 1.0;
    room[static_cast<std::size_t>(rate / 100)] = 0.5; // 10 ms later, past the 5 ms window
    auto curve = [&](double split, double lowpass) {
        Worker().WorkerSnapshot = TAnalysisSnapshot{};
        Worker().WorkerSnapshot.FMSplitFactor = split;
        Worker().WorkerSnapshot.FMLowpassFactor = lowpass;
        EXPECT_EQ(measure(false, room), PassEnd::Completed);
        return Fr()->LiveResultB;
    };
    auto largestDifferenceDb = [&](const DataArray& a, const DataArray& b) {
        double worst = 0.0;
        for (int i = bin(20.0); i <= bin(2000.0); ++i)
            worst = std::max(worst, std::fabs(Db(a[i]) - Db(b[i])));
        return worst;
    };
    Worker().WorkerSnapshot = TAnalysisSnapshot{};
    ASSERT_EQ(measure(false, room), PassEnd::Completed);
    const DataArray byDefault = Fr()->LiveResultB;
    EXPECT_EQ(curve(5.0, 5.0), byDefault);
    EXPECT_GT(largestDifferenceDb(curve(10.0, 5.0), byDefault), 0.1);
    EXPECT_GT(largestDifferenceDb(curve(5.0, 1.0), byDefault), 0.5);
}

TEST_P(FrPass, SmoothedCurvesOnTheDisplayAxis) {
    struct Case {
        double octaves;
        double tolerance;
    };
    for (const Case c : {Case{1.0 / 12.0, 0.3}, Case{0.5, 1.0}}) {
        UpdateGrid([&](DisplayGrid& g) { g.SmoothOctaves = c.octaves; });
        Analysis().WorkerSmoothOctaves = c.octaves;
        ASSERT_EQ(measure(false), PassEnd::Completed);
        EXPECT_DOUBLE_EQ(Analysis().PreparedSmoothOctaves.load(), c.octaves);
        const GridSnapshot grid = CurrentGrid();
        const auto axis = c.octaves >= 0.5 ? grid->LogFreqs800 : grid->OctaveFreqs;
        ASSERT_TRUE(axis);
        ASSERT_EQ(Fr()->DispPower.size(), axis->size());
        ASSERT_EQ(Fr()->DispPhase.size(), axis->size());
        auto at = [&](double freq) {
            return static_cast<std::size_t>(std::lower_bound(axis->begin(), axis->end(), freq) -
                                            axis->begin());
        };
        const std::size_t r = at(1000.0);
        for (double freq : {300.0, 600.0, 8000.0}) {
            const std::size_t j = at(freq);
            const double measured = Db(Fr()->DispPower[j]) - Db(Fr()->DispPower[r]);
            const double analytic = 20.0 * std::log10(std::abs(test::DutResponse(dut, rate, (*axis)[j])) /
                                                      std::abs(test::DutResponse(dut, rate, (*axis)[r])));
            EXPECT_NEAR(measured, analytic, c.tolerance) << c.octaves << " at " << freq;
        }
        for (double p : Fr()->DispPhase) ASSERT_TRUE(p > -180.0 && p <= 180.0) << p;
    }
}

TEST_P(FrPass, CaptureOfTheWrongLengthEndsEarlyAndReleasesTheWorker) {
    Worker().AnalysisData.assign(CurrentRate()->BlockLength - 5, 1.0);
    Worker().WorkerBusy = true;
    Worker().WorkerIdle = false;
    THLThread worker(true);
    EXPECT_EQ(worker.AnalysisPass(), PassEnd::EndedEarly);
    EXPECT_FALSE(Worker().WorkerBusy.load());
    EXPECT_TRUE(Worker().WorkerIdle.load());
    EXPECT_EQ(Fr(), nullptr); // nothing published

    // The photo-sync path needs a second channel of a whole block.
    Worker().WorkerPhotosync = true;
    Worker().AnalysisData.assign(CurrentRate()->BlockLength, 0.0);
    Worker().AnalysisData2.assign(1000, 0.0);
    Worker().WorkerBusy = true;
    Worker().WorkerIdle = false;
    EXPECT_EQ(worker.AnalysisPass(), PassEnd::EndedEarly);
    EXPECT_TRUE(Worker().WorkerIdle.load());
    Worker().WorkerPhotosync = false;
}

std::atomic<int> gWaterfallRuns{0};
WaterfallRequest gWaterfallRequest;
WaterfallResultPtr CountWaterfall(const WaterfallRequest& request) {
    gWaterfallRuns.fetch_add(1);
    gWaterfallRequest = request;
    auto r = std::make_shared<WaterfallResult>();
    r->Type = request.Type;
    r->Settings = request.Settings;
    return r;
}

TEST_P(FrPass, WaterfallTakesTheResponseButNotTheCurves) {
    ASSERT_EQ(measure(false), PassEnd::Completed);
    const DataArray phase = Fr()->LiveResult;
    Analysis().WaterfallCompute = CountWaterfall;
    Analysis().WaterfallLatest.store(nullptr);
    Analysis().WaterfallView.Update([](WaterfallSettings& s) {
        s.BurstCycles = 7;
        s.Cycles = 12.0;
    });
    Capture().UpdatePassSettings([](PassSettings& s) { s.WaterfallType = 1; });
    Analysis().WaterfallRecalc = true;
    gWaterfallRuns = 0;
    ASSERT_EQ(measure(false), PassEnd::Completed);
    EXPECT_EQ(gWaterfallRuns.load(), 1);
    EXPECT_FALSE(Analysis().WaterfallRecalc.load());
    EXPECT_EQ(gWaterfallRequest.Type, kWaterfallCsd);
    EXPECT_EQ(gWaterfallRequest.IR, Fr()->TimeTrace);
    ASSERT_TRUE(gWaterfallRequest.Settings.Rate);
    EXPECT_EQ(gWaterfallRequest.Settings.Rate->SampleRate, rate);
    // The burst's cycle count and the depth range travel separately.
    EXPECT_EQ(gWaterfallRequest.Settings.BurstCycles, 7);
    EXPECT_EQ(gWaterfallRequest.Settings.Cycles, 12.0);
    const WaterfallResultPtr first = Analysis().WaterfallLatest.load();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Type, kWaterfallCsd);
    // The curves stay those of the pass before.
    EXPECT_EQ(Fr()->LiveResult, phase);
    EXPECT_EQ(IndexOfMaxAbs(Fr()->TimeTrace, 0, 0), std::lround(rate / 1000.0));
    // Without a new request the computation is not run again.
    ASSERT_EQ(measure(false), PassEnd::Completed);
    EXPECT_EQ(gWaterfallRuns.load(), 1);

    // Energy storage gets the cut of the response up to the window's end.
    Capture().UpdatePassSettings([](PassSettings& s) { s.WaterfallType = 2; });
    Analysis().WaterfallRecalc = true;
    ASSERT_EQ(measure(false), PassEnd::Completed);
    EXPECT_EQ(gWaterfallRuns.load(), 2);
    EXPECT_EQ(gWaterfallRequest.Type, kWaterfallEnergyStorage);
    const double w = gWaterfallRequest.Settings.WindowRight;
    EXPECT_EQ(static_cast<long>(gWaterfallRequest.IR.size()),
              std::lround(rate / 1000.0) + std::lround(rate * w / 1000.0));
    const WaterfallResultPtr second = Analysis().WaterfallLatest.load();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->Type, kWaterfallEnergyStorage);

    // A request the computation refuses keeps the last result.
    Analysis().WaterfallCompute = [](const WaterfallRequest&) -> WaterfallResultPtr {
        gWaterfallRuns.fetch_add(1);
        return nullptr;
    };
    Analysis().WaterfallRecalc = true;
    ASSERT_EQ(measure(false), PassEnd::Completed);
    EXPECT_EQ(gWaterfallRuns.load(), 3);
    EXPECT_EQ(Analysis().WaterfallLatest.load(), second);
    Analysis().WaterfallCompute = nullptr;
    Analysis().WaterfallLatest.store(nullptr);
    Analysis().WaterfallView.Update([](WaterfallSettings& s) { s = WaterfallSettings{}; });
}

TEST_P(FrPass, NoImpulseKeepsThePreviousCurves) {
    ASSERT_EQ(measure(false), PassEnd::Completed);
    const auto located = Fr();
    Worker().AnalysisData.assign(CurrentRate()->BlockLength, 0.0);
    Worker().WorkerBusy = true;
    Worker().WorkerIdle = false;
    THLThread worker(true);
    EXPECT_EQ(worker.AnalysisPass(), PassEnd::Completed);
    const auto silent = Fr();
    ASSERT_NE(silent, located);
    EXPECT_FALSE(silent->ImpulseFound);
    EXPECT_TRUE(Worker().WorkerIdle.load()); // the view update still ran
    // The curves and the impulse view stay those of the last located impulse; only a placed response
    // can be exported.
    EXPECT_EQ(silent->LiveResultB, located->LiveResultB);
    EXPECT_EQ(silent->LiveResult, located->LiveResult);
    EXPECT_EQ(silent->IRWork, located->IRWork);
    EXPECT_EQ(silent->PeakLevel, located->PeakLevel);
    EXPECT_TRUE(silent->WavExportData.empty());
    EXPECT_FALSE(located->WavExportData.empty());
}

TEST_P(FrPass, PhotoSyncMeasuresTheDelayBehindTheReference) {
    // The reference channel carries the sweep straight from the output; the microphone hears it 1234
    // samples later through the device, the reference 300 samples later.
    Stimulus().RefInvSpectrum.store(Stimulus().StimSpectrumB.load());
    Stimulus().RefCorrectionLoaded = true;
    Worker().WorkerPhotosync = true;
    SimSettings wire = SimSettings::Identity();
    wire.delayMs = 300 * 1000.0 / rate;
    struct Case {
        double referenceScale;
        bool found;
    };
    for (const Case c : {Case{1.0, true}, Case{400.0 / CurrentRate()->BlockLength, false}}) {
        Worker().AnalysisData2 =
            test::CaptureThroughDut(*Stimulus().StimulusBufA.load(), wire, rate, {}, c.referenceScale);
        ASSERT_EQ(measure(false), PassEnd::Completed);
        EXPECT_EQ(Fr()->ImpulseFound, c.found);
        // The reference impulse is N - 1 times the reference scale (unscaled transforms, no DC): a pulse
        // of 400 stays below the 570 a photo-sync pulse needs.
        EXPECT_NEAR(Fr()->PhotoLevel, (CurrentRate()->BlockLength - 1) * c.referenceScale,
                    1e-6 * CurrentRate()->BlockLength);
        if (!c.found) continue;
        EXPECT_EQ(Fr()->PeakIndex, 300);
        EXPECT_DOUBLE_EQ(Fr()->PeakTimeS, (kLatency - 300) / static_cast<double>(rate));
        // The reference peak sits at 1 ms, the measured impulse the delay later.
        EXPECT_EQ(IndexOfMaxAbs(Fr()->Ch2Trace, 0, 0), std::lround(rate / 1000.0));
        EXPECT_EQ(IndexOfMaxAbs(Fr()->TimeTrace, 0, 0), std::lround(rate / 1000.0) + kLatency - 300);
        // The reference head was upsampled 32 times for the sub-sample estimate; integer delays have none.
        EXPECT_EQ(Fr()->Ch2Head.size(), static_cast<std::size_t>(256 * 32 * CurrentRate()->RateFactor));
        EXPECT_NEAR(Fr()->PeakFraction, 0.0, 1e-12);
    }
    Worker().WorkerPhotosync = false;
    Stimulus().RefCorrectionLoaded = false;
    Stimulus().RefInvSpectrum.store(nullptr);
    Worker().AnalysisData2.clear();
}

INSTANTIATE_TEST_SUITE_P(Rates, FrPass, ::testing::Values(48000, 96000));

TEST(FrWindow, EdgesAreClamped) {
    struct Case {
        double left, right;
        int expectLeft, expectRight;
    };
    // 48000 Hz, 1000-sample response, 1 ms = 48 samples.
    for (const Case c : {Case{-1.0, 4.0, 0, 240}, Case{-1.0, -3.0, 0, 1}, Case{2.0, 2.0, 144, 145},
                         Case{5.0, 1.0, 288, 289}, Case{30.0, 40.0, 998, 999}}) {
        TAnalysisSnapshot s;
        s.WindowLeft = c.left;
        s.WindowRight = c.right;
        const WindowEdges e = ResponseWindowEdges(s, 1000, 48000.0);
        EXPECT_EQ(e.Left, c.expectLeft) << c.left << " " << c.right;
        EXPECT_EQ(e.Right, c.expectRight) << c.left << " " << c.right;
        EXPECT_LT(e.Left, e.Right);
    }
}

} // namespace
} // namespace kel
