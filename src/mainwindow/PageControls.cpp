/*
 * Connects the impulse-response window controls and the stimulus buttons of the frequency-response
 * page to the analysis settings. Clicks change Ir, a working copy of the window edges, which
 * WindowToSnapshot passes on to the worker's LiveSnapshot, the preferences and the length box. The
 * automatic window can move the edges in LiveSnapshot by itself, so a chart click rereads them
 * before it changes Ir. Window mode and stimulus go through the capture's pass settings instead.
 * The constructor connects the widgets once, so the page must exist by then; SettingsRead brings
 * the automatic-window controls and the length box up to date afterwards.
 */
#include "mainwindow/PageControls.h"

#include "curves/AverageCurveFeature.h"
#include "mainwindow/ChartAxisControls.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrameChIR.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/MeterControls.h"
#include "mainwindow/ReverbPage.h"
#include "mainwindow/SmallDialogs.h"
#include "mainwindow/SpectrumPage.h"
#include "mainwindow/ViewSettings.h"
#include "mainwindow/VoltScale.h"

#include "dsp/Colors.h"
#include "dsp/DataMath.h"
#include "dsp/Envelope.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/ModePasses.h"
#include "engine/analysis/ResultStore.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/HeavyLiftingThread.h"
#include "io/IniFile.h"
#include "platform/qt/SystemServices.h"
#include "widgets/ChartSeries.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace kel {

namespace {

QColor BgrColor(std::int32_t bgr) {
    // The constants here have blue in the high byte: 0xD0F8CD means blue D0, green F8 and red CD,
    // so it must be converted before QColor reads it as RGB.
    return QColor::fromRgb(RgbHexFromBgr(bgr));
}

// The layout that holds w directly (nullptr when none).
QBoxLayout* HoldingLayout(QWidget* w) {
    if (w == nullptr || w->parentWidget() == nullptr) return nullptr;
    // findChildren also descends into nested layouts, while indexOf finds direct items only, so
    // the match is the innermost box around w and not one of its outer layouts.
    for (QBoxLayout* l : w->parentWidget()->findChildren<QBoxLayout*>())
        if (l->indexOf(w) >= 0) return l;
    return nullptr;
}

QRadioButton* RadioByText(QWidget* group, const QString& text) {
    if (group == nullptr) return nullptr;
    for (QRadioButton* b : group->findChildren<QRadioButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

bool Inside(const ChartAxis& a, double v) {
    // An axis may run backwards, with its minimum above its maximum, so the limits are sorted
    // first. Both ends count as inside.
    return v >= std::min(a.Minimum(), a.Maximum()) && v <= std::max(a.Minimum(), a.Maximum());
}

// Presses on the impulse-response time buttons: a right press (which Qt turns into no click) or a
// Shift press steps by 20 at once.
class PressFilter : public QObject {
public:
    PressFilter(QObject* parent, std::function<void(QObject*, QMouseEvent*)> f)
        : QObject(parent), f_(std::move(f)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) f_(watched, static_cast<QMouseEvent*>(e));
        // The press is only observed: returning false lets the button handle it too, so a left
        // press still ends in the click that BuildIrFrame connects.
        return false;
    }

private:
    std::function<void(QObject*, QMouseEvent*)> f_;
};

} // namespace

TPageControls::TPageControls(TEasyAnalyzerForm& form) : QObject(&form), form_(form) {
    setObjectName("PageControls");
    BuildIrFrame();
    BuildMeter();
}

// --- impulse-response window ------------------------------------------------------------------------------

void TPageControls::BuildIrFrame() {
    Frame = form_.FResp().irFrame;
    // Without the frame nothing is connected; SettingsRead, ShowWindowLength and chIRMouseDown
    // test for the missing widgets themselves.
    if (Frame == nullptr) return;
    chIR_ = Frame->chIR;
    Ir.WindowLeft = Worker().LiveSnapshot.WindowLeft;
    Ir.WindowRight = Worker().LiveSnapshot.WindowRight;
    // A right edge of 249 or more is not kept as the saved edge: 12 is saved as 12, but 300 gives
    // 4.0 in its place.
    Ir.SavedWindowRight = Ir.WindowRight < 249.0 ? Ir.WindowRight : 4.0;

    // The window-length box sits beside the automatic-window box, so neither caption is cut off.
    edWinEdge = new QLineEdit(Frame);
    edWinEdge->setObjectName("edWinEdge");
    edWinEdge->setReadOnly(true);
    edWinEdge->setMaximumWidth(90);
    edWinEdge->setToolTip("window length; Ctrl-click: automatic window settings");
    edWinEdge->installEventFilter(this);
    Frame->cbAutWE->setToolTip("find the window end automatically (before the first reflection)");
    if (QBoxLayout* col = HoldingLayout(Frame->cbAutWE)) {
        // The position is read before the box is taken out, so that the new row lands in the same
        // place. If no layout holds the box, the length box stays a plain child of the frame.
        const int at = col->indexOf(Frame->cbAutWE);
        col->removeWidget(Frame->cbAutWE);
        auto* row = new QHBoxLayout;
        row->addWidget(edWinEdge);
        row->addWidget(Frame->cbAutWE);
        col->insertLayout(at, row);
    }
    ShowWindowLength();

    {
        // Showing the stored state is not a choice by the user, so listeners to the box's toggled
        // signal are not told.
        QSignalBlocker block(Frame->cbAutWE);
        Frame->cbAutWE->setChecked(Worker().LiveSnapshot.AutoWindowEnable);
    }
    Frame->stAutoIRwin->setVisible(Worker().LiveSnapshot.AutoWindowEnable);
    Frame->rbFullWindow->setVisible(false);
    Frame->ChartMouseDown = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        chIRMouseDown(e->button(), e->modifiers(), p.x(), p.y());
    };
    for (QRadioButton* b : {Frame->rbAll, Frame->rbWindowed, Frame->rbBlended})
        connect(b, &QRadioButton::clicked, this, [this] { rbAllClick(); });
    connect(Frame->rbFullWindow, &QCheckBox::clicked, this, [this] { rbFullWindowClick(); });
    // clicked is sent for user actions and not for setChecked, so code that changes these boxes
    // itself has to call the handler as well.
    connect(Frame->cbAutWE, &QCheckBox::clicked, this, [this] { cbAutWEClick(); });
    connect(Frame->rbLinear, &QRadioButton::clicked, this, [this] { chIR_->update(); });
    connect(Frame->rbLog, &QRadioButton::clicked, this, [this] { chIR_->update(); });
    Frame->cbAutIR->setChecked(true);

