#pragma once
// The window that shows the equalizer's biquad coefficient listing as read-only text and lets the user
// save it as a text file or copy it. The equalizer designer fills the text (BiquadListText) and shows
// the window; the window neither builds nor checks the listing.
//
// Window thread only.

#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QMenuBar;
class QPlainTextEdit;

namespace kel {

class TBQExportForm : public QWidget {
    Q_OBJECT
public:
    explicit TBQExportForm(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QAction *File1 = nullptr, *SelectAll1 = nullptr, *Copy1 = nullptr;

    // The file the listing is saved to (SaveDialog1); an empty name cancels. The default asks with a
    // file dialog.
    std::function<QString()> ChooseSaveFile;
    // Shows why a save failed; the default shows a warning box.
    std::function<void(const QString&)> ReportError;

    // Replaces the listing ("\r\n" or "\n" between lines).
    void SetText(const QString& text);

    // "FileSave": the memo's lines to the chosen file, replacing it without a further question. False
    // when cancelled or the write failed (reported).
    bool File1Click();
    // "Select All" and "CopyToClipboard" (the selection only: nothing while nothing is selected).
    void SelectAll1Click();
    void Copy1Click();
};

} // namespace kel
