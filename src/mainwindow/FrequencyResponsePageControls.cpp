// The frequency-response page's controls and their handlers: the impulse-response window (edges clicked
// into the chart, time buttons, the long window, the window mode, automatic windowing and its
// parameters), the stimulus choice, and the phase with its delay. The page's class, charts and drawing
// are in FrequencyResponsePage.cpp; the window's rules in IrWindow.

#include "mainwindow/FrameChIR.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/PageParts.h"
#include "mainwindow/SmallDialogs.h"

#include "dsp/RateConfig.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/session/HeavyLiftingThread.h"
#include "io/IniFile.h"
#include "mainwindow/ChartReadouts.h"
#include "mainwindow/ViewSettings.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace kel {

namespace {

// A plain click on the window-length box gives the focus back; Ctrl-click asks for the automatic
// window's parameters.
class WindowLengthClicks : public QObject {
public:
    WindowLengthClicks(FrequencyResponsePage& page, QObject* parent) : QObject(parent), page_(page) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            const auto* m = static_cast<QMouseEvent*>(e);
            if (m->modifiers() & Qt::ControlModifier) {
                page_.edWinEdgeMouseDown(m->modifiers());
                return true;
            }
        }
        if (e->type() == QEvent::MouseButtonRelease) page_.edWinEdgeClick();
        return false;
    }

private:
    FrequencyResponsePage& page_;
};

} // namespace

// --- impulse-response window ------------------------------------------------------------------------------

void FrequencyResponsePage::BuildIrWindow() {
    Ir.WindowLeft = Worker().LiveSnapshot.WindowLeft;
    Ir.WindowRight = Worker().LiveSnapshot.WindowRight;
    Ir.SavedWindowRight = Ir.WindowRight < 249.0 ? Ir.WindowRight : 4.0;

    edWinEdge = irFrame->edWinEdge;
    edWinEdge->installEventFilter(new WindowLengthClicks(*this, edWinEdge));
    ShowWindowLength();

    {
        QSignalBlocker block(irFrame->cbAutWE);
        irFrame->cbAutWE->setChecked(Worker().LiveSnapshot.AutoWindowEnable);
    }
    irFrame->stAutoIRwin->setVisible(Worker().LiveSnapshot.AutoWindowEnable);
    irFrame->rbFullWindow->setVisible(false);
    irFrame->ChartMouseDown = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        chIRMouseDown(e->button(), e->modifiers(), p.x(), p.y());
    };
    for (QRadioButton* b : {irFrame->rbAll, irFrame->rbWindowed, irFrame->rbBlended})
        QObject::connect(b, &QRadioButton::clicked, irFrame, [this] { rbAllClick(); });
    QObject::connect(irFrame->rbFullWindow, &QCheckBox::clicked, irFrame, [this] { rbFullWindowClick(); });
    QObject::connect(irFrame->cbAutWE, &QCheckBox::clicked, irFrame, [this] { cbAutWEClick(); });
    QObject::connect(irFrame->rbLinear, &QRadioButton::clicked, irFrame, [this] { chIR->update(); });
    QObject::connect(irFrame->rbLog, &QRadioButton::clicked, irFrame, [this] { chIR->update(); });
    irFrame->cbAutIR->setChecked(true);

    // The time buttons move the chart's visible range.
    struct B {
        QToolButton* b;
        IrTimeButton which;
    };
    const B buttons[] = {{irFrame->sbEarlyIRLt, IrTimeButton::EarlyLeft},
                         {irFrame->sbEarlyIRRt, IrTimeButton::EarlyRight},
                         {irFrame->sbLateIRLeft, IrTimeButton::LateLeft},
                         {irFrame->sbLateIRRt, IrTimeButton::LateRight}};
    OnMousePress(irFrame,
                 [this, buttons](QObject* w, QMouseEvent* e) {
                     for (const B& x : buttons)
                         if (x.b == w)
                             IrTimeButtonPressed(x.which, e->button() == Qt::RightButton ||
                                                              (e->modifiers() & Qt::ShiftModifier));
                     return false;
                 },
                 {buttons[0].b, buttons[1].b, buttons[2].b, buttons[3].b});
    for (const B& x : buttons) {
        QObject::connect(x.b, &QToolButton::clicked, irFrame, [this, x] {
            IrAxisRange r{chIR->BottomAxis().Minimum(), chIR->BottomAxis().Maximum()};
            IrTimeButtonClick(r, x.which, irStep_, Ir.IRPreTime);
            chIR->BottomAxis().SetMinMax(r.Min, r.Max);
            irFrame->rbFullWindow->setVisible(IrLongWindowOffered(r, irFrame->rbFullWindow->isChecked()));
        });
    }
}

