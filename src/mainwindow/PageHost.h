#pragma once
// What a page needs of the main window, handed to it at construction: the page shown, the settings
// file, the focus, and the window-wide consequences of a page's controls (menus, page change, source
// prompt, the other smoothing boxes, the live views' redraw). The window fills it with its own
// functions; a page sees nothing else of the window, so a page's file includes neither the window nor
// the live views. A function left empty does nothing. Window thread only.

#include "mainwindow/FormPreferences.h"
#include "mainwindow/PageTable.h"

#include <functional>

class QComboBox;
class QWidget;

namespace kel {

struct PageHost {
    // The window (the parent of the pages' pop-up hints and the place of their dialogs).
    QWidget* Window = nullptr;
    // What the window keeps of the settings file beside its controls.
    FormPreferences* Prefs = nullptr;
    std::function<Page()> CurrentPage;
    std::function<void()> SaveViewSettings;
    // The keys go back to the window (its charts), or to the strip above the pages.
    std::function<void()> FocusWindow, FocusStrip;
    // A smoothing box changed: the other two follow, the pass and the settings file too.
    std::function<void(QComboBox*)> SmoothingChanged;
    // The spectrum's FFT/RTA choice was applied (otherKind: it changed): the live views and the source
    // prompt follow.
    std::function<void(bool otherKind)> SpectrumKindChanged;
    // The page's capture changed (as when its tab is chosen again).
    std::function<void()> MeasurementChanged;
    // The capture length changed while the page is shown: the capture group follows at once.
    std::function<void()> CaptureLengthChanged;
    // The page's menu entries and controls follow a changed choice.
    std::function<void()> ApplyPageMenus;
    // The frequency-response stimulus changed (0 pseudo noise, 1 sweep).
    std::function<void(int)> StimulusChanged;
    // The impulse-response window's mode changed ("all" or a window).
    std::function<void(bool all)> WindowModeChanged;
    // "White Background for FR" is ticked.
    std::function<bool()> WhiteBackground;
    // The page's live curves are drawn again from the last result now (evenPaused: also while paused);
    // false when there is nothing to draw.
    std::function<bool(bool evenPaused)> RedrawNow;
    // The live phase is drawn again once the delay's steps settle; the live response at once.
    std::function<void()> RedrawPhaseLater, RedrawLiveFR;

    Page Current() const { return CurrentPage ? CurrentPage() : Page::FResp; }
    void Call(const std::function<void()>& f) const {
        if (f) f();
    }
};

} // namespace kel
