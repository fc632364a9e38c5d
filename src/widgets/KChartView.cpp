#include "widgets/KChartView.h"

#include "widgets/TwoPixelLine.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <type_traits>

namespace kel {

namespace {

// Points per piece of a wide polyline (measured: 8 is the fastest at 1920x1080 with widths 2 and 3).
constexpr std::size_t WideChunk = 8;

// Mapped points are kept inside this range so the raster engine never sees huge coordinates.
constexpr double PixelClamp = 1e6;

AxisTransform MakeTransform(const ChartAxis& a, const QRect& plot) {
    AxisTransform t;
    t.log = a.Logarithmic();
    const bool horizontal = a.IsHorizontal();
    t.start = horizontal ? plot.left() : plot.bottom();
    if (!a.RangeValid()) return t;
    const double umin = t.log ? std::log10(a.Minimum()) : a.Minimum();
    const double umax = t.log ? std::log10(a.Maximum()) : a.Maximum();
    const double pixels = horizontal ? plot.width() - 1 : plot.height() - 1;
    if (!(umax > umin) || pixels < 1) return t;
    t.origin = umin;
    t.scale = (horizontal ? pixels : -pixels) / (umax - umin);
    t.valid = true;
    return t;
}

AxisTicks MakeTicks(const ChartAxis& a, double pixelSpan, double minSpacing) {
    if (!a.RangeValid()) return {};
    if (a.Logarithmic()) return LogTicks(a.Minimum(), a.Maximum(), pixelSpan, minSpacing);
    return LinearTicks(a.Minimum(), a.Maximum(), a.Increment(), pixelSpan, minSpacing);
}

double Clamped(double p) {
    return std::clamp(p, -PixelClamp, PixelClamp);
}

// Whether a painter's device transform only shifts by whole pixels (what is drawn lands on pixels).
bool OnWholePixels(const QTransform& t) {
    return t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) &&
           t.dy() == std::round(t.dy());
}

// A series gets a row of the legend.
bool InLegend(const ChartSeries& s) {
    return s.Active() && s.ShowInLegend() && !s.Title().isEmpty();
}

QFont BoldOf(QFont f) {
    f.setBold(true);
    return f;
}

} // namespace

KChartView::KChartView(QWidget* parent)
    : QWidget(parent), left_(this, AxisKind::Left), right_(this, AxisKind::Right),
      bottom_(this, AxisKind::Bottom) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

KChartView::~KChartView() = default;

ChartSeries& KChartView::AddSeries(SeriesStyle style, const QString& title) {
    series_.push_back(std::make_unique<ChartSeries>(this, style));
    ChartSeries& s = *series_.back();
    s.title_ = title;
    SeriesDataChanged(&s);
    return s;
}

void KChartView::RemoveSeries(const ChartSeries* s) {
    auto it = std::find_if(series_.begin(), series_.end(), [s](const auto& p) { return p.get() == s; });
    if (it == series_.end()) return;
    series_.erase(it);
    rangesDirty_ = true;
    LooksChanged(false);
}

void KChartView::SetTitle(const QString& text) {
    if (text == title_) return;
    title_ = text;
    LooksChanged(true);
}

void KChartView::SetTitleColor(const QColor& c) {
    titleColor_ = c;
    LooksChanged(false);
}

void KChartView::SetLegendVisible(bool on) {
    legendVisible_ = on;
    LooksChanged(false);
}

void KChartView::SetLegendAlignment(LegendAlignment a) {
    legendAlign_ = a;
    LooksChanged(false);
}

void KChartView::SetBackgroundColor(const QColor& c) {
    background_ = c;
    LooksChanged(false);
}

void KChartView::SetPlotBackgroundColor(const QColor& c) {
    plotBackground_ = c;
    LooksChanged(false);
}

void KChartView::SetPlotBackgroundVisible(bool on) {
    plotBackgroundVisible_ = on;
    LooksChanged(false);
}

void KChartView::SetTextColor(const QColor& c) {
    textColor_ = c;
    LooksChanged(false);
}

void KChartView::SetAntialiasing(bool on) {
    antialiasing_ = on;
    LooksChanged(false);
}

void KChartView::SetLayerCacheEnabled(bool on) {
    layerCacheEnabled_ = on;
    layerValid_ = false;
    if (!on) layer_ = QImage();
}

void KChartView::Repaint() {
    // Every call asks Qt again, which merges the requests into one paint. A flag of our own that waits
    // for the paint would stay set for good when Qt drops a request (as it does while a window is not
    // exposed, for example when the main window that owns it is hidden), and the chart would never
    // paint a new curve again.
    if (isVisible()) update();
}

void KChartView::AxisChanged(bool) {
    // Every axis change may move the maps; an axis made automatic takes its range from the data.
    rangesDirty_ = true;
    DropLayouts();
    layerValid_ = false;
    if (autoRepaint_) Repaint();
}

void KChartView::SeriesDataChanged(const ChartSeries* s) {
    if (left_.Automatic() || right_.Automatic() || bottom_.Automatic()) rangesDirty_ = true;
    // New points of a live series leave the layer as it is (an automatic range that moves with them
    // rebuilds it when the ranges are applied).
    if (s == nullptr || !s->Live()) layerValid_ = false;
    if (autoRepaint_) Repaint();
}

