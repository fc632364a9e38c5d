// The whole road on the simulated rig, stepped by the test: capture, hand-off, analysis pass, and the
// live views of the main window drawing its result.

#include "dsp/RateConfig.h"
#include "engine/AnalysisResults.h"
#include "engine/CaptureBlock.h"
#include "engine/HeavyLiftingThread.h"
#include "engine/WaveStreaming.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/EngineFacade.h"
#include "mainwindow/LiveViewsHost.h"
#include "mainwindow/Watchdog.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"
#include "support/EngineState.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace kel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the rig until a capture set is ready, hands it over and waits for the pass and its update.
bool OnePass(SimRig& rig, TEasyAnalyzerForm& form) {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!CaptureSetReady.load() && std::chrono::steady_clock::now() < limit) {
        rig.Advance(4096);
        std::this_thread::sleep_for(1ms);
    }
    if (!CaptureSetReady.load()) return false;
    form.ServiceTimerTimer();
    const auto passLimit = std::chrono::steady_clock::now() + 30s;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (!(WorkerIdle.load() && !WorkerBusy.load()) && std::chrono::steady_clock::now() < passLimit);
    return WorkerIdle.load();
}

TEST(LiveViewsRig, TheFrequencyResponseOfTheRigReachesTheCharts) {
    test::EnsureQtApp();
    const fs::path dir = fs::temp_directory_path() / ("kel_lvrig_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Kelvora");
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    SetClosing(false);
    IsPaused.store(false);
    StartingUp.store(true);

    SimRig rig(SimSettings{}, SimPacing::Stepped);
    PublishSimMicrophone(rig);
    std::unique_ptr<EngineFacade> engine = MakeSystemEngine(&rig);
    TEasyAnalyzerForm::Options o;
    o.engine = engine.get();
    o.watchDevices = false;
    auto form = std::make_unique<TEasyAnalyzerForm>(o);
    form->FormShow();
    ASSERT_TRUE(engine->Streaming());
    form->DeadmanTimerTimer();
    TLiveViewHost* host = CurrentLiveViews();
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(form->MeasModeNow(), 2);

    // The first set may begin mid-sweep; a few passes give a located impulse.
    auto located = [] {
        const auto r = EngineResults().Latest<FrequencyResponseResult>();
        return r && r->ImpulseFound;
    };
    for (int i = 0; i < 4 && !(host->Stats.Passes > 0 && located()); ++i) ASSERT_TRUE(OnePass(rig, *form));
    ASSERT_GT(host->Stats.Passes, 0);
    EXPECT_GT(form->FastFRSeries->Count(), 50u);
    EXPECT_GT(form->SeriesIR->Count(), 50u);
    // The response of the rig's loudspeaker: its level inside the band, well above the bass below 90 Hz
    // would be; the gated view starts above AutoWinValue.
    EXPECT_GT(form->FastFRSeries->MinXValue(), 100.0);
    EXPECT_LT(form->FastFRSeries->MaxXValue(), 24000.0);
    EXPECT_TRUE(form->chFResp->AutoRepaint());

    // A page change while no pass runs: the next pass is of the new mode and draws there only.
    const std::size_t frPoints = form->FastFRSeries->Count();
    form->ShowPage(Page::Scope);
    ASSERT_EQ(form->MeasModeNow(), 1);
    for (int i = 0; i < 3 && form->ScopeSeries->Count() == 0; ++i) ASSERT_TRUE(OnePass(rig, *form));
    EXPECT_GT(form->ScopeSeries->Count(), 100u);
    EXPECT_EQ(form->FastFRSeries->Count(), frPoints);

    form->close();
    form.reset();
    engine.reset();
    test::ResetMicState();
    fs::remove_all(dir);
}

} // namespace
} // namespace kel
