// The equalizer designer in the main window: its entry beside "make Weighted Average", the designer drawn
// into the frequency-response chart's equalized and target series, and "clear Average" closing it.
#include "mainwindow/EqualizerHost.h"
#include "mainwindow/FrequencyResponsePage.h"

#include "curves/BiQuadControls.h"
#include "engine/session/EngineFacade.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/QuietForm.h"
#include "widgets/ChartSeries.h"
#include "widgets/ChartTestApp.h"
#include "widgets/TestPrompter.h"
#include "windows/WindowTestHome.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

namespace kel {
namespace {

// Builds the main window on an engine of its own for each test and looks up the designer inside it
// by object name.
class EqualizerHostTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        WindowTestHome::SetUp();
        form = test::MakeQuietForm(engine_);
        designer = form->findChild<TBQForm*>("BQForm");
        ASSERT_NE(designer, nullptr);
    }
    // The window goes first, while the engine it was built on and the base class's set-up still
    // exist. The designer pointer dangles from here on, since the window's children go with it.
    void TearDown() override {
        form.reset();
        WindowTestHome::TearDown();
    }
    // Declared before the form, so it is destroyed after it even when TearDown has not reset the
    // form.
    EngineFacade engine_;
    std::unique_ptr<TEasyAnalyzerForm> form;
    TBQForm* designer = nullptr;
};

TEST_F(EqualizerHostTest, ShowEqualizerSitsBesideTheWeightedAverageAndWorksOnTheAverage) {
    const QList<QAction*> items = form->Menus().Curves1->actions();
    const qsizetype weighted = items.indexOf(form->Menus().FilesintoAverage1);
    // indexOf gives -1 for a missing action, and -1 + 1 would quietly pick the first entry of the
    // menu.
    ASSERT_GE(weighted, 0);
    ASSERT_LT(weighted + 1, items.size());
    QAction* entry = items[weighted + 1];
    EXPECT_EQ(entry, designer->ShowEqualizer1);
    EXPECT_EQ(entry->text(), "Show Equalizer");
    EXPECT_TRUE(entry->isCheckable());
    // "Edit an FRD file" has no command: it is not offered.
    EXPECT_FALSE(form->Menus().EditanFRDfile1->isVisible());

    // No average exists yet, so the entry must answer with one message box and leave the designer
    // closed. The prompter records that box for the checks.
    test::RecordingPrompter prompter;
    entry->trigger();
    EXPECT_FALSE(designer->isVisible());
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_TRUE(prompter.boxes[0].text.startsWith("Equalizer available ONLY when Average Curve is shown!"));

    // A flat 80 dB curve from 20 to 4000 in steps of 20, with a single 83 dB point at index 50,
    // where x is 1020.
    for (int i = 0; i < 200; ++i)
        form->Series(SeriesRole::FRMagnitude)->Add(20.0 * (1.0 + i), 80.0 + (i == 50 ? 3.0 : 0.0));
    QWidget* page = form->PageWidget(Page::FResp);
    // Holding the curve provides the average that the entry asked for, so the same trigger now
    // opens the designer.
    page->findChild<QPushButton*>("btnHold")->click();
    entry->trigger();
    EXPECT_TRUE(designer->isVisible());
    EXPECT_TRUE(entry->isChecked());
    EXPECT_EQ(designer->parentWidget(), form.get());
    ChartSeries* eqd = form->Series(SeriesRole::FREqualized);
    ChartSeries* target = form->Series(SeriesRole::FREqTarget);
    EXPECT_TRUE(target->Active());
    // The target has its own 250 points, independent of the 200 in the measured curve.
    EXPECT_EQ(target->Count(), 250u);
    // With every filter bypassed the equalized curve repeats the average point by point, so the
    // bump at index 50 comes through as exactly 83.0.
    designer->btnAllByp->click();
    EXPECT_EQ(eqd->Count(), 200u);
    EXPECT_EQ(eqd->YValues()[50], 83.0);

    // Clearing the average takes away what the designer works on: it closes, the entry loses its
    // tick and both of its series are emptied.
    page->findChild<QPushButton*>("btnClearHold")->click();
    EXPECT_FALSE(designer->isVisible());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_EQ(eqd->Count(), 0u);
    EXPECT_EQ(target->Count(), 0u);
}

} // namespace
} // namespace kel