void KChartView::LooksChanged(bool layout) {
    if (layout) DropLayouts();
    layerValid_ = false;
    if (autoRepaint_) Repaint();
}

const AxisTransform& KChartView::TransformOf(AxisKind k) const {
    switch (k) {
    case AxisKind::Left:
        return layout_.left;
    case AxisKind::Right:
        return layout_.right;
    case AxisKind::Bottom:
        break;
    }
    return layout_.bottom;
}

QRect KChartView::ChartRect() const {
    EnsureLayout();
    return layout_.plot;
}

void KChartView::ApplyAutomaticRanges() const {
    if (!rangesDirty_) return;
    rangesDirty_ = false;
    auto* self = const_cast<KChartView*>(this);
    for (ChartAxis* a : {&self->left_, &self->right_, &self->bottom_}) {
        if (!a->Automatic()) continue;
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (const auto& sp : series_) {
            const ChartSeries& s = *sp;
            if (!s.Active() || s.Count() == 0) continue;
            if (a->IsHorizontal()) {
                lo = std::min(lo, a->Logarithmic() ? s.MinPositiveXValue() : s.MinXValue());
                hi = std::max(hi, s.MaxXValue());
            } else {
                if (&s.GetVertAxis() != a) continue;
                lo = std::min(lo, a->Logarithmic() ? s.MinPositiveYValue() : s.MinYValue());
                hi = std::max(hi, s.MaxYValue());
            }
        }
        if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo) continue;
        if (a->Logarithmic() && !(hi > 0)) continue;
        if (hi == lo) {
            if (a->Logarithmic()) {
                lo /= std::sqrt(10.0);
                hi *= std::sqrt(10.0);
            } else {
                lo -= 1;
                hi += 1;
            }
        }
        if (lo != a->min_ || hi != a->max_) {
            a->min_ = lo;
            a->max_ = hi;
            DropLayouts();
            layerValid_ = false;
        }
    }
}

void KChartView::EnsureLayout() const {
    // While paint() draws on another surface, the maps describe that surface.
    if (foreignLayout_) return;
    // A hidden widget gets no resize event until it is shown, so the size is checked here too.
    if (layout_.valid && layout_.outer == rect()) return;
    layout_ = ComputeLayout(rect(), this);
}

QString KChartView::LabelText(const ChartAxis& axis, const AxisTicks& ticks, double v) const {
    QString text = QString::fromStdString(FormatAxisValue(v, ticks.decimals));
    if (axis.OnGetAxisLabel()) axis.OnGetAxisLabel()(axis, v, text);
    return text;
}

KChartView::Layout KChartView::ComputeLayout(const QRect& outer, const QPaintDevice* device) const {
    Layout l;
    l.outer = outer;
    const double dpi = device ? device->logicalDpiY() : 96.0;
    l.penScale = std::abs(dpi - 96.0) < 12 ? 1.0 : dpi / 96.0;
    const QFont f = font();
    const QFontMetricsF fm(f, const_cast<QPaintDevice*>(device));
    const QFontMetricsF fmTitle(BoldOf(f), const_cast<QPaintDevice*>(device));
    const double lineH = fm.height();
    const double pad = std::ceil(lineH / 3);
    const double tickLen = std::round(4 * l.penScale);

    // Vertical space: title above, labels and title of the bottom axis below.
    double top = pad;
    if (!title_.isEmpty())
        top += (title_.count('\n') + 1) * fmTitle.height() + pad;
    else
        top += lineH / 2;
    double bottomM = pad;
    if (bottom_.Visible()) {
        bottomM += tickLen;
        if (bottom_.LabelsVisible()) bottomM += lineH;
        if (!bottom_.Title().isEmpty()) bottomM += lineH + pad / 2;
    }
    const double plotH = outer.height() - top - bottomM;

    // Horizontal space: label widths of the vertical axes at the height just found.
    const double halfLabel = fm.horizontalAdvance(QStringLiteral("00000")) / 2;
    auto sideWidth = [&](const ChartAxis& a, AxisTicks& ticks) {
        ticks = MakeTicks(a, plotH - 1, lineH * 1.25);
        if (!a.Visible()) return 0.0;
        double w = tickLen + pad / 2;
        if (a.LabelsVisible()) {
            double labelW = 0;
            for (const AxisTick& t : ticks.ticks)
                labelW = std::max(labelW, fm.horizontalAdvance(LabelText(a, ticks, t.value)));
            w += labelW;
        }
        if (!a.Title().isEmpty()) w += lineH + pad;
        return w;
    };
    const double leftM = std::max(pad + sideWidth(left_, l.leftTicks), halfLabel + pad);
    const double rightM = std::max(pad + sideWidth(right_, l.rightTicks), halfLabel + pad);
    const double plotW = outer.width() - leftM - rightM;

    l.plot = QRect(outer.left() + int(std::round(leftM)), outer.top() + int(std::round(top)),
                   std::max(0, int(std::round(plotW))), std::max(0, int(std::round(plotH))));

    // Bottom ticks: start dense and widen the spacing to the widest label actually chosen until the
    // labels fit (the spacing only grows, so this settles within a few rounds).
    auto widest = [&](const AxisTicks& t) {
        double w = 0;
        for (const AxisTick& k : t.ticks)
            w = std::max(w, fm.horizontalAdvance(LabelText(bottom_, t, k.value)));
        return w;
    };
    double spacing = lineH;
    for (int round = 0; round < 4; ++round) {
        l.bottomTicks = MakeTicks(bottom_, l.plot.width() - 1, spacing);
        const double needed = widest(l.bottomTicks) + lineH * 0.75;
        if (needed <= spacing) break;
        spacing = needed;
    }
    l.bottomTicks = MakeTicks(bottom_, l.plot.width() - 1, spacing);

    l.left = MakeTransform(left_, l.plot);
    l.right = MakeTransform(right_, l.plot);
    l.bottom = MakeTransform(bottom_, l.plot);
    l.valid = true;
    return l;
}

