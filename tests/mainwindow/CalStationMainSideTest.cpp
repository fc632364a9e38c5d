#include "mainwindow/CalStationMainSide.h"

#include "engine/devices/DeviceState.h"
#include "engine/session/EngineFacade.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/MenuCommands.h"
#include "mainwindow/QuietForm.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"
#include "windows/CalCtl.h"
#include "windows/PlaySlider.h"
#include "windows/WindowTestHome.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <memory>

namespace kel {
namespace {

class CalStationMainSideTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        WindowTestHome::SetUp();
        form = test::MakeQuietForm(engine_);
        cmds = form->findChild<TMenuCommands*>("MenuCommands");
        ASSERT_NE(cmds, nullptr);
        cmds->Tell = [this](const QString& t) { told.push_back(t); };
        cmds->AskText = [](const QString&, const QString&) { return std::pair<int, QString>{1, "41936"}; };
    }
    void TearDown() override {
        form.reset();
        WindowTestHome::TearDown();
    }
    EngineFacade engine_;
    std::unique_ptr<TEasyAnalyzerForm> form;
    TMenuCommands* cmds = nullptr;
    std::vector<QString> told;
};

TEST_F(CalStationMainSideTest, TheAccessCodeOpensTheStationWithTheLentChart) {
    form->show();
    KChartView* chart = form->FResp().chFResp;
    QWidget* home = chart->parentWidget();
    cmds->RunAccessCode(AccessCode::CalStation);
    EXPECT_TRUE(told.empty());
    auto* station = form->findChild<TfrmCalCtl*>();
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->windowTitle(), "Kelvora40k Calibration");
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

} // namespace
} // namespace kel
