#include "mainwindow/LiveViewsHost.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/analysis/ModePasses.h"
#include "engine/devices/MicCalibration.h"
#include "engine/session/RateSetup.h"

#include <gtest/gtest.h>

#include <memory>

namespace kel {
namespace {

// A published result reaches the views whole: the arrays are views of the result the record holds, the
// impulse view keeps the last frequency-response result, and the spectrum gets the compensation curve.
TEST(LiveViewsHost, ViewsTheResultOfThePass) {
    ResultStore& store = EngineResults();
    store.Clear();
    auto fr = std::make_shared<FrequencyResponseResult>();
    fr->IRWork.assign(50, 0.5);
    fr->PeakLevel = 0.25;
    store.Publish(fr);

    auto spectrum = std::make_shared<SpectrumResult>();
    RateConfig rate = MakeRateConfig(48000);
    rate.LiveMaxIndex = 99;
    rate.BinWidth = 100.0;
    spectrum->Rate = std::make_shared<const RateConfig>(rate);
    spectrum->LiveResultB.assign(200, 1e-4);
    spectrum->DispPower = {1.0, 2.0};
    store.Publish(spectrum);
    Calibration().CalAxisCurve.store(std::make_shared<const CalCurve>(CalCurve{{100.0, 1000.0}, {0.0, 6.0}}));
    TEnginePassResults res;
    ViewOfResult(store.Last(), res, 0.0);
    const TLivePassResults& r = res.R;
    EXPECT_EQ(r.WorkerMeasMode, 0);
    EXPECT_EQ(r.LiveResultB.data(), spectrum->LiveResultB.data()); // a view, no copy
    EXPECT_EQ(r.LiveResultB.size(), 200u);
    EXPECT_EQ(r.DispPower.size(), 2u);
    EXPECT_EQ(r.IR.size(), 50u);
    EXPECT_DOUBLE_EQ(r.PeakLevel, 0.25);
    EXPECT_FALSE(r.SpectrumSmoothed);
    ASSERT_EQ(r.SpecCorrDB.size(), 100u);                      // bins 0 .. LiveMaxIndex
    EXPECT_DOUBLE_EQ(r.SpecCorrDB[0], 0.0);                    // below the curve: its first value
    EXPECT_NEAR(r.SpecCorrDB[3], 6.0 * std::log10(3.0), 1e-9); // 300 Hz, on a log scale
    EXPECT_DOUBLE_EQ(r.SpecCorrDB[50], 6.0);                   // beyond: its last value
    Calibration().CalAxisCurve.store(nullptr);
    ViewOfResult(store.Last(), res, 0.0);
    EXPECT_TRUE(res.R.SpecCorrDB.empty());

    // The record keeps its result alive after newer ones replace it in the store.
    auto etc = std::make_shared<EnergyTimeResult>();
    etc->STIKind = 1;
    etc->STIValue = 0.6;
    etc->EnvelopeWork.assign(10, 1.0);
    store.Publish(etc);
    ViewOfResult(store.Last(), res, 0.0);
    store.Clear();
    EXPECT_EQ(res.R.WorkerMeasMode, 4);
    EXPECT_EQ(res.R.STIKind, 1);
    EXPECT_DOUBLE_EQ(res.R.STIValue, 0.6);
    EXPECT_EQ(res.R.Etc.size(), 10u);
    EXPECT_DOUBLE_EQ(res.R.Etc[9], 1.0);

    // Before any pass nothing is drawn.
    ViewOfResult(nullptr, res, 0.0);
    EXPECT_EQ(res.R.WorkerMeasMode, -1);
}

// Before each frequency-response pass the sync polarity chosen on the frame reaches the peak search,
// and a window edge before the start of the response is moved to it.
TEST(LiveViewsHost, FrequencyResponseSettingsTakeThePolarityAndHoldTheWindowStart) {
    const struct {
        double left;
        int shift;
        int polarity;
        double leftAfter;
    } cases[] = {
        {-1.0, 1, 0, -1.0}, {-3.0, 1, 1, -1.0}, {-7.5, 5, 2, -5.0}, {2.0, 1, 1, 2.0}, {-1.0, 0, 0, 0.0}};
    for (const auto& c : cases) {
        TAnalysisSnapshot live;
        live.WindowLeft = c.left;
        live.IRShift = c.shift;
        live.WindowRight = 4.0;
        ApplyFrequencyResponseSettings(live, c.polarity);
        EXPECT_EQ(live.WindowLeft, c.leftAfter) << c.left << " " << c.shift;
        EXPECT_EQ(live.WindowRight, 4.0);
        EXPECT_EQ(Analysis().PeakSearchMode.load(), c.polarity);
    }
}

} // namespace
} // namespace kel