void KChartView::UpdateAutomaticRanges() {
    ApplyAutomaticRanges();
}

void KChartView::paint(QPainter& p, const QRect& target) {
    ApplyAutomaticRanges();
    const bool own = p.device() == this && target == rect();
    Layout saved;
    if (own) {
        EnsureLayout();
    } else {
        saved = std::move(layout_);
        // Kept for the next paint on a target of the same place and resolution (the passes of a
        // live curve exported or drawn on a picture), until something in it changes.
        const QPaintDevice* d = p.device();
        if (!foreign_.valid || foreignTarget_ != target || foreignDevType_ != d->devType() ||
            foreignDpiX_ != d->logicalDpiX() || foreignDpiY_ != d->logicalDpiY()) {
            foreign_ = ComputeLayout(target, d);
            foreignTarget_ = target;
            foreignDevType_ = d->devType();
            foreignDpiX_ = d->logicalDpiX();
            foreignDpiY_ = d->logicalDpiY();
        }
        layout_ = foreign_;
        foreignLayout_ = true;
    }
    // Restores the widget's own maps however the drawing ends.
    struct Restore {
        KChartView* chart;
        Layout* saved;
        bool active;
        ~Restore() {
            if (!active) return;
            chart->layout_ = std::move(*saved);
            chart->foreignLayout_ = false;
        }
    } restore{this, &saved, !own};

    const Layout& l = layout_;
    p.save();
    BeginDrawing(p);
    if (LayerServes(p)) {
        const QPaintDevice* d = p.device();
        const qreal dpr = d->devicePixelRatioF();
        const QSize pixels(int(std::lround(l.outer.width() * dpr)), int(std::lround(l.outer.height() * dpr)));
        if (!layerValid_ || layer_.size() != pixels || layer_.devicePixelRatio() != dpr ||
            layerOuter_ != l.outer || layerDpiX_ != d->logicalDpiX() || layerDpiY_ != d->logicalDpiY()) {
            // The layer takes the target's pixel format and resolution, so that fonts, pens and
            // blending come out exactly as on the target itself.
            QImage::Format format = QImage::Format_ARGB32_Premultiplied;
            if (d->devType() == QInternal::Image) format = static_cast<const QImage*>(d)->format();
            if (layer_.size() != pixels || layer_.format() != format) layer_ = QImage(pixels, format);
            layer_.setDevicePixelRatio(dpr);
            layer_.setDotsPerMeterX(int(std::lround(d->logicalDpiX() / 0.0254)));
            layer_.setDotsPerMeterY(int(std::lround(d->logicalDpiY() / 0.0254)));
            QPainter lp(&layer_);
            lp.translate(-l.outer.topLeft());
            BeginDrawing(lp);
            DrawStatic(lp, l);
            lp.end();
            // The legend goes over the live series, so it is kept apart: on a clear picture, of which
            // only the pixels it paints (all opaque) are copied.
            legend_ = QImage();
            if (legendVisible_ && LegendCacheable()) {
                const QRect box =
                    LegendBox(QFontMetricsF(font(), &layer_), l, WidestLegendTitle(font(), &layer_))
                        .toAlignedRect()
                        .adjusted(-2, -2, 2, 2);
                if (box.isValid()) {
                    legend_ =
                        QImage(int(std::lround(box.width() * dpr)), int(std::lround(box.height() * dpr)),
                               QImage::Format_ARGB32_Premultiplied);
                    legend_.setDevicePixelRatio(dpr);
                    legend_.setDotsPerMeterX(layer_.dotsPerMeterX());
                    legend_.setDotsPerMeterY(layer_.dotsPerMeterY());
                    legend_.fill(Qt::transparent);
                    QPainter gp(&legend_);
                    gp.translate(-box.topLeft());
                    BeginDrawing(gp);
                    DrawLegend(gp, l);
                    gp.end();
                    legendOrigin_ = box.topLeft();
                }
            }
            layerValid_ = true;
            layerOuter_ = l.outer;
            layerDpiX_ = d->logicalDpiX();
            layerDpiY_ = d->logicalDpiY();
        }
        // The layer is opaque and covers the whole target: a plain copy, no blending.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(l.outer.topLeft(), layer_);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        DrawLive(p, l, !legend_.isNull());
    } else {
        DrawStatic(p, l);
        DrawLive(p, l, false);
    }
    p.restore();
}

