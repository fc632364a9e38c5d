#include "mainwindow/PageHost.h"
#include "mainwindow/LivePages.h"
#include "mainwindow/ScopePage.h"

#include "dsp/RateConfig.h"
#include "mainwindow/ChartAxisControls.h"
#include "support/EngineState.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kel {
namespace {

// A page stands on the PageHost it is given: built without a window and with none of the host's
// functions set, every box and choice of every page acts without reaching past its host.
TEST(PageHost, EveryPageWorksItsChoicesWithAnEmptyHost) {
    test::EnsureQtApp();
    FormPreferences prefs;
    PageHost host;
    host.Prefs = &prefs;
    for (int i = 0; i < kPageCount; ++i) {
        SCOPED_TRACE(i);
        std::unique_ptr<LivePage> page = InfoOf(static_cast<Page>(i)).Make(host);
        ASSERT_NE(page->Widget(), nullptr);
        for (QCheckBox* b : page->Widget()->findChildren<QCheckBox*>()) b->click();
        for (QRadioButton* b : page->Widget()->findChildren<QRadioButton*>()) b->click();
    }
}

// The scope's span sets the capture length; the window is told only while the scope is shown.
TEST(PageHost, ScopeSpanSetsTheCaptureAndTellsTheWindowWhileShown) {
    test::EnsureQtApp();
    FormPreferences prefs;
    PageHost host;
    host.Prefs = &prefs;
    Page shown = Page::Scope;
    int told = 0;
    host.CurrentPage = [&] { return shown; };
    host.CaptureLengthChanged = [&] { ++told; };
    std::unique_ptr<LivePage> page = InfoOf(Page::Scope).Make(host);
    auto& scope = static_cast<ScopePage&>(*page);
    scope.sbScopeRight->click();
    const int longer = CurrentRate()->CaptureLength;
    EXPECT_EQ(longer, ScopeCaptureLength(scope.chScope->BottomAxis().Maximum(), CurrentRate()->SampleRate));
    EXPECT_EQ(told, 1);
    shown = Page::FResp;
    scope.sbScopeLt->click();
    EXPECT_LT(CurrentRate()->CaptureLength, longer);
    EXPECT_EQ(told, 1);
}

} // namespace
} // namespace kel
