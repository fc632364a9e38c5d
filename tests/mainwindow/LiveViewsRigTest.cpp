// The whole road on the simulated rig, stepped by the test: capture, hand-off, analysis pass, and the
// live views of the main window drawing its result.

#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/SessionEngine.h"
#include "engine/streaming/WaveStreaming.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/LiveViewsHost.h"
#include "mainwindow/PageTable.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"
#include "support/EngineState.h"
#include "support/RigSteps.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace kel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the rig until a capture set is ready, hands it over and waits for the pass and its update.
bool OnePass(SimRig& rig, TEasyAnalyzerForm& form) {
    if (!test::RunRigUntilCaptureSet(rig)) return false;
    form.ServiceTimerTimer();
    const auto passLimit = std::chrono::steady_clock::now() + 30s;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (!(Worker().WorkerIdle.load() && !Worker().WorkerBusy.load()) &&
             std::chrono::steady_clock::now() < passLimit);
    return Worker().WorkerIdle.load();
}

TEST(LiveViewsRig, TheFrequencyResponseOfTheRigReachesTheCharts) {
    test::EnsureQtApp();
    const fs::path dir = fs::temp_directory_path() / ("kel_lvrig_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Kelvora");
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    SetClosing(false);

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
    EXPECT_GT(form->Series(SeriesRole::FRMagnitude)->Count(), 50u);
    EXPECT_GT(form->Series(SeriesRole::IR)->Count(), 50u);
    // The response of the rig's loudspeaker: its level inside the band, well above the bass below 90 Hz
    // would be; the gated view starts above AutoWinValue.
    EXPECT_GT(form->Series(SeriesRole::FRMagnitude)->MinXValue(), 100.0);
    EXPECT_LT(form->Series(SeriesRole::FRMagnitude)->MaxXValue(), 24000.0);
    EXPECT_TRUE(form->FResp().chFResp->AutoRepaint());

    // A page change while no pass runs: the next pass is of the new mode and draws there only.
    const std::size_t frPoints = form->Series(SeriesRole::FRMagnitude)->Count();
    form->ShowPage(Page::Scope);
    ASSERT_EQ(form->MeasModeNow(), 1);
    for (int i = 0; i < 3 && form->Series(SeriesRole::Scope)->Count() == 0; ++i)
        ASSERT_TRUE(OnePass(rig, *form));
    EXPECT_GT(form->Series(SeriesRole::Scope)->Count(), 100u);
    EXPECT_EQ(form->Series(SeriesRole::FRMagnitude)->Count(), frPoints);

    form->close();
    form.reset();
    engine.reset();
    test::ResetMicState();
    fs::remove_all(dir);
}

// A newcomer's first run: the rig with its defaults, either model, every page. The input never comes
// near the model's overload level, so "INPUT OVERDRIVE!" never shows.
class DefaultRig : public ::testing::TestWithParam<int> {};

TEST_P(DefaultRig, NoPageOverdrivesTheInput) {
    const int model = GetParam();
    test::EnsureQtApp();
    const fs::path dir = fs::temp_directory_path() / ("kel_lvdef_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Kelvora");
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    SetClosing(false);

    // As the program reads them from a "Simulator.ini" that only chooses the model.
    const SimSettings defaults =
        ParseSimSettings([model](std::string_view key) -> std::optional<std::string> {
            if (key == "Model") return std::to_string(model);
            return std::nullopt;
        });
    SimRig rig(defaults, SimPacing::Stepped);
    PublishSimMicrophone(rig);
    std::unique_ptr<EngineFacade> engine = MakeSystemEngine(&rig);
    TEasyAnalyzerForm::Options o;
    o.engine = engine.get();
    o.watchDevices = false;
    auto form = std::make_unique<TEasyAnalyzerForm>(o);
    form->FormShow();
    ASSERT_TRUE(engine->Streaming());
    form->DeadmanTimerTimer();
    ASSERT_EQ(CurrentRate()->SampleRate, model);

    for (Page p : {Page::FResp, Page::SPL, Page::Scope, Page::Disto, Page::RT60, Page::BD}) {
        form->ShowPage(p);
        // Somewhat more than one set of the page (the longest sweep, 5.5 s, plays once whole), with the
        // analysis the page runs and the level ticks that drive the alarm.
        const int k = model / 48000;
        const std::int64_t length = p == Page::Disto || p == Page::RT60 ? 262144 * k
                                    : p == Page::BD                     ? 131072 * k
                                                                        : 65536 * k;
        int peak = 0;
        bool alarm = false;
        for (std::int64_t run = 0; run < length + length / 4; run += 4096) {
            rig.Advance(4096);
            peak = std::max(peak, Capture().PeakSample.load());
            if (Capture().CaptureSetReady.load()) form->ServiceTimerTimer();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            alarm = alarm || !form->Strip().pAlarm->isHidden();
        }
        std::printf("model %d page %d: largest input sample %d, overload level %d\n", model,
                    static_cast<int>(p), peak, Devices().OverloadLevel.load());
        EXPECT_LT(peak, Devices().OverloadLevel.load()) << "page " << static_cast<int>(p);
        EXPECT_FALSE(alarm) << "page " << static_cast<int>(p);
    }

    // Back on the page the program starts with, so that no later test inherits the last page's mode.
    form->ShowPage(Page::FResp);
    form->close();
    form.reset();
    engine.reset();
    test::ResetMicState();
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Models, DefaultRig, ::testing::Values(48000, 96000));

} // namespace
} // namespace kel
