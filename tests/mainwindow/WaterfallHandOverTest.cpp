// The main window handing its impulse-response frame, tool strip and alarm to a waterfall window and
// getting them back, against a small window registered the way the real one plugs in.
#include "mainwindow/WaterfallHandOver.h"

#include "curves/OverlayCurves.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/session/EngineFacade.h"
#include "features/FeatureHost.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrameChIR.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/QuietForm.h"
#include "views3d/IEC263.h"
#include "views3d/WaterfallCompute.h"
#include "views3d/WaterfallForm.h"
#include "widgets/ChartSeries.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"
#include "windows/WindowTestHome.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QRadioButton>
#include <cmath>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel {
namespace {

// A waterfall window with a place for the frame and a panel, recording what it was asked to do.
struct TestWaterfall : WaterfallViewWindow {
    // Both host widgets get an empty layout for the strip and the frame to be placed in. All
    // widgets made here are children of the window, which deletes them.
    TestWaterfall() {
        window.setObjectName("TWFform");
        auto* col = new QVBoxLayout(&window);
        panel = new QWidget(&window);
        panel->setObjectName("WFPanel");
        new QHBoxLayout(panel);
        frameHost = new QWidget(&window);
        new QVBoxLayout(frameHost);
        col->addWidget(panel);
        col->addWidget(frameHost);
    }
    QWidget* Window() override { return &window; }
    QWidget* FrameHost() override { return frameHost; }
    QWidget* Panel() override { return panel; }
    void EnsureRenderer() override { calls.push_back("renderer"); }
    void ComputeWaterfall() override { calls.push_back("csd"); }
    void DrawWaveletFrame() override { calls.push_back("wavelet"); }
    void RestoreFormBounds() override { calls.push_back("bounds"); }
    void ApplyWaterfallType() override { calls.push_back("type"); }
    void SetIRChoices(int p, bool lin) override {
        polarity = p;
        linear = lin;
    }
    int IRPolarityMode() const override { return polarity; }
    bool IRLinear() const override { return linear; }
    // The callbacks are kept so that a test can act as the user and call them itself.
    void SetHandOverCallbacks(std::function<void()> close, std::function<void(int, bool)> ir) override {
        onClose = std::move(close);
        onIRChoices = std::move(ir);
    }

    // Qt deletes a window's children with it, so the frame, strip and alarm must have been handed
    // back before this member is destroyed.
    QWidget window;
    QWidget *panel = nullptr, *frameHost = nullptr;
    // Records the calls in order, so a test can compare the whole opening sequence at once.
    std::vector<std::string> calls;
    // -1 means that SetIRChoices has not been called; the tests use 1 for positive and 2 for
    // negative polarity.
    int polarity = -1;
    bool linear = false;
    std::function<void()> onClose;
    std::function<void(int, bool)> onIRChoices;
};

// Searches a layout and the layouts nested in it, depth first, for the box layout that holds the
// widget directly. Layouts of other kinds are searched but not returned, and the result is null
// when nothing holds the widget.
QBoxLayout* BoxHolding(QLayout* l, QWidget* w) {
    if (l == nullptr) return nullptr;
    if (auto* box = qobject_cast<QBoxLayout*>(l); box != nullptr && box->indexOf(w) >= 0) return box;
    // An item that is a widget has no layout, so the call gets null and returns at its first line.
    for (int i = 0; i < l->count(); ++i)
        if (QBoxLayout* inner = BoxHolding(l->itemAt(i)->layout(), w)) return inner;
    return nullptr;
}

// Each test gets a shown main window with a microphone present and TestWaterfall registered as its
// waterfall window.
class WaterfallHandOverTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        WindowTestHome::SetUp();
        // The window is registered before the form is made, as the form's menu entry is disabled
        // without one. The factory gives ownership away and keeps only a plain pointer in view,
        // which is valid just as long as the window exists.
        RegisterWaterfallWindow([this](FeatureHost&) {
            auto w = std::make_unique<TestWaterfall>();
            view = w.get();
            return w;
        });
        Devices().MicPresent = true;
        form = test::MakeQuietForm(engine_);
        form->show();
        QApplication::processEvents();
        // The hand-over object is found as a child of the form, so this pointer ends with the
        // form.
        handOver = form->findChild<TWaterfallHandOver*>("WaterfallHandOver");
        ASSERT_NE(handOver, nullptr);
    }
    void TearDown() override {
        // The form goes first, while the test home is still up. The factory refers to this
        // fixture, so it is then removed before the fixture is destroyed.
        form.reset();
        RegisterWaterfallWindow({});
        WindowTestHome::TearDown();
    }
    EngineFacade engine_;
    std::unique_ptr<TEasyAnalyzerForm> form;
    TWaterfallHandOver* handOver = nullptr;
    TestWaterfall* view = nullptr;
};

