/*
 * Builds the small dialogs for messages, text, levels, offsets and frequencies, and turns what the
 * user does into result codes, public values and callbacks. Constructors create and wire the
 * controls once; details such as button captions, curve names and colours are filled in when the
 * window is shown. Buttons end a dialog through done() with a code, while several number boxes
 * pass their changes on at once, so closing does not take those back. The callbacks are
 * std::function members that may be empty and are tested before each call.
 */
#include "mainwindow/SmallDialogs.h"
#include "mainwindow/DialogParts.h"

#include "dsp/Colors.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/RecordGain.h"
#include "io/DataMathText.h"
#include "io/Paths.h"
#include "widgets/ButtonWithColor.h"
#include "widgets/EditReal.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

// Esc in a dialog's number box belongs to the box first (it puts the box back to its value) and then
// closes the dialog, as Esc does anywhere else in it.
class EscapeClosesDialog : public QObject {
public:
    // The filter is a child of the box's edit and is deleted with it, so callers create it with
    // new and keep no pointer.
    EscapeClosesDialog(QDialog* dialog, TEditRealSpin* box) : QObject(box->EditReal()), dialog_(dialog) {
        box->EditReal()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyRelease) {
            const auto* k = static_cast<QKeyEvent*>(e);
            // Auto-repeat is left out because a held Esc can also produce release events, and the
            // dialog should close once, when the key is really let go.
            if (k->key() == Qt::Key_Escape && !k->isAutoRepeat())
                // After the box has taken its key.
                QMetaObject::invokeMethod(
                    dialog_, [d = dialog_] { d->reject(); }, Qt::QueuedConnection);
        }
        // Nothing is consumed here, so the edit still handles the key itself.
        return false;
    }

private:
    QDialog* dialog_;
};

} // namespace

// ---- TCustomModalForm -----------------------------------------------------------------------------

