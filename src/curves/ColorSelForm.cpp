/*
 * Edits one overlay curve of the store while it is on screen: colour, gain, delay, polarity,
 * angle, frequency range, smoothing and visibility. Slot picks the curve, and etcMode_ decides
 * whether it lies in AddedEtcCurves or AddedCurves. Edits go to the store at once and are redrawn
 * through callbacks in links_. The slot, mode, name and colour have to be set before the dialog is
 * shown, because FormShow works from them. Hiding it runs FormHide, which commits the widgets'
 * values and sets Slot to -1, after which the handlers no longer write to the store.
 */
#include "curves/ColorSelForm.h"

#include "curves/AddedCurveStore.h"
#include "dsp/Colors.h"
#include "widgets/AppMessage.h"
#include "widgets/EditReal.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

// Upper end of the frequency range in Hz. A slot that spans 1 to this value counts as "All
// Frequencies".
constexpr double kMaxCurveFreq = 40000.0;

QColor ColorOf(std::int32_t bgr) {
    return QColor::fromRgb(RgbHexFromBgr(bgr));
}

// The colour sample: the curve colour at three line widths on the chart's background; a click runs
// the main window's thick-trace command.
class ColorSample : public QWidget {
public:
    explicit ColorSample(QWidget* parent) : QWidget(parent) { setFixedSize(90, 40); }
    QColor Back = Qt::white, Line = Qt::black;
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Back);
        // The bars start at 4, 10 and 19, with gaps of 3, and the last ends at 29, inside the
        // fixed height of 40.
        int y = 4;
        for (int h : {3, 6, 10}) {
            p.fillRect(QRect(6, y, width() - 12, h), Line);
            y += h + 3;
        }
    }
    void mousePressEvent(QMouseEvent*) override {
        // Calling an empty std::function throws, hence the test.
        if (OnClick) OnClick();
    }
};

// Builds a spin edit with its limits, step and unit. The form's change handlers are attached
// later, in ConnectEdits, so the setup done here does not reach them.
TEditRealSpin* NewSpin(QWidget* parent, double lo, double hi, const QString& units, StepModeT mode,
                       double inc, bool eng) {
    auto* s = new TEditRealSpin(parent);
    s->SetMinValue(lo);
    s->SetMaxValue(hi);
    s->SetStepMode(mode);
    s->SetRealInc(inc);
    s->SetEngUnits(eng);
    s->SetUnits(units);
    s->SetShowUnits(true);
    s->setMinimumWidth(110);
    return s;
}

} // namespace

// Reads the last number in the name. It finds the last digit, walks back over digits and dots, and
// takes in one sign directly before them. "hor +15.5 deg" gives 15.5, and "spk-30" gives -30
// because the hyphen counts as a sign. A name without a digit gives no value.
std::optional<double> TColorForm::AngleFromName(const QString& Name) {
    int end = static_cast<int>(Name.size()) - 1;
    while (end >= 0 && !Name[end].isDigit()) --end;
    if (end < 0) return std::nullopt;
    int start = end;
    while (start > 0) {
        const QChar c = Name[start - 1];
        if (c.isDigit() || c == '.') {
            --start;
        } else {
            if (c == '+' || c == '-') --start;
            break;
        }
    }
    bool ok = false;
    const double v = Name.mid(start, end - start + 1).toDouble(&ok);
    // A run such as "1.2.3" is no number: the angle stays as it was.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// links_ is filled first because BuildColourRow reads the palette from it. The builders create the
// widgets that ConnectEdits and ConnectButtons use, so the connecting comes last.
TColorForm::TColorForm(ColorFormLinks Links, QWidget* parent) : QDialog(parent), links_(std::move(Links)) {
    setObjectName("ColorForm");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);

    auto* top = new QVBoxLayout(this);
    top->addLayout(BuildColourRow());
    top->addLayout(BuildCurveGrid());
    top->addLayout(BuildButtonRow());
    ConnectEdits();
    ConnectButtons();
}

