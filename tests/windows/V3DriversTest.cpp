/*
 * Drives the sensitivity and photo-sync form and the photo-sync board test without a running
 * engine. The fixtures own the buttons, delay entry and radios the form is linked to and answer
 * its questions from plain variables, so a test changes a variable and then calls a handler.
 * Measurements are handed in as live updates or published to the host's store, and timer handlers
 * are called by hand instead of waited for. Effects are read back from the session-wide playback,
 * capture, device and worker state, from the host's charts and from the recorded offset. The forms
 * must be destroyed before the host and widgets they use.
 */
#include "windows/V3Drivers.h"

#include "WindowTestHome.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/ResultStore.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "engine/session/HeavyLiftingThread.h"
#include "features/FeatureHost.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "windows/PSTUnit.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <cmath>
#include <fstream>

namespace kel {
namespace {

class DriverTestHost : public FeatureHost {
public:
    // Gives both charts a known starting point. The tests expect exactly this title and this range
    // of -1 to 10 back once a mode is switched off.
    explicit DriverTestHost(std::string ini) : ini_(std::move(ini)) {
        fr.LeftAxis().SetTitle("[dBSPL]");
        ir.BottomAxis().SetMinMax(-1, 10);
    }
    KChartView* Chart(ChartRole role) const override {
        return role == ChartRole::FrequencyResponse ? &fr
               : role == ChartRole::ImpulseResponse ? &ir
                                                    : nullptr;
    }
    const ResultStore& Results() const override { return store; }
    IniFile Settings() const override { return IniFile(ini_); }
    QAction* AddMenuAction(MenuRole, const QString&, std::function<void()>) override { return nullptr; }
    void AddWindow(QWidget*) override {}
    // Only the next-sweep handler is kept, and a later registration replaces an earlier one. Tests
    // call it themselves in place of the engine.
    void OnEngineMessage(EngineEvent e, std::function<void(const EngineMessage&)> h) override {
        if (e == EngineEvent::PstNextSweep) nextSweep = std::move(h);
    }

    // Mutable because Chart is const yet has to hand out charts the form may change.
    mutable KChartView fr, ir;
    ResultStore store;
    std::function<void(const EngineMessage&)> nextSweep;

private:
    std::string ini_;
};

class V3DriversTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        WindowTestHome::SetUp();
        host = std::make_unique<DriverTestHost>(Ini());
        // The delay is in seconds, so one second either way leaves ample room for the corrections
        // used here, the largest being 0.003.
        ersDelay.SetMinValue(-1.0);
        ersDelay.SetMaxValue(1.0);
        // Starting on "all" makes it visible when photo-sync moves the choice to "blended".
        rbAll.setChecked(true);
        DriverLinks l;
        l.btnPhotosync = &btnPhotosync;
        l.btnDbSens = &btnDbSens;
        l.btnDbSensHD = &btnDbSensHD;
        l.pbPhotosnc = &bar;
        l.ersDelay = &ersDelay;
        l.rbAll = &rbAll;
        l.rbBlended = &rbBlended;
        // The links read the fixture's variables at each call, so a test can change page or
        // stimulus after the form is built.
        l.MeasMode = [this] { return mode; };
        l.FRStimulus = [this] { return stimulus; };
        l.SetSensOffset = [this](double s) { sens = s; };
        form = std::make_unique<TV3DrvForm>(*host, std::move(l));
        // With the form's own ticker stopped, nothing changes between two steps of a test except
        // what the test itself calls.
        form->Ticker->stop();
    }
    void TearDown() override {
        form.reset();
        WindowTestHome::TearDown();
    }
    // One live update of the frequency-response page with a photo-sync pass.
    void Live(double peakTimeS, double photoLevel = 2000.0) {
        // The peak time is in seconds. A test that passes no photo level gets 2000, a pulse that
        // was found.
        auto r = std::make_shared<FrequencyResponseResult>();
        r->PeakTimeS = peakTimeS;
        r->PhotoLevel = photoLevel;
        LiveUpdateInfo info;
        info.Result = r;
        info.Drawn = true;
        info.MeasMode = 2;
        form->LiveUpdate(info);
    }