TCustomModalForm::TCustomModalForm(QWidget* parent) : QDialog(parent) {
    setObjectName("CustomModalForm");
    auto* col = new QVBoxLayout(this);
    StaticText1 = new QLabel(this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setWordWrap(true);
    StaticText1->setMinimumWidth(360);
    col->addWidget(StaticText1);
    auto* row = new QHBoxLayout;
    Button1 = NewButton(this, "Button1", "");
    Button2 = NewButton(this, "Button2", "");
    Button3 = NewButton(this, "Button3", "");
    BitBtn1 = NewButton(this, "BitBtn1", "Cancel");
    for (QPushButton* b : {Button1, Button2, Button3, BitBtn1}) row->addWidget(b);
    col->addLayout(row);
    connect(Button1, &QPushButton::clicked, this, [this] { done(1); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(-1); });
    connect(Button3, &QPushButton::clicked, this, [this] { done(3); });
    // Cancel clears the result: the modal call then answers 2.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(2); });
}

void TCustomModalForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TCustomModalForm::FormShow() {
    StaticText1->setText("\r\n" + MsgText);
    Button1->setText(Btn1Caption);
    Button2->setText(Btn2Caption);
    Button3->setText(Btn3Caption);
    // An empty caption hides its button, and a later show with a caption brings it back. With
    // "Yes", "No" and an empty third caption the row shows Yes, No and Cancel. Button1 is not
    // tested, so it stays visible even without a caption.
    Button2->setVisible(!Btn2Caption.isEmpty());
    Button3->setVisible(!Btn3Caption.isEmpty());
}

// ---- TTextEditorForm ------------------------------------------------------------------------------

TTextEditorForm::TTextEditorForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TextEditorForm");
    setWindowTitle("Enter text to be included");
    auto* col = new QVBoxLayout(this);
    TextMemo = new QPlainTextEdit(this);
    TextMemo->setObjectName("TextMemo");
    col->addWidget(TextMemo);
    auto* row = new QHBoxLayout;
    btnDone = NewButton(this, "btnDone", "Done");
    btnOkSave = NewButton(this, "btnOkSave", "Save");
    btnCancel = NewButton(this, "btnCancel", "Cancel");
    row->addStretch(1);
    for (QPushButton* b : {btnDone, btnOkSave, btnCancel}) row->addWidget(b);
    col->addLayout(row);
    connect(btnDone, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnOkSave, &QPushButton::clicked, this, [this] { done(6); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    SetDoneMode(false);
}

void TTextEditorForm::SetDoneMode(bool doneMode) {
    btnDone->setVisible(doneMode);
    btnOkSave->setVisible(!doneMode);
}

bool TTextEditorForm::DoneMode() const {
    // isHidden() tells what SetDoneMode asked for; isVisible() would answer false as long as the
    // dialog itself is not on screen.
    return !btnDone->isHidden();
}

void TTextEditorForm::done(int r) {
    // The reset comes before the close, so DoneMode() is already false in finished handlers and
    // after exec(). The caller has to tell the buttons apart by the result, 1 for "Done" and 6 for
    // "Save", and must set the "Done" mode again before the next show.
    SetDoneMode(false);
    QDialog::done(r);
}

// ---- THideStuffForm -------------------------------------------------------------------------------

THideStuffForm::THideStuffForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("HideStuffForm");
    setWindowTitle("Place to hide controls at");
}

// ---- TAboutBox ------------------------------------------------------------------------------------

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    auto* col = new QVBoxLayout(this);
    auto* name = new QLabel("Kelvora", this);
    QFont f = name->font();
    f.setPointSize(f.pointSize() + 8);
    f.setBold(true);
    name->setFont(f);
    col->addWidget(name, 0, Qt::AlignHCenter);
    col->addWidget(new QLabel("loudspeaker and room measurement", this), 0, Qt::AlignHCenter);
    Label3 = new QLabel(ProgramVersionText, this);
    Label3->setObjectName("Label3");
    Version = new QLabel(this);
    Version->setObjectName("Version");
    // The date shown is that of the executable's last modification, so it follows the file on disk
    // and not a constant in the source.
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    Version->setText(QLocale().toString(exe.lastModified().date(), QLocale::ShortFormat));
    Label4 = new QLabel(ProgramWebAddress, this);
    Label4->setObjectName("Label4");
    Label4->setCursor(Qt::PointingHandCursor);
    Label4->setStyleSheet("color: blue; text-decoration: underline;");
    Label4->installEventFilter(this);
    Panel2 = NewButton(this, "Panel2", "OK");
    for (QWidget* w :
         {static_cast<QWidget*>(Label3), static_cast<QWidget*>(Version), static_cast<QWidget*>(Label4)})
        col->addWidget(w, 0, Qt::AlignHCenter);
    col->addWidget(Panel2, 0, Qt::AlignHCenter);
    Panel2->setFocus();
    OpenUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    connect(Panel2, &QPushButton::clicked, this, [this] { done(1); });
}

// A key the focused button does not consume, Esc included, ends up here and closes the box with 1.
// The base class is not called, so QDialog's own handling of Enter and Esc does not run.
void TAboutBox::keyPressEvent(QKeyEvent*) {
    done(1);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* e) {
    // Any mouse button opens the address, on the press and not on the release. An empty OpenUrl
    // turns the link off.
    if (watched == Label4 && e->type() == QEvent::MouseButtonPress && OpenUrl) OpenUrl(ProgramWebAddress);
    return QDialog::eventFilter(watched, e);
}

// ---- TSplash, TfrmAutoWarn -------------------------------------------------------------------------

QString SplashVersionText(const QDate& date) {
    // The C locale keeps the month name in English whatever the user's language. The number is
    // spelled out separately from ProgramVersionText, so the two must be changed together.
    return "v6.061  " + QLocale::c().toString(date, "MMMM yyyy");
}

TSplash::TSplash(const QPixmap& picture) : QSplashScreen(picture) {
    setObjectName("Splash");
}

void TSplash::showEvent(QShowEvent* e) {
    QSplashScreen::showEvent(e);
    // showMessage stores the text that Label3() returns, so Label3() has no version line before
    // the first show.
    showMessage(SplashVersionText(QDate::currentDate()), Qt::AlignBottom | Qt::AlignHCenter, Qt::white);
}

