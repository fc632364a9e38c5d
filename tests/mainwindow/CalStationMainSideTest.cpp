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
#include "windows/WindowTestHome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QTest>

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

    // Pages of the station switch the main window's measurement page.
    station->GoTo(TfrmCalCtl::tsConfig);
    station->close();
    EXPECT_EQ(chart->parentWidget(), home);
    EXPECT_FALSE(Devices().IsCalStationShown());
}

} // namespace
} // namespace kel
