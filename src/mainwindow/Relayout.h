#pragma once
// Laying the main window's views out again: after a snapshot or print, after the waterfall view hands
// the window back, and on the resize timer. Moving a window is a wish on some display servers, so the
// saved bounds are what the program asked for, not necessarily where the window ended up.

#include <QRect>

class QWidget;

namespace kel {

// The window's bounds remembered across parking and the waterfall hand-over.
struct SavedBounds {
    int SavedLeft = 0, SavedTop = 0, SavedWidth = 0, SavedHeight = 0;
    bool MainWasMaximized = false;
    QRect Rect() const { return {SavedLeft, SavedTop, SavedWidth, SavedHeight}; }
};

// Invalidates the window, lets pending events run and has every layout of it placed again at the
// window's present size.
void PostResizeMessage(QWidget& window);
// Remembers the bounds, moves the window out of sight with its size kept and un-maximized, then lays it
// out again; updates are switched back on whatever happens.
void ParkAndRelayout(QWidget& window, SavedBounds& saved);
// Puts the window back at the remembered bounds (nothing when none were remembered) and lays it out.
void RestoreBounds(QWidget& window, const SavedBounds& saved);

} // namespace kel