TfrmAutoWarn::TfrmAutoWarn(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAutoWarn");
    setWindowTitle("Automatic gain");
    // setWindowFlags replaces the dialog's flags and hides a window that is already shown, so it
    // belongs here, before any show.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    auto* col = new QVBoxLayout(this);
    auto* text =
        new QLabel("Automatic gain is still enabled! It should be turned off while measuring!", this);
    text->setWordWrap(true);
    col->addWidget(text);
    auto button = [this, col](const char* name, const char* caption, const QColor& c) {
        auto* b = new TBitBtnWithColor(this);
        b->setObjectName(name);
        b->setText(caption);
        b->SetColor(c);
        col->addWidget(b);
        return b;
    };
    BitBtn1 = button("BitBtn1", "(leave it for now)", palette().color(QPalette::Button));
    BitBtn2 = button("BitBtn2", "turn off the AutoGain", QColor(0x80, 0xFF, 0x80));
    BitBtn3 = button("BitBtn3", "stop warning me here!", QColor(0xFF, 0xC0, 0xC0));
    // The handlers take a copy of reset, because this local is gone once the constructor ends. The
    // member is looked up at the click, so ResetWarningCount may be assigned after construction.
    auto reset = [this] {
        if (ResetWarningCount) ResetWarningCount();
    };
    connect(BitBtn1, &TBitBtnWithColor::OnClick, this, [this, reset] {
        reset();
        hide();
    });
    connect(BitBtn2, &TBitBtnWithColor::OnClick, this, [this, reset] {
        reset();
        if (TurnOffAutoGain) TurnOffAutoGain();
        hide();
    });
    connect(BitBtn3, &TBitBtnWithColor::OnClick, this, [this, reset] {
        reset();
        if (StopWarnings) StopWarnings();
        // close() sends a close event, which QDialog answers with a reject and its finished
        // signal; the other two buttons only hide the window.
        close();
    });
}

void TfrmAutoWarn::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Takes the tooltip colour from the palette at each show, so the button follows a palette
    // change made in between.
    BitBtn1->SetColor(palette().color(QPalette::ToolTipBase));
}

// ---- TFreqSelForm ---------------------------------------------------------------------------------

TFreqSelForm::TFreqSelForm(QWidget* parent) : QDialog(parent) {
    setObjectName("FreqSelForm");
    setWindowTitle("frequency selector");
    auto* col = new QVBoxLayout(this);
    col->addWidget(new QLabel("select or enter the frequency", this));
    freqLabel = new QLabel("where the new curve level should be unchanged", this);
    freqLabel->setObjectName("freqLabel");
    col->addWidget(freqLabel);
    ersFrequency = NewSpin(this, "ersFrequency", 1.0, 100000.0, 1000.0);
    ersFrequency->SetUnits("Hz");
    ersFrequency->SetStepMode(sm125);
    col->addWidget(ersFrequency);
    BitBtn1 = NewButton(this, "BitBtn1", "ok");
    col->addWidget(BitBtn1, 0, Qt::AlignRight);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    new EscapeClosesDialog(this, ersFrequency);
}

// ---- TEvalWithinForm ------------------------------------------------------------------------------

