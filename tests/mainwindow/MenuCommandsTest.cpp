// The configuration menu's option commands, the per-page menu entries, the chart colours and the hidden
// production entries, driven as a user does: through the menu entries and the pause button.
#include "mainwindow/MenuCommands.h"
#include "curves/ColorSelForm.h"
#include "curves/OverlayCurves.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/ReverbPage.h"
#include "mainwindow/ScopePage.h"
#include "mainwindow/SpectrumPage.h"

#include "dsp/FreqAxis.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/PlayState.h"
#include "engine/session/AudioChain.h"
#include "engine/session/EngineFacade.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/StreamControl.h"
#include "engine/stimuli/StimulusState.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/LivePages.h"
#include "mainwindow/MainWindowDialogs.h"
#include "mainwindow/QuietForm.h"
#include "mainwindow/SmallDialogs.h"
#include "mainwindow/VoltScale.h"
#include "widgets/ChartTestApp.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "windows/WindowTestHome.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <set>

#include "widgets/TestPrompter.h"

#include "windows/PlaySlider.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(AccessCodeTable, TrimsBlanksAndTabsAndComparesExactly) {
    struct Case {
        const char* typed;
        AccessCode expected;
    } cases[] = {
        {"38406", AccessCode::PhotoSyncTest},
        {"Tamer", AccessCode::AltUnits},
        {"61529", AccessCode::Debug},
        {"QZRV", AccessCode::HighPass},
        {"HOLDWIRE", AccessCode::RawHeader},
        {"41936", AccessCode::CalStation},
        {"  QZRV\t", AccessCode::HighPass},
        {"\t Tamer  ", AccessCode::AltUnits},
        {"tamer", AccessCode::None},
        {"qzrv", AccessCode::None},
        {"HOLD WIRE", AccessCode::None},
        {"384060", AccessCode::None},
        {"", AccessCode::None},
        {"\nTamer", AccessCode::None}, // only blanks and tabs are padding
    };
    for (const Case& c : cases) EXPECT_EQ(MatchAccessCode(c.typed), c.expected) << '"' << c.typed << '"';
    EXPECT_EQ(AccessCodes().size(), 6u);
}

