#pragma once
// The calibration dialog: the user picks the microphone's calibration file from disk ("local") or has
// it fetched from the calibration server by the microphone's serial number ("web"). Apply makes the
// file the current calibration, remembers it in "Kelvora.ini" and keeps a copy in the public data
// folder. Loading and rebuilding are the calibration module's; the transfer is CalDownload's.
//
// Window thread only. The transfer runs on a helper thread while the dialog waits disabled behind a
// progress note with Cancel, so the program's windows keep painting however long the server takes
// (up to the transfer's timeouts) and the user can give up at any time.

#include "engine/devices/CalDownload.h"

#include <QDialog>

#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;

namespace kel {

inline constexpr const char* CalNotSelectedText =
    "New Mic Correction File has not been selected (click on the yellow folder button)";
inline constexpr const char* CalLocalLoadFailedText = "Kelvora was unable to load the calibration file.";
inline constexpr const char* CalTurnedOffText =
    "Mic Calibration has been turned OFF - you must restart program to re-enable";
inline constexpr const char* SernoFormText =
    "There must be seven (7) characters in the serial number.\r\n(First two must be numeric, third is letter "
    "or numeric, last four are numeric.)";
// The not-found message for a serial; the reason, when given, follows on its own line.
QString CalNotFoundText(const QString& serno, const QString& reason = {});

// The serial number entry of the download.
class TSernoForm : public QDialog {
    Q_OBJECT
public:
    explicit TSernoForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* MaskEdit1 = nullptr;
    QPushButton* BitBtn1 = nullptr;   // "Look Up"
    QPushButton* btnCancel = nullptr; // "Cancel"
    // The serial of the last look-up.
    std::string Serno;

    // "Look Up": a serial of the right form closes the dialog with 1; any other shows the rule and
    // the dialog stays open.
    void BitBtn1Click();
    void reject() override { done(2); }
};

class TGetMicParsform : public QDialog {
    Q_OBJECT
public:
    explicit TGetMicParsform(QWidget* parent = nullptr);

    QPushButton* btnApply = nullptr;
    QPushButton* btnCancel = nullptr;
    QGroupBox* gbKV2 = nullptr;
    QLineEdit* FileNameEd = nullptr;
    QPushButton* BitBtn1 = nullptr;     // "web"
    QPushButton* OpenFileBtn = nullptr; // "local"
    TSernoForm* SernoForm = nullptr;

    // The open dialog's file name: the file Apply remembers.
    QString OpenDialogFileName;

    // Seams of the modal steps (the defaults show the real windows).
    std::function<QString(const QString& startFile)> ChooseFile;
    std::function<int(TSernoForm&)> RunSernoForm;
    // The main window rebuilds its caption (by default the engine's caption is published).
    std::function<void()> CaptionChanged;
    DownloadLimits Limits;
    // Shown while a transfer runs (null otherwise): what is fetched, for how long, and its Cancel.
    QProgressDialog* DownloadProgress = nullptr;
    // Set once the user confirmed "Use NO CALIBRATION at all?"; the calibration command refuses the
    // dialog until the program restarts. The correction in force stays in force.
    bool UseNoCalibration = false;

    // Apply with its rules; returns whether the dialog closed.
    bool btnApplyClick();
    // "local": choose a file and load it (applied at once on success).
    void OpenFileBtnClick();
    // "web": ask the serial and fetch its file until it loads or the user gives up.
    void BitBtn1Click();
    // A right click on Cancel with Shift held.
    void btnCancelMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void FormShow();

    void reject() override { done(2); }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    DownloadResult FetchOnHelperThread(const CalDownloadNames& names);
    void RebuildCaption();
};

// The calibration menu command: refuses while the calibration is turned off, otherwise pre-fills the
// dialog with the file of the last Apply and shows it modally.
void Cal1Click(TGetMicParsform& form);

} // namespace kel