QHBoxLayout* TColorForm::BuildColourRow() {
    auto* colours = new QHBoxLayout;
    for (int i = 0; i < 10; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString("ToolButton%1").arg(11 + i));
        b->setFixedSize(22, 22);
        // Captures the button's index and not its colour, so a palette set later through
        // SetPalette takes effect without reconnecting.
        connect(b, &QToolButton::clicked, this,
                [this, i] { SetCurveColor(links_.Palette[static_cast<std::size_t>(i)]); });
        colours->addWidget(b);
        ColorButtons[static_cast<std::size_t>(i)] = b;
    }
    // Comes after the loop because SetPalette puts an icon on each of the buttons, which have to
    // exist by then.
    SetPalette(links_.Palette);
    BitBtn1 = new QPushButton("other colors", this);
    BitBtn1->setObjectName("BitBtn1");
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(ColorOf(curveColor_), this, "Colour");
        // A cancelled colour dialog returns an invalid colour and changes nothing. The mask drops
        // the alpha byte that rgb() carries in its top bits.
        if (c.isValid()) SetCurveColor(BgrFromRgbHex(c.rgb() & 0xFFFFFFu));
    });
    colours->addWidget(BitBtn1);
    return colours;
}

QGridLayout* TColorForm::BuildCurveGrid() {
    auto* grid = new QGridLayout;
    auto* sample = new ColorSample(this);
    sample->setObjectName("Panel2");
    sample->OnClick = [this] {
        if (links_.ToggleThickTraces) links_.ToggleThickTraces();
        UpdateSample();
    };
    // UpdateSample casts Panel2 back to ColorSample without a check, so no other kind of widget
    // may be stored here.
    Panel2 = sample;
    grid->addWidget(Panel2, 0, 0, 3, 1);
    cbShowCurve = new QCheckBox("Show dB Curve", this);
    cbShowCurve->setObjectName("cbShowCurve");
    cbShowPhase = new QCheckBox("Show Phase curve", this);
    cbShowPhase->setObjectName("cbShowPhase");
    cbInvPol = new QCheckBox("invert polarity", this);
    cbInvPol->setObjectName("cbInvPol");
    grid->addWidget(cbShowCurve, 0, 1);
    grid->addWidget(cbShowPhase, 1, 1);
    grid->addWidget(cbInvPol, 2, 1);
    lbPhaseIsZero = new QLabel("(Note: phase in this data is all zeroes)", this);
    lbPhaseIsZero->setObjectName("lbPhaseIsZero");
    lbPhaseIsZero->setStyleSheet("color: red; font-weight: bold;");
    lbPhaseIsZero->setVisible(false);
    grid->addWidget(lbPhaseIsZero, 3, 0, 1, 3);

    Label1 = new QLabel("apply gain of", this);
    ersOffset = NewSpin(this, -200, 200, "dB", smReal, 0.1, false);
    ersOffset->setObjectName("ersOffset");
    grid->addWidget(Label1, 4, 0);
    grid->addWidget(ersOffset, 4, 1);
    LabelDelay = new QLabel("apply delay of", this);
    // The delay runs from -1 to 1 second in steps of half a microsecond.
    ersDelay = NewSpin(this, -1, 1, "sec", smReal, 5e-07, true);
    ersDelay->setObjectName("ersDelay");
    grid->addWidget(LabelDelay, 5, 0);
    grid->addWidget(ersDelay, 5, 1);
    Label4 = new QLabel("assign meas angle", this);
    ersOrder = NewSpin(this, -180, 180, "deg", smReal, 0.5, false);
    ersOrder->setObjectName("ersOrder");
    cbInferFromName = new QCheckBox("infer from filename", this);
    cbInferFromName->setObjectName("cbInferFromName");
    // Ticked from the start, so the first showing for a frequency-response curve already tries to
    // read the angle from its name.
    cbInferFromName->setChecked(true);
    grid->addWidget(Label4, 6, 0);
    grid->addWidget(ersOrder, 6, 1);
    grid->addWidget(cbInferFromName, 6, 2);
    Label2 = new QLabel("from", this);
    ersMinFreq = NewSpin(this, 1.0, kMaxCurveFreq, "Hz", sm125, 1, true);
    ersMinFreq->setObjectName("ersMinFreq");
    Label3 = new QLabel("to", this);
    ersMaxFreq = NewSpin(this, 1.0, kMaxCurveFreq, "Hz", sm125, 1, true);
    ersMaxFreq->setObjectName("ersMaxFreq");
    cbAllFreqs = new QCheckBox("All Frequencies", this);
    cbAllFreqs->setObjectName("cbAllFreqs");
    grid->addWidget(Label2, 7, 0);
    grid->addWidget(ersMinFreq, 7, 1);
    grid->addWidget(cbAllFreqs, 7, 2);
    grid->addWidget(Label3, 8, 0);
    grid->addWidget(ersMaxFreq, 8, 1);
    return grid;
}

