#pragma once
// The entry controls of every numeric setting: TEditReal shows a value with an engineering prefix
// and a unit ("1.5 k[Hz]"), accepts typed text with prefixes ("." or "," as the decimal mark, whatever the
// locale; shown always with ".") and reports accepted values and refused input; TEditRealSpin adds stepping
// by buttons, keys and wheel in six step modes, with a one-step undo when the direction reverses.

#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;

namespace kel {

class InputNote;

enum ValErrT : std::uint8_t { veBelowMin = 0, veAboveMax = 1, veNotANumber = 2 };
constexpr int kParseValid = 3; // parse status: a number within the limits

struct EditRealFormat {
    bool intOnly = false;
    bool engUnits = true;
    int defNumChars = 8;
    bool showUnits = true;
    QString units = QStringLiteral("Units");
};

// The text shown for a value, e.g. "1.5 k[Hz]", "250 [ms]", "-3 " (without units).
QString EditRealText(double value, const EditRealFormat& f);

// Why typed text is no number for a box (status 2), so that the refusal can say so.
enum class EditRealWhy : std::uint8_t {
    None,       // a number (status 0, 1 or 3)
    NotANumber, // "abc", "1k5", "1e", nothing typed
    NotWhole,   // "2.5" where only whole numbers can be taken
    TwoMarks,   // "1.2.3", "1,000.5": a second decimal mark after digits ("," is one too)
    WrongUnit,  // "5 Hz" in a box of seconds
};

struct EditRealParse {
    int status = veNotANumber; // 0 below MinValue, 1 above MaxValue, 2 not a number, 3 valid
    double value = 0;          // meaningful unless status is 2; +-infinity beyond any double ("1e400")
    EditRealWhy why = EditRealWhy::NotANumber;
    QString unit; // the unit typed, when it is one the box cannot take
};
// Reads typed text. White space anywhere (blanks, tabs, line ends, no-break spaces) is no part of it, nor
// are the units the box shows ("[Hz]"). Then an optional "+" or "-", digits with one decimal mark ("." or
// ",", whatever the locale; a doubled mark "1..5" counts once), an optional power of ten ("1e3",
// "2.5E-6"), and after it a prefix letter (when engUnits: "2.2k") or the box's own unit in a usual
// spelling, with a prefix where the unit takes one ("2.2 kHz", "5ms" in a box of seconds is 0.005, "94 dB"
// in a box of dB SPL); a unit the box cannot take is refused by name. ".", "-.", "-" and a prefix alone
// read as 1 ("k" is 1000). A whole-number box refuses a fraction; a number beyond any double is beyond the
// highest (or lowest) value. `units` is the box's unit, empty for a plain number.
EditRealParse ParseEditRealText(const QString& text, bool intOnly, double minValue, double maxValue,
                                bool engUnits = true, const QString& units = {});

// What a refused entry is told: why it was refused and the value that stays, e.g.
// "Not a number: the value stays 440 [Hz]". The values are given as the box shows them; boxUnits is
// the box's unit as it names it (empty for a plain number).
QString EditRealRefusalText(const EditRealParse& p, const QString& kept, const QString& lowest,
                            const QString& highest, const QString& boxUnits);
// The same for a box of this format.
QString EditRealRefusalText(const EditRealParse& p, double kept, double minValue, double maxValue,
                            const EditRealFormat& f);

struct EditRealClean {
    QString text; // cleaned number part with its prefix or trailing blank, and the units
    int caret = 0;
};
// Tidies text while it is typed, without changing what it reads as: a typed "," shown as ".", a doubled
// decimal mark shown once, no white space but one blank before a prefix letter (when prefixes are on), a
// blank before a trailing prefix letter, the units appended. What was typed after the units shown goes to
// the end of the number, where it is read. Everything else typed stays, so that what is no number is
// refused.
EditRealClean CleanEditRealText(const QString& text, int caret, bool engUnits, bool showUnits,
                                const QString& units);

enum StepModeT { smIntRound = 0, sm125 = 1, sm12345 = 2, smLog = 3, smReal = 4, smFine = 5 };

// Splits x into a decade (a power of ten) and a leading digit carrying x's sign: for the 1-2-5 mode
// the digit is 1, 2 or 5, else the nearest of 1..9. |x| < 1e-20 gives decade 1e-20 and digit +-1.
void SplitDecade(double x, bool pattern125, double& decade, int& digit);

class TEditReal : public QLineEdit {
    Q_OBJECT
public:
    explicit TEditReal(QWidget* parent = nullptr);