    // The time buttons move the chart's visible range.
    struct B {
        QToolButton* b;
        IrTimeButton which;
    };
    const B buttons[] = {{Frame->sbEarlyIRLt, IrTimeButton::EarlyLeft},
                         {Frame->sbEarlyIRRt, IrTimeButton::EarlyRight},
                         {Frame->sbLateIRLeft, IrTimeButton::LateLeft},
                         {Frame->sbLateIRRt, IrTimeButton::LateRight}};
    // Event filters run before the button's own handling, so irStep_ is set by the press before
    // the click below uses it. Both lambdas hold copies of the button entries, because the array
    // ends with this method.
    auto* presses = new PressFilter(this, [this, buttons](QObject* w, QMouseEvent* e) {
        for (const B& x : buttons)
            if (x.b == w)
                IrTimeButtonPressed(x.b, x.which,
                                    e->button() == Qt::RightButton || (e->modifiers() & Qt::ShiftModifier));
    });
    for (const B& x : buttons) {
        x.b->installEventFilter(presses);
        connect(x.b, &QToolButton::clicked, this, [this, x] {
            // r is a copy of the axis limits; the chart moves only when SetMinMax hands the
            // changed values back.
            IrAxisRange r{chIR_->BottomAxis().Minimum(), chIR_->BottomAxis().Maximum()};
            IrTimeButtonClick(r, x.which, irStep_, Ir.IRPreTime);
            chIR_->BottomAxis().SetMinMax(r.Min, r.Max);
            Frame->rbFullWindow->setVisible(IrLongWindowOffered(r, Frame->rbFullWindow->isChecked()));
        });
    }
}

