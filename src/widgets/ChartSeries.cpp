/*
 * Stores a series' points in parallel x and y arrays and keeps derived data beside them: whether x
 * ascends, the extremes and the logarithms of x. Changes to the points first update or invalidate
 * that data and only then notify the owning chart, so anything it reads back is current. The
 * setters for looks return early when nothing changes, which spares a repaint. Conversions between
 * values and pixels are forwarded to the chart's axes.
 */
#include "widgets/ChartSeries.h"

#include "widgets/KChartView.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kel {

ChartSeries::ChartSeries(KChartView* owner, SeriesStyle style) : owner_(owner), style_(style) {
    // The positive minima start at infinity so that the first positive value wins std::min; the
    // zeros are placeholders until any is set.
    bounds_ = Bounds{0, 0, 0, 0, HUGE_VAL, HUGE_VAL, false};
}

void ChartSeries::DataChanged() {
    if (owner_) owner_->SeriesDataChanged(this);
}

void ChartSeries::LooksChanged(bool layout) {
    if (!owner_) return;
    // A live series is drawn over the chart's cached layer, which holds it only as a legend entry: a
    // change of its looks needs a repaint, not a new layer, unless the legend lists it.
    if (live_ && !layout && !(showInLegend_ && !title_.isEmpty()))
        owner_->SeriesDataChanged(this);
    else
        owner_->LooksChanged(layout);
}

void ChartSeries::LayerChanged() {
    if (owner_) owner_->LooksChanged(false);
}

void ChartSeries::Extend(double x, double y) {
    Bounds& b = bounds_;
    const bool fx = std::isfinite(x), fy = std::isfinite(y);
    // One non-finite coordinate excludes the whole point: (3, NaN) does not widen the x range
    // either, though the point stays in the arrays.
    if (!(fx && fy)) return;
    if (!b.any) {
        b = Bounds{x, x, y, y, HUGE_VAL, HUGE_VAL, true};
    } else {
        b.minX = std::min(b.minX, x);
        b.maxX = std::max(b.maxX, x);
        b.minY = std::min(b.minY, y);
        b.maxY = std::max(b.maxY, y);
    }
    // Must follow the branch above, which resets both positive minima to infinity for the first
    // point.
    if (x > 0) b.minPosX = std::min(b.minPosX, x);
    if (y > 0) b.minPosY = std::min(b.minPosY, y);
}

void ChartSeries::RecomputeBounds() const {
    // Extend is not const, yet it writes only the mutable bounds_, so the const getters can
    // rebuild on demand.
    auto* self = const_cast<ChartSeries*>(this);
    self->bounds_ = Bounds{0, 0, 0, 0, HUGE_VAL, HUGE_VAL, false};
    for (std::size_t i = 0; i < x_.size(); ++i) self->Extend(x_[i], y_[i]);
    boundsDirty_ = false;
}

void ChartSeries::Add(double x, double y) {
    // The negated test also marks a NaN as unsorted; equal neighbours still count as sorted.
    if (!x_.empty() && !(x >= x_.back())) sorted_ = false;
    x_.push_back(x);
    y_.push_back(y);
    log10XValid_ = false;
    // A new point can only widen the extremes, so no rescan is needed. If they are already dirty,
    // the later rebuild finds this point in the arrays.
    if (!boundsDirty_) Extend(x, y);
    DataChanged();
}

void ChartSeries::Clear() {
    if (x_.empty() && !boundsDirty_) return; // nothing to clear: the chart stays as it is
    x_.clear();
    y_.clear();
    log10XValid_ = false;
    sorted_ = true;
    bounds_ = Bounds{0, 0, 0, 0, HUGE_VAL, HUGE_VAL, false};
    boundsDirty_ = false;
    DataChanged();
}

void ChartSeries::Replace(std::span<const double> x, std::span<const double> y) {
    // Checked before anything is modified, so a throw leaves the series as it was.
    if (x.size() != y.size()) throw std::invalid_argument("ChartSeries::Replace: x and y differ in length");
    // The same x again (a new pass of a live curve) keeps the logarithms.
    if (x.size() != x_.size() || !std::equal(x.begin(), x.end(), x_.begin())) {
        x_.assign(x.begin(), x.end());
        sorted_ = std::is_sorted(x_.begin(), x_.end());
        log10XValid_ = false;
    }
    y_.assign(y.begin(), y.end());
    boundsDirty_ = true;
    DataChanged();
}

// The span views the cache itself, so do not hold it across a change of the points.
std::span<const double> ChartSeries::Log10XValues() const {
    if (!log10XValid_) {
        log10X_.resize(x_.size());
        for (std::size_t i = 0; i < x_.size(); ++i) log10X_[i] = x_[i] > 0 ? std::log10(x_[i]) : -HUGE_VAL;
        log10XValid_ = true;
    }
    return log10X_;
}

