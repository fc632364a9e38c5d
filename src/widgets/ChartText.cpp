#include "widgets/ChartText.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QRectF>

#include <algorithm>

namespace kel {

namespace {

// Tick labels change with every new range: beyond this many kept layouts they start afresh.
constexpr std::size_t MaxKept = 256;

bool OneLine(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

} // namespace

void ChartText::SetEnabled(bool on) {
    enabled_ = on;
    if (!on) texts_.clear();
}

void ChartText::Draw(QPainter& p, const QRectF& r, int flags, const QString& text) {
    const int vertical = flags & Qt::AlignVertical_Mask;
    const bool kept = enabled_ && (flags & ~Qt::AlignVertical_Mask) == Qt::AlignLeft &&
                      (vertical == Qt::AlignTop || vertical == Qt::AlignVCenter) &&
                      p.transform().type() <= QTransform::TxTranslate && !text.isEmpty() && OneLine(text);
    if (!kept) {
        p.drawText(r, flags, text);
        return;
    }
    const QPaintDevice* device = p.device();
    const int dpiX = device != nullptr ? device->logicalDpiX() : 0;
    const int dpiY = device != nullptr ? device->logicalDpiY() : 0;
    if (p.font() != font_ || dpiX != dpiX_ || dpiY != dpiY_ || texts_.size() >= MaxKept) {
        texts_.clear();
        font_ = p.font();
        dpiX_ = dpiX;
        dpiY_ = dpiY;
        lineHeight_ = QFontMetricsF(font_, device).height();
    }
    auto [it, fresh] = texts_.try_emplace(text);
    QStaticText& st = it->second;
    if (fresh) {
        st.setTextFormat(Qt::PlainText);
        st.setText(text);
        st.prepare(p.transform(), p.font());
    }
    // drawText clips a text larger than its rectangle to it, and centres a line in a taller
    // rectangle by a reckoning of its own: both are left to it.
    if (st.size().width() > r.width() || lineHeight_ > r.height() ||
        (vertical == Qt::AlignVCenter && r.height() != lineHeight_)) {
        p.drawText(r, flags, text);
        return;
    }
    p.drawStaticText(r.topLeft(), st);
}

} // namespace kel
