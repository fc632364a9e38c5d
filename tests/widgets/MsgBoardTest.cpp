/*
 * Exercises the message board, the timed message and the help bridge. Posted board text appears
 * only once events run, so those tests wait until the board is free before they read its lines.
 * The fixture's tests share board 0 and its show counter, which is why they compare against an
 * earlier count. The help tests swap the viewer for a recording callback, and that callback and
 * the help file are static settings that must be reset at the end.
 */
#include "widgets/MsgBoard.h"
#include "support/RecordingReporter.h"
#include "widgets/TimedMessageUnit.h"
#include "widgets/UseHTMLHelp.h"

#include "TestPrompter.h"
#include "WaitFor.h"

#include "dsp/ErrorReporter.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kel {
namespace {

using test::WaitFor;

class MessageBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        board_ = TMessageBoard::Board(0);
        ASSERT_NE(board_, nullptr);
        // Start from a hidden, free board.
        QCoreApplication::processEvents();
        // Hiding comes after the event run, because a text still pending from an earlier test
        // could otherwise bring the board back up.
        board_->hide();
        ASSERT_TRUE(MessageBoardFree());
    }
    QString Line(int i) const { return board_->StaticText(i)->text(); }
    TMessageBoard* board_ = nullptr;
};

TEST_F(MessageBoardTest, ShowsLinesUpToTheLastNonEmptyOne) {
    const int before = board_->ShowCounter();
    SetMessageBoardLines("Line 1", "", "Line 3");
    // The board stays busy from the post until the text is shown. No events run between these two
    // calls, so this cannot race.
    EXPECT_FALSE(MessageBoardFree());
    ASSERT_TRUE(WaitFor([] { return MessageBoardFree(); }));
    EXPECT_TRUE(board_->isVisible());
    EXPECT_EQ(Line(1), "Line 1");
    EXPECT_EQ(Line(2), "");
    EXPECT_EQ(Line(3), "Line 3");
    EXPECT_EQ(Line(4), "");
    EXPECT_EQ(board_->ShowCounter(), before + 1);
    // The title carries the new count: with 4 shows before, it ends in #5.
    EXPECT_EQ(board_->windowTitle(), QStringLiteral("Simple  #%1").arg(before + 1));
    EXPECT_TRUE(board_->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(MessageBoardTest, PendingTextDropsTheNextOne) {
    SetMessageBoardLines("first");
    SetMessageBoardLines("second"); // the first has not been shown yet
    ASSERT_TRUE(WaitFor([] { return MessageBoardFree(); }));
    // The second text is lost, not queued, so the first is still there once the board is free.
    EXPECT_EQ(Line(1), "first");
}

TEST_F(MessageBoardTest, ClearHidesAVisibleBoardAndKeepsAHiddenOneFree) {
    SetMessageBoardLines("shown");
    ASSERT_TRUE(WaitFor([] { return MessageBoardFree(); }));
    ASSERT_TRUE(board_->isVisible());
    // This word works as a command, yet it takes the same pending route as a text, hence the wait
    // before checking visibility.
    SetMessageBoardLines("CLEAR");
    ASSERT_TRUE(WaitFor([] { return MessageBoardFree(); }));
    EXPECT_FALSE(board_->isVisible());

    // To a hidden board, CLEAR posts nothing, and the board still takes the next text.
    const int counter = board_->ShowCounter();
    SetMessageBoardLines("CLEAR");
    EXPECT_TRUE(MessageBoardFree());
    // Running events here would let a wrongly posted message show up in the counter.
    QCoreApplication::processEvents();
    EXPECT_EQ(board_->ShowCounter(), counter);
    SetMessageBoardLines("after clear");
    ASSERT_TRUE(WaitFor([] { return MessageBoardFree(); }));
    EXPECT_TRUE(board_->isVisible());
    EXPECT_EQ(Line(1), "after clear");
}

TEST_F(MessageBoardTest, AcceptsTextFromOtherThreads) {
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i)
        senders.emplace_back([i] { SetMessageBoardLines(QStringLiteral("thread %1").arg(i)); });
    // Joining blocks the main thread without running events, so nothing is shown until all four
    // have sent. Which text gets in depends on scheduling, so only the prefix is checked.
    for (auto& t : senders) t.join();
    ASSERT_TRUE(WaitFor([] { return MessageBoardFree(); }));
    EXPECT_TRUE(Line(1).startsWith("thread "));
    EXPECT_TRUE(board_->isVisible());
}

TEST(MessageBoard, NumberedBoardsShowTheirOwnLines) {
    TMessageBoard board(3);
    board.SetBoardLines({"a", "b"});
    // Called directly, the board changes at once and no wait is needed. 0 shows it and 1 hides it.
    board.ShowBoardLines(0);
    EXPECT_TRUE(board.isVisible());
    EXPECT_EQ(board.windowTitle(), "MsgBoard ID=3  #1");
    EXPECT_EQ(board.StaticText(2)->text(), "b");
    EXPECT_EQ(board.StaticText(3)->text(), "");
    board.ShowBoardLines(1);
    EXPECT_FALSE(board.isVisible());
    board.close();
    EXPECT_EQ(board.ShowCounter(), 0); // reset on close
    // Closing resets the counter but leaves the board registered under its number.
    EXPECT_EQ(TMessageBoard::ExistingBoard(3), &board);
}

TEST(TimedMessage, ShowsForTheGivenTimeThenHides) {
    TTimedMessageForm form;
    form.ShowFor("Saved", 20, 14);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Panel1()->text(), "Saved");
    EXPECT_EQ(form.Panel1()->font().pointSize(), 14);
    EXPECT_EQ(form.Timer1()->interval(), 20);
    ASSERT_TRUE(WaitFor([&] { return !form.isVisible(); }));
    // The timer must be stopped as well, or it would keep firing on a hidden form.
    EXPECT_FALSE(form.Timer1()->isActive());

    form.ShowFor("negative", -5, 10);
    // A negative duration is raised to 0, so the form hides as soon as events run.
    EXPECT_EQ(form.Timer1()->interval(), 0);
    ASSERT_TRUE(WaitFor([&] { return !form.isVisible(); }));
}

