/*
 * Holds one axis's settings and converts between values and pixels. Setters store a value and tell
 * the owning chart through Changed whether the layout or only the looks are affected. The
 * conversions have the chart bring its layout up to date and then use the transform it caches for
 * this axis.
 */
#include "widgets/ChartAxis.h"

#include "widgets/KChartView.h"

#include <algorithm>

namespace kel {

namespace {

// Keeps mapped pixels inside the range where integer conversion and the raster engine are safe.
constexpr double PixelLimit = 1e7;

int ToPixelInt(double p) {
    // NaN can arise on a logarithmic axis when a value <= 0 becomes minus infinity and is
    // multiplied by a scale of 0. Clamping does not remove it, and converting it to int is
    // undefined.
    if (std::isnan(p)) return -int(PixelLimit);
    return int(std::floor(std::clamp(p, -PixelLimit, PixelLimit) + 0.5));
}

} // namespace

ChartAxis::ChartAxis(KChartView* owner, AxisKind kind) : owner_(owner), kind_(kind) {
    if (kind == AxisKind::Right) {
        // The fields are set directly because the setters would call into the owner from this
        // constructor.
        visible_ = false;
        gridVisible_ = false;
    }
}

void ChartAxis::Changed(bool layout) {
    if (owner_) owner_->AxisChanged(layout);
}

void ChartAxis::SetMinimum(double v) {
    if (!std::isfinite(v) || v == min_) return;
    min_ = v;
    Changed(true);
}

void ChartAxis::SetMaximum(double v) {
    if (!std::isfinite(v) || v == max_) return;
    max_ = v;
    Changed(true);
}

// Changes both limits with one notification; if either is not finite, neither is stored.
void ChartAxis::SetMinMax(double min, double max) {
    if (!std::isfinite(min) || !std::isfinite(max)) return;
    if (min == min_ && max == max_) return;
    min_ = min;
    max_ = max;
    Changed(true);
}

bool ChartAxis::RangeValid() const {
    // The default range 0 to 100 is valid on a linear axis but not on a logarithmic one, whose
    // minimum must be above 0.
    return max_ > min_ && (!log_ || min_ > 0);
}

bool ChartAxis::SetIncrement(double v) {
    // Written as a negated comparison so that NaN is refused along with 0 and negative values.
    if (!(v > 0) || !std::isfinite(v)) return false;
    if (v != increment_) {
        increment_ = v;
        Changed(true);
    }
    return true;
}

void ChartAxis::SetAutomatic(bool on) {
    if (on == automatic_) return;
    automatic_ = on;
    Changed(true);
}

void ChartAxis::SetLogarithmic(bool on) {
    if (on == log_) return;
    log_ = on;
    Changed(true);
}

void ChartAxis::SetVisible(bool on) {
    if (on == visible_) return;
    visible_ = on;
    Changed(true);
}

void ChartAxis::SetTitle(const QString& text) {
    if (text == title_) return;
    title_ = text;
    Changed(true);
}

void ChartAxis::SetTitleColor(const QColor& c) {
    titleColor_ = c;
    Changed(false);
}

void ChartAxis::SetLabelColor(const QColor& c) {
    labelColor_ = c;
    Changed(false);
}

void ChartAxis::SetTitleBold(bool on) {
    titleBold_ = on;
    Changed(true);
}

void ChartAxis::SetLabelsVisible(bool on) {
    if (on == labelsVisible_) return;
    labelsVisible_ = on;
    Changed(true);
}

void ChartAxis::SetGridVisible(bool on) {
    gridVisible_ = on;
    Changed(false);
}

void ChartAxis::SetGridColor(const QColor& c) {
    gridColor_ = c;
    Changed(false);
}

void ChartAxis::SetGridStyle(Qt::PenStyle s) {
    gridStyle_ = s;
    Changed(false);
}

void ChartAxis::SetOnGetAxisLabel(LabelHook hook) {
    // std::function objects cannot be compared, so setting a hook always asks for a new layout.
    labelHook_ = std::move(hook);
    Changed(true);
}

const AxisTransform& ChartAxis::Transform() const {
    owner_->EnsureLayout();
    return owner_->TransformOf(kind_);
}

double ChartAxis::CalcPosValueF(double value) const {
    return std::clamp(Transform().ToPixel(value), -PixelLimit, PixelLimit);
}

// With start 50, origin 0 and scale 100 on a logarithmic axis, 1000 maps to 50 + 3 * 100 = 350,
// and CalcPosPoint(350) gives 1000 back.
int ChartAxis::CalcPosValue(double value) const {
    return ToPixelInt(Transform().ToPixel(value));
}

double ChartAxis::CalcPosPointF(double pixel) const {
    return Transform().ToValue(pixel);
}

double ChartAxis::CalcPosPoint(int pixel) const {
    return Transform().ToValue(pixel);
}

int ChartAxis::IStartPos() const {
    const QRect r = owner_->ChartRect();
    // Pixel rows count downwards, so a vertical axis has its minimum at the bottom. QRect's right
    // and bottom are the last pixels inside: left 40 with width 200 ends at 239.
    return IsHorizontal() ? r.left() : r.bottom();
}

int ChartAxis::IEndPos() const {
    const QRect r = owner_->ChartRect();
    return IsHorizontal() ? r.right() : r.top();
}

} // namespace kel