void FrequencyResponsePage::IrTimeButtonPressed(IrTimeButton which, bool rightOrShift) {
    IrAxisRange r{chIR->BottomAxis().Minimum(), chIR->BottomAxis().Maximum()};
    irStep_ = IrTimeButtonPress(r, which, rightOrShift, Ir.IRPreTime);
    chIR->BottomAxis().SetMinMax(r.Min, r.Max);
    irFrame->rbFullWindow->setVisible(IrLongWindowOffered(r, irFrame->rbFullWindow->isChecked()));
}

void FrequencyResponsePage::WindowToSnapshot() {
    Worker().LiveSnapshot.WindowLeft = Ir.WindowLeft;
    Worker().LiveSnapshot.WindowRight = Ir.WindowRight;
    // Edges the last pass found are not to overwrite the ones just set.
    Worker().PendingWindow.store(false);
    host_.Prefs->WinEdge = Ir.WindowRight;
    ShowWindowLength();
}

void FrequencyResponsePage::SettingsRead() {
    if (irFrame == nullptr) return;
    {
        QSignalBlocker block(irFrame->cbAutWE);
        irFrame->cbAutWE->setChecked(Worker().LiveSnapshot.AutoWindowEnable);
    }
    irFrame->stAutoIRwin->setVisible(Worker().LiveSnapshot.AutoWindowEnable);
    ShowWindowLength();
}

void FrequencyResponsePage::ShowWindowLength() {
    if (edWinEdge == nullptr) return;
    const QString t = IrWindowLengthText(Worker().LiveSnapshot.WindowRight, Worker().LiveSnapshot.WindowLeft);
    if (edWinEdge->text() != t) edWinEdge->setText(t);
}

