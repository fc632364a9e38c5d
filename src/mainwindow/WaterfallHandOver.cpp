/*
 * Swaps the main window for the waterfall window and back, lending it the impulse-response frame,
 * the alarm and the tool strip instead of duplicating them. A menu click only sets
 * WaterfallPending; ServePending later does the opening. OpenWaterfallView records each lent
 * widget's place, moves the widgets and hides the main form, and the view's callback leads to
 * ReturnFromWaterfallView, which uses those records to undo the moves. open_ makes a repeated open
 * or a return without an open do nothing.
 */
#include "mainwindow/WaterfallHandOver.h"

#include "curves/OverlayCurves.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrameChIR.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/MenuCommands.h"
#include "widgets/KChartView.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

namespace kel {
namespace {

// The box layout that holds w, searched through the nested layouts of l (a page lays its charts out in
// a layout inside its top one).
QBoxLayout* BoxHolding(QLayout* l, QWidget* w) {
    // Layout items that hold a widget or a spacer give a null layout, which ends the recursion
    // here.
    if (l == nullptr) return nullptr;
    // indexOf finds direct items only, hence the search through the nested layouts below.
    if (auto* box = qobject_cast<QBoxLayout*>(l); box != nullptr && box->indexOf(w) >= 0) return box;
    for (int i = 0; i < l->count(); ++i)
        if (QBoxLayout* inner = BoxHolding(l->itemAt(i)->layout(), w)) return inner;
    return nullptr;
}

} // namespace

TWaterfallHandOver::TWaterfallHandOver(TEasyAnalyzerForm& form) : QObject(&form), form_(form) {
    setObjectName("WaterfallHandOver");
    QAction* entry = form.Menus().Waterfalls1;
    if (entry == nullptr) return;
    if (WaterfallWindowRegistered())
        connect(entry, &QAction::triggered, this, [this] { btnWFClick(); });
    else
        MarkUnbuilt(entry);
}

TWaterfallHandOver::~TWaterfallHandOver() = default;

void TWaterfallHandOver::btnWFClick() {
    if (!WaterfallWindowRegistered() || !Devices().MicPresent.load()) return;
    WaterfallPending = true;
}

void TWaterfallHandOver::ServePending() {
    if (!WaterfallPending) return;
    // Cleared before opening, so one click opens the view once.
    WaterfallPending = false;
    OpenWaterfallView();
}

// Must run before MoveInto, as it reads the widget's present parent and layout. A widget in a box
// layout is restored by index and stretch, another by its position.
TWaterfallHandOver::Slot TWaterfallHandOver::Remember(QWidget* w) {
    Slot s;
    s.widget = w;
    if (w == nullptr) return s;
    s.parent = w->parentWidget();
    s.pos = w->pos();
    if (s.parent != nullptr)
        if (QBoxLayout* box = BoxHolding(s.parent->layout(), w)) {
            const int i = box->indexOf(w);
            s.layout = box;
            s.index = i;
            s.stretch = box->stretch(i);
        }
    return s;
}

void TWaterfallHandOver::MoveInto(QWidget* w, QWidget* host) {
    if (w == nullptr || host == nullptr) return;
    // setParent hides a widget, so its state is put back afterwards. isHidden gives the widget's
    // own setting, whereas isVisible would also be false under a hidden parent.
    const bool visible = !w->isHidden();
    w->setParent(host);
    if (auto* box = qobject_cast<QBoxLayout*>(host->layout())) box->addWidget(w);
    w->setVisible(visible);
}

void TWaterfallHandOver::PutBack(const Slot& s) {
    QWidget* w = s.widget;
    if (w == nullptr || s.parent == nullptr) return;
    const bool visible = !w->isHidden();
    // Taken out of the host's layout first, so that the insertion below starts from a widget no
    // layout manages.
    if (QLayout* l = w->parentWidget() ? w->parentWidget()->layout() : nullptr) l->removeWidget(w);
    w->setParent(s.parent);
    if (s.layout != nullptr)
        s.layout->insertWidget(std::min(s.index, s.layout->count()), w, s.stretch);
    else
        w->move(s.pos);
    w->setVisible(visible);
}

void TWaterfallHandOver::OpenWaterfallView() {
    if (open_ || !WaterfallWindowRegistered()) return;
    // The view is made on the first opening and reused; if the maker gives none, the next opening
    // tries again.
    if (!view_) {
        view_ = WaterfallWindowMaker()(form_);
        if (view_)
            view_->SetHandOverCallbacks(
                [this] { ReturnFromWaterfallView(); },
                [this](int polarity, bool linear) { FollowIRChoices(polarity, linear); });
    }
    if (!view_ || view_->Window() == nullptr) return;
    TChIRframe* frame = form_.FResp().irFrame;

    // 1. The waterfall shows the plain response: the live curve's maths go off.
    if (OverlayCurves* overlays = form_.Parts().Overlays) overlays->UncheckMainCurveItems();
    // 2.
    if (form_.FResp().chFResp != nullptr) form_.FResp().chFResp->setFocus();
    // 3, 4.
    view_->EnsureRenderer();
    // Types 1 and 3 are computed or drawn here, before the window is shown; other types skip this
    // step.
    const int type = Capture().CurrentPassSettings().WaterfallType;
    if (type == 1)
        view_->ComputeWaterfall();
    else if (type == 3)
        view_->DrawWaveletFrame();
    QWidget* window = view_->Window();
    // 5.
    window->move(form_.pos());
    // 6. The frame, the alarm and the tool strip move over; each remembers its place.
    frame_ = Remember(frame);
    alarm_ = Remember(form_.Strip().pAlarm);
    strip_ = Remember(form_.Strip().ToolBar1);
    MoveInto(frame, view_->FrameHost());
    MoveInto(form_.Strip().pAlarm, window);
    MoveInto(strip_.widget, view_->Panel());
    // 7, 8.
    window->hide();
    // The bounds of a maximized form are not kept, so Saved retains the last normal ones.
    if (!form_.isMaximized()) {
        const QRect g = form_.geometry();
        Saved.SavedLeft = g.left();
        Saved.SavedTop = g.top();
        Saved.SavedWidth = g.width();
        Saved.SavedHeight = g.height();
    }
    Saved.MainWasMaximized = form_.isMaximized();
    // 9.
    window->showNormal();
    view_->RestoreFormBounds();
    view_->ApplyWaterfallType();
    window->show();
    // 10.
    if (frame != nullptr)
        view_->SetIRChoices(frame->rbPos->isChecked()   ? 1
                            : frame->rbNeg->isChecked() ? 2
                                                        : 0,
                            frame->rbLinear->isChecked());
    // The window shows its own polarity and scale choices in place of the frame's.
    if (frame != nullptr) {
        if (frame->pSynchPol != nullptr) frame->pSynchPol->hide();
        // If the radio button sits directly in the frame, its parent is the frame itself, and
        // hiding that would hide the chart too.
        if (QWidget* scale = frame->rbLinear->parentWidget(); scale != nullptr && scale != frame)
            scale->hide();
    }
    // 11.
    form_.hide();
    // 12.
    if (frame != nullptr && frame->chIR != nullptr && frame->rbFullWindow != nullptr) {
        // QRect::right() is one less than left plus width, hence the + 1. A chart at x 0 and 800
        // wide puts the button at x 570, 19 below the chart's top.
        const QRect ir = frame->chIR->geometry();
        frame->rbFullWindow->move(ir.right() + 1 - 230, ir.top() + 19);
    }
    open_ = true;
}

void TWaterfallHandOver::ReturnFromWaterfallView() {
    if (!open_ || !view_) return;
    // Cleared first, so a second callback during the return finds nothing to do.
    open_ = false;
    QWidget* window = view_->Window();
    TChIRframe* frame = form_.FResp().irFrame;
    // The form is shown off screen while it is put together again, and moves to its final place
    // only after showNormal.
    form_.move(-2000, -2000);
    PutBack(frame_);
    PutBack(alarm_);
    PutBack(strip_);
    if (frame != nullptr && frame->rbFullWindow != nullptr) frame->rbFullWindow->raise();
    // The main window reappears where the user left the waterfall window, not where it stood
    // before.
    const QPoint at = window->pos();
    form_.showNormal();
    PostResizeMessage(form_);
    form_.move(at);
    form_.show();
    if (frame != nullptr) {
        if (frame->pSynchPol != nullptr) frame->pSynchPol->show();
        if (QWidget* scale = frame->rbLinear->parentWidget(); scale != nullptr && scale != frame)
            scale->show();
        // The view's last choices go back to the frame: 1 is positive, 2 negative, any other value
        // both. This is the coding SetIRChoices was given on opening.
        const int polarity = view_->IRPolarityMode();
        (polarity == 1 ? frame->rbPos : polarity == 2 ? frame->rbNeg : frame->rbPosNeg)->setChecked(true);
        (view_->IRLinear() ? frame->rbLinear : frame->rbLog)->setChecked(true);
    }
}

// Keeps the frame's own buttons in step while they are hidden, so code that reads them sees the
// choice made in the waterfall window.
void TWaterfallHandOver::FollowIRChoices(int polarity, bool linear) {
    TChIRframe* frame = form_.FResp().irFrame;
    if (frame == nullptr) return;
    (polarity == 1 ? frame->rbPos : polarity == 2 ? frame->rbNeg : frame->rbPosNeg)->setChecked(true);
    (linear ? frame->rbLinear : frame->rbLog)->setChecked(true);
}

TWaterfallHandOver* InstallWaterfallHandOver(TEasyAnalyzerForm& form) {
    // The form is the QObject parent and deletes the object, so the caller must not.
    return new TWaterfallHandOver(form);
}

} // namespace kel
