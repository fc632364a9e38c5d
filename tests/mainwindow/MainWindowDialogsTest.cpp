// The main window reaches its calibration, trim, slot, smoothing and alternative-units windows the way
// a user does: through its menus.
#include "mainwindow/MainWindowDialogs.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/SpectrumPage.h"

#include "engine/devices/RecordGain.h"
#include "engine/session/EngineFacade.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/QuietForm.h"
#include "mainwindow/VoltScale.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"
#include "windows/MicPars.h"
#include "windows/MicSel.h"
#include "windows/WindowTestHome.h"

#include <QAction>
#include <QMenu>

namespace kel {
namespace {

// Builds a fresh main window on its own engine for each test. The dialogs object is looked up by
// object name inside that window, so the raw pointer is borrowed and dangles once form is reset.
class MainWindowDialogsTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        WindowTestHome::SetUp();
        form = test::MakeQuietForm(engine_);
        dialogs = form->findChild<TMainWindowDialogs*>("MainWindowDialogs");
        // A fatal failure in SetUp skips the test body, so the tests can use dialogs without
        // checking it.
        ASSERT_NE(dialogs, nullptr);
    }
    void TearDown() override {
        form.reset();
        // This flag lives outside the fixture, so a value left set would carry over into later
        // tests in the same process.
        Devices().UseVoltScale.store(false);
        WindowTestHome::TearDown();
    }
    // Declared before form so that it is destroyed after the window built on it.
    EngineFacade engine_;
    std::unique_ptr<TEasyAnalyzerForm> form;
    TMainWindowDialogs* dialogs = nullptr;
};

TEST_F(MainWindowDialogsTest, MenuEntriesOpenTheirWindows) {
    const QList<QAction*> config = form->Menus().Config1->actions();
    const auto cal = config.indexOf(dialogs->Cal1);
    // indexOf gives -1 for a missing entry; cal + 1 would then be 0 and could match Adjust at the
    // top of the menu.
    ASSERT_GE(cal, 0);
    EXPECT_EQ(config.indexOf(form->Menus().Adjust), cal + 1);
    EXPECT_TRUE(form->Menus().Curves1->actions().contains(dialogs->Smoothall1));
    EXPECT_FALSE(dialogs->Smoothall1->isVisible()) << "no overlay yet: nothing to smooth";

    form->Menus().Adjust->trigger();
    EXPECT_TRUE(dialogs->AdjForm->isVisible());
    form->Menus().Microphoneselector1->trigger();
    EXPECT_TRUE(dialogs->MicSelForm->isVisible());
    EXPECT_TRUE(dialogs->MicSelForm->SlotsRead());
    // The windows go with the main window.
    EXPECT_EQ(dialogs->MicSelForm->parentWidget(), form.get());
    EXPECT_EQ(dialogs->GetMicParsform->parentWidget(), form.get());
}

TEST_F(MainWindowDialogsTest, AlternativeUnitsReachTheLevelTitles) {
    dialogs->ShowVoltScaleForm();
    ASSERT_NE(dialogs->VoltScaleForm, nullptr);
    dialogs->VoltScaleForm->SetItemIndex(1);
    EXPECT_EQ(form->FResp().chFResp->LeftAxis().Title(), "dB[m/S2]");
    EXPECT_EQ(form->Spl().chSpectrum->LeftAxis().Title(), "dB[m/S2]");
    dialogs->VoltScaleForm->SetItemIndex(0);
    EXPECT_EQ(form->FResp().chFResp->LeftAxis().Title(), "[dBSPL]");
    // Only the start is compared because the spectrum title goes on with the bandwidth, as in
    // "[dBSPL, 1.47Hz BW]".
    EXPECT_TRUE(form->Spl().chSpectrum->LeftAxis().Title().startsWith("[dBSPL"));
}

} // namespace
} // namespace kel