    double RealValue() const { return value_; }
    void SetRealValue(double v); // stores and shows; raises no event
    double MinValue() const { return minValue_; }
    void SetMinValue(double v) { minValue_ = v; }
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double v) { maxValue_ = v; }
    bool IntOnly() const { return format_.intOnly; }
    void SetIntOnly(bool v) { format_.intOnly = v; }
    bool EngUnits() const { return format_.engUnits; }
    void SetEngUnits(bool v);
    int DefNumChars() const { return format_.defNumChars; }
    void SetDefNumChars(int v) { format_.defNumChars = v; }
    QString Units() const { return format_.units; }
    void SetUnits(const QString& v);
    bool ShowUnits() const { return format_.showUnits; }
    void SetShowUnits(bool v) { format_.showUnits = v; }
    bool IsFreeing() const { return isFreeing_; }
    void SetIsFreeing(bool v) { isFreeing_ = v; }
    void SetBackground(const QColor& c);

    void ShowValue();
    // The text as it stands, read with this field's format and limits.
    EditRealParse ParseText() const;
    // Takes the typed value, or refuses it (OnValErr), says why beside the field and shows the value in
    // force again.
    void AcceptText();
    void CleanText();
    // Commit: clean and accept the text, then OnDblClick (nothing while IsFreeing).
    void DblClick();
    void Commit() { DblClick(); }
    void Paste();
    // The reason of the last refusal while it is in view beside the field, else empty.
    QString ShownNote() const;
    void DoValChange();
    void DoValErr(ValErrT err, double value);

    std::function<void(TEditReal* sender, double value)> OnValChange;
    std::function<void(TEditReal* sender, ValErrT err, double badVal)> OnValErr;
    std::function<void(TEditReal* sender)> OnClick;
    std::function<void(TEditReal* sender)> OnDblClick;
    // Runs before the edit's own handling of a key release and may change the key code.
    std::function<void(int& key, Qt::KeyboardModifiers mods)> OnKeyUp;
    // Runs when the focus leaves the field (by default: commit).
    std::function<void()> OnExit;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void SetUnderline(bool on);
    // The caret never rests in or after the units shown: what is typed goes where it is read.
    void KeepCaretInNumber();

    double value_ = 1.0;
    double minValue_ = 0.0;
    double maxValue_ = 10.0;
    EditRealFormat format_;
    bool isFreeing_ = false;
    QString textAtPress_;       // the text before the key being held changed it
    InputNote* note_ = nullptr; // made at the first refusal
};

