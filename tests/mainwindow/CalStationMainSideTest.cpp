/*
 * Opens the calibration station from the main window by its access code and checks what it
 * borrows, what it changes and what it gives back on closing. The first test follows the frequency
 * response chart into the station's window and back, and checks that the play switch stays in step
 * between both windows. The second sets user values, opens the station, lets it impose its own,
 * then closes it and compares the controls, the worker's snapshot and the settings file with the
 * user's values. Both rely on device state shared by the whole program, not only on the form.
 */
#include "mainwindow/CalStationMainSide.h"

#include "dsp/DisplayGrid.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/EngineFacade.h"
#include "engine/session/HeavyLiftingThread.h"
#include "io/IniFile.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/MenuCommands.h"
#include "mainwindow/QuietForm.h"
#include "mainwindow/SpectrumPage.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"
#include "windows/CalCtl.h"
#include "windows/PlaySlider.h"
#include "windows/WindowTestHome.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <memory>

namespace kel {
namespace {

// Builds a fresh main window for each test. Messages sent through Tell are collected in told, so a
// test can check that nothing was reported.
class CalStationMainSideTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        WindowTestHome::SetUp();
        form = test::MakeQuietForm(engine_);
        cmds = form->findChild<TMenuCommands*>("MenuCommands");
        ASSERT_NE(cmds, nullptr);
        cmds->Tell = [this](const QString& t) { told.push_back(t); };
        // Answers at once with result 1 and a fixed text, so no question waits for input.
        cmds->AskText = [](const QString&, const QString&) { return std::pair<int, QString>{1, "41936"}; };
    }
    void TearDown() override {
        // The window must go before the base class takes down what its own SetUp prepared.
        form.reset();
        WindowTestHome::TearDown();
    }
    // Declared before form, so it is destroyed after the window that was built on it.
    EngineFacade engine_;
    std::unique_ptr<TEasyAnalyzerForm> form;
    TMenuCommands* cmds = nullptr;
    std::vector<QString> told;
};

TEST_F(CalStationMainSideTest, TheAccessCodeOpensTheStationWithTheLentChart) {
    form->show();
    KChartView* chart = form->FResp().chFResp;
    // Remembered before the station takes the chart, to check at the end that it returns to the
    // same parent.
    QWidget* home = chart->parentWidget();
    cmds->RunAccessCode(AccessCode::CalStation);
    EXPECT_TRUE(told.empty());
    auto* station = form->findChild<TfrmCalCtl*>();
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->windowTitle(), CalStationCaption(Devices().Is96kMic.load()));
    EXPECT_TRUE(station->isVisible());
    EXPECT_FALSE(form->isVisible()); // hidden, not moved off the screen
    EXPECT_EQ(chart->parentWidget(), station->ChartHost);
    EXPECT_TRUE(Devices().IsCalStationShown());
    EXPECT_EQ(form->FResp().cbSmoothFR->currentIndex(), 5);
    EXPECT_TRUE(form->FResp().cbShowPhase->isHidden());

    // With the main window hidden the station stands as the program's window (no transient parent):
    // closing a message box without a parent then does not end the program.
    ASSERT_NE(station->windowHandle(), nullptr);
    EXPECT_EQ(station->windowHandle()->transientParent(), nullptr);

    // The station's "Play Sound" boxes follow the program's play switch, and switch it.
    const bool playing = Devices().PlayEnabled.load();
    TPlayLevelForm* play = form->findChild<TPlayLevelForm*>();
    ASSERT_NE(play, nullptr);
    // The first toggle comes from the menu side and the second from one station box, so both
    // directions are tested and the switch ends as it began.
    play->PlaySoundcard1Click(); // the menu entry (F2)
    ASSERT_NE(Devices().PlayEnabled.load(), playing);
    for (QCheckBox* b : station->cbPlay) EXPECT_EQ(b->isChecked(), !playing);
    station->cbPlay[3]->click();
    EXPECT_EQ(Devices().PlayEnabled.load(), playing);
    EXPECT_EQ(form->Menus().PlaySoundcard1->text(), playing ? MuteCaption : PlayOffCaption);
    for (QCheckBox* b : station->cbPlay) EXPECT_EQ(b->isChecked(), playing);

    // The lent chart grows with the station's window (shown as on a measuring page).
    station->ChartHost->show();
    station->resize(900, 700);
    QCoreApplication::processEvents();
    // The height is read only after the events have run, so that the layout has settled. The
    // window then grows by 400 pixels, of which the chart must take more than 300.
    const int before = chart->height();
    station->resize(900, 1100);
    QCoreApplication::processEvents();
    EXPECT_GT(chart->height(), before + 300);

    // Pages of the station switch the main window's measurement page.
    station->GoTo(TfrmCalCtl::tsConfig);
    station->close();
    EXPECT_EQ(chart->parentWidget(), home);
    EXPECT_FALSE(Devices().IsCalStationShown());
}