TEvalWithinForm::TEvalWithinForm(QWidget* parent) : QDialog(parent) {
    setObjectName("EvalWithinForm");
    setWindowTitle("Frequency Response Curve Evaluation");
    auto* col = new QVBoxLayout(this);
    cbEnabled = new QCheckBox("enabled", this);
    cbEnabled->setObjectName("cbEnabled");
    col->addWidget(cbEnabled);
    auto* grid = new QGridLayout;
    sh1 = new QLabel(this);
    sh2 = new QLabel(this);
    stCurve1 = new QLabel(this);
    stCurve2 = new QLabel(this);
    for (QLabel* s : {sh1, sh2}) s->setFixedSize(24, 12);
    grid->addWidget(sh1, 0, 0);
    grid->addWidget(stCurve1, 0, 1);
    grid->addWidget(sh2, 1, 0);
    grid->addWidget(stCurve2, 1, 1);
    col->addLayout(grid);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("allowed shift [dB]", this));
    ersAllowedShift = NewSpin(this, "ersAllowedShift", 0.0, 100.0, 0.0);
    ersAllowedShift->SetStepMode(smReal);
    ersAllowedShift->SetRealInc(0.5);
    row->addWidget(ersAllowedShift);
    col->addLayout(row);
    btnClose = NewButton(this, "btnClose", "Close");
    col->addWidget(btnClose, 0, Qt::AlignRight);
    OnValue(ersAllowedShift, [this](double v) { EvalAllowedShift = v; });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(1); });
}

void TEvalWithinForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TEvalWithinForm::FormShow() {
    // The shift goes back to 0 at the first show only; a reopened window keeps what the user
    // entered. EvalAllowedShift is set as well, so it is 0 whether or not the box reports its new
    // value.
    if (!shown_) {
        shown_ = true;
        ersAllowedShift->SetRealValue(0.0);
        EvalAllowedShift = 0.0;
    }
    const Curves c = CurrentCurves ? CurrentCurves() : Curves{};
    auto name = [](const std::string& path) {
        std::string n;
        ExtractFileNameNoExt(path, n);
        return QString::fromStdString(n);
    };
    stCurve1->setText(name(c.file1));
    stCurve2->setText(name(c.file2));
    // Style sheets want red first, while the curve colours come blue first: red is 0x0000FF in the
    // curve and must become "#ff0000". QColor's constructor from a QRgb ignores the alpha byte, so
    // the swatch is opaque.
    sh1->setStyleSheet("background: " +
                       QColor(QRgb(RgbHexFromBgr(static_cast<std::int32_t>(c.color1)))).name());
    sh2->setStyleSheet("background: " +
                       QColor(QRgb(RgbHexFromBgr(static_cast<std::int32_t>(c.color2)))).name());
    // This emits toggled when the state changes, so a handler connected to that signal also runs
    // during a show.
    cbEnabled->setChecked(c.evaluateChecked);
}

// ---- TfrmOffset -----------------------------------------------------------------------------------

TfrmOffset::TfrmOffset(QWidget* parent) : QDialog(parent) {
    setObjectName("frmOffset");
    setWindowTitle("Offset");
    auto* row = new QHBoxLayout(this);
    ersOffsetdB = NewSpin(this, "ersOffsetdB", -200.0, 200.0, 0.0);
    ersOffsetdB->SetStepMode(smReal);
    ersOffsetdB->SetRealInc(1.0);
    ersOffsetdB->SetUnits("dB");
    btnOK = NewButton(this, "btnOK", "ok");
    row->addWidget(ersOffsetdB);
    row->addWidget(btnOK);
    // MainOffset is stored before the callback, which can therefore read it. An entry of 3 dB with
    // a SensOffsetDB of -1.5 gives 1.5. SensOffsetDB is read only when the entry changes, so
    // setting it alone leaves MainOffset as it was.
    OnValue(ersOffsetdB, [this](double v) {
        MainOffset = v + SensOffsetDB;
        if (OffsetChanged) OffsetChanged();
    });
    connect(btnOK, &QPushButton::clicked, this, [this] { done(1); });
    new EscapeClosesDialog(this, ersOffsetdB);
}

// ---- TERSform1 ------------------------------------------------------------------------------------