QHBoxLayout* TColorForm::BuildButtonRow() {
    auto* buttons = new QHBoxLayout;
    btnSmooth = new QPushButton("apply smoothing", this);
    btnSmooth->setObjectName("btnSmooth");
    btnSaveMod = new QPushButton("save as modified", this);
    btnSaveMod->setObjectName("btnSaveMod");
    btnSaveSpliced = new QPushButton("save spliced to another", this);
    btnSaveSpliced->setObjectName("btnSaveSpliced");
    // Stays disabled until FormShow finds exactly two used slots.
    btnSaveSpliced->setEnabled(false);
    btnHelp = new QPushButton("Help", this);
    btnHelp->setObjectName("btnHelp");
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    for (QPushButton* b : {btnSmooth, btnSaveMod, btnSaveSpliced, btnHelp, btnOK}) buttons->addWidget(b);
    return buttons;
}

// The check boxes are connected through clicked, which a user's click emits and setChecked does
// not, so code can fill them without writing to the slot.
void TColorForm::ConnectEdits() {
    // Live edits: each writes the slot's value and redraws it.
    connect(cbShowCurve, &QCheckBox::clicked, this, [this] {
        if (showCurveWired_) cbShowCurveClick();
    });
    ersOffset->EditReal()->OnValChange = [this](TEditReal*, double v) {
        if (Slot < 0 || etcMode_) return;
        // ApplyCurveOffset is given only the slot number, so the new gain has to be in the slot
        // before the call. The delay edit follows the same order.
        links_.Store->AddedCurves[static_cast<std::size_t>(Slot)].AddedOffset = v;
        links_.Store->ApplyCurveOffset(Slot);
        Redraw();
    };
    ersDelay->EditReal()->OnValChange = [this](TEditReal*, double v) {
        if (Slot < 0 || etcMode_) return;
        links_.Store->AddedCurves[static_cast<std::size_t>(Slot)].AddedDelay = v;
        links_.Store->ApplyCurveDelay(Slot);
        Redraw();
    };
    connect(cbInvPol, &QCheckBox::clicked, this, [this](bool on) {
        if (Slot < 0 || etcMode_) return;
        links_.Store->AddedCurves[static_cast<std::size_t>(Slot)].AddedInvPol = on;
        links_.Store->ApplyCurvePolarity(Slot, on);
        Redraw();
    });
    ersOrder->EditReal()->OnValChange = [this](TEditReal*, double v) {
        // The angle is only stored: unlike the other edits, it starts no redraw.
        if (Slot >= 0 && !etcMode_) links_.Store->AddedCurves[static_cast<std::size_t>(Slot)].AddedOrder = v;
    };
    ersMinFreq->EditReal()->OnValChange = [this](TEditReal*, double v) {
        // The limit is bounded and stored before RangeChanged recalculates the curve. The upper
        // limit is handled the same way.
        SetMinFreq(v);
        RangeChanged();
    };
    ersMaxFreq->EditReal()->OnValChange = [this](TEditReal*, double v) {
        SetMaxFreq(v);
        RangeChanged();
    };
    connect(cbAllFreqs, &QCheckBox::clicked, this, [this](bool on) {
        ersMinFreq->SetEnabled(!on);
        ersMaxFreq->SetEnabled(!on);
        if (Slot < 0 || etcMode_) return;
        TAddedCurve& c = links_.Store->AddedCurves[static_cast<std::size_t>(Slot)];
        // Ticking writes 1 to 40000 Hz to the slot but leaves both edits as they are, so unticking
        // brings their values back.
        c.AddedMinFreq = on ? 1.0 : ersMinFreq->RealValue();
        c.AddedMaxFreq = on ? kMaxCurveFreq : ersMaxFreq->RealValue();
        RangeChanged();
    });
    connect(cbShowPhase, &QCheckBox::clicked, this, [this](bool on) {
        if (Slot < 0 || etcMode_) return;
        TAddedCurve& c = links_.Store->AddedCurves[static_cast<std::size_t>(Slot)];
        c.AddedShowPhase = on;
        c.AddedPhaseSeries.Active = on;
        Redraw();
    });
    connect(cbInferFromName, &QCheckBox::clicked, this, [this] { cbInferFromNameClick(); });
}