bool KChartView::LayerServes(const QPainter& p) const {
    if (!layerCacheEnabled_ || background_.alpha() != 255 || !p.transform().isIdentity()) return false;
    if (p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
    const QPaintDevice* d = p.device();
    if (d == nullptr) return false;
    switch (d->devType()) {
    case QInternal::Widget:
    case QInternal::Pixmap:
        return true;
    case QInternal::Image:
        switch (static_cast<const QImage*>(d)->format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

void KChartView::BeginDrawing(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing, antialiasing_);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font());
}

void KChartView::DrawStatic(QPainter& p, const Layout& l) {
    const bool plotFill = plotBackgroundVisible_ && l.plot.isValid();
    if (plotFill && plotBackground_.alpha() == 255 && OnWholePixels(p.deviceTransform())) {
        // On whole pixels the plot's opaque fill hides the panel's under it: the panel colour
        // goes round the plot only (a full picture's worth of pixels less to write).
        for (const QRect& r : QRegion(l.outer) - QRegion(l.plot)) p.fillRect(r, background_);
    } else {
        p.fillRect(l.outer, background_);
    }
    if (plotFill) p.fillRect(l.plot, plotBackground_);
    DrawTitle(p, l);
    if (beforeDrawAxes_) {
        p.save();
        beforeDrawAxes_(p);
        p.restore();
    }
    DrawGrid(p, l);
    DrawAxes(p, l);
    if (afterDrawAxes_) {
        p.save();
        afterDrawAxes_(p);
        p.restore();
    }
    DrawSeriesOf(p, l, false);
}

void KChartView::DrawLive(QPainter& p, const Layout& l, bool legendFromLayer) {
    DrawSeriesOf(p, l, true);
    if (legendFromLayer)
        p.drawImage(legendOrigin_, legend_);
    else if (legendVisible_)
        DrawLegend(p, l);
    if (afterDraw_) {
        p.save();
        afterDraw_(p);
        p.restore();
    }
}

void KChartView::DrawSeriesOf(QPainter& p, const Layout& l, bool live) {
    if (l.plot.width() <= 1 || l.plot.height() <= 1) return;
    p.save();
    p.setClipRect(l.plot, Qt::IntersectClip);
    // The raster engine fills pixel floor(c) for coordinate c; the maps round to the nearest
    // pixel, so the series are drawn half a pixel on to land where CalcPosValue says.
    p.translate(0.5, 0.5);
    for (const auto& s : series_) {
        if (s->Live() == live && s->Active() && s->Count() > 0) DrawSeries(p, l, *s);
    }
    p.restore();
}

void KChartView::DrawTitle(QPainter& p, const Layout& l) const {
    if (title_.isEmpty()) return;
    p.save();
    p.setFont(BoldOf(font()));
    p.setPen(titleColor_.isValid() ? titleColor_ : textColor_);
    const QFontMetricsF fm(p.font(), p.device());
    const QRectF r(l.outer.left(), l.outer.top() + std::ceil(fm.height() / 3), l.outer.width(),
                   (title_.count('\n') + 1) * fm.height());
    p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, title_);
    p.restore();
}

void KChartView::DrawGrid(QPainter& p, const Layout& l) const {
    if (!l.plot.isValid()) return;
    auto gridPen = [&](const ChartAxis& a) {
        QPen pen(a.GridColor(), l.penScale > 1 ? l.penScale : 0, a.GridStyle());
        return pen;
    };
    auto vertical = [&](const ChartAxis& a, const AxisTransform& t, const AxisTicks& ticks) {
        if (!a.GridVisible() || !t.valid) return;
        p.setPen(gridPen(a));
        for (const AxisTick& k : ticks.ticks) {
            if (!k.major) continue;
            const double y = std::round(t.ToPixel(k.value));
            if (y <= l.plot.top() || y >= l.plot.bottom()) continue;
            p.drawLine(QPointF(l.plot.left(), y), QPointF(l.plot.right(), y));
        }
    };
    vertical(left_, l.left, l.leftTicks);
    vertical(right_, l.right, l.rightTicks);
    if (bottom_.GridVisible() && l.bottom.valid) {
        p.setPen(gridPen(bottom_));
        for (const AxisTick& k : l.bottomTicks.ticks) {
            if (!k.major) continue;
            const double x = std::round(l.bottom.ToPixel(k.value));
            if (x <= l.plot.left() || x >= l.plot.right()) continue;
            p.drawLine(QPointF(x, l.plot.top()), QPointF(x, l.plot.bottom()));
        }
    }
}

void KChartView::DrawAxes(QPainter& p, const Layout& l) const {
    if (l.plot.width() < 2 || l.plot.height() < 2) return;
    const QFontMetricsF fm(p.font(), p.device());
    const double lineH = fm.height();
    const double pad = std::ceil(lineH / 3);
    const double tickLen = std::round(4 * l.penScale);
    QPen axisPen(textColor_, l.penScale > 1 ? l.penScale : 0);
    p.setPen(axisPen);
    p.setBrush(Qt::NoBrush);
    const QRect& r = l.plot;
    const QPaintEngine* engine = p.paintEngine();
    if (engine != nullptr && engine->type() == QPaintEngine::Raster && axisPen.widthF() == 0 &&
        textColor_.alpha() == 255 && !p.testRenderHint(QPainter::Antialiasing) &&
        p.compositionMode() == QPainter::CompositionMode_SourceOver && p.opacity() == 1.0 &&
        OnWholePixels(p.deviceTransform())) {
        // On whole pixels the opaque one-pixel frame is its four rows and columns of pixels: filled
        // as such, instead of the line drawing's pixel at a time down the sides.
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), textColor_);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), textColor_);
        p.fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), textColor_);
        p.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), textColor_);
    } else {
        p.drawRect(QRect(r.left(), r.top(), r.width() - 1, r.height() - 1));
    }

    auto titleFont = [&](const ChartAxis& a) {
        QFont f = font();
        f.setBold(a.TitleBold());
        return f;
    };

    // Vertical axes: ticks, labels beside them, the title turned along the axis.
    auto side = [&](const ChartAxis& a, const AxisTransform& t, const AxisTicks& ticks, bool isLeft) {
        if (!a.Visible() || !t.valid) return;
        const double x0 = isLeft ? l.plot.left() : l.plot.right();
        const double dir = isLeft ? -1 : 1;
        double labelW = 0;
        double lastY = HUGE_VAL;
        for (const AxisTick& k : ticks.ticks) {
            const double y = std::round(t.ToPixel(k.value));
            if (y < l.plot.top() - 0.5 || y > l.plot.bottom() + 0.5) continue;
            p.setPen(axisPen);
            p.drawLine(QPointF(x0, y), QPointF(x0 + dir * tickLen, y));
            if (!a.LabelsVisible()) continue;
            const QString text = LabelText(a, ticks, k.value);
            if (text.isEmpty()) continue;
            if (std::fabs(lastY - y) < lineH) continue;
            lastY = y;
            const double w = fm.horizontalAdvance(text);
            labelW = std::max(labelW, w);
            const double xText = isLeft ? x0 - tickLen - pad / 2 - w : x0 + tickLen + pad / 2;
            p.setPen(a.LabelColor().isValid() ? a.LabelColor() : textColor_);
            texts_.Draw(p, QRectF(xText, y - lineH / 2, w + 1, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                        text);
        }
        if (a.Title().isEmpty()) return;
        p.save();
        p.setFont(titleFont(a));
        p.setPen(a.TitleColor().isValid() ? a.TitleColor() : textColor_);
        const double cx = isLeft ? l.outer.left() + pad + lineH / 2 : l.outer.right() - pad - lineH / 2;
        const double cy = (l.plot.top() + l.plot.bottom()) / 2.0;
        p.translate(cx, cy);
        p.rotate(isLeft ? -90 : 90);
        p.drawText(QRectF(-l.plot.height() / 2.0, -lineH / 2, l.plot.height(), lineH), Qt::AlignCenter,
                   a.Title());
        p.restore();
    };
    side(left_, l.left, l.leftTicks, true);
    side(right_, l.right, l.rightTicks, false);

    if (!bottom_.Visible() || !l.bottom.valid) return;
    const double y0 = l.plot.bottom();
    double lastRight = -HUGE_VAL;
    for (const AxisTick& k : l.bottomTicks.ticks) {
        const double x = std::round(l.bottom.ToPixel(k.value));
        if (x < l.plot.left() - 0.5 || x > l.plot.right() + 0.5) continue;
        p.setPen(axisPen);
        p.drawLine(QPointF(x, y0), QPointF(x, y0 + (k.major ? tickLen : tickLen / 2)));
        if (!bottom_.LabelsVisible()) continue;
        const QString text = LabelText(bottom_, l.bottomTicks, k.value);
        if (text.isEmpty()) continue;
        const double w = fm.horizontalAdvance(text);
        double xl = x - w / 2;
        xl =
            std::clamp(xl, double(l.outer.left()), std::max(double(l.outer.left()), l.outer.right() + 1 - w));
        if (xl < lastRight + pad) continue;
        lastRight = xl + w;
        p.setPen(bottom_.LabelColor().isValid() ? bottom_.LabelColor() : textColor_);
        texts_.Draw(p, QRectF(xl, y0 + tickLen, w + 1, lineH), Qt::AlignLeft | Qt::AlignTop, text);
    }
    if (!bottom_.Title().isEmpty()) {
        p.save();
        p.setFont(titleFont(bottom_));
        p.setPen(bottom_.TitleColor().isValid() ? bottom_.TitleColor() : textColor_);
        const double ty = y0 + tickLen + (bottom_.LabelsVisible() ? lineH : 0) + pad / 2;
        p.drawText(QRectF(l.plot.left(), ty, l.plot.width(), lineH), Qt::AlignHCenter | Qt::AlignTop,
                   bottom_.Title());
        p.restore();
    }
}

