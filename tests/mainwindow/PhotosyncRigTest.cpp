// Photo-sync on the simulated rig, stepped by the test, through the main window: the 96 kHz model with
// the played signal as its reference channel; the button switches photo-sync on, the driver window
// shows the rig's delay as the time of flight, the impulse view and the bar follow. The 48 kHz model
// offers no photo-sync.

#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "mainwindow/ChartControls.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/MenuCommands.h"
#include "platform/mixer/MasterMute.h"
#include "support/MainWindowRig.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "widgets/TestPrompter.h"
#include "windows/PSTUnit.h"
#include "windows/V3Drivers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace kel {
namespace {

class PhotosyncRig : public test::MainWindowRig {
protected:
    void Start(int model, bool playOn = true) {
        test::RigWindowOptions o;
        o.Sim = SimSettings::Identity();
        o.Sim.model = model;
        o.Sim.gainDb = SimSettings::DefaultGainDb(model);
        o.Sim.delayMs = 2.37; // 227.52 samples at 96 kHz
        o.Sim.otherChannel = SimOtherChannel::Played;
        o.PlayOn = playOn;
        ASSERT_NO_FATAL_FAILURE(Open(o));
        ASSERT_EQ(form_->MeasModeNow(), 2);
        driver = form_->findChild<TV3DrvForm*>();
        ASSERT_NE(driver, nullptr);
        driver->ModeDisplay(false); // the ticker's step
    }

    test::RecordingPrompter prompter;
    TV3DrvForm* driver = nullptr;
};

TEST_F(PhotosyncRig, TheTimeOfFlightIsTheRigsDelay) {
    ASSERT_NO_FATAL_FAILURE(Start(96000));
    FrequencyResponsePage& fr = form_->FResp();
    EXPECT_TRUE(fr.btnPhotosync->isVisibleTo(form_.get()));
    EXPECT_TRUE(fr.btnDbSens->isVisibleTo(form_.get()));
    EXPECT_EQ(fr.btnPhotosync->text(), PhotosyncOffCaption);

    fr.btnPhotosync->click();
    EXPECT_TRUE(Playback().PhotosyncEnabled.load());
    EXPECT_TRUE(driver->isVisible());
    EXPECT_EQ(fr.btnPhotosync->text(), PhotosyncOnCaption);
    EXPECT_EQ(fr.chIR->BottomAxis().Title(), TrueDelayTitle);

    for (int i = 0; i < 6; ++i) ASSERT_TRUE(OnePass());
    ASSERT_TRUE(Capture().PhotosyncActive.load());
    const QString ms = driver->lbTOFms->text();
    ASSERT_TRUE(ms.endsWith(" [msec]")) << ms.toStdString();
    const double tof = ms.section(' ', 0, 0).toDouble();
    EXPECT_NEAR(tof, 2.37, 1000.0 / 96000.0) << "within one sample";
    // "Measured time-of-flight": the main curve's phase delay is the time of flight.
    EXPECT_NEAR(form_->FResp().ersDelay->RealValue(), -tof / 1000.0, 1e-5);
    EXPECT_TRUE(fr.pbPhotosnc->isVisibleTo(form_.get()));
    EXPECT_GT(fr.pbPhotosnc->value(), 0);
    // The impulse view starts IRShift ms before the time of flight.
    EXPECT_NEAR(fr.chIR->BottomAxis().Minimum(), tof - 1.0, 0.01);

    // Off: the delay goes back to 0 and the view says "delay from peak".
    fr.btnPhotosync->click();
    EXPECT_FALSE(Playback().PhotosyncEnabled.load());
    EXPECT_EQ(form_->FResp().ersDelay->RealValue(), 0.0);
    EXPECT_EQ(fr.chIR->BottomAxis().Title(), PeakDelayTitle);
}

// The access code opens the board test; the main window goes out of sight, the test plays its tone
// whether play was on or not, and closing the test ends the program.
TEST_F(PhotosyncRig, TheBoardTestOpensByItsCodeAndEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(Start(96000, false));
    auto* commands = form_->findChild<TMenuCommands*>();
    ASSERT_NE(commands, nullptr);
    commands->RunAccessCode(AccessCode::PhotoSyncTest);
    auto* pst = form_->findChild<TPSTform*>();
    ASSERT_NE(pst, nullptr);
    EXPECT_TRUE(pst->isVisible());
    EXPECT_FALSE(form_->isVisible());
    EXPECT_FALSE(MasterMuted());
    EXPECT_TRUE(Playback().PhotosyncEnabled.load());
    EXPECT_TRUE(Playback().PSTFormShown.load());
    for (const auto& b : prompter.boxes)
        EXPECT_FALSE(b.text.contains("not available")) << b.text.toStdString();
    // "Enable Signal" off holds play off and pauses the main window; on lets both run again.
    for (bool on : {true, false, true}) {
        if (pst->cbEnableSignal->isChecked() != on) pst->cbEnableSignal->click();
        EXPECT_EQ(Playback().PlayPaused.load(), !on) << on;
        EXPECT_EQ(form_->LifeCycle().IsPaused.load(), !on) << on;
        EXPECT_EQ(form_->Strip().sbPause->isChecked(), !on) << on;
        EXPECT_EQ(MasterMuted(), !on) << on;
    }
    pst->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form_->FinalShutdown());
}

TEST_F(PhotosyncRig, The48kModelOffersNoPhotosync) {
    ASSERT_NO_FATAL_FAILURE(Start(48000));
    EXPECT_FALSE(form_->FResp().btnPhotosync->isVisibleTo(form_.get()));
    EXPECT_FALSE(form_->FResp().btnDbSens->isVisibleTo(form_.get()));
    EXPECT_FALSE(form_->Disto().btnDbSensHD->isVisibleTo(form_.get()));
    driver->btnPhotosyncClick(true);
    EXPECT_FALSE(Playback().PhotosyncEnabled.load());
}

} // namespace
} // namespace kel