void TColorForm::ConnectButtons() {
    connect(btnSmooth, &QPushButton::clicked, this, [this] {
        if (Slot < 0 || !links_.ShowSmoothing) return;
        // Hands over the width now in force; SetCurveSmoothing is the way a new one gets into the
        // slot.
        links_.ShowSmoothing(links_.Store->AddedCurves[static_cast<std::size_t>(Slot)].AddedSmoothing);
    });
    connect(btnSaveMod, &QPushButton::clicked, this, [this] {
        if (Slot >= 0 && links_.SaveModified) links_.SaveModified(Slot);
    });
    connect(btnSaveSpliced, &QPushButton::clicked, this, [this] {
        if (Slot < 0) return;
        // Counted again at the click, since the button's state dates from the last FormShow and
        // the number of used slots may have changed. With another count nothing is saved and the
        // button is disabled.
        if (links_.Store->UsedCurveSlots() != 2) {
            ShowAppMessage("You can only splice when exactly 2 \"added\" files exist.");
            btnSaveSpliced->setEnabled(false);
            return;
        }
        if (links_.SaveSpliced) links_.SaveSpliced(Slot);
    });
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        if (links_.Help) links_.Help();
    });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
}

// Hides only the gain row at once; FormShow sets the visibility of the other widgets from the
// flag, so the mode has to be chosen before showing.
void TColorForm::SetEtcMode(bool Value) {
    etcMode_ = Value;
    Label1->setVisible(!Value);
    ersOffset->setVisible(!Value);
}

void TColorForm::Redraw() {
    if (Slot < 0) return;
    if (etcMode_) {
        if (links_.RedrawEtcSlot) links_.RedrawEtcSlot(Slot);
    } else if (links_.RedrawSlot) {
        links_.RedrawSlot(Slot);
    }
}

void TColorForm::UpdateSample() {
    auto* sample = static_cast<ColorSample*>(Panel2);
    // The background is asked for at each update, so the sample follows a changed chart colour.
    // Without a callback it is white.
    const auto back = etcMode_ ? links_.EtcBackground : links_.FrBackground;
    sample->Back = ColorOf(back ? back() : 0xFFFFFF);
    sample->Line = ColorOf(curveColor_);
    sample->update();
}

void TColorForm::SetPalette(const std::array<std::int32_t, 10>& Palette) {
    // BuildColourRow passes links_.Palette itself, and the assignment then leaves the array as it
    // was.
    links_.Palette = Palette;
    for (std::size_t i = 0; i < ColorButtons.size(); ++i) {
        QPixmap pm(14, 14);
        pm.fill(ColorOf(Palette[i]));
        ColorButtons[i]->setIcon(QIcon(pm));
    }
}