class TEditRealSpin : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUpDownWidth = 23;
    static constexpr int kDotSpinWidth = 15;

    explicit TEditRealSpin(QWidget* parent = nullptr);
    ~TEditRealSpin() override;

    TEditReal* EditReal() const { return edit_; }
    QWidget* UpDown() const { return upDown_; }
    QWidget* DotSpin() const { return dotSpin_; }

    double RealValue() const { return edit_->RealValue(); }
    // Stores and shows the value without raising OnValChange; the old value becomes the undo value.
    void SetRealValue(double v);
    void NotifyValChange() { edit_->DoValChange(); }
    double MinValue() const { return edit_->MinValue(); }
    void SetMinValue(double v) { edit_->SetMinValue(v); }
    double MaxValue() const { return edit_->MaxValue(); }
    void SetMaxValue(double v) { edit_->SetMaxValue(v); }
    bool IntOnly() const { return edit_->IntOnly(); }
    void SetIntOnly(bool v);
    bool EngUnits() const { return edit_->EngUnits(); }
    void SetEngUnits(bool v) { edit_->SetEngUnits(v); }
    int DefNumChars() const { return edit_->DefNumChars(); }
    void SetDefNumChars(int v) { edit_->SetDefNumChars(v); }
    QString Units() const { return edit_->Units(); }
    void SetUnits(const QString& v) { edit_->SetUnits(v); }
    bool ShowUnits() const { return edit_->ShowUnits(); }
    void SetShowUnits(bool v) { edit_->SetShowUnits(v); }
    bool Enabled() const { return edit_->isEnabled(); }
    void SetEnabled(bool v);
    bool Visible() const { return edit_->isVisibleTo(this); }
    void SetVisible(bool v);
    void SetShowHint(bool v);

    double MinMag() const { return minMag_; }
    void SetMinMag(double v) { minMag_ = v; }
    StepModeT StepMode() const { return stepMode_; }
    void SetStepMode(StepModeT m);
    double RealMult() const { return realMult_; }
    void SetRealMult(double v) { realMult_ = v; }
    double RealInc() const { return realInc_; }
    void SetRealInc(double v) { realInc_ = v; }
    int CardInc() const { return cardInc_; }
    void SetCardInc(int v) { cardInc_ = v; }
    bool ShowDotSpin() const { return showDotSpin_; }
    void SetShowDotSpin(bool v);
    bool AvoidSetFocus() const { return avoidSetFocus_; }
    void SetAvoidSetFocus(bool v) { avoidSetFocus_ = v; }

    // One step up (+1) or down (-1) with the modifier keys held.
    void StepClick(int direction, Qt::KeyboardModifiers mods);

    // The step-mode menu, built afresh (the caller owns it); ShowStepMenu opens it below the control.
    QMenu* BuildStepMenu();
    void ShowStepMenu();

    // Asks for a step amount (the "customize control" dialog by default): intOnly, initial value,
    // limits and an optional first label; nothing when cancelled.
    using StepAmountAsker =
        std::function<std::optional<double>(TEditRealSpin* spin, bool intOnly, double initial,
                                            double minValue, double maxValue, const QString& firstLabel)>;
    static void SetStepAmountAsker(StepAmountAsker asker);

    std::function<void(TEditRealSpin* sender)> OnDotSpinUp;
    std::function<void(TEditRealSpin* sender)> OnDotSpinDn;
    std::function<void(TEditRealSpin* sender)> OnStepChange;

    // As tall as its text field wants to be, so that a layout never squeezes the digits; the width is
    // left to the caller (its minimum width) and the layout.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void KeyHandler(int& key, Qt::KeyboardModifiers mods);
    void Relayout(int w, int h);
    double Candidate(int direction, StepModeT mode, double v, double b, double g, double g0) const;
    std::optional<double> AskStepAmount(bool intOnly, double initial, double minValue, double maxValue,
                                        const QString& firstLabel);
    void SetValueAnnounced(double v);

    TEditReal* edit_;
    QWidget* upDown_;
    QWidget* dotSpin_;
    double minMag_ = 0.0;
    StepModeT stepMode_ = smIntRound;
    double realMult_ = 1.0594630943592953;
    double realInc_ = 0.5;
    int cardInc_ = 1;
    bool showDotSpin_ = false;
    bool avoidSetFocus_ = false;
    double returnValue_ = 0.0;
    int lastDir_ = 0;
};

// The step-amount dialog ("customize control"): one real-number edit and Ok / Cancel. Ok commits
// the edit and stores its value in the result; Enter with a valid value does the same.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    TForm2(double& result, QWidget* parent = nullptr);
    TEditReal* EditReal1() const { return edit_; }
    void SetFirstLabel(const QString& text);
    QString FirstLabel() const;
    // Places the dialog at a screen point, kept inside the given screen rectangle.
    void PlaceAt(QPoint screenPoint, const QRect& screen);
    void OkClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    double& result_;
    bool enterPending_ = false;
    TEditReal* edit_;
    QLabel* label1_;
};

} // namespace kel
