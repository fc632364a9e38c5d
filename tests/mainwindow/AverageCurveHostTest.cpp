// The average's buttons and commands are where the user reaches them: on the frequency-response page
// and in the File and Curves menus.
#include "mainwindow/AverageCurveHost.h"
#include "mainwindow/FrequencyResponsePage.h"

#include "curves/AverageCurveFeature.h"
#include "curves/AvgConfigForm.h"
#include "engine/session/EngineFacade.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/QuietForm.h"
#include "widgets/ChartSeries.h"
#include "widgets/ChartTestApp.h"
#include "widgets/EditReal.h"
#include "windows/WindowTestHome.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

namespace kel {
namespace {

class AverageCurveHostTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        WindowTestHome::SetUp();
        form = test::MakeQuietForm(engine_);
        feature = form->findChild<AverageCurveFeature*>("AverageCurve");
        ASSERT_NE(feature, nullptr);
    }
    void TearDown() override {
        form.reset();
        WindowTestHome::TearDown();
    }
    EngineFacade engine_;
    std::unique_ptr<TEasyAnalyzerForm> form;
    AverageCurveFeature* feature = nullptr;
};

TEST_F(AverageCurveHostTest, ButtonsOnTheFrequencyResponsePageAndEntriesInTheMenus) {
    QWidget* page = form->PageWidget(Page::FResp);
    auto* hold = page->findChild<QPushButton*>("btnHold");
    auto* clear = page->findChild<QPushButton*>("btnClearHold");
    auto* hide = page->findChild<QPushButton*>("btnHideMain");
    ASSERT_NE(hold, nullptr);
    ASSERT_NE(clear, nullptr);
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hold->text(), "new Average");
    EXPECT_FALSE(clear->isEnabled());

    bool load = false;
    for (QAction* a : form->Menus().File1->actions()) load = load || a->text() == "Load";
    EXPECT_TRUE(load);

    // A live curve held: the average shows and the live phase goes, with its delay entry.
    QWidget* delay = form->FResp().ersDelay;
    ASSERT_NE(delay, nullptr);
    form->FResp().cbShowPhase->click();
    ASSERT_TRUE(form->FResp().cbShowPhase->isChecked());
    EXPECT_FALSE(delay->isHidden());
    for (int i = 0; i < 200; ++i) form->Series(SeriesRole::FRMagnitude)->Add(20.0 * (1.0 + i), 80.0);
    hold->click(); // a press acts as the user's press does
    EXPECT_EQ(hold->text(), "more Averages 1");
    EXPECT_TRUE(form->Series(SeriesRole::FRAverage)->Active());
    EXPECT_EQ(form->Series(SeriesRole::FRAverage)->Count(), 200u);
    EXPECT_FALSE(form->FResp().cbShowPhase->isChecked());
    EXPECT_TRUE(delay->isHidden());
    clear->click();
    EXPECT_FALSE(form->Series(SeriesRole::FRAverage)->Active());

    form->Menus().FilesintoAverage1->trigger();
    EXPECT_TRUE(feature->AvgConfigForm()->isVisible());
    EXPECT_EQ(feature->AvgConfigForm()->parentWidget(), form.get());
}

// Without a window ("all") there is no live phase: the choice takes the phase box away at once.
TEST_F(AverageCurveHostTest, WindowChoiceAllTakesThePhaseBoxAway) {
    QCheckBox* phase = form->FResp().cbShowPhase;
    ASSERT_FALSE(phase->isHidden());
    form->FResp().rbAll->click();
    EXPECT_TRUE(phase->isHidden());
    form->FResp().rbWindowed->click();
    EXPECT_FALSE(phase->isHidden());
}

} // namespace
} // namespace kel
