/*
 * Shrinks a label's font until its text fits the width the layout gives it; a new text and a
 * resize both restart from the wanted size, so the font grows back when room returns.
 */
#include "widgets/FitLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

namespace kel {

FitLabel::FitLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent), wanted_(font().pointSizeF()) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void FitLabel::SetFittedText(const QString& text, double pointSize) {
    wanted_ = pointSize;
    setText(text);
    Fit();
}

QSize FitLabel::sizeHint() const {
    return {minimumWidth(), QLabel::sizeHint().height()};
}

QSize FitLabel::minimumSizeHint() const {
    return {minimumWidth(), QLabel::minimumSizeHint().height()};
}

void FitLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    Fit();
}

void FitLabel::Fit() {
    const int room = contentsRect().width() - 2 * margin() - indent();
    QFont f = font();
    double size = wanted_;
    f.setPointSizeF(size);
    while (size > MinPointSize && QFontMetrics(f).horizontalAdvance(text()) > room) {
        // Half-point steps stop exactly at the minimum: 7.3 goes to 7.0, not 6.8. A wanted size
        // already below it is kept.
        size = std::max(MinPointSize, size - 0.5);
        f.setPointSizeF(size);
    }
    if (f != font()) setFont(f);
}

} // namespace kel
