// Steps the main window takes for the engine between passes: the automatic gain step the capture
// thread proposes is applied by the window thread when the buffer's message arrives.

#include "dsp/RateConfig.h"
#include "engine/Clock.h"
#include "engine/EngineHost.h"
#include "engine/InputGain.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/EngineFacade.h"
#include "widgets/ChartTestApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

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
        SetClosing(false);
        options_.engine = &engine_;
        options_.clock = &clock_;
        options_.watchDevices = false;
        options_.installAsHost = false;
    }
    void TearDown() override {
        SetClosing(false);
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

} // namespace
} // namespace kel
