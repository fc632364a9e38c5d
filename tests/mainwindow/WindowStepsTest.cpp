// Steps the main window takes besides drawing: the automatic gain step the capture thread proposes
// is applied by the window thread when the buffer's message arrives; the large SPL readout keeps
// filling its page when the window changes size.

#include "dsp/RateGlobals.h"
#include "engine/Clock.h"
#include "engine/EngineHost.h"
#include "engine/InputGain.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/EngineFacade.h"
#include "widgets/ChartTestApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>

#include <filesystem>

namespace kel {
namespace {

namespace fs = std::filesystem;

class WindowSteps : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        dir_ = fs::temp_directory_path() / ("kel_ws_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "Kelvora");
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        IsClosing.store(false);
        options_.engine = &engine_;
        options_.clock = &clock_;
        options_.watchDevices = false;
        options_.installAsHost = false;
    }
    void TearDown() override {
        IsClosing.store(false);
        GainStepRequest.store(-1);
        GainPos.store(0);
        for (auto& t : GainTarget) t.store(0);
        fs::remove_all(dir_);
    }

    fs::path dir_;
    EngineFacade engine_;
    ManualClock clock_;
    TEasyAnalyzerForm::Options options_;
};

TEST_F(WindowSteps, TheProposedGainStepIsAppliedWithTheBuffersMessage) {
    TEasyAnalyzerForm form(options_);
    GainPos.store(24);
    GainTarget[0].store(24);
    GainTarget[1].store(42);
    GainStepRequest.store(20);
    form.post({EngineEvent::LevelTick});
    QCoreApplication::processEvents();
    EXPECT_EQ(GainPos.load(), 24); // other messages leave it waiting
    form.post({EngineEvent::SplReadout, 1000});
    QCoreApplication::processEvents();
    EXPECT_EQ(GainStepRequest.load(), -1);
    EXPECT_EQ(GainPos.load(), 20);
    EXPECT_EQ(GainTarget[0].load(), 20);
    EXPECT_EQ(GainTarget[1].load(), 38);
}

TEST_F(WindowSteps, TheLargeSplReadoutFillsItsPageAfterAResize) {
    options_.installAsHost = true;
    TEasyAnalyzerForm form(options_);
    form.resize(800, 600);
    form.show();
    form.PageControl()->show(); // the first watchdog tick reveals the pages
    form.ShowPage(Page::SPL);
    auto* big = form.findChild<QAction*>("BigSPL");
    auto* panel = form.findChild<QLabel*>("pnBigSPL");
    ASSERT_TRUE(big && panel);
    big->setChecked(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel->isVisible());
    QWidget* page = panel->parentWidget();
    EXPECT_EQ(panel->geometry(), page->rect());
    for (const QSize size : {QSize(1200, 900), QSize(760, 600)}) {
        form.resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->geometry(), page->rect()) << size.width();
    }
    EXPECT_GT(page->width(), 1000 - 800); // the page did change with the window
    form.close();
}

} // namespace
} // namespace kel
