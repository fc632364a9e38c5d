/*
 * Joins the live charts to the keyboard, the mouse and the buttons laid over them. Each speed
 * button reads its chart's present limits, asks an axis rule for new ones, writes them back if
 * there are any and, on all but the bass response, saves the view. One application-wide event
 * filter feeds key presses to the command switch and times held buttons, while the wheel steps the
 * response chart by clicking its own buttons. ChartUnderMouse, kept by the mouse signals, tells
 * the marker keys which chart they act on. The filter goes in last, once the buttons, switches and
 * chart signals exist.
 */
#include "mainwindow/ChartControls.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/ReverbPage.h"
#include "mainwindow/ScopePage.h"
#include "mainwindow/SpectrumPage.h"
#include "mainwindow/SpeedButtons.h"

#include "dsp/RateConfig.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceUi.h"
#include "engine/devices/PlayState.h"
#include "engine/session/HeavyLiftingThread.h"
#include "io/DataMathText.h"
#include "mainwindow/AutoScale.h"
#include "mainwindow/ChartAxisControls.h"
#include "mainwindow/ChartReadouts.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrameChIR.h"
#include "mainwindow/LiveViewsHost.h"
#include "widgets/AppMessage.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <tuple>
#include <utility>

namespace kel {

namespace {

constexpr int kButton = kSpeedButtonSize;

} // namespace

TChartControls::TChartControls(TEasyAnalyzerForm& form, const Clock& clock)
    : QObject(&form), form_(form), clock_(clock), wheel_(clock), repeat_(clock) {
    // The tool-tip flag makes the label a window of its own, so the edges of a chart do not clip
    // it.
    hint_ = new QLabel(&form, Qt::ToolTip | Qt::FramelessWindowHint);
    hint_->setObjectName("ReadoutHint");
    hint_->setAutoFillBackground(true);
    QPalette pal = hint_->palette();
    pal.setColor(QPalette::Window, QColor(0x00, 0xFF, 0xFF)); // aqua
    pal.setColor(QPalette::WindowText, Qt::black);
    hint_->setPalette(pal);
    hint_->setFrameShape(QFrame::Box);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->hide();

    repeatTimer_ = new QTimer(this);
    repeatTimer_->setObjectName("repeatTimer");
    // The tick only polls: repeat_ decides which held buttons are due. A press starts the timer,
    // and RepeatTick stops it once no button is held.
    repeatTimer_->setInterval(25);
    connect(repeatTimer_, &QTimer::timeout, this, [this] { RepeatTick(); });

    BuildSpeedButtons();
    BuildSwitches();
    ConnectCharts();
    // The key preview: every key of the window passes here before its controls see it.
    qApp->installEventFilter(this);
}

TChartControls::~TChartControls() = default;

// --- speed buttons ------------------------------------------------------------------------------------

QToolButton* TChartControls::AddSpeed(KChartView* chart, const char* name, const char* text, SpeedPlace place,
                                      std::function<void()> onClick) {
    QToolButton* b = AddSpeedButton(chart, name, text, place, std::move(onClick));
    speed_.push_back(b);
    return b;
}

void TChartControls::SaveView() {
    form_.SaveViewSettings();
}

void TChartControls::BuildSpeedButtons() {
    TEasyAnalyzerForm& f = form_;
    // The three frequency charts share their limit rules; the distortion chart's ceiling follows the rate.
    auto freqButtons = [this](KChartView* c, const char* lowLt, const char* lowRt, const char* hiLt,
                              const char* hiRt, bool dist) {
        // Captures are by value because the click handlers outlive this function; the limits are
        // read at each click, never stored.
        auto low = [this, c](bool up) {
            if (auto v = StepFreqMinimum(c->BottomAxis().Minimum(), c->BottomAxis().Maximum(), up)) {
                c->BottomAxis().SetMinimum(*v);
                SaveView();
            }
        };
        auto high = [this, c, dist](bool up) {
            const double mn = c->BottomAxis().Minimum(), mx = c->BottomAxis().Maximum();
            // The rate factor is fetched at the click, so the ceiling follows a change of sample
            // rate.
            if (auto v = dist ? StepDistMaximum(mn, mx, up, CurrentRate()->RateFactor)
                              : StepFreqMaximum(mn, mx, up)) {
                c->BottomAxis().SetMaximum(*v);
                SaveView();
            }
        };
        AddSpeed(c, lowLt, "\u25C0", SpeedPlace::LowLt, [low] {
            low(false);
        })->setToolTip("lower start frequency");
        AddSpeed(c, lowRt, "\u25B6", SpeedPlace::LowRt, [low] {
            low(true);
        })->setToolTip("higher start frequency");
        AddSpeed(c, hiLt, "\u25C0", SpeedPlace::HighLt, [high] {
            high(false);
        })->setToolTip("lower stop frequency");
        AddSpeed(c, hiRt, "\u25B6", SpeedPlace::HighRt, [high] {
            high(true);
        })->setToolTip("higher stop frequency");
    };
    auto vertical = [this](KChartView* c, const char* exp, const char* com, const char* up, const char* dn,
                           std::function<std::optional<AxisLimits>(const AxisLimits&)> expand,
                           std::function<std::optional<AxisLimits>(const AxisLimits&)> compress,
                           std::function<AxisLimits(const AxisLimits&, bool)> shift, bool save) {
        // An empty result ends here with no change and no save. A shift returns plain limits,
        // which convert to a filled optional, so a shift is always applied.
        auto apply = [this, c, save](std::optional<AxisLimits> a) {
            if (!a) return;
            SetLeft(c, *a);
            if (save) SaveView();
        };
        QToolButton* upButton = AddSpeed(c, up, "\u25B2", SpeedPlace::VUp,
                                         [c, apply, shift] { apply(shift(LeftLimits(c), true)); });
        upButton->setToolTip("trace up");
        QToolButton* downButton = AddSpeed(c, dn, "\u25BC", SpeedPlace::VDn,
                                           [c, apply, shift] { apply(shift(LeftLimits(c), false)); });
        downButton->setToolTip("trace down");
        AddSpeed(c, exp, "+", SpeedPlace::VExp, [c, apply, expand] {
            apply(expand(LeftLimits(c)));
        })->setToolTip("expand the vertical scale");
        AddSpeed(c, com, "\u2212", SpeedPlace::VCom, [c, apply, compress] {
            apply(compress(LeftLimits(c)));
        })->setToolTip("compress the vertical scale");
        return std::pair{upButton, downButton};
    };
    // Expand125 needs the wrapper: its default sender is lost once a function is stored in
    // std::function, which here passes the limits alone.
    auto exp125 = [](const AxisLimits& a) { return Expand125(a); };
    auto com125 = [](const AxisLimits& a) { return Compress125(a); };

    freqButtons(f.FResp().chFResp, "sbLowFRespLt", "sbLowFRespRt", "sbHighFRespLt", "sbHiFRespRt", false);
    // The wheel over the response steps its trace up and down.
    std::tie(wheelUp_, wheelDown_) = vertical(
        f.FResp().chFResp, "sbVExpFResp", "sbVComFResp", "sbVUpFResp", "sbVDnFResp",
        [](const AxisLimits& a) { return ExpandFResp(a); },
        [](const AxisLimits& a) { return CompressFResp(a); }, ShiftFResp, true);
    freqButtons(f.Spl().chSpectrum, "sbLowSpecLt", "sbLowSpecRt", "sbHiSpecLt", "sbHiSpecRt", false);
    vertical(f.Spl().chSpectrum, "sbSpecExp", "sbSpecCom", "sbSpecUp", "sbSpecDn", exp125, com125,
             ShiftHalfDb, true);
    freqButtons(f.Disto().chDist, "sbLowDistLt", "sbLowDistRt", "sbHiDistLt", "sbHiDistRt", true);
    vertical(f.Disto().chDist, "sbHDexp", "sbHDcom", "sbHDup", "sbHDdn", exp125, com125, ShiftHalfDb, true);
    // The false at the end leaves the bass response out of saving: its buttons move the axis only.
    vertical(f.Chart(ChartRole::BassResponse), "sbBRExp", "sbBRCom", "sbVUpBR", "sbVDnBR", exp125, com125,
             ShiftBassResponse, false);
}

QToolButton* TChartControls::SpeedButton(const QString& name) const {
    for (QToolButton* b : speed_)
        if (b->objectName() == name) return b;
    return nullptr;
}

// Each dB axis is put through its expand rule with the Resnap sender, which goes one step down the
// series and one up again, so 60 dB stays at 5 dB per division. A span too small for the rule
// gives nothing and keeps its limits.
void TChartControls::ResnapRestoredAxes() {
    TEasyAnalyzerForm& f = form_;
    auto snap = [](KChartView* c, const std::optional<AxisLimits>& a) {
        if (a) SetLeft(c, *a);
    };
    snap(f.Disto().chDist, Expand125(LeftLimits(f.Disto().chDist), AxisSender::Resnap));
    snap(f.FResp().chFResp, ExpandFResp(LeftLimits(f.FResp().chFResp), AxisSender::Resnap));
    snap(f.Spl().chSpectrum, Expand125(LeftLimits(f.Spl().chSpectrum), AxisSender::Resnap));
    // The scope has a snap mode of its own that works from the maximum alone and sets the minimum
    // to its negative.
    snap(f.Chart(ChartRole::Scope),
         StepScopeAmplitude(LeftLimits(f.Chart(ChartRole::Scope)), ScopeAmplitude::Resnap));
    snap(f.Chart(ChartRole::BassResponse),
         Expand125(LeftLimits(f.Chart(ChartRole::BassResponse)), AxisSender::Resnap));
}

// On the spectrum a stored 50 dB span works out at 5 dB per division: the grid gets 5 dB lines and
// the limits stay 50 dB apart.
void TChartControls::FitRestoredDivisions() {
    TEasyAnalyzerForm& f = form_;
    // Only the increment: a stored span that is no whole number of divisions keeps its limits.
    auto fit = [](KChartView* c, const std::optional<AxisLimits>& a) {
        if (a && a->increment > 0) c->LeftAxis().SetIncrement(a->increment);
    };
    fit(f.Disto().chDist, Expand125(LeftLimits(f.Disto().chDist), AxisSender::Resnap));
    fit(f.FResp().chFResp, ExpandFResp(LeftLimits(f.FResp().chFResp), AxisSender::Resnap));
    fit(f.Spl().chSpectrum, Expand125(LeftLimits(f.Spl().chSpectrum), AxisSender::Resnap));
}

// --- switches ------------------------------------------------------------------------------------------

void TChartControls::BuildSwitches() {
    TEasyAnalyzerForm& f = form_;

    // Run and pause: one of the two is down.
    for (QToolButton* b : {f.Strip().sbRun, f.Strip().sbPause}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
    }
    f.Strip().sbRun->setChecked(!f.LifeCycle().IsPaused.load());
    f.Strip().sbPause->setChecked(f.LifeCycle().IsPaused.load());
    // Clicked is not sent by setChecked, so showing a state from code does not run the pause logic
    // again.
    connect(f.Strip().sbRun, &QToolButton::clicked, this, [this] { sbPauseClick(true); });
    connect(f.Strip().sbPause, &QToolButton::clicked, this, [this] { sbPauseClick(false); });

    // Thick traces: the button down draws thin lines; the menu's tick says "thick".
    ThickLine = new QToolButton(f.FResp().chFResp);
    ThickLine->setObjectName("ThickLine");
    ThickLine->setText("\u2501");
    ThickLine->setToolTip("thin / thick traces");
    ThickLine->setCheckable(true);
    ThickLine->setFixedSize(kButton + 4, kButton);
    ThickLine->setFocusPolicy(Qt::NoFocus);
    connect(ThickLine, &QToolButton::clicked, this, [this] { ThickLineClick(); });
    if (f.Menus().ThickTraces2 != nullptr) {
        // Triggered is likewise not sent by setChecked, so ThickLineClick can set the tick without
        // coming back here. The tick and the button are opposites, hence the negation.
        connect(f.Menus().ThickTraces2, &QAction::triggered, this, [this](bool on) {
            ThickLine->setChecked(!on);
            ThickLineClick();
        });
    }
    // One button serves two charts: it moves to the distortion chart while that page is shown, and
    // for any other page it sits on the response chart.
    auto placeThick = [this] {
        KChartView* c = form_.CurrentPage() == Page::Disto ? form_.Disto().chDist : form_.FResp().chFResp;
        if (ThickLine->parentWidget() != c) ThickLine->setParent(c);
        const QRect r = c->ChartRect();
        // Top right of the frequency response; on the distortion chart near its bottom, left of the
        // frequency buttons.
        if (c == form_.Disto().chDist)
            ThickLine->move(r.right() - ThickLine->width() - 2 * kButton - 10, r.bottom() - kButton - 2);
        else
            ThickLine->move(r.right() - ThickLine->width() - 2, r.top() + 2);
        // Needed after setParent, which hides a widget in Qt.
        ThickLine->show();
        ThickLine->raise();
    };
    // The place is worked out from the chart rectangle, so it has to be redone whenever that moves
    // as well as on a page change.
    connect(f.PageControl(), &QTabWidget::currentChanged, this, placeThick);
    for (KChartView* c : {f.FResp().chFResp, f.Disto().chDist})
        connect(c, &KChartView::ChartRectChanged, this, placeThick);
    placeThick();
}

// Serves the two buttons and the ToggleRun key. The play flag, the buttons and IsPaused are all
// set before the sync hook is called, so whatever it reads of them is already new.
void TChartControls::sbPauseClick(bool run) {
    // Pause holds the output off as well: the play switch mutes it and the caption says so.
    Playback().PlayPaused.store(!run);
    ShowRunState(run);
    if (const auto& sync = GetDeviceUiHooks().SyncSoundcardPlay) sync(false);
}

// Sets the two buttons, IsPaused and the edge buttons without touching the play flag or the sync
// hook; sbPauseClick adds those.
void TChartControls::ShowRunState(bool run) {
    TEasyAnalyzerForm& f = form_;
    {
        QSignalBlocker a(f.Strip().sbRun), b(f.Strip().sbPause);
        f.Strip().sbRun->setChecked(run);
        f.Strip().sbPause->setChecked(!run);
    }
    f.LifeCycle().IsPaused.store(!run);
    if (TChIRframe* frame = f.FResp().irFrame) frame->EnableEdgeButtons(run);
    f.UpdateSourcePrompt();
}

void TChartControls::ThickLineClick() {
    TEasyAnalyzerForm& f = form_;
    // Qt has already flipped the button when clicked arrives, and the menu sets it before calling,
    // so the state read here is the new one: down gives width 1, up gives 2.
    const int w = ThickLine->isChecked() ? 1 : 2;
    for (ChartSeries* s :
         {f.Series(SeriesRole::FRMagnitude), f.Series(SeriesRole::HD2), f.Series(SeriesRole::HD3),
          f.Series(SeriesRole::HD4), f.Series(SeriesRole::HD5), f.Series(SeriesRole::THD)})
        s->SetPenWidth(w);
    if (f.Menus().ThickTraces2 != nullptr) {
        QSignalBlocker block(f.Menus().ThickTraces2);
        f.Menus().ThickTraces2->setChecked(!ThickLine->isChecked());
    }
}

// --- readout ---------------------------------------------------------------------------------------------

void TChartControls::ConnectCharts() {
    TEasyAnalyzerForm& f = form_;
    for (KChartView* c : {f.FResp().chFResp, f.Spl().chSpectrum, f.Disto().chDist, f.RT60().chRT60,
                          f.Chart(ChartRole::BassDecay), f.Chart(ChartRole::BassImpulse),
                          f.Chart(ChartRole::BassResponse), f.Chart(ChartRole::Scope), f.FResp().chIR}) {
        connect(c, &KChartView::MouseMove, this, [this, c](int x, int y, Qt::KeyboardModifiers) {
            lastMouse_ = {x, y};
            ChartUnderMouse = c;
            chSpectrumMouseMove(c, x, y);
        });
        connect(c, &KChartView::MouseLeave, this, [this, c] {
            // The leave of one chart may arrive after the move over the next, so only the chart
            // still on record clears it.
            if (ChartUnderMouse == c) ChartUnderMouse = nullptr;
            ReleaseHint();
        });
    }
    for (KChartView* c : {f.FResp().chFResp, f.Spl().chSpectrum, f.Disto().chDist}) {
        connect(
            c, &KChartView::MouseDown, this,
            [this, c](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { FormMouseDown(c, b, x, y); });
        c->SetOnAfterDraw([this, c](QPainter& p) { DrawMarkers(c, p); });
    }
    // The wheel over the frequency-response chart steps its scale; over the impulse response it is
    // swallowed.
    connect(
        f.FResp().chFResp, &KChartView::MouseWheel, this,
        [this](int delta, Qt::KeyboardModifiers, int, int) { FormMouseWheel(form_.FResp().chFResp, delta); });
}

// Tells the key decision that the user is typing. It goes by the focused widget of the whole
// application, and no focus gives false.
bool TChartControls::Editing() {
    QWidget* f = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(f) != nullptr || qobject_cast<QComboBox*>(f) != nullptr ||
           qobject_cast<QAbstractSpinBox*>(f) != nullptr;
}

// --- keys, wheel, repeat ----------------------------------------------------------------------------------

bool TChartControls::FormKeyDn(int key, Qt::KeyboardModifiers mods) {
    // True means the key is used up: eventFilter passes that on and the focused control never sees
    // the key.
    TEasyAnalyzerForm& f = form_;
    KeyContext c;
    c.editing = Editing();
    c.chart = ChartUnderMouse == nullptr              ? ChartUnder::None
              : ChartUnderMouse == f.FResp().chFResp  ? ChartUnder::FResp
              : ChartUnderMouse == f.Spl().chSpectrum ? ChartUnder::Spectrum
              : ChartUnderMouse == f.Disto().chDist   ? ChartUnder::Dist
                                                      : ChartUnder::Other;
    c.fRespPageShown = f.CurrentPage() == Page::FResp;
    c.autoIncVisible = false;
    const KeyDecision d = DecideKeyDown(key, mods, c);
    switch (d.command) {
    case KeyCommand::None:
        return false;
    case KeyCommand::ToggleRun:
        // The current paused flag is the wanted run state: paused gives true and starts, running
        // gives false and pauses.
        sbPauseClick(f.LifeCycle().IsPaused.load());
        return true;
    case KeyCommand::Help:
        Help1Click();
        return true;
    case KeyCommand::PlayOff:
    case KeyCommand::PlayOn:
        Devices().PlayEnabled.store(d.command == KeyCommand::PlayOn);
        if (const auto& sync = GetDeviceUiHooks().SyncSoundcardPlay) sync(false);
        return true;
    case KeyCommand::PlaceMarker:
        PlaceMarker(ChartUnderMouse, d.marker);
        return true;
    case KeyCommand::ClearMarkers: {
        // The chart is kept before asking: while the box is up the mouse is over the box, and the chart
        // under the mouse is none.
        KChartView* chart = ChartUnderMouse;
        // Without a marker table the question is not asked, and the key still counts as used.
        if (MarkerTable(chart) == nullptr ||
            AppMessageDlg("Clear all Markers?", MsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes)
            return true;
        // The table is looked up again: the live views may have changed while the box was up.
        if (TMarkerTable* t = MarkerTable(chart)) {
            for (TChartMarker& m : *t) m.Index = -1;
            chart->Repaint();
        }
        return true;
    }
    case KeyCommand::ContextMenu: {
        // The frequency-response chart's context menu at the mouse: what a right press there opens.
        KChartView* chart = f.FResp().chFResp;
        const QPoint at = chart->mapFromGlobal(QCursor::pos());
        // Emitting the signal runs the same handler as a real press, FormMouseDown, with the
        // position in chart coordinates.
        emit chart->MouseDown(Qt::RightButton, Qt::NoModifier, at.x(), at.y());
        return true;
    }
    }
    return false;
}

// The hook is called for any key that gets here, while the play flag changes for Esc and F2 alone.
void TChartControls::FormKeyUp(int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Escape) Devices().PlayEnabled.store(false);
    if (key == Qt::Key_F2) Devices().PlayEnabled.store(true);
    if (const auto& sync = GetDeviceUiHooks().SyncSoundcardPlay) sync(false);
}

void TChartControls::Help1Click() {
    form_.Help1Click();
}

bool TChartControls::FormMouseWheel(KChartView* chart, int delta) {
    if (chart == form_.FResp().chIR) return true;
    if (chart != form_.FResp().chFResp || delta == 0) return false;
    const bool down = delta < 0;
    // Step decides whether a wheel event counts as a step. The click then takes the button's whole
    // path, so the wheel obeys the same limits and saves the view the same way.
    if (wheel_.Step(down)) {
        (down ? wheelDown_ : wheelUp_)->click();
    }
    return true;
}

void TChartControls::RepeatTick() {
    // A modal box (one a click raised, or any other) takes the mouse: its release never reaches the
    // held button, so the hold ends here rather than clicking on behind the box and after it.
    if (QApplication::activeModalWidget() != nullptr) repeat_.ReleaseAll();
    // Due gives slot numbers from AutoRepeatIndex, the same ones held_ is filed under.
    for (int i : repeat_.Due()) {
        QToolButton* b = held_[static_cast<std::size_t>(i)];
        // The signal is emitted directly because click() would also release the button, which the
        // user is still holding down.
        if (b != nullptr && b->isEnabled()) emit b->clicked();
    }
    if (!repeat_.AnyHeld()) repeatTimer_->stop();
}

// Sees the events of every object in the application's main thread, so each branch first narrows
// them down to what concerns this window. Returning true stops an event; apart from used keys and
// the wheel over chIR, all pass on to their target.
bool TChartControls::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type t = e->type();
    if (t == QEvent::KeyPress || t == QEvent::KeyRelease) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Qt sends a key to the native window object before the widget; only the widget delivery
        // counts, or a key could act twice.
        if (w == nullptr) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (w->window() != &form_) {
            if (k->isAutoRepeat()) return false;
            if (t == QEvent::KeyPress)
                heldElsewhere_.insert(k->key());
            else
                heldElsewhere_.erase(k->key());
            return false;
        }
        // Each key once: at the focused control, or at the window when nothing inside has the focus
        // (not again as an unused key travels up to the parents).
        QWidget* focus = QApplication::focusWidget();
        const bool focusInside = focus != nullptr && focus->window() == &form_;
        if (focusInside ? w != focus : w != &form_) return false;
        if (t == QEvent::KeyPress) {
            // A key still held from a press in another window (Esc that closed a file dialog) repeats
            // here: neither its repeats nor its release act on this window.
            const auto last = lastRelease_.find(k->key());
            // A repeat can also come as a release and a press with one time stamp: a release at
            // 5000 and a press at 5000 is a repeat, a press at 5080 is new. A stamp of 0 carries
            // no time and is not compared.
            const bool repeat = k->isAutoRepeat() || (k->timestamp() != 0 && last != lastRelease_.end() &&
                                                      last->second == k->timestamp());
            if (heldElsewhere_.count(k->key()) > 0) {
                if (repeat) return false;
                // A fresh press shows that the key was let go in between, so the old hold is
                // forgotten and the key acts.
                heldElsewhere_.erase(k->key());
            }
            // Noted so that the release can be matched to a press made here. A repeat adds nothing
            // to the set but does reach FormKeyDn again.
            keysDown_.insert(k->key());
            return FormKeyDn(k->key(), k->modifiers());
        }
        // Repeat releases are stored too, since the press that follows is compared with them.
        lastRelease_[k->key()] = k->timestamp();
        // Only the release of a key pressed here: Esc that closed a message box comes up here.
        if (!k->isAutoRepeat() && keysDown_.erase(k->key()) > 0) FormKeyUp(k->key(), k->modifiers());
        return false;
    }
    if (watched == form_.FResp().chIR && t == QEvent::Wheel) return true;
    // Held chart buttons of this window (the impulse response's edge buttons included) repeat.
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease) return false;
    if (auto* b = qobject_cast<QToolButton*>(watched); b != nullptr && b->window() == &form_) {
        const int i = AutoRepeatIndex(b->objectName().toStdString());
        if (i >= 0 && t == QEvent::MouseButtonPress) {
            held_[static_cast<std::size_t>(i)] = b;
            repeat_.Press(i);
            repeatTimer_->start();
        } else if (i >= 0 && t == QEvent::MouseButtonRelease) {
            // The timer is left running here; the next tick stops it if nothing else is held.
            repeat_.Release(i);
        }
    }
    return false;
}

// The form becomes the QObject parent and deletes the result with itself, so the caller must not.
TChartControls* InstallChartControls(TEasyAnalyzerForm& form, const Clock& clock) {
    return new TChartControls(form, clock);
}

} // namespace kel
