#pragma once
// Modal questions go through this seam, so that flows which ask the user can run in tests without
// a modal loop: the program installs nothing and gets real message boxes; a test installs a
// Prompter that records each box and answers it.

#include <QString>

class QWidget;

namespace kel {

// The buttons a box offers and the icon it carries.
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class BoxIcon { None, Information, Exclamation };

// What the user answered (the system's button identifiers); NoAnswer when no box could be shown.
enum BoxAnswer : int {
    NoAnswer = 0,
    IdOk = 1,
    IdCancel = 2,
    IdAbort = 3,
    IdRetry = 4,
    IdIgnore = 5,
    IdYes = 6,
    IdNo = 7
};

struct MessageBoxRequest {
    QString text;
    QString caption;
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::None;
    bool topMost = false; // stays above the program's always-on-top windows
    // The window the box belongs to (centred on it); null: the active window.
    QWidget* parent = nullptr;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual BoxAnswer ShowMessageBox(const MessageBoxRequest& request) = 0;
    // A message that shows for durationMs and goes away by itself; by default the timed message window.
    virtual void ShowTimedMessage(const QString& text, int durationMs, int fontSize);
};

// The prompter in force: the installed one, else the one that shows QMessageBox.
Prompter& GetPrompter();
// Installs a prompter (nullptr restores the message boxes); the caller keeps it alive while installed.
void SetPrompter(Prompter* prompter);

} // namespace kel