void TPageControls::IrTimeButtonPressed(QToolButton*, IrTimeButton which, bool rightOrShift) {
    IrAxisRange r{chIR_->BottomAxis().Minimum(), chIR_->BottomAxis().Maximum()};
    // Depending on the button and modifiers, the press may already change the range; the returned
    // step is kept for the click that follows.
    irStep_ = IrTimeButtonPress(r, which, rightOrShift, Ir.IRPreTime);
    chIR_->BottomAxis().SetMinMax(r.Min, r.Max);
    Frame->rbFullWindow->setVisible(IrLongWindowOffered(r, Frame->rbFullWindow->isChecked()));
}

void TPageControls::WindowToSnapshot() {
    // Hands the edges in Ir to the analysis. ShowWindowLength comes last because it reads
    // LiveSnapshot and not Ir; called earlier, it would show the old length.
    Worker().LiveSnapshot.WindowLeft = Ir.WindowLeft;
    Worker().LiveSnapshot.WindowRight = Ir.WindowRight;
    // Edges the last pass found are not to overwrite the ones just set.
    Worker().PendingWindow.store(false);
    form_.Prefs().WinEdge = Ir.WindowRight;
    ShowWindowLength();
}

// Brings the automatic-window box, its label and the window length in line with LiveSnapshot, so
// it is to be called once the settings have been read into that record.
void TPageControls::SettingsRead() {
    if (Frame == nullptr) return;
    {
        QSignalBlocker block(Frame->cbAutWE);
        Frame->cbAutWE->setChecked(Worker().LiveSnapshot.AutoWindowEnable);
    }
    Frame->stAutoIRwin->setVisible(Worker().LiveSnapshot.AutoWindowEnable);
    ShowWindowLength();
}

void TPageControls::ShowWindowLength() {
    if (edWinEdge == nullptr) return;
    const QString t = IrWindowLengthText(Worker().LiveSnapshot.WindowRight, Worker().LiveSnapshot.WindowLeft);
    // Setting the same text again would reset the cursor and selection of the box for nothing.
    if (edWinEdge->text() != t) edWinEdge->setText(t);
}

