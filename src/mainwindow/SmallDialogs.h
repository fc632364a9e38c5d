#pragma once
// The small windows the main window and the curve commands open for one question or one setting. The
// callers fill them, show them (modally unless said otherwise) and read the result or the values they
// write. Results follow the modal convention: 1 OK, 2 cancel, 6 yes; the three-button box adds -1
// and 3. Closing a window by its frame counts as cancel (2).
//
// Window thread only.

#include <QDialog>
#include <QSplashScreen>

#include <functional>
#include <string>

class QCheckBox;
class QDate;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace kel {

class TBitBtnWithColor;
class TEditRealSpin;

// The three-button box: the caller sets the captions and the message before showing it.
class TCustomModalForm : public QDialog {
    Q_OBJECT
public:
    explicit TCustomModalForm(QWidget* parent = nullptr);
    QString Btn1Caption, Btn2Caption, Btn3Caption, MsgText;
    QLabel* StaticText1 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;
    QPushButton* BitBtn1 = nullptr; // cancel
    // Applies the captions and the message (runs on every show).
    void FormShow();
    void reject() override { done(2); }

protected:
    void showEvent(QShowEvent* e) override;
};

class TTextEditorForm : public QDialog {
    Q_OBJECT
public:
    explicit TTextEditorForm(QWidget* parent = nullptr);
    QPlainTextEdit* TextMemo = nullptr;
    QPushButton *btnDone = nullptr, *btnOkSave = nullptr, *btnCancel = nullptr;
    // Shows "Done" (true) or "Save" (false), never both.
    void SetDoneMode(bool done);
    bool DoneMode() const;
    void done(int r) override; // every close returns the window to "Save"
    void reject() override { done(2); }
};

// Never shown: the parent of controls that are out of use.
class THideStuffForm : public QWidget {
    Q_OBJECT
public:
    explicit THideStuffForm(QWidget* parent = nullptr);
};

inline constexpr const char* ProgramVersionText = "Version 6.061";
inline constexpr const char* ProgramWebAddress = "https://www.kelvora.com";

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    QLabel *Version = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QPushButton* Panel2 = nullptr; // "OK"
    // Opens the web address (the default browser by default).
    std::function<void(const QString&)> OpenUrl;
    void reject() override { done(1); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// The splash's version line: "v6.061  " and the month and year of the date ("December 2026").
QString SplashVersionText(const QDate& date);

// The start-up picture; when shown it carries the version line of the current month.
class TSplash : public QSplashScreen {
    Q_OBJECT
public:
    explicit TSplash(const QPixmap& picture);
    QString Label3() const { return message(); }

protected:
    void showEvent(QShowEvent* e) override;
};

// The warning that automatic gain is still on while measuring (not modal).
class TfrmAutoWarn : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAutoWarn(QWidget* parent = nullptr);
    TBitBtnWithColor* BitBtn1 = nullptr; // "(leave it for now)"
    TBitBtnWithColor* BitBtn2 = nullptr; // "turn off the AutoGain"
    TBitBtnWithColor* BitBtn3 = nullptr; // "stop warning me here!"
    // Every button restarts the warning count; the second turns automatic gain off, the third the
    // warnings for good.
    std::function<void()> ResetWarningCount;
    std::function<void()> TurnOffAutoGain;
    std::function<void()> StopWarnings;

protected:
    void showEvent(QShowEvent* e) override;
};

class TFreqSelForm : public QDialog {
    Q_OBJECT
public:
    explicit TFreqSelForm(QWidget* parent = nullptr);
    QLabel* freqLabel = nullptr; // what the frequency is for; the caller may set it
    TEditRealSpin* ersFrequency = nullptr;
    QPushButton* BitBtn1 = nullptr; // "ok"
    void reject() override { done(2); }
};

class TEvalWithinForm : public QDialog {
    Q_OBJECT
public:
    explicit TEvalWithinForm(QWidget* parent = nullptr);
    TEditRealSpin* ersAllowedShift = nullptr;
    QCheckBox* cbEnabled = nullptr;
    QLabel *stCurve1 = nullptr, *stCurve2 = nullptr, *sh1 = nullptr, *sh2 = nullptr;
    QPushButton* btnClose = nullptr;
    // What each show fills in: the file names and colours (blue-green-red) of added curves 1 and 2
    // and whether "Evaluate within" is checked.
    struct Curves {
        std::string file1, file2;
        unsigned color1 = 0, color2 = 0;
        bool evaluateChecked = false;
    };
    std::function<Curves()> CurrentCurves;
    double EvalAllowedShift = 0.0; // dB, the evaluation's allowed shift (0 at the first show)
    void FormShow();

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool shown_ = false;
};

class TfrmOffset : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOffset(QWidget* parent = nullptr);
    TEditRealSpin* ersOffsetdB = nullptr;
    QPushButton* btnOK = nullptr;
    double SensOffsetDB = 0.0;           // dB, the driver measurement's sensitivity offset (given)
    double MainOffset = 0.0;             // dB added to the main curve: the entry plus SensOffsetDB
    std::function<void()> OffsetChanged; // MainOffset changed: the main curve is drawn again
};

// A value dialog whose change callback (value and the caller's context) runs on every change.
class TERSform1 : public QDialog {
    Q_OBJECT
public:
    explicit TERSform1(QWidget* parent = nullptr);
    QLabel* StaticText1 = nullptr;
    TEditRealSpin* ers = nullptr;
    QPushButton* btnOK = nullptr;
    std::function<void(double value, void* context)> OnChange;
    void* Context = nullptr;
    void reject() override { done(2); }

protected:
    void showEvent(QShowEvent* e) override;
};

// What a single-value entry asks: its caption (repeated by the label), unit, limits, the value shown
// first and how the arrows step it: by `step` (real numbers) or by the whole number `step` (whole).
struct RealEntry {
    QString caption, unit;
    double min = 0.0, max = 1.0, value = 0.0, step = 1.0;
    bool whole = false;
    bool prefixes = false; // engineering prefixes (k, m, ...) in the text
};
// Fills the dialog for the entry.
void SetUpRealEntry(TERSform1& dlg, const RealEntry& entry);
// Shows the entry without owner, 5 pixels above and left of owner's top-left corner, and answers the
// value it holds when closed, whatever closed it.
double AskRealEntry(const RealEntry& entry, const QWidget* owner);

// The input level: each change sets the capture level of the selected capture device to the fraction
// value / 32767 of its range.
class TERSform : public QDialog {
    Q_OBJECT
public:
    explicit TERSform(QWidget* parent = nullptr);
    TEditRealSpin* ERS = nullptr;
    QPushButton* Button1 = nullptr; // "Ok"
    void LevelChanged(double value);
    void reject() override { done(2); }
};

} // namespace kel