class MenuCommandsTest : public test::WindowTestHome {
protected:
    // Counts the resets of the audio chain the window asks for.
    struct CountingEngine : EngineFacade {
        int closes = 0;
        void CloseAudioStreams() override { ++closes; }
    };
    void SetUp() override {
        test::EnsureQtApp();
        WindowTestHome::SetUp();
        form = test::MakeQuietForm(engine_);
        cmds = form->findChild<TMenuCommands*>("MenuCommands");
        ASSERT_NE(cmds, nullptr);
        cmds->Tell = [this](const QString& t) { told.push_back(t); };
        cmds->OpenSoundsPanel = [this] {
            ++panels;
            return panelOpens;
        };
    }
    void TearDown() override {
        form.reset();
        Analysis().SpectrumShowsTones.store(false);
        Playback().InvertPlayLevel.store(false);
        Worker().LiveSnapshot.IRShift = 1;
        Worker().LiveSnapshot.FMSplitFactor = Worker().LiveSnapshot.FMLowpassFactor = 5.0;
        Devices().WaveOutDevice.store(0);
        Devices().PlayDeviceName.clear();
        Chain().RestartRequested.store(false);
        WindowTestHome::TearDown();
    }
    void Code(int result, const QString& typed) {
        cmds->AskText = [=](const QString& instruction, const QString&) {
            EXPECT_EQ(instruction, "Enter the Production Calibration password:");
            return std::pair<int, QString>{result, typed};
        };
        QTest::mouseClick(form->Strip().sbPause, Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
    }
    CountingEngine engine_;
    std::unique_ptr<TEasyAnalyzerForm> form;
    TMenuCommands* cmds = nullptr;
    std::vector<QString> told;
    int panels = 0;
    bool panelOpens = true;
};

TEST_F(MenuCommandsTest, AccessCodesActOnlyAfterOkWithShiftAndAlt) {
    Code(2, "QZRV"); // cancelled with a code typed
    EXPECT_FALSE(Capture().HighPassDisabled.load());
    EXPECT_TRUE(told.empty());

    bool asked = false;
    cmds->AskText = [&](const QString&, const QString&) {
        asked = true;
        return std::pair<int, QString>{1, "QZRV"};
    };
    QTest::mouseClick(form->Strip().sbPause, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FALSE(asked) << "Shift alone is an ordinary pause click";

    Code(1, " QZRV\t");
    EXPECT_TRUE(Capture().HighPassDisabled.load());
    Code(1, "QZRV");
    EXPECT_FALSE(Capture().HighPassDisabled.load());
    Code(1, "HOLDWIRE");
    EXPECT_TRUE(cmds->RawHeaderMode);
    Code(1, "61529");
    Code(1, "61529");
    EXPECT_FALSE(Capture().CurrentPassSettings().DebugMode);
    Code(1, "hOLDWIRE"); // other letter case: nothing
    EXPECT_TRUE(cmds->RawHeaderMode);
    const std::vector<QString> expected = {
        "HPF is now disabled!", "HPF is back again", "Saving Line 1 of KVM!",
        "Infrared Debugging Mode!\nOnly IR pickup will be shown in plots", "IR Debug mode is off again..."};
    EXPECT_EQ(told, expected);

    Code(1, "Tamer");
    auto* dialogs = form->findChild<TMainWindowDialogs*>("MainWindowDialogs");
    ASSERT_NE(dialogs->VoltScaleForm, nullptr);
    EXPECT_TRUE(dialogs->VoltScaleForm->isVisible());
}

TEST_F(MenuCommandsTest, PhotoSyncDebugNeedsAnActiveReference) {
    Analysis().PSDeconvDebug.store(true);
    cmds->Label4MouseDown(Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_FALSE(Analysis().PSDeconvDebug.load()) << "cleared silently without a reference";
    EXPECT_TRUE(told.empty());
}

TEST_F(MenuCommandsTest, SamePlaybackDeviceKeepsTheChainAnotherRestartsIt) {
    Devices().PlayDeviceName = "Speakers";
    cmds = new TMenuCommands(*form); // picks up the device in use
    cmds->Tell = [this](const QString& t) { told.push_back(t); };
    const std::vector<std::string> devices = {"HDMI", "Speakers", "USB DAC"};
    cmds->ListPlayDevices = [&] { return devices; };
    int offered = -1;
    cmds->ChoosePlayDevice = [&](const std::vector<std::string>& names, const std::string& current) {
        EXPECT_EQ(names, devices);
        EXPECT_EQ(current, "Speakers");
        return offered;
    };
    const int resets = form->ResetCount();
    for (int same : {1, -1}) { // the same entry, or nothing chosen
        offered = same;
        cmds->Playbacksoundcard1Click();
        EXPECT_EQ(form->ResetCount(), resets);
        EXPECT_EQ(engine_.closes, 0);
        EXPECT_FALSE(Chain().RestartRequested.load());
    }
    offered = 2;
    cmds->Playbacksoundcard1Click();
    EXPECT_GT(form->ResetCount(), resets);
    EXPECT_GT(engine_.closes, 0) << "the streams are closed and opened again";
    EXPECT_TRUE(Chain().RestartRequested.load());
    EXPECT_EQ(Devices().WaveOutDevice.load(), 2);
    EXPECT_EQ(Devices().PlayDeviceName, "USB DAC");
    EXPECT_EQ(cmds->CurrentPlayDevice(), "USB DAC");
}

// The selector offers the device in use when it opens, also one the chain chose after the window was
// made, or (no name remembered yet) the one it plays on.
TEST_F(MenuCommandsTest, PlaybackSelectorOffersTheDeviceInUse) {
    cmds->ListPlayDevices = [] { return std::vector<std::string>{"HDMI", "Speakers"}; };
    std::string offered = "-";
    cmds->ChoosePlayDevice = [&](const std::vector<std::string>&, const std::string& current) {
        offered = current;
        return -1;
    };
    Devices().PlayDeviceName.clear();
    Devices().WaveOutDevice.store(1);
    cmds->Playbacksoundcard1Click();
    EXPECT_EQ(offered, "Speakers");
    Devices().PlayDeviceName = "HDMI";
    cmds->Playbacksoundcard1Click();
    EXPECT_EQ(offered, "HDMI");
}

TEST_F(MenuCommandsTest, ColourSwitchesRepaintTheCharts) {
    KChartView* fr = form->FResp().chFResp;
    KChartView* scope = form->Chart(ChartRole::Scope);
    EXPECT_EQ(fr->BackgroundColor(), QColor(0xD8, 0xF5, 0xF5));
    EXPECT_EQ(form->RT60().chRT60->BackgroundColor(), QColor(0xD7, 0xE0, 0xFF));
    EXPECT_EQ(scope->BackgroundColor(), QColor(0x01, 0xC5, 0x72));
    form->Menus().WhiteBackgroundforFR1->trigger();
    for (KChartView* c :
         {fr, form->RT60().chRT60, form->Chart(ChartRole::BassDecay), form->Chart(ChartRole::BassResponse)})
        EXPECT_EQ(c->BackgroundColor(), QColor(Qt::white));
    EXPECT_EQ(scope->BackgroundColor(), QColor(0x01, 0xC5, 0x72)) << "the scope has its own switch";
    form->Menus().whitescope->trigger();
    EXPECT_EQ(scope->BackgroundColor(), QColor(Qt::white));
    EXPECT_EQ(form->Series(SeriesRole::Scope)->Color(), QColor(0x00, 0x00, 0x80));
    form->Menus().WhiteBackgroundforFR1->trigger();
    EXPECT_EQ(fr->BackgroundColor(), QColor(0xD8, 0xF5, 0xF5));
}

// The tenth overlay colour is white on the coloured backgrounds and light green on the white ones,
// where white would draw nothing: for the next new curve and in the curve window's colour buttons.
TEST_F(MenuCommandsTest, TenthCurveColourShowsOnWhiteBackgrounds) {
    auto* overlays = form->findChild<OverlayCurves*>("OverlayCurves");
    ASSERT_NE(overlays, nullptr);
    QToolButton* tenth = overlays->ColorForm()->ColorButtons[9];
    auto shown = [tenth] { return tenth->icon().pixmap(14, 14).toImage().pixelColor(7, 7); };
    form->CurvePalette().CurveColorIndex = 9;
    ASSERT_FALSE(form->Menus().WhiteBackgroundforFR1->isChecked());
    EXPECT_EQ(form->CurvePalette().CurrentCurveColor(), 0xFFFFFF);
    EXPECT_EQ(shown(), QColor(Qt::white));
    form->Menus().WhiteBackgroundforFR1->trigger();
    EXPECT_EQ(form->CurvePalette().CurrentCurveColor(), 0xA5DBA2);
    EXPECT_EQ(shown(), QColor(0xA2, 0xDB, 0xA5));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(form->CurvePalette().Colors[i], CurveColors[i]) << i;
    form->Menus().WhiteBackgroundforFR1->trigger();
    EXPECT_EQ(form->CurvePalette().CurrentCurveColor(), 0xFFFFFF);
    EXPECT_EQ(shown(), QColor(Qt::white));
}

TEST_F(MenuCommandsTest, ValueEntriesStoreWhatTheDialogHeld) {
    struct Asked {
        QString caption;
        double value, max;
    } asked{};
    double answer = 0;
    cmds->AskNumber = [&](const QString& c, const QString&, double v, double, double hi, double, bool) {
        asked = {c, v, hi};
        return answer;
    };
    // IR shift: the shown value is capped at 13 even when the stored shift is larger.
    Worker().LiveSnapshot.IRShift = 20;
    answer = 7;
    form->Menus().mIRshift->trigger();
    EXPECT_EQ(asked.value, 13);
    EXPECT_EQ(asked.max, 13);
    EXPECT_EQ(Worker().LiveSnapshot.IRShift, 8);
    EXPECT_EQ(form->Menus().mIRshift->text(), "IR shift = 7");

    // The split factors are shown as a multiplier of the nominal and stored five times it.
    Worker().LiveSnapshot.FMSplitFactor = 10.0;
    answer = 0.5;
    form->Menus().FMSplit->trigger();
    EXPECT_EQ(asked.caption, "Frequency Split multiplier (nom=1)");
    EXPECT_DOUBLE_EQ(asked.value, 2.0);
    EXPECT_DOUBLE_EQ(Worker().LiveSnapshot.FMSplitFactor, 2.5);
    form->Menus().FMlpf->trigger();
    EXPECT_EQ(asked.caption, "lowpass filter multiplier (nom=1)");
    EXPECT_DOUBLE_EQ(Worker().LiveSnapshot.FMLowpassFactor, 2.5);
    cmds->FMSplitClick(form->Menus().mIRshift);
    EXPECT_EQ(told, std::vector<QString>{"got here by error!"});

    // Cancelling the user identifier still takes the edited text.
    cmds->AskText = [](const QString& i, const QString& t) {
        EXPECT_EQ(i, "Enter the userID you would like to use");
        EXPECT_EQ(t, "unknown");
        return std::pair<int, QString>{2, "bench 3"};
    };
    form->Menus().userID1->trigger();
    EXPECT_EQ(form->Prefs().UserIDText, "bench 3");
}

// The number dialogs as the user works them: the arrow keys step by the entry's own step, again and
// again (the focus is on the arrows after the first), and a typed value with Enter is taken and closes.
TEST_F(MenuCommandsTest, NumberDialogsStepByTheirStepAndTakeEnter) {
    struct Seen {
        double first = 0, second = 0, third = 0;
        bool arrowsFocused = false;
    };
    // Works the dialog once it is open; answers what it saw.
    auto work = [](Seen& seen, const char* typed, bool taken) {
        QTimer::singleShot(0, [&seen, typed, taken] {
            auto* dlg = qobject_cast<TERSform1*>(QApplication::activeModalWidget());
            if (dlg == nullptr) {
                ADD_FAILURE() << "no number dialog";
                if (QWidget* w = QApplication::activeModalWidget()) w->close();
                return;
            }
            TEditReal* edit = dlg->ers->EditReal();
            QTest::keyClick(edit, Qt::Key_Up);
            seen.first = dlg->ers->RealValue();
            seen.arrowsFocused = dlg->focusWidget() == dlg->ers->UpDown();
            QTest::keyClick(dlg->ers->UpDown(), Qt::Key_Up);
            seen.second = dlg->ers->RealValue();
            QTest::keyClick(dlg->ers->UpDown(), Qt::Key_PageUp);
            seen.third = dlg->ers->RealValue();
            edit->selectAll();
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key_Return);
            EXPECT_EQ(dlg->isVisible(), !taken) << typed;
            if (dlg->isVisible()) dlg->close();
        });
    };
    Seen split;
    Worker().LiveSnapshot.FMSplitFactor = 5.0;
    work(split, "1.25", true);
    form->Menus().FMSplit->trigger();
    EXPECT_NEAR(split.first, 1.005, 1e-12);
    EXPECT_TRUE(split.arrowsFocused);
    EXPECT_NEAR(split.second, 1.010, 1e-12);
    EXPECT_NEAR(split.third, 1.015, 1e-12);
    EXPECT_NEAR(Worker().LiveSnapshot.FMSplitFactor, 6.25, 1e-12);

    Seen lowpass;
    Worker().LiveSnapshot.FMLowpassFactor = 5.0;
    work(lowpass, "20", false); // above the maximum: refused, the dialog stays (closed by the test)
    form->Menus().FMlpf->trigger();
    EXPECT_NEAR(lowpass.third, 1.015, 1e-12);
    EXPECT_NEAR(Worker().LiveSnapshot.FMLowpassFactor, 5.075, 1e-12);

    // The IR shift steps by whole milliseconds.
    Seen shift;
    Worker().LiveSnapshot.IRShift = 3;
    work(shift, "9", true);
    form->Menus().mIRshift->trigger();
    EXPECT_EQ(shift.first, 3);
    EXPECT_EQ(shift.third, 5);
    EXPECT_EQ(Worker().LiveSnapshot.IRShift, 10);
    EXPECT_EQ(form->Menus().mIRshift->text(), "IR shift = 9");
}

// Unticking AutoGain (by hand or from its warning) takes the warning away and starts its count again.
TEST_F(MenuCommandsTest, UntickingAutoGainEndsItsWarning) {
    QCheckBox* box = form->Strip().cbAutoGain;
    box->setChecked(true);
    form->ShowAutoGainWarning();
    auto* warn = form->findChild<TfrmAutoWarn*>();
    ASSERT_NE(warn, nullptr);
    ASSERT_TRUE(warn->isVisible());
    form->FastTimer().autoGainTicks = 300;
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(warn->isVisible());
    EXPECT_EQ(form->FastTimer().autoGainTicks, 0);
    box->setChecked(true);
    form->ShowAutoGainWarning();
    form->FastTimer().autoGainTicks = 300;
    warn->TurnOffAutoGain();
    EXPECT_FALSE(warn->isVisible());
    EXPECT_EQ(form->FastTimer().autoGainTicks, 0);
}

TEST_F(MenuCommandsTest, PolaritySwitchesAndSoundTools) {
    form->Menus().InvertPhasePolarity2->trigger();
    EXPECT_TRUE(form->Menus().Invertcapturephasepolarity1->isChecked()) << "both items show the one switch";
    EXPECT_TRUE(Capture().InvertCapture.load());
    form->Menus().Invertcapturephasepolarity1->trigger();
    EXPECT_FALSE(form->Menus().InvertPhasePolarity2->isChecked());
    EXPECT_FALSE(Capture().InvertCapture.load());
    form->Menus().InvertPlayLevel1->setEnabled(true);
    form->Menus().InvertPlayLevel1->trigger();
    EXPECT_TRUE(Playback().InvertPlayLevel.load());

    // The volume control has no "Properties" dialog: no guidance about one. The playback settings
    // hold the reset until the user says he is done.
    const int resets = form->ResetCount();
    form->Menus().AudioSettings1->trigger();
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(form->ResetCount(), resets);
    EXPECT_TRUE(told.empty());
    form->Menus().mnPBMixer->setEnabled(true);
    form->Menus().mnPBMixer->trigger();
    EXPECT_EQ(panels, 2);
    EXPECT_EQ(form->ResetCount(), resets + 1) << "the sound settings may have changed the device";
    EXPECT_EQ(told, std::vector<QString>{"(Close this window when finished changing settings)"});
    // Not installed: its own message only (the platform's), nothing about the panel.
    panelOpens = false;
    form->Menus().mnPBMixer->trigger();
    form->Menus().AudioSettings1->trigger();
    EXPECT_EQ(panels, 4);
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(MenuCommandsTest, EntriesWithoutTheirWindowStayDisabled) {
    EXPECT_FALSE(form->Menus().DriverFileMode1->isEnabled());
    // The generator and the stimulus recorder of the File menu have their windows.
    for (QAction* a : {form->Menus().Generator1, form->Menus().savplaywav})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    // The play entries wait for the microphone.
    for (QAction* a : {form->Menus().PlaySoundcard1, form->Menus().mSpkrPower, form->Menus().menuPlayLevel,
                       form->Menus().mnCompression, form->Menus().mnStimToWAV})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(form->Menus().DEBUG1->isVisible());
    // The 3-D menu holds the polar view's entry, so it can be opened.
    ASSERT_FALSE(form->Menus().N3Dplot->isEmpty());
    EXPECT_EQ(form->Menus().N3Dplot->actions().front()->text(), "Polar Plot");
    EXPECT_TRUE(form->Menus().N3Dplot->menuAction()->isEnabled());
    EXPECT_EQ(form->Menus().DEBUG1->text(), "!DEBUG!");
}

// The polar entry opens the polar window over three or more overlays and pauses the measurement with the
// pause button held down; the window's own tests cover the rest.
TEST_F(MenuCommandsTest, PolarEntryPausesTheMeasurement) {
    test::RecordingPrompter prompter;
    QAction* polar = form->Menus().N3Dplot->actions().front();
    polar->trigger();
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_TRUE(prompter.boxes[0].text.startsWith("For Polar display, must have 3 or more added curves"));
    form->SetRunning(false);
    EXPECT_TRUE(form->LifeCycle().IsPaused.load());
    EXPECT_TRUE(form->Strip().sbPause->isChecked());
    EXPECT_FALSE(form->Strip().sbRun->isChecked());
}

// The spectrum page's "Noise"/"Tones" choice shows with the FFT spectrum and with smoothing, and tells
// the spectrum whether it shows tones.
TEST_F(MenuCommandsTest, NoiseOrTonesFollowsTheSpectrumKindAndTheSmoothing) {
    SpectrumPage& spl = form->Spl();
    form->ShowPage(Page::SPL, PageChangeSender::Control);
    QWidget* page = form->PageWidget(Page::SPL);
    EXPECT_TRUE(spl.cbExcludeTones->isEnabled());
    struct Step {
        const char* what;
        std::function<void()> act;
        bool visible;
    } steps[] = {
        {"RTA", [&] { QTest::mouseClick(spl.rbRTA, Qt::LeftButton); }, false},
        {"FFT", [&] { QTest::mouseClick(spl.rbFFT, Qt::LeftButton); }, true},
        {"no smoothing",
         [&] {
             spl.cbSmoothSA->setCurrentIndex(0);
             spl.cbSmoothSA->activated(0);
         },
         false},
        {"1/6 octave",
         [&] {
             spl.cbSmoothSA->setCurrentIndex(5);
             spl.cbSmoothSA->activated(5);
         },
         true},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(spl.TonesNoise->isVisibleTo(page), s.visible) << s.what;
    }
    spl.rbTones->click();
    EXPECT_TRUE(Analysis().SpectrumShowsTones.load());
    spl.rbNoise->click();
    EXPECT_FALSE(Analysis().SpectrumShowsTones.load());
}

// "Spectral Contam" opens the tone-set window with its set (the spectrum then leaves those tones out)
// and takes the spectrum kind, the smoothing and the generator away; unchecking gives them back.
TEST_F(MenuCommandsTest, SpectralContamTakesTheSpectrumOverAndGivesItBack) {
    SpectrumPage& spl = form->Spl();
    form->ShowPage(Page::SPL, PageChangeSender::Control);
    QWidget* page = form->PageWidget(Page::SPL);
    QWidget* tones = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == "Spectral Contamination") tones = w;
    ASSERT_NE(tones, nullptr);
    Stimulus().generator.GenTone1On = true;
    spl.cbExcludeTones->click();
    EXPECT_TRUE(tones->isVisible());
    EXPECT_TRUE(Stimulus().toneSets.ToneSetActive.load());
    EXPECT_FALSE(Stimulus().generator.GenTone1On.load());
    ASSERT_TRUE(Stimulus().toneSets.ToneSetFreqs.load());
    EXPECT_EQ(Stimulus().toneSets.ToneSetFreqs.load()->size(), 40u);
    for (QWidget* w : {spl.rgFFTRTA, static_cast<QWidget*>(spl.cbSmoothSA), spl.TonesNoise})
        EXPECT_FALSE(w->isVisibleTo(page)) << w->objectName().toStdString();
    EXPECT_FALSE(form->Menus().Generator1->isVisible());
    EXPECT_TRUE(spl.cbExcludeTones->isChecked());

    spl.cbExcludeTones->click();
    EXPECT_FALSE(tones->isVisible());
    EXPECT_FALSE(Stimulus().toneSets.ToneSetActive.load());
    for (QWidget* w : {spl.rgFFTRTA, static_cast<QWidget*>(spl.cbSmoothSA), spl.TonesNoise})
        EXPECT_TRUE(w->isVisibleTo(page)) << w->objectName().toStdString();
    EXPECT_TRUE(form->Menus().Generator1->isVisible());
}

// Entering the spectral contamination mode keeps the sound as the operator had it, on or off; the
// window's play box shows it.
TEST_F(MenuCommandsTest, SpectralContamKeepsTheSoundAsItWas) {
    SpectrumPage& spl = form->Spl();
    form->ShowPage(Page::SPL, PageChangeSender::Control);
    QCheckBox* tonesPlay = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == "Spectral Contamination") tonesPlay = w->findChild<QCheckBox*>("cbEnable");
    ASSERT_NE(tonesPlay, nullptr);
    TPlayLevelForm* playLevel = form->findChild<TPlayLevelForm*>();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (playLevel == nullptr) playLevel = qobject_cast<TPlayLevelForm*>(w);
    ASSERT_NE(playLevel, nullptr);
    for (const bool on : {true, false, true}) {
        Devices().PlayEnabled.store(on); // F2 or Esc
        playLevel->SyncSoundcardPlay(false);
        spl.cbExcludeTones->click();
        ASSERT_TRUE(spl.cbExcludeTones->isChecked());
        EXPECT_EQ(Devices().PlayEnabled.load(), on);
        EXPECT_EQ(tonesPlay->isChecked(), on);
        spl.cbExcludeTones->click();
        EXPECT_EQ(Devices().PlayEnabled.load(), on);
    }
}

// "Generator" shows its window on the spectrum page; a page without the entry hides the window too.
TEST_F(MenuCommandsTest, GeneratorWindowFollowsItsEntry) {
    form->ShowPage(Page::SPL, PageChangeSender::Control);
    QWidget* gen = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == "signal generator") gen = w;
    ASSERT_NE(gen, nullptr);
    ASSERT_TRUE(form->Menus().Generator1->isVisible());
    form->Menus().Generator1->trigger();
    EXPECT_TRUE(gen->isVisible());
    form->PageControl()->setCurrentIndex(static_cast<int>(Page::FResp));
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->Menus().Generator1->isVisible());
    EXPECT_FALSE(gen->isVisible());
}

