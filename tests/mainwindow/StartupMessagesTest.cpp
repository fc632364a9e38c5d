// What a user is told without looking at a console: problems in the sound backend's settings reach
// the message board once, and help without a help file says where it was looked for.

#include "dsp/RateConfig.h"
#include "engine/Clock.h"
#include "engine/session/SessionEngine.h"
#include "io/Paths.h"
#include "mainwindow/EAmain.h"
#include "platform/audio/SimRig.h"
#include "widgets/ChartTestApp.h"
#include "widgets/MsgBoard.h"
#include "widgets/UseHTMLHelp.h"

#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>

#include <filesystem>
#include <utility>

namespace kel {
namespace {

namespace fs = std::filesystem;

// Stands in for the sound engine, so that each test decides which problems the form finds at its
// first show.
class ProblemEngine : public EngineFacade {
public:
    std::vector<std::string> problems;
    int defaultCurves = 0;
    // std::exchange gives the list away and leaves an empty one behind, so a second call returns
    // nothing.
    std::vector<std::string> TakeStartupProblems() override { return std::exchange(problems, {}); }
    void SetDefaultMicCurve() override { ++defaultCurves; }
};

class StartupProblems : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        // The process id in the name keeps test runs going on at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("kel_sp_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "Kelvora");
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        // The flag lives outside the fixture, so it is cleared before and after each test and
        // cannot carry over from one form to the next.
        SetClosing(false);
        // The board is borrowed: the fixture hides it but does not delete it, and it is still
        // there after the form is gone.
        board_ = TMessageBoard::Board(0);
        board_->hide();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        board_->hide();
        SetClosing(false);
        fs::remove_all(dir_);
    }
    // Runs the first show (twice: the second repeats nothing) and delivers the board's posted text.
    void ShowForm(ProblemEngine& engine) {
        TEasyAnalyzerForm::Options o;
        o.engine = &engine;
        o.clock = &clock_;
        o.watchDevices = false;
        o.installAsHost = false;
        // The form keeps using the engine and the clock through pointers, so both must outlive it.
        // It is destroyed when ShowForm returns, and the tests then look at the board alone.
        TEasyAnalyzerForm form(o);
        form.FormShow();
        QCoreApplication::processEvents();
        form.FormShow();
        QCoreApplication::processEvents();
    }
    // Board lines count from 1 and the vector from 0, so lines[0] holds StaticText(1).
    std::vector<QString> Lines() const {
        std::vector<QString> out;
        for (int i = 1; i <= TMessageBoard::kLines; ++i) out.push_back(board_->StaticText(i)->text());
        return out;
    }

    fs::path dir_;
    ManualClock clock_;
    TMessageBoard* board_ = nullptr;
};

TEST_F(StartupProblems, ShownOnceOnTheMessageBoard) {
    ProblemEngine engine;
    engine.problems = {"Simulator.ini: Gain=abc ignored", "Simulator.ini: Filter1=bandpass,100,1 ignored"};
    // The board is shared by the tests, so only the growth of its counter means something, not its
    // value.
    const int shown = board_->ShowCounter();
    ShowForm(engine);
    EXPECT_TRUE(board_->isVisible());
    EXPECT_EQ(board_->ShowCounter(), shown + 1);
    const std::vector<QString> lines = Lines();
    EXPECT_EQ(lines[0], "Simulator.ini: Gain=abc ignored");
    EXPECT_EQ(lines[1], "Simulator.ini: Filter1=bandpass,100,1 ignored");
    EXPECT_EQ(lines[2], "");
    // The board counts as free although it is still visible.
    EXPECT_TRUE(MessageBoardFree());
}

TEST_F(StartupProblems, MoreThanTheBoardHoldsEndsWithACount) {
    ProblemEngine engine;
    for (int i = 1; i <= 9; ++i) engine.problems.push_back("problem " + std::to_string(i));
    ShowForm(engine);
    const std::vector<QString> lines = Lines();
    // Nine problems fill six lines, and the seventh line counts the rest: 9 - 6 = 3.
    EXPECT_EQ(lines[5], "problem 6");
    EXPECT_EQ(lines[6], "... and 3 more problems in the simulator's settings");
}

TEST_F(StartupProblems, NoProblemsLeaveTheBoardAlone) {
    ProblemEngine engine;
    // The counter would also reveal a board that was shown and hidden again, which isVisible
    // cannot.
    const int shown = board_->ShowCounter();
    ShowForm(engine);
    EXPECT_FALSE(board_->isVisible());
    EXPECT_EQ(board_->ShowCounter(), shown);
}

// The help file is the program's from creation on; "Help" without it names the folder (F1 runs the
// same command through the key preview).
TEST_F(StartupProblems, HelpWithoutAHelpFileSaysWhereItWasLookedFor) {
    test::RecordingReporter reporter;
    int opened = 0;
    TUseHTMLHelp::SetOpener([&](const QUrl&) { return ++opened > 0; });
    // Starting without a help file proves that creating the form sets the name checked below.
    TUseHTMLHelp::SetHelpFile({});
    ProblemEngine engine;
    TEasyAnalyzerForm::Options o;
    o.engine = &engine;
    o.clock = &clock_;
    o.watchDevices = false;
    o.installAsHost = false;
    TEasyAnalyzerForm form(o);
    EXPECT_EQ(engine.defaultCurves, 1); // the flat microphone curve is in force from creation on
    std::string exeFolder;
    GetExeFolder(exeFolder);
    EXPECT_EQ(TUseHTMLHelp::HelpFile().toStdString(), exeFolder + "Kelvora 6 Help.chm");

    auto* help = form.findChild<QAction*>("Help1");
    ASSERT_NE(help, nullptr);
    help->trigger();
    // The test relies on there being no such help file in the program's folder; the opener must
    // then not be reached.
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_NE(reporter.messages[0].find("not found in " + exeFolder + " (looked for"), std::string::npos)
        << reporter.messages[0];
    // The opener refers to a local variable, so it has to be removed before the test returns.
    TUseHTMLHelp::SetOpener(nullptr);
}

// The program's engine hands out its rig's problems once.
TEST_F(StartupProblems, TheEngineHandsOutTheRigsProblemsOnce) {
    SimSettings s = SimSettings::Identity();
    // This file is never created, so the rig adds a second problem behind the one passed to its
    // constructor.
    s.roomIr = (dir_ / "missing.wav").string();
    SimRig rig(s, SimPacing::Stepped, {"Simulator.ini: Gain=abc ignored"});
    // The engine works on the rig through a pointer; the rig is declared first and is therefore
    // destroyed last.
    std::unique_ptr<EngineFacade> engine = MakeSystemEngine(&rig);
    const std::vector<std::string> first = engine->TakeStartupProblems();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], "Simulator.ini: Gain=abc ignored");
    EXPECT_NE(first[1].find("missing.wav"), std::string::npos);
    EXPECT_TRUE(engine->TakeStartupProblems().empty());
    engine->Shutdown();
}

} // namespace
} // namespace kel