    std::unique_ptr<DriverTestHost> host;
    QPushButton btnPhotosync, btnDbSens, btnDbSensHD;
    QProgressBar bar;
    TEditRealSpin ersDelay;
    // The common parent makes the two radios exclusive. It must be declared before them: members
    // are destroyed in reverse order, so the radios leave their parent first. The other way round
    // the parent would delete children that are members of this fixture.
    QWidget radios;
    QRadioButton rbAll{&radios}, rbBlended{&radios};
    // 2 is the frequency-response page, and a stimulus of 0 is pseudo noise, so the starting pair
    // is one in which photo-sync can act.
    int mode = 2;
    int stimulus = 1;
    double sens = 0.0;
    std::unique_ptr<TV3DrvForm> form;
};

TEST_F(V3DriversTest, SensitivityModeRaisesTheCurveAndTitlesTheAxis) {
    form->show(); // the first show: 100 cm
    EXPECT_DOUBLE_EQ(form->ersBaffDistCm->RealValue(), 100.0);
    // Called with true, the handler acts as a press and flips the mode, so the same call further
    // down switches it off again.
    form->btnDbSensClick(true);
    EXPECT_EQ(btnDbSens.text(), DbSensOnCaption);
    EXPECT_EQ(btnDbSensHD.text(), DbSensOnCaption);
    EXPECT_EQ(host->fr.LeftAxis().Title(), DbSensAxisTitle);
    EXPECT_TRUE(host->fr.LeftAxis().TitleBold());
    EXPECT_TRUE(form->isVisible());

    form->ersBaffDistCm->EditReal()->setText("200");
    form->ersBaffDistCm->EditReal()->AcceptText();
    EXPECT_NEAR(form->ersBaffDistInches->RealValue(), 200.0 / 2.54, 1e-9);
    // The offset is taken relative to 100 cm: 20 x log10(200 / 100) is 6.0206 dB, so twice the
    // distance raises the curve by that much.
    EXPECT_NEAR(sens, 6.0206, 1e-4);

    // Zero and negative entries are refused: nothing reaches the offset.
    for (const char* bad : {"0", "-5"}) {
        form->ersBaffDistCm->EditReal()->setText(bad);
        form->ersBaffDistCm->EditReal()->AcceptText();
        form->ersDriveVrms->EditReal()->setText(bad);
        form->ersDriveVrms->EditReal()->AcceptText();
        EXPECT_NEAR(sens, 6.0206, 1e-4) << bad;
        EXPECT_TRUE(std::isfinite(sens));
    }

    form->btnDbSensClick(true);
    EXPECT_EQ(btnDbSens.text(), DbSensOffCaption);
    EXPECT_EQ(host->fr.LeftAxis().Title(), "[dBSPL]");
    EXPECT_FALSE(host->fr.LeftAxis().TitleBold());
    // Leaving the mode has to undo the offset as well as the captions; a leftover 6 dB would shift
    // a curve whose axis no longer says so.
    EXPECT_EQ(sens, 0.0);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(V3DriversTest, PhotosyncNeedsThe96kModelAndLeavesSensitivityAsItIs) {
    Devices().Is96kMic.store(false);
    // On the 48 kHz model the press is ignored, and photo-sync stays off.
    form->btnPhotosyncClick(true);
    EXPECT_FALSE(Playback().PhotosyncEnabled.load());

    Devices().Is96kMic.store(true);
    form->btnDbSensClick(true);
    form->ersBaffDistCm->EditReal()->setText("200");
    form->ersBaffDistCm->EditReal()->AcceptText();
    ASSERT_NEAR(sens, 6.0206, 1e-4);
    form->btnPhotosyncClick(true);
    EXPECT_TRUE(Playback().PhotosyncEnabled.load());
    EXPECT_TRUE(form->DbSensMode);
    EXPECT_NEAR(sens, 6.0206, 1e-4);
    EXPECT_EQ(host->fr.LeftAxis().Title(), DbSensAxisTitle);
    EXPECT_EQ(btnDbSens.text(), DbSensOnCaption);
    // Sensitivity goes off while photo-sync is on. The two modes share the window, so it has to
    // stay open until neither needs it.
    form->btnDbSensClick(true);
    EXPECT_EQ(btnPhotosync.text(), PhotosyncOnCaption);
    EXPECT_EQ(host->ir.BottomAxis().Title(), TrueDelayTitle);
    EXPECT_TRUE(rbBlended.isChecked()); // "all" is not offered with photo-sync
    EXPECT_TRUE(form->isVisible());

    // Off: the delay goes back to 0 and the display says so.
    ersDelay.SetRealValue(-0.002);
    form->btnPhotosyncClick(true);
    EXPECT_FALSE(Playback().PhotosyncEnabled.load());
    EXPECT_EQ(ersDelay.RealValue(), 0.0);
    EXPECT_EQ(btnPhotosync.text(), PhotosyncOffCaption);
    EXPECT_EQ(host->ir.BottomAxis().Title(), PeakDelayTitle);
    EXPECT_FALSE(form->isVisible());
}

// Photo-sync that can no longer act (another page, pseudo noise, the 48 kHz model) is switched off by the
// next check the page or the stimulus change makes, and the window goes.
TEST_F(V3DriversTest, PhotosyncThatCannotActGoesOff) {
    struct Case {
        const char* what;
        int mode, stimulus;
        bool is96k;
    };
    for (const Case& c : {Case{"spectrum page", 0, 1, true}, Case{"pseudo noise", 2, 0, true},
                          Case{"48 kHz model", 2, 1, false}}) {
        mode = 2;
        stimulus = 1;
        Devices().Is96kMic.store(true);
        // A press flips the mode, so it is made only when photo-sync is off; pressing while it is
        // on would switch it off and spoil the case.
        if (!Playback().PhotosyncEnabled.load()) form->btnPhotosyncClick(true);
        ASSERT_TRUE(Playback().PhotosyncEnabled.load()) << c.what;
        ASSERT_TRUE(form->isVisible()) << c.what;
        mode = c.mode;
        stimulus = c.stimulus;
        Devices().Is96kMic.store(c.is96k);
        // Called with false, the handler only checks whether photo-sync can still act. It may
        // switch the mode off but does not flip it, as the last lines of this test show.
        form->btnPhotosyncClick(false);
        EXPECT_FALSE(Playback().PhotosyncEnabled.load()) << c.what;
        EXPECT_EQ(btnPhotosync.text(), PhotosyncOffCaption) << c.what;
        EXPECT_FALSE(form->isVisible()) << c.what;
    }
    // Where it can act, the check leaves it on.
    mode = 2;
    stimulus = 1;
    Devices().Is96kMic.store(true);
    form->btnPhotosyncClick(true);
    form->btnPhotosyncClick(false);
    EXPECT_TRUE(Playback().PhotosyncEnabled.load());
}

TEST_F(V3DriversTest, ThePhaseDelayFollowsTheChosenPolicy) {
    Devices().Is96kMic.store(true);
    form->btnPhotosyncClick(true);
    // Enabled says the user wants photo-sync, active says the capture is delivering it. With no
    // capture running the test sets the second flag itself.
    Capture().PhotosyncActive.store(true);
    // Each row gives the policy's index, the delay before and after one live update, and whether
    // the user may edit the delay. The starting values differ from the expected ones except for
    // manual, where nothing may move.
    struct Case {
        int item;
        double before, after;
        bool enabled;
    } cases[] = {
        {2, 0.0, -0.003, false},                 // measured time of flight
        {1, -0.003, 0.0, false},                 // zero delay
        {3, -0.0012, -0.0012, true},             // manual: left alone, entry enabled
        {0, 0.0, -1.0 / SpeedOfSoundMps, false}, // the distance (100 cm)
    };
    form->show();
    for (const Case& c : cases) {
        // The policy is chosen before the old delay is put in, so it is the live update that has
        // to produce the new one.
        form->SetAdjPhaseIndex(c.item);
        ersDelay.SetRealValue(c.before);
        Live(0.003);
        EXPECT_NEAR(ersDelay.RealValue(), c.after, 1e-12) << c.item;
        EXPECT_EQ(ersDelay.Enabled(), c.enabled) << c.item;
    }
    EXPECT_EQ(form->lbTOFms->text(), "3 [msec]");
    // 3 ms at 343.2 m/s is 1.0296 m. The same speed turns the 100 cm policy into a delay of about
    // -2.914 ms.
    EXPECT_EQ(form->lbTOFcm->text(), "102.96 [cm]");
    EXPECT_TRUE(bar.isVisibleTo(nullptr) || !bar.isHidden());
    EXPECT_EQ(bar.value(), PhotoBarPosition(2000.0));
    // The impulse view starts IRShift before the time of flight, with its span kept.
    EXPECT_NEAR(host->ir.BottomAxis().Minimum(), 2.0, 1e-9);
    EXPECT_NEAR(host->ir.BottomAxis().Maximum(), 13.0, 1e-9);

    // Without photo-sync the labels empty, the entry is free and the axis goes back.
    Capture().PhotosyncActive.store(false);
    Live(0.0);
    EXPECT_TRUE(form->lbTOFms->text().isEmpty());
    EXPECT_TRUE(ersDelay.Enabled());
    EXPECT_FALSE(bar.isVisibleTo(nullptr) && !bar.isHidden());
    EXPECT_NEAR(host->ir.BottomAxis().Minimum(), -1.0, 1e-9);
}

TEST_F(V3DriversTest, WindowEdgesFollowTheTimeOfFlight) {
    Devices().Is96kMic.store(true);
    form->btnPhotosyncClick(true);
    Capture().PhotosyncActive.store(true);
    // A reference to the worker's own snapshot, not a copy: the form moves the edges there, and
    // the checks must see it.
    TAnalysisSnapshot& live = Worker().LiveSnapshot;
    live.WindowLeft = -1.0;
    live.WindowRight = 4.0;
    Live(0.002);
    EXPECT_NEAR(live.WindowLeft, 1.0, 1e-9);
    EXPECT_NEAR(live.WindowRight, 6.0, 1e-9);
    Live(0.0025);
    // The edges move by the change in the time of flight, 0.5 ms, from 1.0 to 1.5. Adding the full
    // 2.5 ms to the edge already moved would give 3.5.
    EXPECT_NEAR(live.WindowLeft, 1.5, 1e-9);
    // Switching photo-sync off puts the window back around the peak.
    form->btnPhotosyncClick(true);
    EXPECT_NEAR(live.WindowLeft, -1.0, 1e-9);
    // The last shift of 2.5 ms is taken off both edges, which returns them to the values set at
    // the start.
    EXPECT_NEAR(live.WindowRight, 4.0, 1e-9);
}

// ---- The photo-sync board test ----

class PSTTest : public V3DriversTest {
protected:
    void SetUp() override {
        V3DriversTest::SetUp();
        PSTLinks l;
        l.PhotosyncOn = [this] { photosyncOn += 1; };
        l.HideMainWindow = [this] { mainHidden = true; };
        l.EndProgram = [this] { ended = true; };
        pst = std::make_unique<TPSTform>(*host, std::move(l));
        // Replaces the reading of the published results, so a test sets the pulse directly; -1
        // means that no pulse was found.
        pst->PulseLevel = [this] { return pulse; };
    }
    void TearDown() override {
        pst.reset();
        V3DriversTest::TearDown();
    }
    std::unique_ptr<TPSTform> pst;
    int photosyncOn = 0;
    bool mainHidden = false, ended = false;
    double pulse = -1.0;
};

TEST_F(PSTTest, FirstShowReadsTheFileAndStartsAlternating) {
    // Has to exist before the form is shown, since the first show is what reads it. The bytes are
    // compared afterwards, so the line ends matter as well.
    std::ofstream(folder + "PST.txt") << "[Sweep]\r\nToneLevel=720\r\nThreshLevel=55\r\n";
    pst->show();
    EXPECT_EQ(pst->ersToneLevel->RealValue(), 720.0);
    EXPECT_EQ(pst->seThresh->value(), 55);
    EXPECT_EQ(photosyncOn, 1);
    EXPECT_TRUE(mainHidden);
    EXPECT_EQ(pst->Function(), 2);
    EXPECT_TRUE(Playback().PSTFormShown.load());
    EXPECT_EQ(pst->tColorDelay->interval(), PSTColorDelayMs(CurrentRate()->OutBufferLast));
    // The file is not rewritten by reading it.
    EXPECT_EQ(test::ReadAll(folder + "PST.txt"), "[Sweep]\r\nToneLevel=720\r\nThreshLevel=55\r\n");

    // A new level is written and sets the gains.
    pst->ersToneLevel->EditReal()->setText("700");
    pst->ersToneLevel->EditReal()->AcceptText();
    EXPECT_NEAR(20 * std::log10(Playback().PSTHighGain.load()), -15.0, 1e-12);
    // The low gain lies 0.25 dB under the high one. The level counts 20 to the decibel: 700 gives
    // -15 dB, and the 600 used in the last test gives -20.
    EXPECT_NEAR(20 * std::log10(Playback().PSTLowGain.load()), -15.25, 1e-12);
    EXPECT_EQ(ReadPSTSettings(folder + "PST.txt").ToneLevel, 700);

    pst->close();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(Playback().PSTFormShown.load());
}

TEST_F(PSTTest, AlternateSweepsFlipThePanelsWithEverySweep) {
    pst->show();
    // Showing the form must have registered the handler; calling an empty std::function would
    // throw.
    ASSERT_TRUE(host->nextSweep);
    for (bool high : {true, false, true}) {
        EngineMessage m{};
        m.lParam = high ? 1 : 0;
        host->nextSweep(m);
        EXPECT_TRUE(pst->tColorDelay->isActive());
        // The message only starts the delay. The colours and the gain change when the timer fires,
        // so its handler is called here rather than waiting for it.
        pst->tColorDelayTimer();
        EXPECT_EQ(pst->pRed->autoFillBackground(), high);
        EXPECT_EQ(pst->pGreen->autoFillBackground(), !high);
        EXPECT_EQ(Playback().PlayLevelGain.load(), high ? pst->Gains.High : pst->Gains.Low);
    }
}

TEST_F(PSTTest, IntensityVerdictAndMissingFolder) {
    pst->show();
    pst->cbEnableSignal->click();
    pulse = 1000.0; // 60 dB
    Playback().PSTHigh.store(false);
    pst->tReadPhotoIntensityTimer();
    EXPECT_EQ(pst->pPhotoLevel->text(), IntensityPassText);
    EXPECT_EQ(pst->Label2->text(), "last intensity = 60");
    pulse = -1.0;
    pst->tReadPhotoIntensityTimer();
    EXPECT_EQ(pst->pPhotoLevel->text(), IntensityFailText);
    // With function 0 there is nothing to judge, so the text becomes neutral even though the pulse
    // is still missing.
    pst->SetFunction(0);
    pst->tReadPhotoIntensityTimer();
    EXPECT_EQ(pst->pPhotoLevel->text(), "--");
    pst->cbEnableSignal->click();
    // Playback and device state belong to the session and not to this fixture, so the test sets
    // them back itself.
    Playback().PlayPaused.store(false);
    Devices().PlayEnabled.store(false);
}

// Only a pulse measured after the window opened and since the signal last came on is judged: the
// last pass before says nothing of the board now in the test, and with the signal off nothing is.
TEST_F(PSTTest, OnlyAPulseMeasuredSinceTheSignalCameOnIsJudged) {
    // Turns decibels into the linear level a result carries (68 dB is about 2512) and stamps it
    // with the frame at which its capture began. That frame decides whether the pulse counts.
    const auto publish = [this](double db, std::int64_t start) {
        auto fr = std::make_shared<FrequencyResponseResult>();
        fr->PhotoLevel = std::pow(10.0, db / 20.0);
        fr->CaptureStart = start;
        host->store.Publish(fr);
    };
    publish(68.0, Capture().FramesCaptured.load());
    TPSTform board(*host, PSTLinks{}); // reads the results itself
    board.show();
    ASSERT_FALSE(board.cbEnableSignal->isChecked());
    // All three signs of a verdict must be gone together: the text, the fill colour and the last
    // value.
    const auto noVerdict = [&](const char* when) {
        EXPECT_EQ(board.pPhotoLevel->text(), "--") << when;
        EXPECT_FALSE(board.pPhotoLevel->autoFillBackground()) << when;
        EXPECT_EQ(board.Label2->text(), "last intensity = ") << when;
    };
    board.tReadPhotoIntensityTimer();
    noVerdict("the signal off");

    // The second round shows that switching off and on again sets a new starting frame, so the
    // good pulse of the first round does not count again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Capture().FramesCaptured.fetch_add(100000);
        const std::int64_t on = Capture().FramesCaptured.load();
        board.cbEnableSignal->click();
        noVerdict("the signal just on");
        // One frame too early is enough to leave the pulse out.
        publish(68.0, on - 1); // began before the signal came on
        board.tReadPhotoIntensityTimer();
        noVerdict("a pulse from before the signal came on");
        Capture().FramesCaptured.fetch_add(std::int64_t{1} << 22);
        // The count has moved on by 4194304 frames and the capture began 1048576 before its end,
        // so it started 3145728 frames after the signal came on and is judged.
        publish(68.0, Capture().FramesCaptured.load() - (std::int64_t{1} << 20));
        board.tReadPhotoIntensityTimer();
        EXPECT_EQ(board.pPhotoLevel->text(), IntensityPassText);
        EXPECT_EQ(board.Label2->text(), "last intensity = 68");
        // The next sweep's switch keeps the signal on: the pulse stays judged.
        board.tColorDelayTimer();
        board.tReadPhotoIntensityTimer();
        EXPECT_EQ(board.pPhotoLevel->text(), IntensityPassText);
        // The signal off ends the verdict and the value at once, and no later tick brings them back.
        board.cbEnableSignal->click();
        noVerdict("the signal switched off");
        board.tReadPhotoIntensityTimer();
        noVerdict("a tick with the signal off");
    }
    // On again: a new pass that finds no pulse fails.
    board.cbEnableSignal->click();
    Capture().FramesCaptured.fetch_add(std::int64_t{1} << 22);
    auto none = std::make_shared<FrequencyResponseResult>();
    // A fresh pass without a pulse is a failure, unlike a missing or outdated pass, which gives no
    // verdict at all.
    none->PhotoLevel = -1.0;
    none->CaptureStart = Capture().FramesCaptured.load() - (std::int64_t{1} << 20);
    host->store.Publish(none);
    board.tReadPhotoIntensityTimer();
    EXPECT_EQ(board.pPhotoLevel->text(), IntensityFailText);
    board.cbEnableSignal->click();
    Playback().PlayPaused.store(false);
    Devices().PlayEnabled.store(false);
}

TEST_F(PSTTest, WithoutADataFolderItSaysSoAndStillWorks) {
    ::setenv("XDG_DATA_HOME", "/proc/kel_no_such_folder", 1);
    pst->show();
    // With no settings file to read, the form falls back to 700 and 60.
    EXPECT_EQ(pst->ersToneLevel->RealValue(), 700.0);
    EXPECT_EQ(pst->seThresh->value(), 60);
    bool said = false;
    // Looks through all the boxes, since the message need not be the only one or the first.
    for (const QString& t : BoxTexts()) said = said || t.contains(PSTIniErrorText);
    EXPECT_TRUE(said);
    pst->ersToneLevel->EditReal()->setText("600");
    pst->ersToneLevel->EditReal()->AcceptText();
    // The new level cannot be saved, yet it still sets the gain: 600 gives -20 dB, a factor of
    // 0.1.
    EXPECT_NEAR(20 * std::log10(Playback().PSTHighGain.load()), -20.0, 1e-12);
}

} // namespace
} // namespace kel
