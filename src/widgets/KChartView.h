#pragma once
// The program's chart: a plot rectangle with a bottom axis, a left and an optional right axis, any
// number of line, point and area series, a title and a legend. Everything is drawn by paint(), so the
// same chart renders on screen, on a QImage, a QPdfWriter, a QPrinter or a QSvgGenerator.

#include "widgets/ChartAxis.h"
#include "widgets/ChartSeries.h"
#include "widgets/ChartText.h"
#include "widgets/ChartTicks.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QFontMetricsF;
class QPaintDevice;
class QPainter;

namespace kel {

enum class LegendAlignment { TopRight, TopLeft, BottomRight, BottomLeft };

class KChartView : public QWidget {
    Q_OBJECT
public:
    explicit KChartView(QWidget* parent = nullptr);
    ~KChartView() override;

    ChartAxis& LeftAxis() { return left_; }
    ChartAxis& RightAxis() { return right_; }
    ChartAxis& BottomAxis() { return bottom_; }
    const ChartAxis& LeftAxis() const { return left_; }
    const ChartAxis& RightAxis() const { return right_; }
    const ChartAxis& BottomAxis() const { return bottom_; }

    // Series are drawn in the order they were added; the reference stays valid until RemoveSeries.
    ChartSeries& AddSeries(SeriesStyle style = SeriesStyle::Line, const QString& title = {});
    // Destroys the series; a pointer that is not one of this chart's series is ignored.
    void RemoveSeries(const ChartSeries* s);
    std::size_t SeriesCount() const { return series_.size(); }
    ChartSeries& Series(std::size_t i) { return *series_.at(i); }

    // Title above the plot; "\n" separates lines; empty: no title.
    const QString& Title() const { return title_; }
    void SetTitle(const QString& text);
    QColor TitleColor() const { return titleColor_; }
    void SetTitleColor(const QColor& c);

    bool LegendVisible() const { return legendVisible_; }
    void SetLegendVisible(bool on);
    LegendAlignment GetLegendAlignment() const { return legendAlign_; }
    void SetLegendAlignment(LegendAlignment a);

    // The panel around the plot, the plot area (which can be left unpainted), and the colour of axis
    // lines, labels and titles.
    QColor BackgroundColor() const { return background_; }
    void SetBackgroundColor(const QColor& c);
    QColor PlotBackgroundColor() const { return plotBackground_; }
    void SetPlotBackgroundColor(const QColor& c);
    bool PlotBackgroundVisible() const { return plotBackgroundVisible_; }
    void SetPlotBackgroundVisible(bool on);
    QColor TextColor() const { return textColor_; }
    void SetTextColor(const QColor& c);
    bool Antialiasing() const { return antialiasing_; }
    void SetAntialiasing(bool on);

    // Repaint gate: while off, changes to series, axes and looks do not repaint the widget; turning
    // it on again does not repaint by itself (call Repaint() once the series are refilled).
    bool AutoRepaint() const { return autoRepaint_; }
    void SetAutoRepaint(bool on) { autoRepaint_ = on; }
    // Schedules one repaint (several calls before it runs still give one: Qt merges them).
    void Repaint();
    // Milliseconds all charts have spent painting themselves on screen so far (window thread): the
    // repaints a change causes run after it, so whoever times the change adds these.
    static double ScreenPaintMs();

    // Plot rectangle (the pixels inside and on the frame) of the current layout: the widget's, or the
    // target's while paint() draws elsewhere.
    QRect ChartRect() const;
    // Bottom and left axis maps (the series have their own, which honour the right axis).
    int CalcXPosValue(double x) const { return bottom_.CalcPosValue(x); }
    int CalcYPosValue(double y) const { return left_.CalcPosValue(y); }
    double XScreenToValue(int px) const { return bottom_.CalcPosPoint(px); }
    double YScreenToValue(int py) const { return left_.CalcPosPoint(py); }

    // Drawing hooks, called with the painter that draws the chart: before the grid and axes (after
    // the backgrounds), after the axes (before the series) and after everything (overlays). The
    // chart's maps describe the surface being drawn while they run.
    // What the before- and after-axes hooks draw is kept in the layer (below): a holder whose hook
    // draws something new without any change to the chart calls InvalidateLayer.
    using DrawHook = std::function<void(QPainter&)>;
    void SetOnBeforeDrawAxes(DrawHook h) {
        beforeDrawAxes_ = std::move(h);
        InvalidateLayer();
    }
    void SetOnAfterDrawAxes(DrawHook h) {
        afterDrawAxes_ = std::move(h);
        InvalidateLayer();
    }
    void SetOnAfterDraw(DrawHook h) { afterDraw_ = std::move(h); }

    // The layer: everything but the live series, the legend and the after-draw hook (backgrounds,
    // title, the before-axes hook, grid, axes, the after-axes hook and the series that are not live)
    // is drawn once into a picture and copied from it while none of it changes; the live series
    // follow, then the legend and the after-draw hook. The copy gives the same pixels as drawing
    // everything. It serves raster targets (the widget, a QImage or QPixmap of 32-bit pixels) drawn
    // without a transform, with an opaque background; printers, PDF and SVG get every element drawn.
    // A resize, a font, axis or look change, a new series or new points of a series that is not live
    // rebuild it.
    bool LayerCacheEnabled() const { return layerCacheEnabled_; }
    void SetLayerCacheEnabled(bool on);
    void InvalidateLayer() { layerValid_ = false; }

