// Photo-sync on the simulated rig, stepped by the test, through the main window: the 96 kHz model with
// the played signal as its reference channel; the button switches photo-sync on, the driver window
// shows the rig's delay as the time of flight, the impulse view and the bar follow. The 48 kHz model
// offers no photo-sync.

#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/SessionEngine.h"
#include "mainwindow/ChartControls.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/MenuCommands.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"
#include "support/EngineState.h"
#include "support/RigSteps.h"
#include "widgets/ChartTestApp.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "widgets/TestPrompter.h"
#include "windows/PSTUnit.h"
#include "windows/V3Drivers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace kel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

class PhotosyncRig : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        dir = fs::temp_directory_path() / ("kel_psrig_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Kelvora");
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        SetClosing(false);
    }
    void Start(int model) {
        SimSettings s = SimSettings::Identity();
        s.model = model;
        s.gainDb = SimSettings::DefaultGainDb(model);
        s.delayMs = 2.37; // 227.52 samples at 96 kHz
        s.otherChannel = SimOtherChannel::Played;
        rig = std::make_unique<SimRig>(s, SimPacing::Stepped);
        PublishSimMicrophone(*rig);
        engine = MakeSystemEngine(rig.get());
        TEasyAnalyzerForm::Options o;
        o.engine = engine.get();
        o.watchDevices = false;
        form = std::make_unique<TEasyAnalyzerForm>(o);
        form->FormShow();
        ASSERT_TRUE(engine->Streaming());
        form->DeadmanTimerTimer();
        ASSERT_EQ(form->MeasModeNow(), 2);
        driver = form->findChild<TV3DrvForm*>();
        ASSERT_NE(driver, nullptr);
        driver->ModeDisplay(false); // the ticker's step
    }
    void TearDown() override {
        if (form) form->close();
        form.reset();
        engine.reset();
        rig.reset();
        test::ResetMicState();
        fs::remove_all(dir);
    }

    test::RecordingPrompter prompter;
    fs::path dir;
    std::unique_ptr<SimRig> rig;
    std::unique_ptr<EngineFacade> engine;
    std::unique_ptr<TEasyAnalyzerForm> form;
    TV3DrvForm* driver = nullptr;
};

TEST_F(PhotosyncRig, TheTimeOfFlightIsTheRigsDelay) {
    Start(96000);
    FrequencyResponsePage& fr = form->FResp();
    EXPECT_TRUE(fr.btnPhotosync->isVisibleTo(form.get()));
    EXPECT_TRUE(fr.btnDbSens->isVisibleTo(form.get()));
    EXPECT_EQ(fr.btnPhotosync->text(), PhotosyncOffCaption);
    form->Menus().PlaySoundcard1->trigger();
    ASSERT_TRUE(Devices().SoundcardPlaying.load());

    fr.btnPhotosync->click();
    EXPECT_TRUE(Playback().PhotosyncEnabled.load());
    EXPECT_TRUE(driver->isVisible());
    EXPECT_EQ(fr.btnPhotosync->text(), PhotosyncOnCaption);
    EXPECT_EQ(fr.chIR->BottomAxis().Title(), TrueDelayTitle);

    for (int i = 0; i < 6; ++i) ASSERT_TRUE(OnePass(*rig, *form));
    ASSERT_TRUE(Capture().PhotosyncActive.load());
    const QString ms = driver->lbTOFms->text();
    ASSERT_TRUE(ms.endsWith(" [msec]")) << ms.toStdString();
    const double tof = ms.section(' ', 0, 0).toDouble();
    EXPECT_NEAR(tof, 2.37, 1000.0 / 96000.0) << "within one sample";
    // "Measured time-of-flight": the main curve's phase delay is the time of flight.
    EXPECT_NEAR(form->FResp().ersDelay->RealValue(), -tof / 1000.0, 1e-5);
    EXPECT_TRUE(fr.pbPhotosnc->isVisibleTo(form.get()));
    EXPECT_GT(fr.pbPhotosnc->value(), 0);
    // The impulse view starts IRShift ms before the time of flight.
    EXPECT_NEAR(fr.chIR->BottomAxis().Minimum(), tof - 1.0, 0.01);

    // Off: the delay goes back to 0 and the view says "delay from peak".
    fr.btnPhotosync->click();
    EXPECT_FALSE(Playback().PhotosyncEnabled.load());
    EXPECT_EQ(form->FResp().ersDelay->RealValue(), 0.0);
    EXPECT_EQ(fr.chIR->BottomAxis().Title(), PeakDelayTitle);
}

// The access code opens the board test; the main window goes out of sight, and closing the test ends
// the program.
TEST_F(PhotosyncRig, TheBoardTestOpensByItsCodeAndEndsTheProgram) {
    Start(96000);
    auto* commands = form->findChild<TMenuCommands*>();
    ASSERT_NE(commands, nullptr);
    commands->RunAccessCode(AccessCode::PhotoSyncTest);
    auto* pst = form->findChild<TPSTform*>();
    ASSERT_NE(pst, nullptr);
    EXPECT_TRUE(pst->isVisible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Playback().PhotosyncEnabled.load());
    EXPECT_TRUE(Playback().PSTFormShown.load());
    for (const auto& b : prompter.boxes)
        EXPECT_FALSE(b.text.contains("not available")) << b.text.toStdString();
    pst->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->FinalShutdown());
}

TEST_F(PhotosyncRig, The48kModelOffersNoPhotosync) {
    Start(48000);
    EXPECT_FALSE(form->FResp().btnPhotosync->isVisibleTo(form.get()));
    EXPECT_FALSE(form->FResp().btnDbSens->isVisibleTo(form.get()));
    EXPECT_FALSE(form->Disto().btnDbSensHD->isVisibleTo(form.get()));
    driver->btnPhotosyncClick(true);
    EXPECT_FALSE(Playback().PhotosyncEnabled.load());
}

} // namespace
} // namespace kel