TEST_F(WaterfallHandOverTest, HandOverAndReturnPutEveryWidgetBackInItsSlot) {
    TChIRframe* frame = form->FResp().irFrame;
    QWidget* strip = form->findChild<QWidget*>("ToolBar1");
    QLabel* alarm = form->Strip().pAlarm;
    ASSERT_NE(strip, nullptr);
    QWidget* frameParent = frame->parentWidget();
    QWidget* stripParent = strip->parentWidget();
    // The page lays its charts out in a layout nested in its top one.
    QBoxLayout* frameLayout = BoxHolding(frameParent->layout(), frame);
    QBoxLayout* stripLayout = BoxHolding(stripParent->layout(), strip);
    ASSERT_TRUE(frameLayout && stripLayout);
    // Position and stretch are noted because a widget simply added to a box layout again would
    // land at the end with stretch 0.
    const int frameIndex = frameLayout->indexOf(frame), stripIndex = stripLayout->indexOf(strip);
    const int frameStretch = frameLayout->stretch(frameIndex);

    // The live curve's maths are on; the frame shows negative polarity on a log scale.
    auto* overlays = form->findChild<OverlayCurves*>("OverlayCurves");
    overlays->Main.Normalize1.Checked = overlays->Main.Filter1.Checked = overlays->Main.Sum1.Checked = true;
    overlays->Main.AdjDelay1Visible = true;
    overlays->Store().Evaluatewithin1 = true;
    // The fields set above reach the menu actions only through Refresh. The check after it makes
    // sure that there is something for the hand-over to switch off.
    overlays->Refresh();
    ASSERT_TRUE(overlays->Sum1->isChecked());
    frame->rbNeg->setChecked(true);
    frame->rbLog->setChecked(true);
    // Type 1 leads to the "csd" call expected below; the maximized test uses type 3, which leads
    // to "wavelet" instead.
    Capture().UpdatePassSettings([](PassSettings& s) { s.WaterfallType = 1; });
    const QRect bounds = form->geometry();

    ASSERT_TRUE(form->Menus().Waterfalls1->isEnabled());
    // The click only leaves a request. ServePending, called here in place of a live update, opens
    // the window.
    form->Menus().Waterfalls1->trigger();
    EXPECT_TRUE(handOver->WaterfallPending) << "the next live update opens it";
    EXPECT_FALSE(handOver->ViewOpen());
    handOver->ServePending();
    ASSERT_TRUE(handOver->ViewOpen());
    EXPECT_FALSE(handOver->WaterfallPending);

    for (QAction* a : {overlays->Normalize1, overlays->Filter1, overlays->Sum1, overlays->Evaluatewithin1})
        EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();
    EXPECT_FALSE(overlays->AdjDelay1->isVisible());
    // The order matters: the renderer comes before the computation, and the type is applied last.
    EXPECT_EQ(view->calls, (std::vector<std::string>{"renderer", "csd", "bounds", "type"}));
    EXPECT_EQ(frame->parentWidget(), view->frameHost);
    EXPECT_EQ(strip->parentWidget(), view->panel);
    // The alarm becomes a child of the window itself, not of the panel that takes the strip.
    EXPECT_EQ(alarm->parentWidget(), &view->window);
    EXPECT_TRUE(view->window.isVisible());
    EXPECT_FALSE(form->isVisible());
    // The bounds are those from before the main window was hidden.
    EXPECT_EQ(handOver->Saved.Rect(), bounds);
    EXPECT_FALSE(handOver->Saved.MainWasMaximized);
    // The frame's choices went over on opening: negative polarity as 2, and the log scale as not
    // linear.
    EXPECT_EQ(view->polarity, 2);
    EXPECT_FALSE(view->linear);

    EXPECT_TRUE(frame->pSynchPol->isHidden()) << "the window shows its own choices";
    // The user picks positive polarity and the linear scale in the waterfall window: the frame it
    // shows follows at once; then the window closes.
    view->polarity = 1;
    view->linear = true;
    ASSERT_TRUE(view->onIRChoices && view->onClose);
    view->onIRChoices(1, true);
    EXPECT_TRUE(frame->rbPos->isChecked());
    EXPECT_TRUE(frame->rbLinear->isChecked());
    // The frame is deliberately set apart from the window again. That it ends on positive and
    // linear shows that closing reads the choices from the window once more.
    frame->rbNeg->setChecked(true);
    frame->rbLog->setChecked(true);
    // The test does not touch view after this call, since the window need not exist any longer.
    view->onClose();
    EXPECT_FALSE(handOver->ViewOpen());
    EXPECT_EQ(frame->parentWidget(), frameParent);
    // The same parent would not be enough; the frame has to be at its old place in the layout too.
    EXPECT_EQ(frameLayout->indexOf(frame), frameIndex);
    EXPECT_EQ(frameLayout->stretch(frameIndex), frameStretch);
    EXPECT_EQ(strip->parentWidget(), stripParent);
    EXPECT_EQ(stripLayout->indexOf(strip), stripIndex);
    EXPECT_EQ(alarm->parentWidget(), form.get());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(frame->rbPos->isChecked());
    EXPECT_TRUE(frame->rbLinear->isChecked());
    EXPECT_FALSE(frame->pSynchPol->isHidden());
}