void KChartView::DrawSeries(QPainter& p, const Layout& l, const ChartSeries& s) {
    const AxisTransform& tx = l.bottom;
    const AxisTransform& ty = s.GetVertAxisKind() == VertAxis::Right ? l.right : l.left;
    if (!tx.valid || !ty.valid) return;
    const std::span<const double> xs = s.XValues(), ys = s.YValues();
    std::size_t i0 = 0, i1 = xs.size();
    if (s.XSorted()) {
        // Only the points inside the bottom axis (and one neighbour each side) can reach the plot.
        i0 = std::size_t(std::lower_bound(xs.begin(), xs.end(), bottom_.Minimum()) - xs.begin());
        i1 = std::size_t(std::upper_bound(xs.begin(), xs.end(), bottom_.Maximum()) - xs.begin());
        if (i0 > 0) --i0;
        if (i1 < xs.size()) ++i1;
    }
    if (i0 >= i1) return;
    // A logarithmic bottom axis maps the series' kept logarithms, with ToPixel's own arithmetic.
    const std::span<const double> lx = tx.log ? s.Log10XValues() : std::span<const double>{};
    auto xPixel = [&](std::size_t i) {
        return tx.log ? tx.start + (lx[i] - tx.origin) * tx.scale : tx.ToPixel(xs[i]);
    };

    QPen pen(s.Color(), s.PenWidth() * l.penScale, s.PenWidth() > 0 ? s.PenStyle() : Qt::NoPen);
    const bool wide = pen.widthF() > 1.5 && pen.style() == Qt::SolidLine;
    // On whole pixels (a raster target, no antialiasing, no transform but shifts) a solid 2-pixel pen
    // is three one-pixel polylines, shifted by (-1, -1), (0, -1) and (-1, 0): every slope gets its two
    // pixels, the look is that of the stroked pen, and it costs a fraction of the stroker and of the
    // filling of its outline (the live curve's 2-pixel pen was most of a pass's repaint).
    const QPaintDevice* device = p.device();
    const bool twoPixels = wide && pen.widthF() == 2.0 && !antialiasing_ && device != nullptr &&
                           (device->devType() == QInternal::Widget || device->devType() == QInternal::Image ||
                            device->devType() == QInternal::Pixmap) &&
                           p.transform().type() <= QTransform::TxTranslate;

    if (s.Style() == SeriesStyle::Points) {
        const double size = s.PointerSize() * l.penScale;
        p.setPen(Qt::NoPen);
        p.setBrush(s.Color());
        for (std::size_t i = i0; i < i1; ++i) {
            const double px = xPixel(i), py = ty.ToPixel(ys[i]);
            if (!std::isfinite(px) || !std::isfinite(py)) continue;
            const QRectF r(Clamped(px) - size / 2, Clamped(py) - size / 2, size, size);
            if (s.GetPointerStyle() == PointerStyle::Circle)
                p.drawEllipse(r);
            else
                p.drawRect(r);
        }
        return;
    }

    const bool area = s.Style() == SeriesStyle::Area;
    double baseY = l.plot.bottom();
    if (area && s.UseYOrigin()) {
        const double b = ty.ToPixel(s.YOrigin());
        if (std::isfinite(b)) baseY = Clamped(b);
    }
    QColor fill = s.AreaColor();
    if (!fill.isValid()) {
        fill = s.Color();
        fill.setAlphaF(0.35f);
    }

    // At most one point per series point goes out, and an area adds two to close its outline: the
    // buffer is sized once (it only ever grows) and written through a pointer.
    const std::size_t capacity = i1 - i0 + 2;
    if (points_.size() < capacity) points_.resize(capacity);
    QPointF* const out = points_.data();
    std::size_t n = 0;

    auto flushLine = [&]() {
        if (n == 0) return;
        if (area && n >= 2) {
            out[n] = QPointF(out[n - 1].x(), baseY);
            out[n + 1] = QPointF(out[0].x(), baseY);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPolygon(out, int(n + 2));
        }
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (n == 1) {
            p.drawPoint(out[0]);
        } else if (!wide) {
            p.drawPolyline(out, int(n));
        } else if (twoPixels) {
            QPen thin(pen);
            thin.setWidth(0);
            // One scratch picture (the size of the target) for all charts painted by a thread.
            static thread_local TwoPixelLine twoPixelLine;
            if (!fastWideLines_ || !twoPixelLine.Draw(p, thin, out, int(n))) {
                p.setPen(thin);
                for (const QPoint d : {QPoint(-1, -1), QPoint(0, -1), QPoint(-1, 0)}) {
                    p.translate(d);
                    p.drawPolyline(out, int(n));
                    p.translate(-d);
                }
            }
        } else {
            // A wide pen strokes the whole polyline into one outline whose filling cost grows with
            // the overlaps of a dense zigzag; short pieces sharing their end points look the same
            // (the square caps cover the joints) and cost in proportion to the points.
            for (std::size_t i = 0; i + 1 < n; i += WideChunk - 1)
                p.drawPolyline(out + i, int(std::min(WideChunk, n - i)));
        }
        n = 0;
    };

    const bool decimate = s.XSorted() && (i1 - i0) > std::size_t(2 * std::max(1, l.plot.width()));
    // The loops below, once per kind of axis (so that the per-point work has no branch on it); the
    // maps are ToPixel's own arithmetic.
    auto draw = [&](auto xLog, auto yLog) {
        auto mapX = [&](std::size_t i) {
            if constexpr (decltype(xLog)::value)
                return tx.start + (lx[i] - tx.origin) * tx.scale;
            else
                return tx.start + (xs[i] - tx.origin) * tx.scale;
        };
        auto mapY = [&](std::size_t i) {
            if constexpr (decltype(yLog)::value)
                return ty.ToPixel(ys[i]);
            else
                return ty.start + (ys[i] - ty.origin) * ty.scale;
        };
        if (!decimate) {
            for (std::size_t i = i0; i < i1; ++i) {
                const double px = mapX(i), py = mapY(i);
                if (!std::isfinite(px) || !std::isfinite(py)) {
                    flushLine();
                    continue;
                }
                out[n++] = QPointF(Clamped(px), Clamped(py));
            }
            flushLine();
            return;
        }

        // Per pixel column: the first point, the highest and lowest in the order they occur, and
        // the last one. Joining those draws the same column span and the same links between columns
        // as the full series, with at most four points per column. The highest and lowest are kept
        // as index and height (selects, not branches: which point is the extreme of a dense zigzag
        // is anyone's guess); their x is mapped again when the column is written out.
        long column = LONG_MIN;
        double firstX = 0, firstY = 0, lastX = 0, lastY = 0, hiY = 0, loY = 0;
        std::size_t firstI = 0, lastI = 0, hiI = 0, loI = 0;
        auto flushColumn = [&]() {
            if (column == LONG_MIN) return;
            out[n++] = QPointF(firstX, firstY);
            std::size_t a = hiI, b = loI;
            double ay = hiY, by = loY;
            if (b < a) {
                std::swap(a, b);
                std::swap(ay, by);
            }
            std::size_t lastAdded = firstI;
            if (a != lastAdded && a != lastI) {
                out[n++] = QPointF(Clamped(mapX(a)), ay);
                lastAdded = a;
            }
            if (b != lastAdded && b != lastI) out[n++] = QPointF(Clamped(mapX(b)), by);
            if (lastI != firstI) out[n++] = QPointF(lastX, lastY);
            column = LONG_MIN;
        };
        for (std::size_t i = i0; i < i1; ++i) {
            const double px = mapX(i), py = mapY(i);
            if (!std::isfinite(px) || !std::isfinite(py)) {
                flushColumn();
                flushLine();
                continue;
            }
            const double x = Clamped(px), y = Clamped(py);
            // floor(x + 0.5) without the library call: the value is within the clamp, so the
            // truncation is exact and only a negative fraction needs the step down.
            const double cx = x + 0.5;
            long c = long(cx);
            c -= double(c) > cx ? 1 : 0;
            if (c != column) {
                flushColumn();
                column = c;
                firstX = lastX = x;
                firstY = lastY = hiY = loY = y;
                firstI = lastI = hiI = loI = i;
            } else {
                lastX = x;
                lastY = y;
                lastI = i;
                hiI = y < hiY ? i : hiI;
                hiY = y < hiY ? y : hiY;
                loI = y > loY ? i : loI;
                loY = y > loY ? y : loY;
            }
        }
        flushColumn();
        flushLine();
    };
    if (tx.log) {
        if (ty.log)
            draw(std::true_type{}, std::true_type{});
        else
            draw(std::true_type{}, std::false_type{});
    } else {
        if (ty.log)
            draw(std::false_type{}, std::true_type{});
        else
            draw(std::false_type{}, std::false_type{});
    }
}