// The scope's "10Hz HighPass Filter" box switches the capture processing's scope high-pass.
TEST_F(MenuCommandsTest, ScopeHighPassBoxSwitchesTheCaptureFilter) {
    QCheckBox* box = form->Scope().cbUseHP10;
    ASSERT_NE(box, nullptr);
    box->click();
    EXPECT_TRUE(Capture().CurrentCaptureSettings().UseHP10);
    box->click();
    EXPECT_FALSE(Capture().CurrentCaptureSettings().UseHP10);
}

// The hidden test spin steps by 1 and stays within 0..65536; the test controls never show.
TEST_F(MenuCommandsTest, TestSpinStepsWithinItsRange) {
    struct Case {
        double from;
        bool up;
        double to;
    } cases[] = {{5, true, 6}, {5, false, 4}, {0, false, 0}, {65536, true, 65536}, {65535, true, 65536}};
    for (const Case& c : cases) {
        cmds->ersTEST->SetRealValue(c.from);
        cmds->ersTESTDotSpin(c.up);
        EXPECT_EQ(cmds->ersTEST->RealValue(), c.to) << c.from << (c.up ? " up" : " down");
    }
    EXPECT_FALSE(cmds->HideStuffForm->isVisible());
    EXPECT_EQ(cmds->TestButton->window(), cmds->HideStuffForm);
}