TEST_F(WaterfallHandOverTest, OpeningWhileMaximizedKeepsTheSavedBounds) {
    form->showMaximized();
    // Lets the maximized state arrive before the hand-over asks for it.
    QApplication::processEvents();
    // These marks would be overwritten if opening stored the bounds of a maximized window, as it
    // does for a normal one.
    handOver->Saved.SavedLeft = 11;
    handOver->Saved.SavedWidth = 777;
    Capture().UpdatePassSettings([](PassSettings& s) { s.WaterfallType = 3; });
    // Opens at once, without the menu entry and the pending request.
    handOver->OpenWaterfallView();
    ASSERT_TRUE(handOver->ViewOpen());
    EXPECT_EQ(view->calls, (std::vector<std::string>{"renderer", "wavelet", "bounds", "type"}));
    EXPECT_TRUE(handOver->Saved.MainWasMaximized);
    EXPECT_EQ(handOver->Saved.SavedLeft, 11);
    EXPECT_EQ(handOver->Saved.SavedWidth, 777);
    // The frame and the strip go back to the form before TearDown destroys it.
    handOver->ReturnFromWaterfallView();
}

TEST_F(WaterfallHandOverTest, WithoutTheMicrophoneNothingIsAskedFor) {
    // The microphone was there when the form was made and goes away only now, so the state at the
    // time of the click has to count.
    Devices().MicPresent = false;
    form->Menus().Waterfalls1->trigger();
    EXPECT_FALSE(handOver->WaterfallPending);
}

// The program's own waterfall window: it takes the frame and the strip, shows the saved type (energy
// storage), and "Return to FR" hands everything back with the choices made in it.
class WaterfallFormHandOver : public test::WindowTestHome {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        WindowTestHome::SetUp();
        // Registers the real TWFform, again before the form is made.
        RegisterWaterfallForm();
        Devices().MicPresent = true;
        form = test::MakeQuietForm(engine);
        form->show();
        QApplication::processEvents();
        handOver = form->findChild<TWaterfallHandOver*>("WaterfallHandOver");
        ASSERT_NE(handOver, nullptr);
    }
    void TearDown() override {
        form.reset();
        // Registrations outlast the fixture, so they are taken back once the form is gone, and the
        // next test starts without them.
        RegisterWaterfallWindow({});
        RemoveWaterfallComputation();
        WindowTestHome::TearDown();
    }

    EngineFacade engine;
    std::unique_ptr<TEasyAnalyzerForm> form;
    TWaterfallHandOver* handOver = nullptr;
};

TEST_F(WaterfallFormHandOver, OpensTheWaterfallWindowAndReturnsToTheResponse) {
    TChIRframe* frame = form->FResp().irFrame;
    QWidget* frameParent = frame->parentWidget();
    ASSERT_TRUE(form->Menus().Waterfalls1->isEnabled());
    form->Menus().Waterfalls1->trigger();
    handOver->ServePending();
    ASSERT_TRUE(handOver->ViewOpen());
    auto* wf = dynamic_cast<TWFform*>(handOver->View());
    ASSERT_NE(wf, nullptr);
    EXPECT_EQ(wf->windowTitle(), "Kelvora - Waterfall");
    EXPECT_TRUE(wf->isVisible());
    EXPECT_FALSE(form->isVisible());
    // The frame lies somewhere inside the window, so its top-level window is compared, not its
    // parent.
    EXPECT_EQ(frame->window(), wf);
    // findChild looks only at the form's own descendants, so null means that the strip now belongs
    // to another window.
    EXPECT_EQ(form->findChild<QWidget*>("ToolBar1"), nullptr) << "the strip went over";
    // The pass setting follows the window: 2 while it is open, and 0 after the return, as checked
    // at the end.
    EXPECT_EQ(Capture().CurrentPassSettings().WaterfallType, 2);

    // A click on the real button also tests that the window reports its choice, which the small
    // window left to the test.
    wf->rbPosW->click();
    EXPECT_TRUE(frame->rbPos->isChecked()) << "the frame follows the window's polarity";
    wf->ReturntoFR1->trigger();
    EXPECT_FALSE(handOver->ViewOpen());
    EXPECT_EQ(frame->parentWidget(), frameParent);
    // A right parent alone would also fit a frame that lies loose on the page, outside its layout.
    EXPECT_NE(BoxHolding(frameParent->layout(), frame), nullptr) << "back in its layout";
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(frame->rbPos->isChecked());
    EXPECT_EQ(Capture().CurrentPassSettings().WaterfallType, 0);
}