TEST(TimedMessage, GoesThroughThePrompter) {
    // The recorder has to exist before the call, which then reaches it with text, duration and
    // font size unchanged.
    test::RecordingPrompter p;
    ShowTimedMessage("Marker set", 1500, 12);
    ASSERT_EQ(p.timed.size(), 1u);
    EXPECT_EQ(p.timed[0].text, "Marker set");
    EXPECT_EQ(p.timed[0].durationMs, 1500);
    EXPECT_EQ(p.timed[0].fontSize, 12);
}

TEST(HelpBridge, MapsRequestsToViewerCalls) {
    EXPECT_EQ(MapHelpCommand(HELP_CONTEXT, 65), (HtmlHelpCall{HH_HELP_CONTEXT, 65, false}));
    EXPECT_EQ(MapHelpCommand(HELP_CONTEXTPOPUP, 50), (HtmlHelpCall{HH_HELP_CONTEXT, 50, false}));
    // The data value survives only where the viewer call uses it: quit turns 9 into 0 and the
    // index request drops its 7, while the key request keeps it.
    EXPECT_EQ(MapHelpCommand(HELP_QUIT, 9), (HtmlHelpCall{HH_CLOSE_ALL, 0, true}));
    EXPECT_EQ(MapHelpCommand(HELP_KEY, 7), (HtmlHelpCall{HH_DISPLAY_INDEX, 7, false}));
    EXPECT_EQ(MapHelpCommand(HELP_INDEX, 7), (HtmlHelpCall{HH_DISPLAY_TOPIC, 0, false}));
}

TEST(HelpBridge, OpensTheHelpFileOrTellsItIsMissing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<QUrl> opened;
    TUseHTMLHelp::SetOpener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    test::RecordingReporter reporter;

    const QString chm = dir.filePath("Kelvora 6 Help.chm");
    TUseHTMLHelp::SetHelpFile(chm);
    // The path is only a name so far, with no file behind it. The request still counts as handled,
    // because the failure goes to the reporter.
    EXPECT_TRUE(TUseHTMLHelp::HelpCommand(HELP_CONTEXT, 65));
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(reporter.messages.size(), 1u);
    // The message names the folder and every name that was looked for.
    const std::string folder = QDir(dir.path()).absolutePath().toStdString() + "/";
    EXPECT_EQ(reporter.messages[0], "The help file \"Kelvora 6 Help.chm\" was not found in " + folder +
                                        " (looked for \"Kelvora 6 Help.html\", \"Kelvora 6 Help.pdf\" and "
                                        "\"Kelvora 6 Help.chm\").");
    TUseHTMLHelp::SetHelpFile({});
    ShowHelpContext(65);
    ASSERT_EQ(reporter.messages.size(), 2u);
    EXPECT_EQ(reporter.messages[1], "No help file is set.");
    TUseHTMLHelp::SetHelpFile(chm);

    // Opening for writing creates an empty file, and the temporary object closes it again. Only
    // its existence matters here.
    QFile(chm).open(QIODevice::WriteOnly);
    ShowHelpContext(65);
    ASSERT_EQ(opened.size(), 1u);
    // For this format the URL is the bare file, without the context number 65.
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(chm));

    // An HTML edition beside it is preferred and opened at the context's anchor.
    const QString html = dir.filePath("Kelvora 6 Help.html");
    QFile(html).open(QIODevice::WriteOnly);
    ShowHelpContext(101);
    ASSERT_EQ(opened.size(), 2u);
    // The setting still names the .chm file. The local path leaves out the anchor, so the two are
    // checked separately.
    EXPECT_EQ(opened[1].toLocalFile(), html);
    EXPECT_EQ(opened[1].fragment(), "context-101");

    EXPECT_TRUE(TUseHTMLHelp::HelpCommand(HELP_QUIT, 0)); // handled, nothing opened
    EXPECT_EQ(opened.size(), 2u);

    // The callback refers to the local vector, so it must be removed before that vector goes out
    // of scope.
    TUseHTMLHelp::SetOpener(nullptr);
    TUseHTMLHelp::SetHelpFile({});
}

} // namespace
} // namespace kel