double KChartView::WidestLegendTitle(const QFont& font, const QPaintDevice* device) const {
    // Measuring every title is a good part of drawing the whole chart, and titles seldom change:
    // the width is kept for the same font, resolution and titles.
    std::vector<QString> titles;
    titles.reserve(series_.size());
    for (const auto& s : series_)
        if (InLegend(*s)) titles.push_back(s->Title());
    const int dpiX = device != nullptr ? device->logicalDpiX() : 0;
    const int dpiY = device != nullptr ? device->logicalDpiY() : 0;
    LegendWidth& c = legendWidth_;
    if (c.widest >= 0 && c.dpiX == dpiX && c.dpiY == dpiY && c.font == font && c.titles == titles)
        return c.widest;
    const QFontMetricsF fm = device != nullptr ? QFontMetricsF(font, device) : QFontMetricsF(font);
    double widest = 0;
    for (const QString& t : titles) widest = std::max(widest, fm.horizontalAdvance(t));
    c = LegendWidth{font, dpiX, dpiY, std::move(titles), widest};
    return widest;
}

QRectF KChartView::LegendBox(const QFontMetricsF& fm, const Layout& l, double textW) const {
    const auto rows =
        std::count_if(series_.begin(), series_.end(), [](const auto& s) { return InLegend(*s); });
    if (rows == 0 || !l.plot.isValid()) return {};
    const double lineH = fm.height();
    const double pad = std::ceil(lineH / 3);
    const double sample = 2 * lineH;
    const double w = pad + sample + pad + textW + pad;
    const double h = rows * lineH + 2 * pad;
    const double margin = 2 * pad;
    const bool right =
        legendAlign_ == LegendAlignment::TopRight || legendAlign_ == LegendAlignment::BottomRight;
    const bool top = legendAlign_ == LegendAlignment::TopRight || legendAlign_ == LegendAlignment::TopLeft;
    const double x = right ? l.plot.right() - margin - w : l.plot.left() + margin;
    const double y = top ? l.plot.top() + margin : l.plot.bottom() - margin - h;
    return QRectF(x, y, w, h);
}