TEST_F(CalStationMainSideTest, TheUsersSettingsComeBackWhenTheStationCloses) {
    form->show();
    KChartView* chart = form->FResp().chFResp;
    SpectrumPage& spl = form->Spl();
    DistortionPage& hd = form->Disto();
    FrequencyResponsePage& fr = form->FResp();
    // The user's own view: axes, smoothing, scaling, traces, damping, weighting, windowing, window edge.
    chart->BottomAxis().SetMinMax(20.0, 20000.0);
    chart->LeftAxis().SetMinMax(40.0, 100.0);
    fr.cbSmoothFR->setCurrentIndex(3);
    form->onSmoothingChanged(fr.cbSmoothFR);
    hd.cbAutHD->setChecked(true);
    hd.cbHD3->setChecked(true);
    spl.rgDamping->button(3)->click();
    spl.rgWeighting->button(1)->click();
    fr.rbAll->click();
    fr.Ir.WindowRight = 5.0;
    // Copies the window edge to the worker's snapshot, which is where the checks below read it:
    // 5.0 for the user, 3.1 under the station.
    fr.WindowToSnapshot();
    SetAttenuatorUsed(true);

    // Each user value compared after closing differs from the station's, for example smoothing
    // entry 3 against 5 and damping 3 against 1, so a restore that did nothing would fail.
    cmds->RunAccessCode(AccessCode::CalStation);
    auto* station = form->findChild<TfrmCalCtl*>();
    ASSERT_NE(station, nullptr);
    // The station's measurement.
    EXPECT_EQ(spl.rgDamping->checkedId(), 1);
    EXPECT_EQ(fr.cbSmoothFR->currentIndex(), 5);
    EXPECT_DOUBLE_EQ(CurrentGrid()->SmoothOctaves, 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(Worker().LiveSnapshot.WindowRight, 3.1);
    EXPECT_FALSE(Devices().ui.attenuatorUsed);
    // The argument selects which page's settings are imposed: true is checked on the spectrum
    // weighting, false on the frequency response and distortion controls.
    form->CalStationSide->ShowMeasurementPage(true);
    EXPECT_EQ(spl.rgWeighting->checkedId(), 0);
    form->CalStationSide->ShowMeasurementPage(false);
    EXPECT_TRUE(fr.rbBlended->isChecked());
    EXPECT_FALSE(hd.cbAutHD->isChecked());
    for (QCheckBox* b : {hd.cbHD2, hd.cbHD3, hd.cbHD4, hd.cbHD5, hd.cbTHD}) EXPECT_FALSE(b->isChecked());

    // The overload panel goes with the chart, with its advice.
    QLabel* alarm = form->Strip().pAlarm;
    // The panel is a child of the chart here, so its window is the station; after closing its
    // parent is the form itself, not the chart.
    EXPECT_EQ(alarm->parentWidget(), chart);
    EXPECT_EQ(alarm->window(), station);
    EXPECT_TRUE(alarm->text().contains("turn down the volume!"));

    // The station's pages set their own axes, which the page changes store on the way.
    chart->BottomAxis().SetMinMax(5.0, 400.0);
    chart->LeftAxis().SetMinMax(34.0, 40.0);
    // Puts the station's axes, 5 to 400 and 34 to 40, through a save while it is open. The file
    // checks at the end therefore show that closing leaves the user's axes on disk too.
    form->SaveViewSettings();
    station->close();

    EXPECT_EQ(chart->BottomAxis().Minimum(), 20.0);
    EXPECT_EQ(chart->BottomAxis().Maximum(), 20000.0);
    EXPECT_EQ(chart->LeftAxis().Minimum(), 40.0);
    EXPECT_EQ(chart->LeftAxis().Maximum(), 100.0);
    EXPECT_EQ(fr.cbSmoothFR->currentIndex(), 3);
    EXPECT_TRUE(hd.cbAutHD->isChecked());
    EXPECT_TRUE(hd.cbHD3->isChecked());
    EXPECT_EQ(spl.rgDamping->checkedId(), 3);
    EXPECT_EQ(spl.rgWeighting->checkedId(), 1);
    EXPECT_TRUE(fr.rbAll->isChecked());
    EXPECT_DOUBLE_EQ(Worker().LiveSnapshot.WindowRight, 5.0);
    EXPECT_TRUE(Devices().ui.attenuatorUsed);
    EXPECT_EQ(alarm->parentWidget(), form.get());
    EXPECT_FALSE(alarm->text().contains("turn down"));
    // Read after the close. The default of 0 matches none of the expected values, so a missing key
    // fails as well.
    const IniFile ini(folder + "Kelvora.ini");
    EXPECT_EQ(ini.ReadFloat("FR", "Start", 0), 20.0);
    EXPECT_EQ(ini.ReadFloat("FR", "Stop", 0), 20000.0);
    EXPECT_EQ(ini.ReadFloat("FR", "MagMin", 0), 40.0);
    EXPECT_EQ(ini.ReadFloat("FR", "MagMax", 0), 100.0);
    // The file stores 24 for smoothing entry 3, not the index of the combo box.
    EXPECT_EQ(ini.ReadInteger("FR", "Smoothing", 0), 24);
    // The attenuator flag lives in the shared device state and outlasts the form, so it is cleared
    // for the tests that follow.
    SetAttenuatorUsed(false);
}

} // namespace
} // namespace kel