// Counts the paint events of one widget.
struct PaintCounter : QObject {
    int paints = 0;
    // Returning false lets the event go on to the widget, so counting does not stop it from
    // drawing.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A window that follows the live curve (the IEC 263 graph, open beside the main window) draws every new
// curve again after the waterfall window, which hides the main window while it is open, was closed.
TEST_F(WaterfallFormHandOver, TheIecGraphFollowsTheLiveCurveAfterTheWaterfallWasClosed) {
    auto* iec = form->findChild<TIEC263*>("IEC263");
    ASSERT_NE(iec, nullptr);
    iec->IECbtnClick();
    // With both curves chosen, the phase can be checked as well as the level.
    iec->rbBoth->click();
    PaintCounter counter;
    // The counter is destroyed before the chart is; Qt drops an event filter when its object goes.
    iec->chTarlo->installEventFilter(&counter);
    DataArray f, mag, phase;
    // 100 frequencies in equal ratios: i = 0 gives 20 Hz and i = 99 gives 20 x 1000 = 20000 Hz.
    for (int i = 0; i < 100; ++i) f.push_back(20.0 * std::pow(1000.0, i / 99.0));
    LiveUpdateInfo info;
    info.MeasMode = 2;
    info.Drawn = true;
    // The info holds only pointers, so the arrays must outlive it; pass refills them in place and
    // the pointers stay right.
    info.FRLiveFreqs = &f;
    info.FRLiveMag = &mag;
    info.FRLivePhase = &phase;
    // Plays one live update with a flat curve at the given level and its negative as phase, so the
    // last point tells which pass was drawn. Running the events lets the requested paints happen
    // before the count is read.
    auto pass = [&](double level) {
        mag.assign(f.size(), level);
        phase.assign(f.size(), -level);
        form->LiveUpdateDone(info);
        QApplication::processEvents();
    };
    pass(80.0);
    form->Menus().Waterfalls1->trigger();
    handOver->ServePending();
    ASSERT_TRUE(handOver->ViewOpen());
    // One curve arrives while the main window is hidden, the state after which the graph must
    // still follow.
    pass(81.0);
    // Closing the window itself, not using its menu entry, must also end the hand-over.
    handOver->View()->Window()->close();
    ASSERT_FALSE(handOver->ViewOpen());
    // Paints caused by the main window coming back happen here, before counting starts.
    QApplication::processEvents();
    for (double level : {82.0, 83.0, 84.0}) {
        // Counting from zero for each level means that every curve has to cause a paint of its
        // own.
        counter.paints = 0;
        pass(level);
        EXPECT_GT(counter.paints, 0) << level;
        EXPECT_EQ(iec->seDB->YValues().back(), level);
        EXPECT_EQ(iec->seDegree->YValues().back(), -level) << "Both shows the phase";
    }
}

// Without a registered waterfall window the entry cannot be clicked, and nothing opens.
class WaterfallHandOverUnregistered : public test::WindowTestHome {};

TEST_F(WaterfallHandOverUnregistered, EntryStaysDisabled) {
    test::EnsureQtApp();
    // Clears the registration before the form is made, so that nothing left by another test
    // enables the entry.
    RegisterWaterfallWindow({});
    EngineFacade engine;
    auto form = test::MakeQuietForm(engine);
    EXPECT_FALSE(form->Menus().Waterfalls1->isEnabled());
    auto* handOver = form->findChild<TWaterfallHandOver*>("WaterfallHandOver");
    ASSERT_NE(handOver, nullptr);
    // The handler and the opener are called directly, past the disabled entry, and must do nothing
    // by themselves.
    handOver->btnWFClick();
    handOver->OpenWaterfallView();
    EXPECT_FALSE(handOver->WaterfallPending);
    EXPECT_FALSE(handOver->ViewOpen());
}

} // namespace
} // namespace kel
