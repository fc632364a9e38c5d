/*
 * Draws its text through the widget style and reports a size built from the widest text measured
 * so far. Text and font changes both feed that width, and a new layout is requested from there.
 */
#include "widgets/ReadoutLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace kel {

TReadoutLabel::TReadoutLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    hintWidth_ = TextWidth(text_);
}

int TReadoutLabel::TextWidth(const QString& text) const {
    return fontMetrics().horizontalAdvance(text);
}

void TReadoutLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    const int w = TextWidth(text_);
    // Going from 40 to 46 pixels requests a layout once; going back to 40 only repaints.
    if (w > hintWidth_) {
        hintWidth_ = w;
        updateGeometry();
    }
    update();
}

void TReadoutLabel::setAlignment(Qt::Alignment a) {
    alignment_ = a;
    update();
}

QSize TReadoutLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return {hintWidth_ + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

QSize TReadoutLabel::minimumSizeHint() const {
    // The minimum equals the hint, so a layout that respects it cannot squeeze the widest text.
    return sizeHint();
}

void TReadoutLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), int(alignment_), palette(), isEnabled(), text_,
                          foregroundRole());
}

void TReadoutLabel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) {
        // Only the current text is measured in the new font, and a smaller font keeps the old
        // width.
        hintWidth_ = std::max(hintWidth_, TextWidth(text_));
        updateGeometry();
    }
    QWidget::changeEvent(e);
}

} // namespace kel