// Which entries of the configuration menu each page shows (with the sweep stimulus, no tone set).
TEST_F(MenuCommandsTest, EachPageShowsItsConfigurationEntries) {
    struct Row {
        Page page;
        std::set<QString> shown;
    };
    // "Thick traces" follows the added curves, not the page.
    const std::set<QString> always = {"Thicktraces1",
                                      "Cal1",
                                      "Adjust",
                                      "Microphoneselector1",
                                      "Invertcapturephasepolarity1",
                                      "InvertPhasePolarity2",
                                      "PlaySoundcard1",
                                      "Playbacksoundcard1",
                                      "menuPlayLevel",
                                      "InvertPlayLevel1",
                                      "mnPBMixer",
                                      "AudioSettings1",
                                      "mnStimToWAV",

                                      "ShowLiveCurve1",
                                      "FMSplit",
                                      "FMlpf",
                                      "userID1",
                                      "RESETSYSTEM1"};
    const Row rows[] = {
        {Page::FResp,
         {"mSpkrPower", "mnCompression", "WhiteBackgroundforFR1", "ShowCurveangles1", "mIRshift"}},
        {Page::SPL, {"Generator1", "WhiteBackgroundforFR1", "BigSPL"}},
        {Page::Scope, {"Generator1", "whitescope", "Scopethicktrace1"}},
        {Page::Disto, {"mSpkrPower", "WhiteBackgroundforFR1"}},
        {Page::RT60, {"WhiteBackgroundforFR1"}},
        {Page::BD, {"WhiteBackgroundforFR1"}},
    };
    for (const Row& r : rows) {
        form->ShowPage(r.page, PageChangeSender::Control);
        std::set<QString> shown;
        for (QAction* a : form->Menus().Config1->actions())
            if (!a->isSeparator() && a->isVisible() && !always.count(a->objectName()))
                shown.insert(a->objectName());
        EXPECT_EQ(shown, r.shown) << "page " << static_cast<int>(r.page);
        for (QAction* a : form->Menus().Config1->actions())
            if (always.count(a->objectName()) && a->objectName() != "Thicktraces1") {
                EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
            }
    }
}

} // namespace
} // namespace kel
