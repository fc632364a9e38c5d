#pragma once
// Small drawing and widget helpers that the 3-D views' frames and windows share.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <QToolButton>

#include <cstdint>

namespace kel::views3d {

inline QFont ArialFont(int Points, bool Italic = false) {
    QFont f("Arial");
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(Points);
    f.setItalic(Italic);
    return f;
}

// Text with its top left corner at (x, y).
inline void TextAt(QPainter& P, int x, int y, const QString& s) {
    P.drawText(x, y + P.fontMetrics().ascent(), s);
}

// A colour given as a blue-green-red integer.
inline QColor PenColour(std::uint32_t BGR) {
    return QColor(static_cast<int>(BGR & 0xFF), static_cast<int>(BGR >> 8 & 0xFF),
                  static_cast<int>(BGR >> 16 & 0xFF));
}

// The small stepping buttons beside a view's axes; they never take the keyboard focus.
inline QToolButton* NewButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setFixedSize(22, 18);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace kel::views3d
