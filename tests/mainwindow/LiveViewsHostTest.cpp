#include "mainwindow/LiveViewsHost.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateGlobals.h"
#include "engine/AnalysisResults.h"
#include "engine/MicCalibration.h"
#include "engine/ModeDisplay.h"
#include "engine/ModePasses.h"
#include "engine/RateSetup.h"

#include <gtest/gtest.h>

#include <memory>

namespace kel {
namespace {

// The results reach the views as the engine left them, and the spectrum gets the compensation curve.
TEST(LiveViewsHost, CollectsThePassResults) {
    WorkerMeasMode.store(0);
    WorkerSmoothOctaves.store(0.0);
    LiveMaxIndex.store(99);
    BinWidth.store(100.0);
    LiveResultB.assign(200, 1e-4);
    DispPower = {1.0, 2.0};
    IRWork.assign(50, 0.5);
    PeakLevel.store(0.25);
    STIKind.store(1);
    STIValue.store(0.6);
    CalAxisCurve.store(std::make_shared<const CalCurve>(CalCurve{{100.0, 1000.0}, {0.0, 6.0}}));
    TEnginePassResults res;
    CollectEngineResults(res);
    const TLivePassResults& r = res.R;
    EXPECT_EQ(r.WorkerMeasMode, 0);
    EXPECT_EQ(r.LiveResultB.size(), 200u);
    EXPECT_EQ(r.LiveResultB.data(), LiveResultB.data()); // a view, no copy
    EXPECT_EQ(r.DispPower.size(), 2u);
    EXPECT_EQ(r.IR.size(), 50u);
    EXPECT_DOUBLE_EQ(r.PeakLevel, 0.25);
    EXPECT_EQ(r.STIKind, 1);
    EXPECT_DOUBLE_EQ(r.STIValue, 0.6);
    EXPECT_FALSE(r.SpectrumSmoothed);
    ASSERT_EQ(r.SpecCorrDB.size(), 100u);                      // bins 0 .. LiveMaxIndex
    EXPECT_DOUBLE_EQ(r.SpecCorrDB[0], 0.0);                    // below the curve: its first value
    EXPECT_NEAR(r.SpecCorrDB[3], 6.0 * std::log10(3.0), 1e-9); // 300 Hz, on a log scale
    EXPECT_DOUBLE_EQ(r.SpecCorrDB[50], 6.0);                   // beyond: its last value
    CalAxisCurve.store(nullptr);
    CollectEngineResults(res);
    EXPECT_TRUE(res.R.SpecCorrDB.empty());
    STIKind.store(0);
    STIValue.store(-1.0);
    LiveResultB.clear();
    DispPower.clear();
    IRWork.clear();
}

} // namespace
} // namespace kel
