// The end of the program with a feature window open, on the stepped rig and in the program's own
// message loop: each way a user ends it ends the loop, closes every window and lets go of the audio
// device, also when the window that ends it had hidden the main window.

#include "engine/devices/PlayState.h"
#include "mainwindow/CalStationMainSide.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/MenuCommands.h"
#include "support/MainWindowRig.h"
#include "widgets/TestPrompter.h"
#include "windows/CalCtl.h"
#include "windows/GeneratorUnit.h"
#include "windows/PSTUnit.h"
#include "windows/V3Drivers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

namespace kel {
namespace {

class ProgramEndRig : public test::MainWindowRig {
protected:
    // The main window's "Exit" in its "File" menu.
    QAction* ExitEntry() const {
        for (QAction* a : form_->Menus().File1->actions())
            if (a->text() == "Exit") return a;
        return nullptr;
    }

    test::RecordingPrompter prompter;
};

struct EndCase {
    const char* name;
    // Opens the window as a user does and hands it back.
    std::function<QWidget*(TEasyAnalyzerForm&)> open;
    // How the user ends the program then.
    enum { ItsClose, MainExit, MainClose } end;
};

const EndCase kEndCases[] = {
    {"BoardTestClosed",
     [](TEasyAnalyzerForm& f) -> QWidget* {
         // Photo-sync on (the driver window opens), then the board test by its access code.
         f.FResp().btnPhotosync->click();
         f.Parts().Commands->RunAccessCode(AccessCode::PhotoSyncTest);
         return f.Parts().PhotoSyncTest;
     },
     EndCase::ItsClose},
    {"StationClosed",
     [](TEasyAnalyzerForm& f) -> QWidget* {
         return OpenCalStationWindow(f) ? f.findChild<TfrmCalCtl*>() : nullptr;
     },
     EndCase::ItsClose},
    {"DriverWindowThenExit",
     [](TEasyAnalyzerForm& f) -> QWidget* {
         f.FResp().btnPhotosync->click();
         return f.Parts().Driver;
     },
     EndCase::MainExit},
    {"GeneratorThenMainWindowClosed",
     [](TEasyAnalyzerForm& f) -> QWidget* {
         f.Menus().Generator1->trigger();
         return f.findChild<TGeneratorForm*>();
     },
     EndCase::MainClose},
};

class ProgramEnd : public ProgramEndRig, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEnd, EndsTheLoopClosesEveryWindowAndLetsGoOfTheDevice) {
    const EndCase& c = GetParam();
    test::RigWindowOptions o;
    o.Sim.model = 96000; // the board test and photo-sync need the 96 kHz model
    o.Sim.gainDb = SimSettings::DefaultGainDb(96000);
    o.Shown = true;
    ASSERT_NO_FATAL_FAILURE(Open(o));
    QWidget* window = c.open(*form_);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());

    // The user's action runs inside the program's loop. Should the loop not end, the guard ends it
    // after many idle rounds (a count, not a time) with a code of its own.
    constexpr int kStuck = 77;
    int rounds = 0;
    QTimer guard;
    guard.setInterval(0);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (++rounds > 1) {
            if (rounds > 5000) QCoreApplication::exit(kStuck);
            return;
        }
        switch (c.end) {
        case EndCase::ItsClose:
            window->close();
            break;
        case EndCase::MainExit:
            ExitEntry()->trigger();
            break;
        case EndCase::MainClose:
            form_->close();
            break;
        }
    });
    guard.start();
    const int rc = RunMessageLoop(*form_);
    guard.stop();

    EXPECT_EQ(rc, 0) << "the message loop went on after the end";
    EXPECT_TRUE(form_->IsClosed());
    EXPECT_FALSE(engine_->Streaming()) << "the audio device is still held";
    EXPECT_FALSE(form_->isVisible());
    for (QWidget* w : form_->findChildren<QWidget*>()) {
        if (!w->isWindow()) continue;
        EXPECT_FALSE(w->isVisible()) << "still open: " << w->metaObject()->className() << " \""
                                     << w->windowTitle().toStdString() << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(FromEachWindow, ProgramEnd, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& i) {
                             return std::string(i.param.name);
                         });

} // namespace
} // namespace kel
