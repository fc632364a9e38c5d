#pragma once
// The program's message boxes: every window tells the user of results and failures and asks its
// confirmations through these, so the boxes look the same everywhere and stay above the program's
// always-on-top windows. The boxes are shown through the Prompter seam.

#include "dsp/ErrorReporter.h"
#include "widgets/Prompter.h"

#include <QString>
#include <cstdint>

class QAction;
class QCheckBox;

namespace kel {

enum class MsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum MsgDlgBtn : std::uint32_t {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
};
using MsgDlgButtons = std::uint32_t; // a set of MsgDlgBtn

// Result codes the callers compare against.
enum ModalResult : int { mrOk = 1, mrCancel = 2, mrAbort = 3, mrYes = 6, mrNo = 7 };

// An OK box with the caption "Kelvora Message" and the exclamation icon; the answer is ignored.
void ShowAppMessage(const QString& msg);

// A box with a choice of buttons; returns 1 (OK), 2 (Cancel), 3 (Abort), 6 (Yes) or 7 (No).
// A box that cannot be shown counts as OK. The help context is not used.
int AppMessageDlg(const QString& msg, MsgDlgType type, MsgDlgButtons buttons, int helpCtx);
// As AppMessageDlg; the position is not used (the window system places the box).
int AppMessageDlgBox(const QString& msg, MsgDlgType type, MsgDlgButtons buttons, int helpCtx, int x, int y);

// The box AppMessageDlgBox shows for these arguments, and the result code of an answer.
MessageBoxRequest AppMessageBoxRequest(const QString& msg, MsgDlgType type, MsgDlgButtons buttons);
int AppMessageResult(BoxAnswer answer);

// Set a check state from code without running the control's handlers (nothing for nullptr).
void SetCheckBoxSilently(QCheckBox* box, bool checked);
void SetMenuCheckedSilently(QAction* item, bool checked);

// Shows messages of library and engine code with ShowAppMessage on the GUI thread; callable from
// any thread (a message from another thread is queued, never waited for).
class AppMessageReporter final : public ErrorReporter {
public:
    void ShowMessage(const std::string& text) override;
};

} // namespace kel