void FrequencyResponsePage::chIRMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y) {
    if (chIR == nullptr || irFrame == nullptr) return;
    ChartSeries* s = Series(SeriesRole::IR);
    if (irFrame->rbAll->isChecked() || s == nullptr || s->Count() <= 9) return;
    const double t = chIR->BottomAxis().CalcPosPoint(x);
    const double level = chIR->LeftAxis().CalcPosPoint(y);
    if (!Inside(chIR->BottomAxis(), t) || level < chIR->LeftAxis().Minimum()) return;
    const bool startMode = (mods & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
    // A plain right click belongs to the chart's menu.
    if (!startMode && button == Qt::RightButton) return;
    if (button != Qt::LeftButton && button != Qt::RightButton) return;
    // The edges may have moved by themselves (automatic window) since the last click.
    Ir.WindowLeft = Worker().LiveSnapshot.WindowLeft;
    Ir.WindowRight = Worker().LiveSnapshot.WindowRight;
    if (!IrWindowClick(Ir, t, startMode)) return;
    if (irFrame->cbAutWE->isChecked()) {
        irFrame->cbAutWE->setChecked(false);
        cbAutWEClick();
    }
    WindowToSnapshot();
    chIR->update();
    if (!startMode) host_.Call(host_.SaveViewSettings);
}

void FrequencyResponsePage::rbAllClick() {
    const int mode = irFrame->rbAll->isChecked() ? 0 : irFrame->rbBlended->isChecked() ? 2 : 1;
    Capture().UpdatePassSettings([mode](PassSettings& s) { s.WindowMode = mode; });
    const bool all = mode == 0;
    const bool white = host_.WhiteBackground && host_.WhiteBackground();
    const QColor back = all ? Bgr(0x808080) : white ? QColor(Qt::white) : Bgr(0xD0F8CD);
    chIR->SetBackgroundColor(back);
    chIR->SetPlotBackgroundColor(back);
    Series(SeriesRole::IR)->SetActive(!all);
    Series(SeriesRole::IROutsideWindow)->SetActive(!all);
    QPalette pal = edWinEdge->palette();
    pal.setColor(QPalette::Base,
                 all ? edWinEdge->palette().color(QPalette::Disabled, QPalette::Text) : QColor(Qt::white));
    edWinEdge->setPalette(pal);
    irFrame->cbAutWE->setVisible(!all);
    if (host_.WindowModeChanged) host_.WindowModeChanged(all);
    chIR->update();
    if (ViewChoiceChanged) ViewChoiceChanged();
}

void FrequencyResponsePage::rbFullWindowClick() {
    Ir.WindowLeft = Worker().LiveSnapshot.WindowLeft;
    if (!irFrame->rbFullWindow->isChecked()) Ir.WindowRight = Worker().LiveSnapshot.WindowRight;
    IrLongWindow(Ir, irFrame->rbFullWindow->isChecked());
    WindowToSnapshot();
    const IrAxisRange r{chIR->BottomAxis().Minimum(), chIR->BottomAxis().Maximum()};
    irFrame->rbFullWindow->setVisible(IrLongWindowOffered(r, irFrame->rbFullWindow->isChecked()));
}

void FrequencyResponsePage::cbAutWEClick() {
    const bool on = irFrame->cbAutWE->isChecked();
    Worker().LiveSnapshot.AutoWindowEnable = on;
    host_.Prefs->AutoWindowing.autoWinEnable = on;
    irFrame->stAutoIRwin->setVisible(on);
    if (irFrame->rbFullWindow->isChecked()) {
        irFrame->rbFullWindow->setChecked(false);
        rbFullWindowClick();
    }
}

void FrequencyResponsePage::edWinEdgeClick() {
    // The box only shows the length: the keys (digits place markers) go back to the charts.
    if (chIR != nullptr && chIR->isVisible())
        chIR->setFocus(Qt::MouseFocusReason);
    else
        host_.Call(host_.FocusWindow);
}

void FrequencyResponsePage::edWinEdgeMouseDown(Qt::KeyboardModifiers mods) {
    if (!(mods & Qt::ControlModifier)) return;
    auto ask = AskAutoWinValue;
    if (!ask) {
        ask = [this](const QString& caption, const QString& unit, bool prefixes, double min, double max,
                     double step, double value) {
            return AskRealEntry({caption, unit, min, max, value, step, false, prefixes}, host_.Window);
        };
    }
    // Whatever button closes a dialog, the value it shows is kept.
    SetAutoWinMinLength(
        ask("Minimum time window length:", "sec", true, 0.001, 0.2, 0.0005, Worker().LiveSnapshot.MinLength));
    SetAutoWinHeightRatio(ask("Reflection height threshold:", "fraction", false, 0.01, 1.0, 0.01,
                              Worker().LiveSnapshot.HeightRatio));
    SetAutoWinBeforePeak(
        ask("Start before peak:", "sec", true, 0.0, 0.001, 0.0001, Worker().LiveSnapshot.BeforePeak));
    WriteAutoWindowing();
}

// The values reach the analysis through the record each hand-over copies; a value outside the
// dialog's limits (a test or a script) is held to them as the settings file's reader does.
void FrequencyResponsePage::SetAutoWinMinLength(double v) {
    Worker().LiveSnapshot.MinLength = std::clamp(v, 0.001, 0.2);
    host_.Prefs->AutoWindowing.autoWinMinLength = Worker().LiveSnapshot.MinLength;
}
void FrequencyResponsePage::SetAutoWinHeightRatio(double v) {
    Worker().LiveSnapshot.HeightRatio = std::clamp(v, 0.01, 1.0);
    host_.Prefs->AutoWindowing.autoWinHeightRatio = Worker().LiveSnapshot.HeightRatio;
}
void FrequencyResponsePage::SetAutoWinBeforePeak(double v) {
    Worker().LiveSnapshot.BeforePeak = std::clamp(v, 0.0, 0.001);
    host_.Prefs->AutoWindowing.autoWinBeforePeak = Worker().LiveSnapshot.BeforePeak;
}

void FrequencyResponsePage::WriteAutoWindowing() {
    const std::filesystem::path ini = SettingsFilePath();
    if (ini.empty()) return;
    IniDocument doc = IniDocument::Load(ini);
    doc.SetValue("AutoWindowing", "MinLength", FormatIniFloat(Worker().LiveSnapshot.MinLength));
    doc.SetValue("AutoWindowing", "HeightRatio", FormatIniFloat(Worker().LiveSnapshot.HeightRatio));
    doc.SetValue("AutoWindowing", "BeforePeak", FormatIniFloat(Worker().LiveSnapshot.BeforePeak));
    doc.SetValue("AutoWindowing", "Enable", Worker().LiveSnapshot.AutoWindowEnable ? "1" : "0");
    doc.Save(ini);
}

// --- stimulus ---------------------------------------------------------------------------------------------

void FrequencyResponsePage::rgFRStimClick() {
    const int stimulus = rbPN->isChecked() ? 0 : 1;
    // The stimulus is set before the page change, so that the change captures for it and its prompt
    // names the tracks of the stimulus just chosen.
    Capture().UpdatePassSettings([stimulus](PassSettings& s) {
        s.FRStimulus = stimulus;
        s.FRNoise = stimulus == 0;
    });
    chFResp->LeftAxis().SetTitle(Devices().UseVoltScale.load()
                                     ? QString::fromStdString(host_.Prefs->VertUnitsText)
                                 : stimulus == 0 ? QStringLiteral("[dB]")
                                                 : QStringLiteral("[dBSPL]"));
    if (host_.StimulusChanged) host_.StimulusChanged(stimulus);
}

// --- phase -------------------------------------------------------------------------------------------------

QWidget* FrequencyResponsePage::BuildDelay() {
    // The phase's delay, shown below the phase box while the phase is.
    chFResp->RightAxis().SetIncrement(30);
    ersDelay = new TEditRealSpin(widget_);
    ersDelay->setObjectName("ersDelay");
    ersDelay->SetUnits("sec");
    ersDelay->SetEngUnits(true);
    ersDelay->SetMinValue(-1.0);
    ersDelay->SetMaxValue(1.0);
    ersDelay->SetStepMode(smReal);
    ersDelay->SetRealInc(0.5 / CurrentRate()->SampleRate);
    ersDelay->SetRealValue(0.0);
    ersDelay->setFixedHeight(22);
    QFont bold = ersDelay->font();
    bold.setBold(true);
    ersDelay->setFont(bold);
    ersDelay->SetVisible(false);
    ersDelay->setVisible(false);
    // Shown only with the phase; the stimulus choice below keeps its place either way.
    KeepRoomWhenHidden({ersDelay});
    ersDelay->EditReal()->OnValChange = [this](TEditReal*, double v) {
        ersDelay->setToolTip(DelayHintText(v));
        // The phase is redrawn once the steps settle.
        host_.Call(host_.RedrawPhaseLater);
    };
    return ersDelay;
}

void FrequencyResponsePage::ConnectPhase() {
    QObject::connect(cbShowPhase, &QCheckBox::clicked, cbShowPhase, [this] { cbShowPhaseClick(); });
    QObject::connect(rbAll, &QRadioButton::toggled, cbShowPhase, [this] { cbShowPhaseClick(); });
    // A right click on the box puts the delay back to 0 and redraws the live curves.
    OnMousePress(cbShowPhase,
                 [this](QObject*, QMouseEvent* e) {
                     if (e->button() != Qt::RightButton) return false;
                     ersDelay->SetRealValue(0.0);
                     host_.Call(host_.RedrawLiveFR);
                     return true;
                 },
                 {cbShowPhase});
}

bool FrequencyResponsePage::NeedsPhaseAxis() const {
    if (ShowPhase) return true;
    // An added curve's phase trace shown on the chart needs the axis as well.
    for (std::size_t i = 0; i < chFResp->SeriesCount(); ++i) {
        ChartSeries& s = chFResp->Series(i);
        if (&s != Series(SeriesRole::FRPhase) && s.Active() && s.GetVertAxisKind() == VertAxis::Right &&
            s.Count() > 0)
            return true;
    }
    return false;
}

void FrequencyResponsePage::cbShowPhaseClick() {
    // The averaging controls follow the box and the view first.
    if (ViewChoiceChanged) ViewChoiceChanged();
    ShowPhase = cbShowPhase->isChecked() && !rbAll->isChecked();
    chFResp->RightAxis().SetVisible(NeedsPhaseAxis());
    Series(SeriesRole::FRPhase)->SetActive(ShowPhase && Series(SeriesRole::FRMagnitude)->Active());
    const bool delay = cbShowPhase->isVisibleTo(cbShowPhase->parentWidget()) && cbShowPhase->isChecked();
    ersDelay->setVisible(delay);
    ersDelay->SetVisible(delay);
    host_.Call(host_.FocusWindow);
}

double FrequencyResponsePage::DelaySec() const {
    return ersDelay->RealValue();
}

} // namespace kel