TERSform1::TERSform1(QWidget* parent) : QDialog(parent) {
    setObjectName("ERSform1");
    auto* col = new QVBoxLayout(this);
    StaticText1 = new QLabel("Vertical Center Level", this);
    StaticText1->setObjectName("StaticText1");
    ers = NewSpin(this, "ers", -1000.0, 1000.0, 0.0);
    btnOK = NewButton(this, "btnOK", "ok");
    col->addWidget(StaticText1);
    col->addWidget(ers);
    col->addWidget(btnOK, 0, Qt::AlignRight);
    OnValue(ers, [this](double v) {
        if (OnChange) OnChange(v, Context);
    });
    // Reports the value even if no change came before, so accepting the first value still reaches
    // OnChange. The callback must therefore cope with the same value twice.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (OnChange) OnChange(ers->RealValue(), Context);
        done(1);
    });
    // Enter takes a typed value as "ok" does; a value the entry refuses keeps the window open.
    TEditReal* edit = ers->EditReal();
    connect(edit, &QLineEdit::returnPressed, this, [this, edit] {
        edit->CleanText();
        // The verdict on the typed text is taken before Commit() acts on it. A good value then
        // leaves through btnOK's own handler, so OnChange gets it before the dialog closes.
        const bool valid = edit->ParseText().status == kParseValid;
        edit->Commit();
        if (valid) btnOK->click();
    });
    new EscapeClosesDialog(this, ers);
}

void TERSform1::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ers->EditReal()->setFocus();
}

void SetUpRealEntry(TERSform1& dlg, const RealEntry& e) {
    dlg.setWindowTitle(e.caption);
    dlg.StaticText1->setText(e.caption);
    TEditRealSpin* s = dlg.ers;
    // The limits go in before the value, so that the value meets the entry's own range and not the
    // constructor's -1000 to 1000. SetRealValue therefore stays last.
    s->SetMinValue(e.min);
    s->SetMaxValue(e.max);
    s->SetUnits(e.unit);
    s->SetShowUnits(true);
    s->SetEngUnits(e.prefixes);
    s->SetIntOnly(e.whole);
    if (e.whole) {
        s->SetStepMode(smIntRound);
        // A whole step is rounded and kept at 1 or more, since a step of 0 would not move the
        // value: 2.6 gives 3 and 0.3 gives 1.
        s->SetCardInc(std::max(1, static_cast<int>(std::lround(e.step))));
    } else {
        s->SetStepMode(smReal);
        s->SetRealInc(e.step);
    }
    s->SetRealValue(e.value);
}

double AskRealEntry(const RealEntry& e, const QWidget* owner) {
    TERSform1 dlg(nullptr);
    SetUpRealEntry(dlg, e);
    // geometry() is in screen coordinates only for a top-level window, so owner should be one. An
    // owner at (100, 80) puts the dialog at (95, 75).
    if (owner != nullptr) dlg.move(owner->geometry().topLeft() - QPoint(5, 5));
    dlg.exec();
    return dlg.ers->RealValue();
}

// ---- TERSform -------------------------------------------------------------------------------------

TERSform::TERSform(QWidget* parent) : QDialog(parent) {
    setObjectName("ERSform");
    setWindowTitle("Input level");
    auto* col = new QVBoxLayout(this);
    ERS = NewSpin(this, "ERS", 0.0, 32767.0, 32767.0);
    ERS->SetIntOnly(true);
    Button1 = NewButton(this, "Button1", "Ok");
    col->addWidget(ERS);
    col->addWidget(Button1, 0, Qt::AlignRight);
    OnValue(ERS, [this](double v) { LevelChanged(v); });
    connect(Button1, &QPushButton::clicked, this, [this] { done(1); });
}

// Returns without a message if the device number is negative, the mixer does not open or the range
// cannot be read; lo and hi are used only after an Ok status.
void TERSform::LevelChanged(double value) {
    if (Devices().WaveInDevice.load() < 0) return;
    MixerAccess& mixer = GetMixerAccess();
    if (!mixer.MixerOpen()) return;
    double lo = 0.0, hi = 0.0;
    if (mixer.GetControlRange(lo, hi) != MixerStatus::Ok) return;
    // The capture control's range stands for the endpoint's 0..1 level.
    const double scalar = std::clamp(value / 32767.0, 0.0, 1.0);
    // The fraction is mapped linearly: in a range of 100 to 800 the value 4681 is 1/7 and gives
    // 200, 0 gives 100 and 32767 gives 800.
    mixer.SetRecordLevel(lo + scalar * (hi - lo), false);
}

} // namespace kel
