#pragma once
// One data series of a KChartView: its points (two plain arrays, so refilling reuses their storage)
// and how it is drawn.

#include <QColor>
#include <QString>

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace kel {

class ChartAxis;
class KChartView;

enum class SeriesStyle {
    Line,   // a polyline through the points
    Points, // a mark at every point
    Area,   // a polyline with the area down to a baseline filled
};

enum class VertAxis { Left, Right };
enum class PointerStyle { Rectangle, Circle };

class ChartSeries {
public:
    ChartSeries(KChartView* owner, SeriesStyle style);
    ChartSeries(const ChartSeries&) = delete;
    ChartSeries& operator=(const ChartSeries&) = delete;

    KChartView* ParentChart() const { return owner_; }

    // --- points ---
    void Add(double x, double y);
    // Empties the series; the storage is kept for the next fill.
    void Clear();
    // Replaces every point in one call; x and y must have equal length (else std::invalid_argument).
    void Replace(std::span<const double> x, std::span<const double> y);
    // Changes the y value of point i (std::out_of_range when i >= Count()).
    void SetYValue(std::size_t i, double y);
    void Reserve(std::size_t n);
    std::size_t Count() const { return x_.size(); }
    // Checked access: std::out_of_range outside 0..Count()-1.
    double XValue(std::size_t i) const { return x_.at(i); }
    double YValue(std::size_t i) const { return y_.at(i); }
    std::span<const double> XValues() const { return x_; }
    std::span<const double> YValues() const { return y_; }
    // True while every x is at or right of the one before it (the chart then skips hidden parts and
    // decimates dense stretches by pixel column).
    bool XSorted() const { return sorted_; }
    // log10 of every x (minus infinity for x <= 0), as a logarithmic axis maps them; kept until the
    // x values change, since on a long curve whose x stays (a live spectrum) the logarithms are most
    // of the cost of drawing it.
    std::span<const double> Log10XValues() const;

    // Extremes of the finite values (0 when there are none); the positive variants ignore values
    // <= 0 (for logarithmic axes) and return +inf when there are none.
    double MinXValue() const;
    double MaxXValue() const;
    double MinYValue() const;
    double MaxYValue() const;
    double MinPositiveXValue() const;
    double MinPositiveYValue() const;

    // --- looks ---
    SeriesStyle Style() const { return style_; }
    void SetStyle(SeriesStyle s);
    const QString& Title() const { return title_; }
    void SetTitle(const QString& t);
    // Active: drawn (and listed in the legend); an inactive series keeps its points.
    bool Active() const { return active_; }
    void SetActive(bool on);
    // A live series changes with every measurement pass. The chart draws it over everything that
    // does not change (kept in a cached layer) and below the legend; a new set of its points
    // repaints only the live part.
    bool Live() const { return live_; }
    void SetLive(bool on);
    QColor Color() const { return color_; }
    void SetColor(const QColor& c);
    int PenWidth() const { return penWidth_; }
    void SetPenWidth(int w);
    Qt::PenStyle PenStyle() const { return penStyle_; }
    void SetPenStyle(Qt::PenStyle s);
    bool ShowInLegend() const { return showInLegend_; }
    void SetShowInLegend(bool on);
    // Fill of an area series; an invalid colour (the default) uses the series colour at 35 % opacity.
    QColor AreaColor() const { return areaColor_; }
    void SetAreaColor(const QColor& c);
    // Baseline of an area series: the y value it is filled down to, or the bottom of the plot while
    // UseYOrigin is off.
    bool UseYOrigin() const { return useYOrigin_; }
    double YOrigin() const { return yOrigin_; }
    void SetYOrigin(double y);
    void SetUseYOrigin(bool on);
    // Marks of a points series.
    int PointerSize() const { return pointerSize_; }
    void SetPointerSize(int px);
    PointerStyle GetPointerStyle() const { return pointerStyle_; }
    void SetPointerStyle(PointerStyle s);

    // --- axes ---
    VertAxis GetVertAxisKind() const { return vertAxis_; }
    void SetVertAxis(VertAxis a);
    ChartAxis& GetVertAxis() const;
    ChartAxis& GetHorizAxis() const;

    // Pixel column of x and pixel row of y through this series' axes, and back.
    int CalcXPosValue(double x) const;
    int CalcYPosValue(double y) const;
    int CalcXPos(std::size_t i) const { return CalcXPosValue(XValue(i)); }
    int CalcYPos(std::size_t i) const { return CalcYPosValue(YValue(i)); }
    double XScreenToValue(int px) const;
    double YScreenToValue(int py) const;

private:
    friend class KChartView;
    void DataChanged();
    void LooksChanged(bool layout);
    void LayerChanged(); // the cached layer must be drawn anew (the series moves in or out of it)
    void Extend(double x, double y);
    void RecomputeBounds() const;

    KChartView* owner_;
    SeriesStyle style_;
    std::vector<double> x_, y_;
    bool sorted_ = true;

    // Cached extremes; rebuilt on demand after a change that may shrink them.
    struct Bounds {
        double minX, maxX, minY, maxY, minPosX, minPosY;
        bool any;
    };
    mutable Bounds bounds_{};
    mutable bool boundsDirty_ = false;
    mutable std::vector<double> log10X_;
    mutable bool log10XValid_ = false;

    QString title_;
    bool active_ = true;
    bool live_ = false;
    QColor color_{Qt::red};
    int penWidth_ = 1;
    Qt::PenStyle penStyle_ = Qt::SolidLine;
    bool showInLegend_ = true;
    QColor areaColor_;
    bool useYOrigin_ = false;
    double yOrigin_ = 0;
    int pointerSize_ = 3;
    PointerStyle pointerStyle_ = PointerStyle::Rectangle;
    VertAxis vertAxis_ = VertAxis::Left;
};

} // namespace kel
