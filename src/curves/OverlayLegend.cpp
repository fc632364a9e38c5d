/*
 * Paints the legend straight from the overlay store, so a change there shows at the next update()
 * without any copy to keep in step. The chart's top, the pen width and the background colour are
 * asked for through callbacks at each paint, and the store must outlive the widget.
 */
#include "curves/OverlayLegend.h"

#include "curves/OverlayCurvesShared.h"

#include <QPainter>

namespace kel {

namespace {

constexpr int kLegendRow = 19;

} // namespace

TLegendPaintBox::TLegendPaintBox(const AddedCurveStore& Store, std::function<int()> ChartTop,
                                 std::function<int()> PenWidth, std::function<std::int32_t()> Background,
                                 QWidget* parent)
    : QWidget(parent), store_(Store), chartTop_(std::move(ChartTop)), penWidth_(std::move(PenWidth)),
      background_(std::move(Background)) {
    setObjectName("LegendPaintBox");
    setFixedWidth(170);
}

void TLegendPaintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const int n = store_.UsedCurveSlots();
    // A missing callback falls back to a top of 0, a white background or a pen 1 pixel wide.
    const int top = AddedCurveLegendTop(height(), n, chartTop_ ? chartTop_() : 0);
    const QColor back = overlay::ColorOf(background_ ? background_() : 0xFFFFFF);
    const int pen = penWidth_ ? penWidth_() : 1;
    // Label and line share a 19-pixel row: the label takes the upper 12 pixels.
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    for (int j = 0; j < n; ++j) {
        const TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(j)];
        // An unused slot leaves its row blank instead of moving later ones up, since the position
        // comes from j: slot 2 starts 38 pixels below the top.
        if (!c.AddedUsed) continue;
        const QRect r(0, top + kLegendRow * j, width(), kLegendRow);
        p.fillRect(r, back);
        p.setPen(Qt::black);
        p.drawText(QRect(4, r.top(), r.width() - 12, 13), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(AddedCurveLabel(c, false, false)));
        p.setPen(QPen(overlay::ColorOf(c.AddedColor), pen));
        // In a 19-pixel row bottom() is the top plus 18, so the coloured line runs at 15, below
        // the text, and the dotted separator at 18.
        p.drawLine(r.left() + 2, r.bottom() - 3, r.right() - 2, r.bottom() - 3);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DotLine));
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right() - 8, r.bottom(), r.right() - 8, r.top());
    }
}

} // namespace kel