// Without a slot only the sample changes. The colour is still remembered, and FormShow writes it
// to the slot chosen by then.
void TColorForm::SetCurveColor(std::int32_t Color) {
    curveColor_ = Color;
    UpdateSample();
    if (Slot < 0) return;
    AddedCurveStore& st = *links_.Store;
    if (etcMode_) {
        if (Slot < AddedEtcSlots) st.AddedEtcCurves[static_cast<std::size_t>(Slot)].Color = Color;
    } else if (Slot < AddedCurveSlots) {
        TAddedCurve& c = st.AddedCurves[static_cast<std::size_t>(Slot)];
        c.AddedColor = Color;
        // The other settings are copied from the widgets too, so these must already show this
        // slot's values when a colour is set.
        c.AddedOffset = ersOffset->RealValue();
        c.AddedDelay = ersDelay->RealValue();
        c.AddedInvPol = cbInvPol->isChecked();
        c.AddedMinFreq = ersMinFreq->RealValue();
        c.AddedMaxFreq = ersMaxFreq->RealValue();
    }
    Redraw();
}

// Keeps the lower limit at or below the upper one: with an upper limit of 500, asking for 800
// gives 500. Without a slot the form's own maxFreq_ is the bound. To move a range upwards as a
// whole, set the upper limit first.
void TColorForm::SetMinFreq(double F) {
    const double upper = Slot >= 0 && Slot < AddedCurveSlots
                             ? links_.Store->AddedCurves[static_cast<std::size_t>(Slot)].AddedMaxFreq
                             : maxFreq_;
    ersMinFreq->SetRealValue(std::clamp(std::min(upper, F), ersMinFreq->MinValue(), ersMinFreq->MaxValue()));
    // Read back from the edit so that the form and the slot hold the value the edit really took.
    minFreq_ = ersMinFreq->RealValue();
    if (Slot >= 0 && Slot < AddedCurveSlots)
        links_.Store->AddedCurves[static_cast<std::size_t>(Slot)].AddedMinFreq = minFreq_;
}

// The mirror of SetMinFreq: with a lower limit of 200, asking for 50 gives 200. To move a range
// downwards as a whole, set the lower limit first.
void TColorForm::SetMaxFreq(double F) {
    const double lower = Slot >= 0 && Slot < AddedCurveSlots
                             ? links_.Store->AddedCurves[static_cast<std::size_t>(Slot)].AddedMinFreq
                             : minFreq_;
    ersMaxFreq->SetRealValue(std::clamp(std::max(lower, F), ersMaxFreq->MinValue(), ersMaxFreq->MaxValue()));
    maxFreq_ = ersMaxFreq->RealValue();
    if (Slot >= 0 && Slot < AddedCurveSlots)
        links_.Store->AddedCurves[static_cast<std::size_t>(Slot)].AddedMaxFreq = maxFreq_;
}

void TColorForm::RangeChanged() {
    if (Slot < 0 || etcMode_) return;
    setCursor(Qt::WaitCursor);
    links_.Store->RecalcAddedCurves(Slot);
    Redraw();
    unsetCursor();
}

// True at the first phase value that is not exactly zero. An empty series or a slot number out of
// range gives false.
bool TColorForm::HasNonZeroPhase(int S) const {
    if (S < 0 || S >= AddedCurveSlots) return false;
    for (double p : links_.Store->AddedCurves[static_cast<std::size_t>(S)].AddedPhaseSeries.Y)
        if (p != 0.0) return true;
    return false;
}

void TColorForm::SetCurveSmoothing(double Width) {
    if (Slot < 0 || Slot >= AddedCurveSlots || etcMode_) return;
    links_.Store->AddedCurves[static_cast<std::size_t>(Slot)].AddedSmoothing = Width;
    links_.Store->RecalcAddedCurves(Slot);
    Redraw();
}

// A name without a usable number leaves the angle alone. Others are held to the edit's limits, so
// 270 becomes 180.
void TColorForm::cbInferFromNameClick() {
    if (!cbInferFromName->isChecked()) return;
    if (const std::optional<double> a = AngleFromName(CurveName))
        ersOrder->SetRealValue(std::clamp(*a, ersOrder->MinValue(), ersOrder->MaxValue()));
}

