/*
 * Turns messages into modal boxes and the answers into the callers' result codes. The dialog
 * functions build a MessageBoxRequest, hand it to the current Prompter and translate the BoxAnswer
 * that comes back. The current Prompter is an atomic pointer, with a QMessageBox implementation as
 * the fallback when it is null. Text reported from other threads goes through AppMessageReporter,
 * which queues it to the application's thread first.
 */
#include "widgets/AppMessage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QThread>

#include <atomic>

namespace kel {
namespace {

class MessageBoxPrompter final : public Prompter {
public:
    BoxAnswer ShowMessageBox(const MessageBoxRequest& r) override {
        // The cast fails both without an application object and with one that has no widget
        // support; a QMessageBox can be created in neither case.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return NoAnswer;
        // Widgets may be used only on the application's thread, so a call from another one gets
        // NoAnswer at once instead of a box.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) return NoAnswer;
        // Without a parent the box attaches to the active window, which may itself be null; the
        // box is then a top-level window of its own.
        QMessageBox box(r.parent ? r.parent : QApplication::activeWindow());
        box.setWindowTitle(r.caption);
        box.setText(r.text);
        switch (r.icon) {
        case BoxIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case BoxIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case BoxIcon::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        }
        switch (r.buttons) {
        case BoxButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case BoxButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case BoxButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case BoxButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        }
        if (r.topMost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        const int answer = box.exec();
        switch (answer) {
        case QMessageBox::Ok:
            return IdOk;
        case QMessageBox::Cancel:
            return IdCancel;
        case QMessageBox::Yes:
            return IdYes;
        case QMessageBox::No:
            return IdNo;
        case QMessageBox::Abort:
            return IdAbort;
        default:
            // Closing a box without a Cancel button: the system reports its only or escape button.
            return r.buttons == BoxButtons::YesNo ? IdNo : r.buttons == BoxButtons::Ok ? IdOk : IdCancel;
        }
    }
};

MessageBoxPrompter gMessageBoxPrompter;
// Null selects gMessageBoxPrompter. The pointer is not owned: whoever sets a prompter must keep it
// alive while boxes can still be asked for.
std::atomic<Prompter*> gPrompter{nullptr};

} // namespace

Prompter& GetPrompter() {
    Prompter* p = gPrompter.load(std::memory_order_acquire);
    return p ? *p : gMessageBoxPrompter;
}

// The release store pairs with the acquire load in GetPrompter, so a thread that sees the new
// pointer also sees the object fully built. Passing nullptr brings back the message box.
void SetPrompter(Prompter* prompter) {
    gPrompter.store(prompter, std::memory_order_release);
}

void ShowAppMessage(const QString& msg) {
    MessageBoxRequest r;
    r.text = msg;
    r.caption = QStringLiteral("Kelvora Message");
    r.buttons = BoxButtons::Ok;
    r.icon = BoxIcon::Exclamation;
    r.topMost = false;
    GetPrompter().ShowMessageBox(r);
}

// Only the mbYes and mbCancel bits decide the buttons. mbYes | mbNo | mbCancel is 1 + 2 + 8 = 11
// and gives YesNoCancel, mbOK | mbCancel is 12 and gives OkCancel, and a set with neither bit,
// such as mbRetry alone, gives a plain OK box.
MessageBoxRequest AppMessageBoxRequest(const QString& msg, MsgDlgType type, MsgDlgButtons buttons) {
    MessageBoxRequest r;
    r.text = msg;
    const bool yes = (buttons & mbYes) != 0;
    if (buttons & mbCancel)
        r.buttons = yes ? BoxButtons::YesNoCancel : BoxButtons::OkCancel;
    else
        r.buttons = yes ? BoxButtons::YesNo : BoxButtons::Ok;
    r.topMost = true;
    // The information type is the one told apart: "Note" with the exclamation icon.
    if (type == MsgDlgType::mtInformation) {
        r.caption = QStringLiteral("Kelvora Note");
        r.icon = BoxIcon::Exclamation;
    } else {
        r.caption = QStringLiteral("Kelvora");
        r.icon = BoxIcon::Information;
    }
    return r;
}

int AppMessageResult(BoxAnswer answer) {
    switch (answer) {
    case IdCancel:
        return mrCancel;
    case IdAbort:
        return mrAbort;
    case IdYes:
        return mrYes;
    case IdNo:
        return mrNo;
    // IdOk and NoAnswer both end here, so a caller cannot tell a box that was never shown from one
    // confirmed with OK.
    default:
        return mrOk;
    }
}

int AppMessageDlgBox(const QString& msg, MsgDlgType type, MsgDlgButtons buttons, int /*helpCtx*/, int /*x*/,
                     int /*y*/) {
    return AppMessageResult(GetPrompter().ShowMessageBox(AppMessageBoxRequest(msg, type, buttons)));
}

int AppMessageDlg(const QString& msg, MsgDlgType type, MsgDlgButtons buttons, int helpCtx) {
    return AppMessageDlgBox(msg, type, buttons, helpCtx, 0, 0);
}

void SetCheckBoxSilently(QCheckBox* box, bool checked) {
    if (!box) return;
    // The blocker restores the previous blocking state when it goes out of scope, so nested use
    // does not unblock signals too early.
    const QSignalBlocker block(box);
    box->setChecked(checked);
}

void SetMenuCheckedSilently(QAction* item, bool checked) {
    if (!item) return;
    const QSignalBlocker block(item);
    item->setChecked(checked);
}

void AppMessageReporter::ShowMessage(const std::string& text) {
    QCoreApplication* app = QCoreApplication::instance();
    const QString msg = QString::fromStdString(text);
    if (!app || QThread::currentThread() == app->thread()) {
        ShowAppMessage(msg);
        return;
    }
    // The lambda holds its own copy of the text, since the caller's string may be gone when the
    // event loop runs it. Queuing also keeps the reporting thread from waiting until the user
    // closes the box.
    QMetaObject::invokeMethod(
        app, [msg] { ShowAppMessage(msg); }, Qt::QueuedConnection);
}

} // namespace kel