    // A solid 2-pixel pen on whole pixels is drawn by TwoPixelLine (the same pixels as three
    // shifted one-pixel polylines, for a fraction of the cost); off: the three polylines themselves.
    bool FastWideLines() const { return fastWideLines_; }
    void SetFastWideLines(bool on) { fastWideLines_ = on; }
    // Legend titles and tick labels are drawn from layouts kept between paints (ChartText, the same
    // pixels as drawing them anew); off: laid out at every paint.
    bool KeptTexts() const { return texts_.Enabled(); }
    void SetKeptTexts(bool on) { texts_.SetEnabled(on); }

    // Draws the whole chart into target (painter coordinates). Fonts follow the painter's device;
    // pens are scaled by the device's resolution against 96 dpi.
    void paint(QPainter& painter, const QRect& target);

    // Lays out (if needed) for the widget's own rectangle; the maps above call it themselves.
    void EnsureLayout() const;
    // Automatic axes take the range of their active series when the chart is painted, so filling a
    // series point by point while mapping points never re-lays out the chart. Call this to apply
    // the ranges earlier (before mapping points on a chart that has not been painted since).
    void UpdateAutomaticRanges();

    // The mouse buttons held at the last mouse event over the chart (a move handler reads them).
    Qt::MouseButtons HeldButtons() const { return heldButtons_; }

signals:
    void MouseMove(int x, int y, Qt::KeyboardModifiers modifiers);
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseLeave();
    void MouseWheel(int delta, Qt::KeyboardModifiers modifiers, int x, int y);
    // The plot rectangle of the widget moved or changed size (speed buttons follow it).
    void ChartRectChanged(const QRect& rect);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    friend class ChartAxis;
    friend class ChartSeries;

    Qt::MouseButtons heldButtons_;

    struct Layout {
        QRect outer;
        QRect plot;
        AxisTransform left, right, bottom;
        AxisTicks leftTicks, rightTicks, bottomTicks;
        double penScale = 1;
        bool valid = false;
    };

    void AxisChanged(bool layout);
    void SeriesDataChanged(const ChartSeries* s);
    void LooksChanged(bool layout);
    void ApplyAutomaticRanges() const;
    Layout ComputeLayout(const QRect& outer, const QPaintDevice* device) const;
    const AxisTransform& TransformOf(AxisKind k) const;

    bool LayerServes(const QPainter& p) const;
    void BeginDrawing(QPainter& p) const;
    void DrawStatic(QPainter& p, const Layout& l);
    void DrawLive(QPainter& p, const Layout& l, bool legendFromLayer);
    // The legend's frame, for titles of the given widest width (WidestLegendTitle).
    QRectF LegendBox(const QFontMetricsF& fm, const Layout& l, double widestTitle) const;
    double WidestLegendTitle(const QFont& font, const QPaintDevice* device) const;
    bool LegendCacheable() const;
    void DrawSeriesOf(QPainter& p, const Layout& l, bool live);
    void DrawTitle(QPainter& p, const Layout& l) const;
    void DrawGrid(QPainter& p, const Layout& l) const;
    void DrawAxes(QPainter& p, const Layout& l) const;
    void DrawSeries(QPainter& p, const Layout& l, const ChartSeries& s);
    void DrawLegend(QPainter& p, const Layout& l) const;
    QString LabelText(const ChartAxis& axis, const AxisTicks& ticks, double v) const;

    ChartAxis left_, right_, bottom_;
    std::vector<std::unique_ptr<ChartSeries>> series_;
    QString title_;
    QColor titleColor_;
    bool legendVisible_ = true;
    LegendAlignment legendAlign_ = LegendAlignment::TopRight;
    QColor background_{Qt::white};
    QColor plotBackground_{Qt::white};
    bool plotBackgroundVisible_ = true;
    QColor textColor_{Qt::black};
    bool antialiasing_ = false;
    bool autoRepaint_ = true;

    mutable Layout layout_;
    // The layout of the last paint on another target (a picture, a printer), and what it was for.
    mutable Layout foreign_;
    QRect foreignTarget_;
    int foreignDevType_ = 0, foreignDpiX_ = 0, foreignDpiY_ = 0;
    void DropLayouts() const {
        layout_.valid = false;
        foreign_.valid = false;
    }
    mutable bool rangesDirty_ = true;
    bool foreignLayout_ = false;
    QRect lastEmittedRect_;

    DrawHook beforeDrawAxes_, afterDrawAxes_, afterDraw_;
    // The layer and what it was drawn for.
    QImage layer_;
    mutable bool layerValid_ = false;
    bool layerCacheEnabled_ = true;
    QRect layerOuter_;
    int layerDpiX_ = 0, layerDpiY_ = 0;
    QImage legend_; // empty: the legend is drawn
    QPoint legendOrigin_;
    // The widest legend title as last measured, and for which font, resolution and titles.
    struct LegendWidth {
        QFont font;
        int dpiX = 0, dpiY = 0;
        std::vector<QString> titles;
        double widest = -1; // below 0: not measured
    };
    mutable LegendWidth legendWidth_;
    // Reused between paints so that drawing allocates nothing per point.
    std::vector<QPointF> points_;
    bool fastWideLines_ = true;
    mutable ChartText texts_;
};

// Turns a chart's automatic repaint off for the lifetime of the gate; on leaving, restores it and,
// when it was on, repaints once.
class RepaintGate {
public:
    explicit RepaintGate(KChartView& chart) : chart_(chart), was_(chart.AutoRepaint()) {
        chart_.SetAutoRepaint(false);
    }
    ~RepaintGate() {
        chart_.SetAutoRepaint(was_);
        if (was_) chart_.Repaint();
    }
    RepaintGate(const RepaintGate&) = delete;
    RepaintGate& operator=(const RepaintGate&) = delete;

private:
    KChartView& chart_;
    bool was_;
};

} // namespace kel
