/*
 * Checks how message kinds and button sets become box requests, how answers become dialog result
 * codes, and how controls can be set without running their handlers. Tests that show boxes first
 * create a RecordingPrompter, which supplies the answers and collects the requests; it is not
 * passed to the calls under test, so it has to exist before them. The reporter test also needs the
 * event loop to run, because messages from another thread are queued.
 */
#include "widgets/AppMessage.h"

#include "TestPrompter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace kel {
namespace {

TEST(AppMessage, ButtonSetsCaptionsAndIcons) {
    struct Case {
        MsgDlgButtons buttons;
        BoxButtons shown;
    } cases[] = {
        {mbYes | mbNo, BoxButtons::YesNo},
        {mbOK, BoxButtons::Ok},
        {0, BoxButtons::Ok},
        {mbOK | mbCancel, BoxButtons::OkCancel},
        {mbYes | mbNo | mbCancel, BoxButtons::YesNoCancel},
        {mbAbort | mbRetry | mbIgnore, BoxButtons::Ok},
        {mbCancel, BoxButtons::OkCancel},
        {mbYesToAll | mbNo, BoxButtons::Ok},
    };
    // Sets without an exact match fall back: Cancel alone still gets OkCancel, while the empty
    // set, Abort/Retry/Ignore and YesToAll with No end as a plain Ok box.
    for (const auto& c : cases) {
        const MessageBoxRequest r = AppMessageBoxRequest("q", MsgDlgType::mtConfirmation, c.buttons);
        EXPECT_EQ(r.buttons, c.shown) << c.buttons;
        EXPECT_TRUE(r.topMost);
    }
    const MessageBoxRequest info = AppMessageBoxRequest("i", MsgDlgType::mtInformation, mbOK);
    EXPECT_EQ(info.caption, "Kelvora Note");
    EXPECT_EQ(info.icon, BoxIcon::Exclamation);
    for (MsgDlgType t :
         {MsgDlgType::mtWarning, MsgDlgType::mtError, MsgDlgType::mtConfirmation, MsgDlgType::mtCustom}) {
        const MessageBoxRequest r = AppMessageBoxRequest("w", t, mbOK);
        EXPECT_EQ(r.caption, "Kelvora");
        EXPECT_EQ(r.icon, BoxIcon::Information);
    }
}

TEST(AppMessage, ResultCodes) {
    test::RecordingPrompter p;
    // One answer is used per call, in this order. Yes, No, Cancel and Abort keep their own codes,
    // while Ok, no answer and Retry all come back as 1.
    p.answers = {IdYes, IdNo, IdCancel, IdAbort, IdOk, NoAnswer, IdRetry};
    const int expected[] = {6, 7, 2, 3, 1, 1, 1};
    for (int e : expected)
        EXPECT_EQ(AppMessageDlg("Delete?", MsgDlgType::mtConfirmation, mbYes | mbNo, 0), e);
    ASSERT_EQ(p.boxes.size(), 7u);
    EXPECT_EQ(p.boxes[0].text, "Delete?");
    EXPECT_EQ(p.boxes[0].buttons, BoxButtons::YesNo);
}

TEST(AppMessage, ShowAppMessageIsAnOkBox) {
    test::RecordingPrompter p;
    ShowAppMessage("File not found");
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_EQ(p.boxes[0].caption, "Kelvora Message");
    EXPECT_EQ(p.boxes[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(p.boxes[0].icon, BoxIcon::Exclamation);
    EXPECT_FALSE(p.boxes[0].topMost);
}

TEST(AppMessage, ReporterShowsOtherThreadsMessagesOnTheGuiThread) {
    test::RecordingPrompter p;
    AppMessageReporter reporter;
    std::thread worker([&] { reporter.ShowMessage("from the engine"); });
    // Joining first means the worker's call has already returned, so the empty list below is no
    // matter of timing.
    worker.join();
    EXPECT_TRUE(p.boxes.empty()); // queued, not shown from the worker
    QCoreApplication::processEvents();
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_EQ(p.boxes[0].text, "from the engine");
    // On the GUI thread the box comes at once, without another round of the event loop.
    reporter.ShowMessage("direct");
    EXPECT_EQ(p.boxes.size(), 2u);
}

TEST(AppMessage, SilentSettersRunNoHandlerAndKeepIt) {
    QCheckBox box;
    int boxRuns = 0;
    QObject::connect(&box, &QCheckBox::toggled, [&] { ++boxRuns; });
    SetCheckBoxSilently(&box, true);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(boxRuns, 0);
    box.setChecked(false); // the handler is still attached
    EXPECT_EQ(boxRuns, 1);

    QAction item("Show degree");
    // An action has to be checkable before its checked state counts and toggled is sent.
    item.setCheckable(true);
    int itemRuns = 0;
    QObject::connect(&item, &QAction::toggled, [&] { ++itemRuns; });
    SetMenuCheckedSilently(&item, true);
    EXPECT_TRUE(item.isChecked());
    EXPECT_EQ(itemRuns, 0);
    item.setChecked(false);
    EXPECT_EQ(itemRuns, 1);

    SetCheckBoxSilently(nullptr, true); // nothing for a missing control
    SetMenuCheckedSilently(nullptr, true);
}

} // namespace
} // namespace kel
