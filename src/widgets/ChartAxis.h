#pragma once
// One axis of a KChartView: its range, stepping, scale and looks, and the value<->pixel map that the
// chart caches for it.

#include <QColor>
#include <QString>

#include <cmath>
#include <functional>

namespace kel {

class KChartView;

enum class AxisKind { Left, Right, Bottom };

// The cached map of one axis: pixel = start + (u - origin) * scale, where u is the value, or its
// base-10 logarithm on a logarithmic axis.
struct AxisTransform {
    double start = 0;
    double origin = 0;
    double scale = 0;
    bool log = false;
    bool valid = false;

    double ToPixel(double v) const {
        const double u = log ? (v > 0 ? std::log10(v) : -HUGE_VAL) : v;
        return start + (u - origin) * scale;
    }
    double ToValue(double pixel) const {
        if (scale == 0) return log ? std::pow(10.0, origin) : origin;
        const double u = origin + (pixel - start) / scale;
        return log ? std::pow(10.0, u) : u;
    }
};

class ChartAxis {
public:
    ChartAxis(KChartView* owner, AxisKind kind);
    ChartAxis(const ChartAxis&) = delete;
    ChartAxis& operator=(const ChartAxis&) = delete;

    AxisKind Kind() const { return kind_; }
    bool IsHorizontal() const { return kind_ == AxisKind::Bottom; }

    double Minimum() const { return min_; }
    double Maximum() const { return max_; }
    // Non-finite values are ignored. A range with minimum >= maximum (or minimum <= 0 on a
    // logarithmic axis) is kept but not drawn until it becomes valid again, so callers may set the
    // two limits one after the other in any order.
    void SetMinimum(double v);
    void SetMaximum(double v);
    void SetMinMax(double min, double max);
    bool RangeValid() const;

    // Smallest distance between ticks; 0 (the start value) picks a 1-2-5 step from the space.
    double Increment() const { return increment_; }
    // Refuses (returns false, keeps the old value) an increment that is not a finite value > 0.
    bool SetIncrement(double v);

    // Automatic: the range follows the active series drawn against this axis before each layout.
    bool Automatic() const { return automatic_; }
    void SetAutomatic(bool on);

    bool Logarithmic() const { return log_; }
    void SetLogarithmic(bool on);

    // An invisible axis draws no line, labels or title, but still maps its series.
    bool Visible() const { return visible_; }
    void SetVisible(bool on);

    const QString& Title() const { return title_; }
    void SetTitle(const QString& text);
    QColor TitleColor() const { return titleColor_; }
    void SetTitleColor(const QColor& c);
    bool TitleBold() const { return titleBold_; }
    void SetTitleBold(bool on);

    bool LabelsVisible() const { return labelsVisible_; }
    void SetLabelsVisible(bool on);
    // Colour of the tick labels (invalid: the chart's text colour). A label in the background colour
    // is hidden but keeps its room, so the plot does not move.
    QColor LabelColor() const { return labelColor_; }
    void SetLabelColor(const QColor& c);

    bool GridVisible() const { return gridVisible_; }
    void SetGridVisible(bool on);
    QColor GridColor() const { return gridColor_; }
    void SetGridColor(const QColor& c);
    Qt::PenStyle GridStyle() const { return gridStyle_; }
    void SetGridStyle(Qt::PenStyle s);

    // Called for every label before it is drawn; may change or empty the text.
    using LabelHook = std::function<void(const ChartAxis& axis, double value, QString& text)>;
    void SetOnGetAxisLabel(LabelHook hook);
    const LabelHook& OnGetAxisLabel() const { return labelHook_; }

    // Value -> pixel (rounded to the nearest pixel, and a fractional variant) and pixel -> value,
    // through the cached transform of the chart's current layout. A value that cannot be mapped
    // (<= 0 on a logarithmic axis) lands far outside the plot.
    int CalcPosValue(double value) const;
    double CalcPosValueF(double value) const;
    double CalcPosPoint(int pixel) const;
    double CalcPosPointF(double pixel) const;
    // Pixels of the minimum and of the maximum.
    int IStartPos() const;
    int IEndPos() const;
    const AxisTransform& Transform() const;

private:
    friend class KChartView;
    void Changed(bool layout);

    KChartView* owner_;
    AxisKind kind_;
    double min_ = 0;
    double max_ = 100;
    double increment_ = 0;
    bool automatic_ = false;
    bool log_ = false;
    bool visible_ = true;
    QString title_;
    QColor titleColor_;
    bool titleBold_ = false;
    bool labelsVisible_ = true;
    QColor labelColor_;
    bool gridVisible_ = true;
    QColor gridColor_{0xC0, 0xC0, 0xC0};
    Qt::PenStyle gridStyle_ = Qt::DotLine;
    LabelHook labelHook_;
};

} // namespace kel