bool KChartView::LegendCacheable() const {
    // Copied legend pixels equal drawn ones when every pixel the legend touches ends opaque: no
    // antialiased edges, an opaque box under everything and an opaque frame around it.
    const QColor fill = plotBackgroundVisible_ ? plotBackground_ : background_;
    return !antialiasing_ && fill.alpha() == 255 && textColor_.alpha() == 255;
}

void KChartView::DrawLegend(QPainter& p, const Layout& l) const {
    const QFontMetricsF fm(p.font(), p.device());
    const double textW = WidestLegendTitle(p.font(), p.device());
    const QRectF box = LegendBox(fm, l, textW);
    if (box.isEmpty()) return;
    const double x = box.x(), y = box.y();
    const double lineH = fm.height();
    const double pad = std::ceil(lineH / 3);
    const double sample = 2 * lineH;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, antialiasing_);
    p.setPen(QPen(textColor_, l.penScale > 1 ? l.penScale : 0));
    p.setBrush(plotBackgroundVisible_ ? plotBackground_ : background_);
    p.drawRect(box);
    double ry = y + pad;
    for (const auto& s : series_) {
        if (!InLegend(*s)) continue;
        const double cy = std::round(ry + lineH / 2);
        if (s->Style() == SeriesStyle::Points) {
            const double size = s->PointerSize() * l.penScale;
            p.setPen(Qt::NoPen);
            p.setBrush(s->Color());
            p.drawRect(QRectF(x + pad + sample / 2 - size / 2, cy - size / 2, size, size));
        } else {
            p.setPen(QPen(s->Color(), std::max(1, s->PenWidth()) * l.penScale, s->PenStyle()));
            p.drawLine(QPointF(x + pad, cy), QPointF(x + pad + sample, cy));
        }
        p.setPen(textColor_);
        texts_.Draw(p, QRectF(x + 2 * pad + sample, ry, textW + 1, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                    s->Title());
        ry += lineH;
    }
    p.restore();
}

