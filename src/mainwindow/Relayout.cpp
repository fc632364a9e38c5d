/*
 * Forces a window's layouts to be computed again, and moves the window off screen or back around
 * that. Both moves end in PostResizeMessage, which lets pending events run before it lays out and
 * queues a resize event.
 */
#include "mainwindow/Relayout.h"

#include <QApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QWidget>

namespace kel {

namespace {

void ActivateLayouts(QWidget& window) {
    // Inner layouts first, so that the outer one sees their final size hints.
    const QList<QLayout*> layouts = window.findChildren<QLayout*>();
    for (auto it = layouts.rbegin(); it != layouts.rend(); ++it) (*it)->invalidate();
    for (auto it = layouts.rbegin(); it != layouts.rend(); ++it) (*it)->activate();
}

} // namespace

void PostResizeMessage(QWidget& window) {
    window.update();
    QApplication::processEvents();
    ActivateLayouts(window);
    // Old and new size are equal: the event makes the resize handlers run although the size did
    // not change. Qt takes ownership of it.
    QApplication::postEvent(&window, new QResizeEvent(window.size(), window.size()));
}

void ParkAndRelayout(QWidget& window, SavedBounds& saved) {
    const QRect g = window.geometry();
    saved.SavedLeft = g.left();
    saved.SavedTop = g.top();
    saved.SavedWidth = g.width();
    saved.SavedHeight = g.height();
    window.setUpdatesEnabled(false);
    window.move(-2000, -2000);
    // This comes after the bounds were saved, so a maximized window leaves its maximized size in
    // saved.
    if (window.isMaximized() || window.isMinimized()) window.showNormal();
    window.setUpdatesEnabled(true);
    QApplication::processEvents();
    PostResizeMessage(window);
}

void RestoreBounds(QWidget& window, const SavedBounds& saved) {
    if (saved.SavedWidth <= 0 || saved.SavedHeight <= 0) return;
    window.setGeometry(saved.Rect());
    PostResizeMessage(window);
}

} // namespace kel