void ChartSeries::SetYValue(std::size_t i, double y) {
    y_.at(i) = y;
    // Overwriting may shrink the range: with y values 1, 9, 4, turning 9 into 2 makes the maximum
    // 4, which only a rescan finds.
    boundsDirty_ = true;
    DataChanged();
}

void ChartSeries::Reserve(std::size_t n) {
    x_.reserve(n);
    y_.reserve(n);
}

double ChartSeries::MinXValue() const {
    if (boundsDirty_) RecomputeBounds();
    return bounds_.minX;
}
double ChartSeries::MaxXValue() const {
    if (boundsDirty_) RecomputeBounds();
    return bounds_.maxX;
}
double ChartSeries::MinYValue() const {
    if (boundsDirty_) RecomputeBounds();
    return bounds_.minY;
}
double ChartSeries::MaxYValue() const {
    if (boundsDirty_) RecomputeBounds();
    return bounds_.maxY;
}
double ChartSeries::MinPositiveXValue() const {
    if (boundsDirty_) RecomputeBounds();
    return bounds_.minPosX;
}
double ChartSeries::MinPositiveYValue() const {
    if (boundsDirty_) RecomputeBounds();
    return bounds_.minPosY;
}

void ChartSeries::SetStyle(SeriesStyle s) {
    if (s == style_) return;
    style_ = s;
    LooksChanged(false);
}

void ChartSeries::SetTitle(const QString& t) {
    if (t == title_) return;
    title_ = t;
    // LooksChanged would test the new title: emptying it on a live series would skip the redraw
    // that removes the old legend entry.
    LayerChanged();
}

void ChartSeries::SetActive(bool on) {
    if (on == active_) return;
    active_ = on;
    // An automatic axis follows the active series only, and the legend lists them.
    if (owner_) owner_->SeriesDataChanged(this);
    LooksChanged(false);
}

void ChartSeries::SetLive(bool on) {
    if (on == live_) return;
    live_ = on;
    // With live_ already true, LooksChanged could take the live-only path and leave the series
    // drawn in the cached layer.
    LayerChanged();
}

void ChartSeries::SetColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    LooksChanged(false);
}

void ChartSeries::SetPenWidth(int w) {
    // Compares the clamped width, so -3 on a width of 0 is no change.
    if (std::max(0, w) == penWidth_) return;
    penWidth_ = std::max(0, w);
    LooksChanged(false);
}

void ChartSeries::SetPenStyle(Qt::PenStyle s) {
    if (s == penStyle_) return;
    penStyle_ = s;
    LooksChanged(false);
}

void ChartSeries::SetShowInLegend(bool on) {
    if (on == showInLegend_) return;
    showInLegend_ = on;
    LayerChanged();
}

void ChartSeries::SetAreaColor(const QColor& c) {
    if (c == areaColor_) return;
    areaColor_ = c;
    LooksChanged(false);
}

void ChartSeries::SetYOrigin(double y) {
    if (y == yOrigin_) return;
    yOrigin_ = y;
    LooksChanged(false);
}

void ChartSeries::SetUseYOrigin(bool on) {
    if (on == useYOrigin_) return;
    useYOrigin_ = on;
    LooksChanged(false);
}

void ChartSeries::SetPointerSize(int px) {
    if (std::max(1, px) == pointerSize_) return;
    pointerSize_ = std::max(1, px);
    LooksChanged(false);
}

void ChartSeries::SetPointerStyle(PointerStyle s) {
    if (s == pointerStyle_) return;
    pointerStyle_ = s;
    LooksChanged(false);
}

void ChartSeries::SetVertAxis(VertAxis a) {
    if (a == vertAxis_) return;
    vertAxis_ = a;
    if (owner_) owner_->SeriesDataChanged(this);
}

ChartAxis& ChartSeries::GetVertAxis() const {
    // Needs a non-null owner, unlike the notifications, and so do the conversions below.
    return vertAxis_ == VertAxis::Right ? owner_->RightAxis() : owner_->LeftAxis();
}

ChartAxis& ChartSeries::GetHorizAxis() const {
    return owner_->BottomAxis();
}

int ChartSeries::CalcXPosValue(double x) const {
    return GetHorizAxis().CalcPosValue(x);
}
int ChartSeries::CalcYPosValue(double y) const {
    return GetVertAxis().CalcPosValue(y);
}
double ChartSeries::XScreenToValue(int px) const {
    return GetHorizAxis().CalcPosPoint(px);
}
// Uses this series' own vertical axis, so one pixel row can mean different values for left and
// right series.
double ChartSeries::YScreenToValue(int py) const {
    return GetVertAxis().CalcPosPoint(py);
}

} // namespace kel
