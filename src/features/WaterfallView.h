#pragma once
// The waterfall window as the main window's hand-over sees it. The hand-over turns the main window into
// the waterfall view: it moves the impulse-response frame, the tool strip and the overdrive alarm into
// this window and back when the window closes. The window type plugs in through RegisterWaterfallWindow;
// while none is registered the menu entry that opens the view stays disabled.
//
// Window thread only.

#include <functional>
#include <memory>

class QWidget;

namespace kel {

class FeatureHost;

class WaterfallViewWindow {
public:
    virtual ~WaterfallViewWindow() = default;
    // The top-level window; it takes the overdrive alarm.
    virtual QWidget* Window() = 0;
    // Where the impulse-response frame goes, and the panel that takes the tool strip. When they have a
    // box layout the moved widget is added to it.
    virtual QWidget* FrameHost() = 0;
    virtual QWidget* Panel() = 0;
    // Creates the 3-D renderer on first use and points it at the window's drawing surface; a view that
    // opens with no type chosen takes the type it was last closed with.
    virtual void EnsureRenderer() = 0;
    // The first picture for waterfall type 1 (CSD) and the layout of the type 3 frame (wavelet).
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
    // What the window calls when it closes (the hand-back), and when the user changes the
    // impulse-response choices in it (the frame follows them while it is shown here).
    virtual void SetHandOverCallbacks(std::function<void()> onClose,
                                      std::function<void(int polarityMode, bool linear)> onIRChoices) = 0;
};

// Makes the waterfall window for a main window, given as the host of its features.
using WaterfallWindowFactory = std::function<std::unique_ptr<WaterfallViewWindow>(FeatureHost&)>;
// Registers the waterfall window (an empty factory removes it). Main windows made afterwards offer the
// waterfall view. The registration is program-wide, as the set of window types is.
void RegisterWaterfallWindow(WaterfallWindowFactory factory);
bool WaterfallWindowRegistered();
// The registered factory (empty when none).
const WaterfallWindowFactory& WaterfallWindowMaker();

} // namespace kel