void TPageControls::chIRMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y) {
    if (chIR_ == nullptr || Frame == nullptr) return;
    ChartSeries* s = form_.Series(SeriesRole::IR);
    // Clicks place no edge while the whole response is used, or while the curve has fewer than 10
    // points.
    if (Frame->rbAll->isChecked() || s == nullptr || s->Count() <= 9) return;
    const double t = chIR_->BottomAxis().CalcPosPoint(x);
    const double level = chIR_->LeftAxis().CalcPosPoint(y);
    // The time must lie within the visible axis, but the level is checked only against the bottom:
    // a press above the top still counts, one below the plot does not.
    if (!Inside(chIR_->BottomAxis(), t) || level < chIR_->LeftAxis().Minimum()) return;
    const bool startMode = (mods & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
    // A plain right click belongs to the chart's menu.
    if (!startMode && button == Qt::RightButton) return;
    // With Shift or Ctrl held the right button is accepted as well as the left; other buttons
    // never move an edge.
    if (button != Qt::LeftButton && button != Qt::RightButton) return;
    // The edges may have moved by themselves (automatic window) since the last click.
    Ir.WindowLeft = Worker().LiveSnapshot.WindowLeft;
    Ir.WindowRight = Worker().LiveSnapshot.WindowRight;
    // A false result means the click changed no edge, so the automatic window stays on and nothing
    // is stored.
    if (!IrWindowClick(Ir, t, startMode)) return;
    // An edge set by hand would be moved again by the automatic window, so that is switched off.
    // setChecked sends no clicked signal, hence the direct call.
    if (Frame->cbAutWE->isChecked()) {
        Frame->cbAutWE->setChecked(false);
        cbAutWEClick();
    }
    WindowToSnapshot();
    chIR_->update();
    if (!startMode) form_.SaveViewSettings();
}

void TPageControls::rbAllClick() {
    // 0 uses the whole response, 1 the windowed part and 2 the blend; windowed is also the result
    // when none of the buttons is checked.
    const int mode = Frame->rbAll->isChecked() ? 0 : Frame->rbBlended->isChecked() ? 2 : 1;
    Capture().UpdatePassSettings([mode](PassSettings& s) { s.WindowMode = mode; });
    const bool all = mode == 0;
    const bool white =
        form_.Menus().WhiteBackgroundforFR1 != nullptr && form_.Menus().WhiteBackgroundforFR1->isChecked();
    const QColor back = all ? BgrColor(0x808080) : white ? QColor(Qt::white) : BgrColor(0xD0F8CD);
    chIR_->SetBackgroundColor(back);
    chIR_->SetPlotBackgroundColor(back);
    form_.Series(SeriesRole::IR)->SetActive(!all);
    form_.Series(SeriesRole::IROutsideWindow)->SetActive(!all);
    // In the whole-response mode the length box is darkened with the palette's disabled text
    // colour, since no window applies. Only Base is replaced, so that source colour stays the same
    // however often this runs.
    QPalette pal = edWinEdge->palette();
    pal.setColor(QPalette::Base,
                 all ? edWinEdge->palette().color(QPalette::Disabled, QPalette::Text) : QColor(Qt::white));
    edWinEdge->setPalette(pal);
    Frame->cbAutWE->setVisible(!all);
    if (form_.Menus().Waterfalls1 != nullptr) form_.Menus().Waterfalls1->setVisible(!all);
    form_.applyPageMenus(form_.CurrentPage());
    chIR_->update();
    // The average feature is searched for among the form's children at each call, so it may be
    // installed later or be absent.
    if (auto* avg = form_.findChild<AverageCurveFeature*>()) avg->UpdateAverageControls();
}

// Runs after the long-window box has changed: IrLongWindow adapts Ir to the new state and
// WindowToSnapshot stores it. Whether the box stays on offer is decided last, from the visible
// range and its own check mark.
void TPageControls::rbFullWindowClick() {
    Ir.WindowLeft = Worker().LiveSnapshot.WindowLeft;
    if (!Frame->rbFullWindow->isChecked()) Ir.WindowRight = Worker().LiveSnapshot.WindowRight;
    IrLongWindow(Ir, Frame->rbFullWindow->isChecked());
    WindowToSnapshot();
    const IrAxisRange r{chIR_->BottomAxis().Minimum(), chIR_->BottomAxis().Maximum()};
    Frame->rbFullWindow->setVisible(IrLongWindowOffered(r, Frame->rbFullWindow->isChecked()));
}

void TPageControls::cbAutWEClick() {
    const bool on = Frame->cbAutWE->isChecked();
    Worker().LiveSnapshot.AutoWindowEnable = on;
    form_.Prefs().AutoWindowing.autoWinEnable = on;
    Frame->stAutoIRwin->setVisible(on);
    // Either change of the automatic window ends the long window. rbFullWindowClick does not call
    // back into this method, so the two handlers cannot loop.
    if (Frame->rbFullWindow->isChecked()) {
        Frame->rbFullWindow->setChecked(false);
        rbFullWindowClick();
    }
}

bool TPageControls::eventFilter(QObject* watched, QEvent* e) {
    if (watched == edWinEdge && e->type() == QEvent::MouseButtonPress) {
        const auto* m = static_cast<QMouseEvent*>(e);
        if (m->modifiers() & Qt::ControlModifier) {
            // A Ctrl press opens the entry dialogs and is consumed, so the line edit does not
            // start a selection with it. A plain press passes through, and its release gives the
            // focus back.
            edWinEdgeMouseDown(m->modifiers());
            return true;
        }
    }
    if (watched == edWinEdge && e->type() == QEvent::MouseButtonRelease) edWinEdgeClick();
    return QObject::eventFilter(watched, e);
}

void TPageControls::edWinEdgeClick() {
    // The box only shows the length: the keys (digits place markers) go back to the charts.
    if (chIR_ != nullptr && chIR_->isVisible())
        chIR_->setFocus(Qt::MouseFocusReason);
    else
        form_.setFocus();
}

void TPageControls::edWinEdgeMouseDown(Qt::KeyboardModifiers mods) {
    if (!(mods & Qt::ControlModifier)) return;
    // A function set in AskAutoWinValue answers in place of the dialogs; when it is empty, each
    // value is asked for with AskRealEntry.
    auto ask = AskAutoWinValue;
    if (!ask) {
        ask = [this](const QString& caption, const QString& unit, bool prefixes, double min, double max,
                     double step, double value) {
            // The record takes the value before the step, the reverse of the order in this
            // lambda's parameters. Swapped, the minimum length would open at 0.0005, its step.
            return AskRealEntry({caption, unit, min, max, value, step, false, prefixes}, &form_);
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
void TPageControls::SetAutoWinMinLength(double v) {
    // An entry of 0.5 s is stored as 0.2 and one of 0 as 0.001. The preference is copied from the
    // limited value, so the two cannot differ.
    Worker().LiveSnapshot.MinLength = std::clamp(v, 0.001, 0.2);
    form_.Prefs().AutoWindowing.autoWinMinLength = Worker().LiveSnapshot.MinLength;
}
void TPageControls::SetAutoWinHeightRatio(double v) {
    Worker().LiveSnapshot.HeightRatio = std::clamp(v, 0.01, 1.0);
    form_.Prefs().AutoWindowing.autoWinHeightRatio = Worker().LiveSnapshot.HeightRatio;
}
void TPageControls::SetAutoWinBeforePeak(double v) {
    // Limited to between 0 and 1 ms: 0.002 s becomes 0.001 and a negative time becomes 0.
    Worker().LiveSnapshot.BeforePeak = std::clamp(v, 0.0, 0.001);
    form_.Prefs().AutoWindowing.autoWinBeforePeak = Worker().LiveSnapshot.BeforePeak;
}

void TPageControls::WriteAutoWindowing() {
    const std::filesystem::path ini = SettingsFilePath();
    if (ini.empty()) return;
    // The existing file is loaded first and only these four keys are replaced, so the other
    // settings in it survive the save. With no settings path nothing is written.
    IniDocument doc = IniDocument::Load(ini);
    doc.SetValue("AutoWindowing", "MinLength", FormatIniFloat(Worker().LiveSnapshot.MinLength));
    doc.SetValue("AutoWindowing", "HeightRatio", FormatIniFloat(Worker().LiveSnapshot.HeightRatio));
    doc.SetValue("AutoWindowing", "BeforePeak", FormatIniFloat(Worker().LiveSnapshot.BeforePeak));
    doc.SetValue("AutoWindowing", "Enable", Worker().LiveSnapshot.AutoWindowEnable ? "1" : "0");
    doc.Save(ini);
}

// --- level meter and spectrum -----------------------------------------------------------------------------

void TPageControls::BuildMeter() {
    // Both buttons share one handler, which reads the choice from rbPN and so needs no argument.
    for (QRadioButton* b : {form_.FResp().rbPN, form_.FResp().rbSweep})
        connect(b, &QRadioButton::clicked, this, [this] { rgFRStimClick(); });
}

void TPageControls::rgFRStimClick() {
    const int stimulus = form_.FResp().rbPN->isChecked() ? 0 : 1;
    // The stimulus is set before the page change, so that the change captures for it and its prompt
    // names the tracks of the stimulus just chosen.
    Capture().UpdatePassSettings([stimulus](PassSettings& s) {
        // FRNoise repeats the choice as a flag, true for stimulus 0. Both are set in one update so
        // that they agree.
        s.FRStimulus = stimulus;
        s.FRNoise = stimulus == 0;
    });
    // The volt scale outranks the stimulus: its unit text is used for noise and sweep alike.
    // Otherwise noise is labelled [dB] and the sweep [dBSPL].
    form_.FResp().chFResp->LeftAxis().SetTitle(Devices().UseVoltScale.load()
                                                   ? QString::fromStdString(form_.Prefs().VertUnitsText)
                                               : stimulus == 0 ? QStringLiteral("[dB]")
                                                               : QStringLiteral("[dBSPL]"));
    // The speaker power entry is offered for the sweep only, and only while the frequency-response
    // page is in front.
    if (QAction* power = form_.Menus().mSpkrPower)
        power->setVisible(stimulus == 1 && form_.CurrentPage() == Page::FResp);
    form_.PageControl1Change(PageChangeSender::Control);
    form_.UpdateSourcePrompt();
}

TPageControls* InstallPageControls(TEasyAnalyzerForm& form) {
    // The form is passed on as the QObject parent, so it deletes this object; the caller must not.
    return new TPageControls(form);
}

} // namespace kel