// Changes only whether the series is drawn now. The lasting AddedShown or Shown flag follows when
// btnOKClick or FormHide commits.
void TColorForm::cbShowCurveClick() {
    if (Slot < 0) return;
    AddedCurveStore& st = *links_.Store;
    if (etcMode_) {
        if (Slot < AddedEtcSlots)
            st.AddedEtcCurves[static_cast<std::size_t>(Slot)].Series.Active = cbShowCurve->isChecked();
    } else if (Slot < AddedCurveSlots) {
        st.AddedCurves[static_cast<std::size_t>(Slot)].AddedSeries.Active = cbShowCurve->isChecked();
    }
    Redraw();
}

// Prepares the widgets for the current mode and slot. Gain, delay, polarity and the curve check
// boxes are not filled from the slot here, yet FormHide writes them back, so whoever opens the
// dialog has to load them or the slot's values are overwritten.
void TColorForm::FormShow() {
    setWindowTitle("curve filename: " + CurveName);
    LabelDelay->setVisible(!etcMode_);
    ersDelay->setVisible(!etcMode_);
    // Widgets that belong to frequency-response curves only; a new one has to be added here to
    // disappear in the other mode. The delay, phase and polarity widgets are switched separately.
    const std::initializer_list<QWidget*> frOnly{
        btnSmooth,  ersMinFreq,      ersMaxFreq, Label2,         ersOrder, Label1, ersOffset,
        cbAllFreqs, cbInferFromName, btnSaveMod, btnSaveSpliced, Label3,   Label4, btnHelp};
    if (etcMode_) {
        cbShowPhase->setVisible(false);
        lbPhaseIsZero->setVisible(false);
        cbInvPol->setVisible(false);
        for (QWidget* w : frOnly) w->setVisible(false);
        if (Slot >= 0 && Slot < AddedEtcSlots)
            links_.Store->AddedEtcCurves[static_cast<std::size_t>(Slot)].Color = curveColor_;
    } else {
        AddedCurveStore& st = *links_.Store;
        // Only a slot that holds a curve is edited (the dialog is opened for used slots only).
        const bool slotOk =
            Slot >= 0 && Slot < AddedCurveSlots && st.AddedCurves[static_cast<std::size_t>(Slot)].AddedUsed;
        btnSaveSpliced->setEnabled(st.UsedCurveSlots() == 2);
        cbShowPhase->setVisible(true);
        cbInvPol->setVisible(true);
        if (slotOk) st.AddedCurves[static_cast<std::size_t>(Slot)].AddedColor = curveColor_;
        cbInferFromNameClick();
        for (TEditRealSpin* s : {ersMinFreq, ersMaxFreq}) {
            s->SetMinValue(1.0);
            s->SetMaxValue(kMaxCurveFreq);
        }
        // A stored range of 1 to 40000 Hz or wider ticks the box and locks both edits, as does a
        // slot without a curve. A range of 1 to 20000 leaves the box clear and the edits open.
        const bool all =
            !slotOk || (st.AddedCurves[static_cast<std::size_t>(Slot)].AddedMinFreq <= 1.0 &&
                        st.AddedCurves[static_cast<std::size_t>(Slot)].AddedMaxFreq >= kMaxCurveFreq);
        SetCheckBoxSilently(cbAllFreqs, all);
        for (QWidget* w : frOnly) w->setVisible(true);
        ersMinFreq->SetEnabled(!all);
        ersMaxFreq->SetEnabled(!all);
    }
    UpdateSample();
    Redraw();
    showCurveWired_ = true;
    adjustSize();
}

void TColorForm::showEvent(QShowEvent* e) {
    FormShow();
    // Positioned on the first showing only, so a place the user moves the dialog to is kept
    // afterwards.
    if (!placed_) {
        move(0, 15);
        placed_ = true;
    }
    QDialog::showEvent(e);
}

