#pragma once
// The hand-over that turns the main window into the waterfall view: the impulse-response frame, the
// tool strip and the overdrive alarm move into the waterfall window, which then stands in for the main
// window; when it closes they move back to where they were and the main window returns at the
// waterfall window's place.
//
// The waterfall window plugs in through RegisterWaterfallWindow. While none is registered the menu
// entry that opens the view stays disabled. Window thread only.

#include "mainwindow/Relayout.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QBoxLayout;
class QWidget;

namespace kel {

class TEasyAnalyzerForm;

// What the hand-over needs of the waterfall window.
class WaterfallViewWindow {
public:
    virtual ~WaterfallViewWindow() = default;
    // The top-level window; it takes the overdrive alarm.
    virtual QWidget* Window() = 0;
    // Where the impulse-response frame goes, and the panel that takes the tool strip. When they have a
    // box layout the moved widget is added to it.
    virtual QWidget* FrameHost() = 0;
    virtual QWidget* Panel() = 0;
    // Creates the 3-D renderer on first use and points it at the window's drawing surface.
    virtual void EnsureRenderer() = 0;
    // The computations for waterfall type 1 (CSD) and 3 (wavelet frame).
    virtual void ComputeWaterfall() = 0;
    virtual void DrawWaveletFrame() = 0;
    // Restores the window's own saved bounds and shows the controls of the current waterfall type.
    virtual void RestoreFormBounds() = 0;
    virtual void ApplyWaterfallType() = 0;
    // The impulse-response choices the window shows: polarity 0 both, 1 positive, 2 negative; linear
    // or logarithmic scale. Set from the main window's frame when the view opens, read back when it
    // closes.
    virtual void SetIRChoices(int polarityMode, bool linear) = 0;
    virtual int IRPolarityMode() const = 0;
    virtual bool IRLinear() const = 0;
};

// Makes the waterfall window for a main window. The window calls TWaterfallHandOver::
// ReturnFromWaterfallView when it closes.
using WaterfallWindowFactory = std::function<std::unique_ptr<WaterfallViewWindow>(TEasyAnalyzerForm&)>;
// Registers the waterfall window (an empty factory removes it). Main windows made afterwards offer the
// waterfall view. The registration is program-wide, as the set of window types is.
void RegisterWaterfallWindow(WaterfallWindowFactory factory);
bool WaterfallWindowRegistered();

class TWaterfallHandOver : public QObject {
    Q_OBJECT
public:
    explicit TWaterfallHandOver(TEasyAnalyzerForm& form);
    ~TWaterfallHandOver() override;

    // The "Waterfalls" entry: with the microphone present the next live-view update opens the view.
    void btnWFClick();
    // The live-view update runs this after every pass: it opens the view when one was asked for.
    void ServePending();
    void OpenWaterfallView();
    // The way back, run by the waterfall window when it closes.
    void ReturnFromWaterfallView();

    bool WaterfallPending = false;
    SavedBounds Saved;
    WaterfallViewWindow* View() const { return view_.get(); }
    bool ViewOpen() const { return open_; }

private:
    // Where a moved widget came from: its parent, and the box layout and place in it when it had one.
    struct Slot {
        QPointer<QWidget> widget;
        QPointer<QWidget> parent;
        QPointer<QBoxLayout> layout;
        int index = -1;
        int stretch = 0;
        QPoint pos;
    };
    static Slot Remember(QWidget* w);
    static void MoveInto(QWidget* w, QWidget* host);
    static void PutBack(const Slot& s);

    TEasyAnalyzerForm& form_;
    std::unique_ptr<WaterfallViewWindow> view_;
    Slot frame_, strip_, alarm_;
    bool open_ = false;
};

TWaterfallHandOver* InstallWaterfallHandOver(TEasyAnalyzerForm& form);

} // namespace kel
