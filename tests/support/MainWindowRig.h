#pragma once
// The main window on the simulated rig, stepped by the test, as a user starts the program: a data
// folder of its own, the window streaming from the rig, and play switched on with the menu's play
// switch (the program starts with play off, so without it the rig's loudspeaker stays silent). For the
// test programs of the main window; each test gets a fresh data folder, removed again at its end.

#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/SessionEngine.h"
#include "mainwindow/EAmain.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"
#include "platform/mixer/MasterMute.h"
#include "support/EngineState.h"
#include "support/RigSteps.h"
#include "widgets/ChartTestApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace kel::test {

struct RigWindowOptions {
    SimSettings Sim{};
    const Clock* WindowClock = nullptr; // the window's clock; the system's when null
    bool Shown = false;                 // shown at 1100 x 760 (offscreen), for tests that click or paint
    bool PlayOn = true;                 // play switched on after the start
};

class MainWindowRig : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(t->test_suite_name()) + "_" + t->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ =
            std::filesystem::temp_directory_path() / ("kel_rig_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "Kelvora");
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        SetClosing(false);
    }
    void TearDown() override {
        Close();
        ResetMicState();
        std::filesystem::remove_all(dir_);
    }

    // Starts the program on a new rig and waits until it streams; play on as asked.
    void Open(const RigWindowOptions& o = {}) {
        rig_ = std::make_unique<SimRig>(o.Sim, SimPacing::Stepped);
        PublishSimMicrophone(*rig_);
        engine_ = MakeSystemEngine(rig_.get());
        TEasyAnalyzerForm::Options fo;
        fo.engine = engine_.get();
        fo.clock = o.WindowClock;
        fo.watchDevices = false;
        form_ = std::make_unique<TEasyAnalyzerForm>(fo);
        if (o.Shown) {
            form_->resize(1100, 760);
            form_->show();
        }
        form_->FormShow();
        ASSERT_TRUE(engine_->Streaming());
        ASSERT_TRUE(MasterMuted()) << "the program starts with play off";
        form_->DeadmanTimerTimer(); // shows the pages and the run buttons
        QCoreApplication::processEvents();
        if (o.PlayOn) {
            ASSERT_NO_FATAL_FAILURE(SwitchPlayOn());
        }
    }
    // The window, the engine and the rig closed.
    void Close() {
        if (form_) form_->close();
        form_.reset();
        engine_.reset();
        rig_.reset();
    }

    // The menu's play entry, as a user switches play on.
    void SwitchPlayOn() {
        QAction* play = form_->Menus().PlaySoundcard1;
        ASSERT_TRUE(play->isEnabled());
        play->trigger();
        ASSERT_TRUE(Devices().SoundcardPlaying.load());
        ASSERT_FALSE(MasterMuted());
    }

    // Runs the rig until a capture set is ready, hands it over and waits for the pass and its update.
    bool OnePass() {
        if (!RunRigUntilCaptureSet(*rig_)) return false;
        form_->ServiceTimerTimer();
        const auto passLimit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } while (!(Worker().WorkerIdle.load() && !Worker().WorkerBusy.load()) &&
                 std::chrono::steady_clock::now() < passLimit);
        return Worker().WorkerIdle.load();
    }
    // Passes until `done`, at most `most`; whether it is done.
    bool PassesUntil(const std::function<bool()>& done, int most = 8) {
        for (int i = 0; i < most && !done(); ++i)
            if (!OnePass()) return false;
        return done();
    }

    std::filesystem::path dir_;
    std::unique_ptr<SimRig> rig_;
    std::unique_ptr<EngineFacade> engine_;
    std::unique_ptr<TEasyAnalyzerForm> form_;
};

} // namespace kel::test