// Commits the widgets, moves on the proposed colour if it was taken, and then closes. The colour
// test needs curveColor_ as it was edited, and the redraw needs Slot, so both come before FormHide
// drops the slot.
void TColorForm::btnOKClick() {
    AddedCurveStore& st = *links_.Store;
    if (!etcMode_ && Slot >= 0 && Slot < AddedCurveSlots) {
        TAddedCurve& c = st.AddedCurves[static_cast<std::size_t>(Slot)];
        c.AddedSeries.Active = cbShowCurve->isChecked();
        c.AddedShown = cbShowCurve->isChecked();
        c.AddedOffset = ersOffset->RealValue();
        c.AddedDelay = ersDelay->RealValue();
        c.AddedInvPol = cbInvPol->isChecked();
        c.AddedOrder = ersOrder->RealValue();
        c.AddedShowPhase = cbShowPhase->isChecked();
        c.AddedPhaseSeries.Active = c.AddedShowPhase;
    } else if (etcMode_ && Slot >= 0 && Slot < AddedEtcSlots) {
        TAddedTrace& t = st.AddedEtcCurves[static_cast<std::size_t>(Slot)];
        t.Series.Active = cbShowCurve->isChecked();
        t.Shown = cbShowCurve->isChecked();
    }
    // A proposed colour that was kept is used up: the next curve gets the next one.
    if (links_.CurrentCurveColor && links_.NextCurveColor && links_.CurrentCurveColor() == curveColor_)
        links_.NextCurveColor();
    Redraw();
    // Hiding a visible dialog raises hideEvent, which runs FormHide. A dialog that is not visible
    // gets no such event, so FormHide is called directly and the slot is released either way.
    if (isVisible())
        hide(); // commits through the hide
    else
        FormHide();
}

void TColorForm::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    // A spontaneous hide comes from the window system, for example on minimising. The edit is
    // still going on then, so the slot must not be dropped.
    if (!e->spontaneous()) FormHide();
}

// Runs for every hide made by the program, not only after OK, so closing the dialog keeps the
// edits and does not cancel them.
void TColorForm::FormHide() {
    // During shut-down the store is being freed: nothing is committed.
    if (links_.Closing && links_.Closing()) return;
    // Keeps cbShowCurveClick out while the values are being committed; it is set again at the end.
    showCurveWired_ = false;
    AddedCurveStore& st = *links_.Store;
    if (Slot >= 0) {
        if (etcMode_ && Slot < AddedEtcSlots) {
            TAddedTrace& t = st.AddedEtcCurves[static_cast<std::size_t>(Slot)];
            t.Series.Active = cbShowCurve->isChecked();
            t.Shown = cbShowCurve->isChecked();
        } else if (!etcMode_ && Slot < AddedCurveSlots &&
                   st.AddedCurves[static_cast<std::size_t>(Slot)].AddedUsed) {
            // Reached only for a slot still in use, so a curve removed while the dialog was open
            // is not written to.
            TAddedCurve& c = st.AddedCurves[static_cast<std::size_t>(Slot)];
            c.AddedSeries.Active = cbShowCurve->isChecked();
            c.AddedShown = cbShowCurve->isChecked();
            c.AddedOffset = ersOffset->RealValue();
            c.AddedDelay = ersDelay->RealValue();
            c.AddedInvPol = cbInvPol->isChecked();
            // The apply calls follow the assignments above because gain and delay are taken from
            // the slot, not passed in.
            st.ApplyCurveOffset(Slot);
            st.ApplyCurveDelay(Slot);
            st.ApplyCurvePolarity(Slot, cbInvPol->isChecked());
            c.AddedShowPhase = cbShowPhase->isChecked();
            c.AddedPhaseSeries.Active = c.AddedShowPhase;
        }
        Redraw();
    }
    // Cleared after the redraw, since Redraw does nothing for a negative slot.
    Slot = -1;
    showCurveWired_ = true;
}

} // namespace kel