namespace {
double gScreenPaintMs = 0.0; // window thread only
} // namespace

double KChartView::ScreenPaintMs() {
    return gScreenPaintMs;
}

void KChartView::paintEvent(QPaintEvent*) {
    const auto t0 = std::chrono::steady_clock::now();
    QPainter p(this);
    paint(p, rect());
    p.end();
    gScreenPaintMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (layout_.plot != lastEmittedRect_) {
        lastEmittedRect_ = layout_.plot;
        emit ChartRectChanged(lastEmittedRect_);
    }
}

void KChartView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    DropLayouts();
    layerValid_ = false;
    EnsureLayout();
    if (layout_.plot != lastEmittedRect_) {
        lastEmittedRect_ = layout_.plot;
        emit ChartRectChanged(lastEmittedRect_);
    }
}

void KChartView::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) {
        DropLayouts();
        layerValid_ = false;
    }
    QWidget::changeEvent(e);
}

void KChartView::mouseMoveEvent(QMouseEvent* e) {
    heldButtons_ = e->buttons();
    const QPoint pt = e->position().toPoint();
    emit MouseMove(pt.x(), pt.y(), e->modifiers());
}

void KChartView::mousePressEvent(QMouseEvent* e) {
    heldButtons_ = e->buttons();
    const QPoint pt = e->position().toPoint();
    emit MouseDown(e->button(), e->modifiers(), pt.x(), pt.y());
}

void KChartView::mouseReleaseEvent(QMouseEvent* e) {
    heldButtons_ = e->buttons();
    const QPoint pt = e->position().toPoint();
    emit MouseUp(e->button(), e->modifiers(), pt.x(), pt.y());
}

void KChartView::leaveEvent(QEvent* e) {
    heldButtons_ = Qt::NoButton;
    emit MouseLeave();
    QWidget::leaveEvent(e);
}

void KChartView::wheelEvent(QWheelEvent* e) {
    const QPoint pt = e->position().toPoint();
    emit MouseWheel(e->angleDelta().y(), e->modifiers(), pt.x(), pt.y());
    e->accept();
}

} // namespace kel
