/*
 * Checks a chart widget in two ways: by asking its axes and series for numbers, and by painting it
 * into images and probing pixels for exact colours. Every test runs on one fixture, which builds a
 * fresh chart with fixed 0..100 axes and paints it through chart->paint(), the same entry point
 * that the SVG, PDF and printer checks use. A paint lays the plot out for the rectangle it is
 * given and restores the widget's own maps afterwards. Positions read outside a paint therefore
 * match an image only when it has the widget's size; for other sizes they are read inside a draw
 * hook.
 */
#include "widgets/KChartView.h"

#include "ChartTestApp.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSvgGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

namespace kel {
namespace {

// RGB32 stores this colour without loss and reads back as opaque, so probes can compare with ==
// and need no tolerance. A blended or smoothed pixel would not count as red.
const QColor Red(255, 0, 0);

// A bare chart: no title, legend or grid, so that probes only see the frame and the series.
class ChartTest : public testing::Test {
protected:
    void SetUp() override {
        // The application object must exist before a QWidget is constructed; Qt aborts the process
        // otherwise.
        test::EnsureQtApp();
        chart = std::make_unique<KChartView>();
        chart->resize(400, 300);
        chart->SetLegendVisible(false);
        chart->LeftAxis().SetGridVisible(false);
        chart->BottomAxis().SetGridVisible(false);
        // With 0..100 on both axes a value is also the percentage of the way across the plot,
        // which keeps the expected positions in the tests easy to work out.
        chart->BottomAxis().SetMinMax(0, 100);
        chart->LeftAxis().SetMinMax(0, 100);
    }

    // Paints at the widget's size by default, so that ChartRect() and CalcXPosValue() called
    // afterwards describe the returned image. A paint also applies automatic axis ranges, and some
    // tests call this for that effect and drop the image.
    QImage Render(QSize size = {400, 300}) {
        QImage img(size, QImage::Format_RGB32);
        // Grey marks what the chart leaves unpainted.
        img.fill(Qt::gray);
        QPainter p(&img);
        chart->paint(p, QRect(QPoint(0, 0), size));
        return img;
    }

    // Rows of the given colour in one column.
    static std::vector<int> RowsOf(const QImage& img, int x, const QColor& c) {
        std::vector<int> rows;
        // Scanning downwards gives the rows in ascending order, so front() is the topmost match
        // and back() the lowest one.
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(x, y) == c) rows.push_back(y);
        return rows;
    }

    std::unique_ptr<KChartView> chart;
};

TEST_F(ChartTest, LinearTransformBothWays) {
    const QRect r = chart->ChartRect();
    ASSERT_GT(r.width(), 200);
    ASSERT_GT(r.height(), 150);
    EXPECT_EQ(chart->CalcXPosValue(0), r.left());
    EXPECT_EQ(chart->CalcXPosValue(100), r.right());
    EXPECT_EQ(chart->CalcYPosValue(0), r.bottom());
    EXPECT_EQ(chart->CalcYPosValue(100), r.top());
    EXPECT_EQ(chart->BottomAxis().IStartPos(), r.left());
    EXPECT_EQ(chart->LeftAxis().IEndPos(), r.top());
    // -20 and 140 lie outside the axis on purpose: the map extends in a straight line beyond the
    // plot and does not clamp. -20 has to land 0.2 * (width - 1) pixels left of the plot.
    for (double v : {-20.0, 0.0, 12.5, 50.0, 99.0, 140.0}) {
        const double px = chart->BottomAxis().CalcPosValueF(v);
        // The factor is width - 1 because QRect::right() is left + width - 1. In a plot 301 pixels
        // wide, 0 maps to the first pixel, 100 to the pixel 300 further on and 50 to the one 150
        // further on.
        EXPECT_NEAR(px, r.left() + v / 100 * (r.width() - 1), 1e-9);
        EXPECT_NEAR(chart->BottomAxis().CalcPosPointF(px), v, 1e-9);
        const double py = chart->LeftAxis().CalcPosValueF(v);
        // Pixel rows grow downwards while values grow upwards, so the offset is subtracted from
        // the bottom.
        EXPECT_NEAR(py, r.bottom() - v / 100 * (r.height() - 1), 1e-9);
        EXPECT_NEAR(chart->LeftAxis().CalcPosPointF(py), v, 1e-9);
    }
    // Integer pixels back to values land within half a pixel.
    const double perPixel = 100.0 / (r.width() - 1);
    // The tolerance is zero: a pixel turned into a value and mapped again must come back as the
    // very same pixel.
    for (int px = r.left(); px <= r.right(); px += 17)
        EXPECT_NEAR(chart->CalcXPosValue(chart->XScreenToValue(px)), px, 0) << px;
    // Going from value to pixel rounds, which moves the position by up to half a pixel; in axis
    // units that is perPixel / 2. The extra 1e-9 absorbs floating-point error when the rounding is
    // close to a half.
    EXPECT_NEAR(chart->XScreenToValue(chart->CalcXPosValue(33.3)), 33.3, perPixel / 2 + 1e-9);
}

TEST_F(ChartTest, LogTransformBothWays) {
    ChartAxis& b = chart->BottomAxis();
    b.SetLogarithmic(true);
    b.SetMinMax(10, 100000);
    const QRect r = chart->ChartRect();
    const double w = r.width() - 1;
    for (double f : {10.0, 20.0, 100.0, 1000.0, 1500.0, 40000.0, 100000.0}) {
        const double px = b.CalcPosValueF(f);
        // 10 to 100000 spans four decades starting at log10 = 1, hence (log10(f) - 1) / 4. For
        // 1000 this is (3 - 1) / 4 = 0.5, the middle of the plot.
        EXPECT_NEAR(px, r.left() + (std::log10(f) - 1) / 4 * w, 1e-9) << f;
        // Dividing by f makes the tolerance relative. An absolute 1e-12 could not hold at 100000,
        // where neighbouring doubles are already about 1.5e-11 apart.
        EXPECT_NEAR(b.CalcPosPointF(px) / f, 1.0, 1e-12) << f;
    }
    EXPECT_EQ(b.CalcPosValue(10), r.left());
    EXPECT_EQ(b.CalcPosValue(100000), r.right());
    EXPECT_NEAR(b.CalcPosPoint(r.left()), 10, 1e-9);
    // Zero and negative values cannot be mapped: far left, never a crash or a wrapped integer.
    EXPECT_LT(b.CalcPosValue(0), r.left() - 100000);
    EXPECT_LT(b.CalcPosValue(-5), r.left() - 100000);

    ChartAxis& right = chart->RightAxis();
    // The same mapping on a vertical axis, and with limits below 1, where the logarithms are
    // negative: three decades from 0.001 at the bottom to 1 at the top.
    right.SetLogarithmic(true);
    right.SetMinMax(1e-3, 1);
    EXPECT_EQ(right.CalcPosValue(1), r.top());
    EXPECT_EQ(right.CalcPosValue(1e-3), r.bottom());
    EXPECT_NEAR(right.CalcPosPointF(right.CalcPosValueF(0.0316)), 0.0316, 1e-12);
}

TEST_F(ChartTest, CachedTransformFollowsRangeAndSize) {
    // Asking for a position before the range changes gives a stored map the chance to go stale. 50
    // is in the middle here and must move to the left edge once the axis starts at 50.
    const int before = chart->CalcXPosValue(50);
    chart->BottomAxis().SetMinMax(50, 150);
    EXPECT_EQ(chart->CalcXPosValue(50), chart->ChartRect().left());
    EXPECT_NE(chart->CalcXPosValue(50), before);
    // Limits set one after the other pass through an inverted range; the final range counts.
    chart->LeftAxis().SetMinimum(200);
    // The axis now runs from 200 to 100. The new minimum has to be kept although the range is
    // unusable for the moment, or setting the two limits one by one could not reach 200..300.
    EXPECT_FALSE(chart->LeftAxis().RangeValid());
    chart->LeftAxis().SetMaximum(300);
    EXPECT_TRUE(chart->LeftAxis().RangeValid());
    EXPECT_EQ(chart->CalcYPosValue(300), chart->ChartRect().top());

    const QRect small = chart->ChartRect();
    chart->resize(800, 600);
    const QRect big = chart->ChartRect();
    // The widget grew by 400 pixels; asking for more than 300 leaves some slack for margins that
    // change with the size.
    EXPECT_GT(big.width(), small.width() + 300);
    // 150 is the maximum set above, so the range must survive the resize while the pixels it maps
    // to change.
    EXPECT_EQ(chart->CalcXPosValue(150), big.right());
}

TEST_F(ChartTest, AxisSettersRefuseBadValues) {
    ChartAxis& a = chart->LeftAxis();
    EXPECT_TRUE(a.SetIncrement(0.25));
    // Besides zero and a negative step, NaN and infinity need a check of their own: NaN compares
    // false with everything, so a plain "<= 0" test would let it through, and infinity passes that
    // test as well.
    for (double bad : {0.0, -1.0, double(NAN), double(HUGE_VAL)}) {
        EXPECT_FALSE(a.SetIncrement(bad));
        EXPECT_EQ(a.Increment(), 0.25);
    }
    // One bad limit refuses the whole call. The 5 is usable by itself but must not be taken over,
    // so the axis stays at 0..100.
    a.SetMinMax(NAN, 5);
    EXPECT_EQ(a.Minimum(), 0);
    EXPECT_EQ(a.Maximum(), 100);
    a.SetLogarithmic(true);
    // Unlike NaN, these limits are accepted and leave the range invalid, because 0 has no
    // logarithm. The axis can reach this state through ordinary calls, so painting has to cope
    // with it.
    a.SetMinMax(0, 10);
    EXPECT_FALSE(a.RangeValid());
    // A chart with an undrawable axis still paints (frame and other axes) without its series.
    ChartSeries& s = chart->AddSeries();
    s.SetColor(Red);
    s.Add(1, 1);
    s.Add(50, 5);
    const QImage img = Render();
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) red += img.pixelColor(x, y) == Red;
    // The legend is off, so a red pixel could only come from the series.
    EXPECT_EQ(red, 0);
}

TEST_F(ChartTest, SeriesPointsAddClearReplace) {
    ChartSeries& s = chart->AddSeries(SeriesStyle::Line, "live");
    for (int i = 0; i < 10; ++i) s.Add(i, i * i);
    EXPECT_EQ(s.Count(), 10u);
    // x runs 0 to 9 in ascending order here; the point at x = 3 added below comes after 9 and must
    // clear the sorted state.
    EXPECT_TRUE(s.XSorted());
    EXPECT_EQ(s.MaxYValue(), 81);
    s.Add(3, -7);
    EXPECT_FALSE(s.XSorted());
    EXPECT_EQ(s.MinYValue(), -7);
    // Index 10 is the point that held the minimum of -7. Overwriting it means the old extreme is
    // gone and the minimum has to be found again among the remaining points: 0 from i = 0.
    s.SetYValue(10, 1);
    EXPECT_EQ(s.MinYValue(), 0);
    // Eleven points are stored, so index 11 is the first one past the end.
    EXPECT_THROW(s.SetYValue(11, 0), std::out_of_range);
    EXPECT_THROW((void)s.XValue(11), std::out_of_range);

    // The address of the buffer is compared again after Clear() and a refill. Ten new points fit
    // where eleven were, so a live chart that clears and refills its series need not allocate each
    // time.
    const double* storage = s.XValues().data();
    s.Clear();
    EXPECT_EQ(s.Count(), 0u);
    // An empty series counts as sorted again, so one point out of order does not mark the series
    // for good.
    EXPECT_TRUE(s.XSorted());
    for (int i = 0; i < 10; ++i) s.Add(i, 0);
    EXPECT_EQ(s.XValues().data(), storage) << "refilling reuses the storage";

    const std::vector<double> x{1, 2, 4}, y{5, -1, 3};
    s.Replace(x, y);
    EXPECT_EQ(s.Count(), 3u);
    EXPECT_EQ(s.YValue(1), -1);
    EXPECT_EQ(s.MaxXValue(), 4);
    const std::vector<double> shortY{1};
    // Arrays of different length are refused before anything is changed; the count of 3 below
    // shows that the old points are still there.
    EXPECT_THROW(s.Replace(x, shortY), std::invalid_argument);
    EXPECT_EQ(s.Count(), 3u);

    // Non-finite values neither poison the extremes nor an automatic axis.
    s.Add(5, NAN);
    EXPECT_EQ(s.MaxYValue(), 5);
    chart->RemoveSeries(&s);
    EXPECT_EQ(chart->SeriesCount(), 0u);
}

TEST_F(ChartTest, AutomaticAxesFollowActiveSeries) {
    chart->BottomAxis().SetAutomatic(true);
    chart->LeftAxis().SetAutomatic(true);
    chart->RightAxis().SetAutomatic(true);
    ChartSeries& a = chart->AddSeries();
    ChartSeries& b = chart->AddSeries();
    ChartSeries& phase = chart->AddSeries();
    phase.SetVertAxis(VertAxis::Right);
    a.Add(2, -3);
    a.Add(8, 4);
    b.Add(-5, 100);
    phase.Add(0, -180);
    phase.Add(1, 170);
    // Adding points does not move the maps; painting applies the ranges.
    EXPECT_EQ(chart->BottomAxis().Minimum(), 0);
    // The bottom axis gathers x from the three series (2, 8, -5, 0, 1), so it starts at -5. The
    // left axis sees a and b alone, because phase hangs on the right axis and must not pull the
    // left one down to -180.
    Render();
    EXPECT_EQ(chart->BottomAxis().Minimum(), -5);
    EXPECT_EQ(chart->LeftAxis().Maximum(), 100);
    EXPECT_EQ(chart->RightAxis().Minimum(), -180);
    EXPECT_EQ(chart->RightAxis().Maximum(), 170);
    // Without b, x runs from 0 (phase) to 8 (a), and the left axis is left with -3..4 from a.
    // UpdateAutomaticRanges() applies this without a paint.
    b.SetActive(false);
    chart->UpdateAutomaticRanges();
    EXPECT_EQ(chart->BottomAxis().Minimum(), 0);
    EXPECT_EQ(chart->BottomAxis().Maximum(), 8);
    EXPECT_EQ(chart->LeftAxis().Minimum(), -3);
    EXPECT_EQ(chart->LeftAxis().Maximum(), 4);
    // A logarithmic automatic axis ignores values <= 0.
    chart->BottomAxis().SetLogarithmic(true);
    // This point and phase's own point at x = 0 are both skipped on the logarithmic axis. The
    // smallest positive x is then 1, from phase, and not the 2 from a.
    a.Add(0, 0);
    chart->UpdateAutomaticRanges();
    EXPECT_EQ(chart->BottomAxis().Minimum(), 1);
    EXPECT_EQ(chart->BottomAxis().Maximum(), 8);
    // An axis switched back to automatic follows the data at once, without waiting for new points.
    chart->LeftAxis().SetAutomatic(false);
    // A manual range that differs from the data, so that the result below can only come from the
    // switch back to automatic.
    chart->LeftAxis().SetMinMax(0, 1);
    chart->LeftAxis().SetAutomatic(true);
    Render();
    EXPECT_EQ(chart->LeftAxis().Minimum(), -3);
    EXPECT_EQ(chart->LeftAxis().Maximum(), 4);
}

TEST_F(ChartTest, RepaintGateGivesOneRepaint) {
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            // Returning false lets the event go on to the chart, so counting does not suppress the
            // painting itself.
            return false;
        }
    } counter;
    chart->show();
    // Showing the widget and adding a series can each queue a paint. Both are drained before the
    // counter is set to zero, or they would be counted as repaints caused by the test.
    QCoreApplication::processEvents();
    chart->installEventFilter(&counter);
    ChartSeries& s = chart->AddSeries();
    QCoreApplication::processEvents();
    counter.paints = 0;

    // With the gate closed, changes to points and axes must not even queue an update;
    // processEvents() below would deliver one if it were there.
    chart->SetAutoRepaint(false);
    for (int i = 0; i < 1000; ++i) s.Add(i, i);
    chart->LeftAxis().SetMinMax(-5, 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0) << "no repaint while the gate is closed";
    chart->SetAutoRepaint(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0) << "opening the gate does not repaint by itself";
    chart->Repaint();
    QCoreApplication::processEvents();
    // The thousand points and the axis change end in a single paint, and that one comes from the
    // explicit Repaint().
    EXPECT_EQ(counter.paints, 1);

    counter.paints = 0;
    {
        // The scoped form differs from SetAutoRepaint(true): leaving the scope opens the gate and
        // also asks for the repaint, so the changes made inside appear without a further call.
        RepaintGate gate(*chart);
        s.Clear();
        for (int i = 0; i < 1000; ++i) s.Add(i, -i);
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints, 0);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_TRUE(chart->AutoRepaint());
    // The counter is a local object and the chart outlives it, so the filter is taken off first.
    chart->removeEventFilter(&counter);
}

TEST_F(ChartTest, KnownLinesLandOnExpectedPixels) {
    ChartSeries& flat = chart->AddSeries();
    flat.SetColor(Red);
    flat.Add(0, 50);
    flat.Add(100, 50);
    // The hook fills these by reference and stays installed, so each later Render() in this test
    // refreshes them as well.
    int expectedRow = -1, left = -1, right = -1;
    // Positions are read from inside the paint, so they describe the image being drawn.
    chart->SetOnAfterDraw([&](QPainter&) {
        expectedRow = chart->CalcYPosValue(50);
        left = chart->ChartRect().left();
        right = chart->ChartRect().right();
    });
    QImage img = Render();
    // Still -1 if the hook never ran, in which case the column loop below would have nothing to
    // check and pass.
    ASSERT_GE(expectedRow, 0);
    // The plot's first and last columns are left out because the frame lies on them.
    for (int x = left + 1; x < right; ++x) {
        const std::vector<int> rows = RowsOf(img, x, Red);
        ASSERT_EQ(rows, std::vector<int>{expectedRow}) << "column " << x;
    }

    // A diagonal from (0,0) to (100,100): one red run per column, on the mapped row.
    flat.Clear();
    flat.Add(0, 0);
    flat.Add(100, 100);
    img = Render();
    for (double v : {10.0, 25.0, 50.0, 75.0, 90.0}) {
        const int x = chart->CalcXPosValue(v);
        const std::vector<int> rows = RowsOf(img, x, Red);
        ASSERT_FALSE(rows.empty()) << v;
        const int y = chart->CalcYPosValue(v);
        // One row of slack covers how the line steps from row to row. Checking both ends of the
        // run also limits how thick the line may be.
        EXPECT_LE(std::abs(rows.front() - y), 1) << v;
        EXPECT_LE(std::abs(rows.back() - y), 1) << v;
    }

    // Width 3 covers three rows; an inactive series draws nothing.
    flat.Clear();
    flat.Add(0, 50);
    flat.Add(100, 50);
    flat.SetPenWidth(3);
    img = Render();
    const std::vector<int> thick = RowsOf(img, (left + right) / 2, Red);
    EXPECT_EQ(thick, (std::vector<int>{expectedRow - 1, expectedRow, expectedRow + 1}));
    flat.SetActive(false);
    img = Render();
    EXPECT_TRUE(RowsOf(img, (left + right) / 2, Red).empty());
}

TEST_F(ChartTest, LogAxisAndRightAxisProbes) {
    chart->BottomAxis().SetLogarithmic(true);
    chart->BottomAxis().SetMinMax(10, 100000);
    chart->RightAxis().SetVisible(true);
    chart->RightAxis().SetMinMax(-180, 180);
    ChartSeries& vertical = chart->AddSeries();
    vertical.SetColor(Red);
    // Two points with the same x give an upright line, whose column tests the logarithmic bottom
    // axis and whose ends test the left axis.
    vertical.Add(1000, 10);
    vertical.Add(1000, 90);
    const QColor blue(0, 0, 255);
    ChartSeries& phase = chart->AddSeries();
    phase.SetColor(blue);
    phase.SetVertAxis(VertAxis::Right);
    phase.Add(10, 90);
    phase.Add(100000, 90);
    const QImage img = Render();
    const QRect r = chart->ChartRect();
    // 1000 Hz is half way through four decades.
    const int x = r.left() + int(std::lround((r.width() - 1) / 2.0));
    // (log10(1000) - 1) / 4 = 0.5, so the position can be worked out from the plot's width without
    // using the axis.
    EXPECT_EQ(chart->CalcXPosValue(1000), x);
    const std::vector<int> rows = RowsOf(img, x, Red);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), chart->CalcYPosValue(90));
    EXPECT_EQ(rows.back(), chart->CalcYPosValue(10));
    EXPECT_TRUE(RowsOf(img, x - 2, Red).empty());
    // +90 degrees on a -180..180 right axis: a quarter of the height below the top.
    const int phaseRow = phase.CalcYPosValue(90);
    // (180 - 90) / 360 = 0.25 of the height. On the left axis 90 would sit a tenth below the top,
    // so the series must be using its own axis.
    EXPECT_NEAR(phaseRow, r.top() + (r.height() - 1) / 4.0, 0.5);
    // Ten columns in is clear of the frame and far from the red line in the middle. Exactly one
    // blue row is expected.
    EXPECT_EQ(RowsOf(img, r.left() + 10, blue), std::vector<int>{phaseRow});
}

TEST_F(ChartTest, DecimatedSeriesLooksLikeTheFullSeries) {
    ChartSeries& s = chart->AddSeries();
    s.SetColor(Red);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 6);
    // 12000 points over fewer than 400 columns is more than 30 per column, well into the range
    // where the chart thins the series out. The fixed seed keeps the noise, and so the pixel
    // counts, repeatable.
    const int n = 12000;
    for (int i = 0; i < n; ++i) {
        const double x = 100.0 * i / (n - 1);
        s.Add(x, 50 + 30 * std::sin(x / 7) + noise(rng));
    }
    // The sine covers 20..80, and this range leaves 30 more on each side, five times the noise's
    // standard deviation, so that hardly a point is cut off at the plot's edge.
    chart->LeftAxis().SetMinMax(-10, 110);
    // Width 3 also covers the wide-pen path, which draws the polyline in short pieces.
    for (int width : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "pen width " << width);
        s.SetPenWidth(width);
        const QImage decimated = Render();

        // The same points, every one of them, through one QPainter::drawPolyline.
        QImage full(decimated.size(), QImage::Format_RGB32);
        full.fill(Qt::gray);
        {
            QPainter p(&full);
            // The reference is drawn from the chart's own hook while the series is switched off.
            // Background, axes and frame are then the same in both images, and the maps are those
            // of the paint in progress.
            chart->SetOnAfterDraw([&](QPainter& q) {
                std::vector<QPointF> pts;
                for (int i = 0; i < n; ++i)
                    pts.emplace_back(chart->BottomAxis().CalcPosValueF(s.XValue(i)),
                                     chart->LeftAxis().CalcPosValueF(s.YValue(i)));
                q.setClipRect(chart->ChartRect());
                q.translate(0.5, 0.5); // as the chart does, so both land on the rounded pixels
                q.setPen(QPen(Red, width));
                q.drawPolyline(pts.data(), int(pts.size()));
            });
            s.SetActive(false);
            chart->paint(p, full.rect());
            s.SetActive(true);
            // The hook holds references to the loop's pen width and to s. It must be gone before
            // the next Render(), which would otherwise draw the full polyline on top of the
            // thinned one and hide differences.
            chart->SetOnAfterDraw({});
        }
        int redFull = 0, redDec = 0, differing = 0;
        for (int y = 0; y < full.height(); ++y) {
            for (int x = 0; x < full.width(); ++x) {
                const bool a = full.pixelColor(x, y) == Red, b = decimated.pixelColor(x, y) == Red;
                redFull += a;
                redDec += b;
                differing += a != b;
            }
        }
        // Makes sure there is a real picture to compare. The limit below is one percent of the red
        // pixels: about 190 are allowed at width 1, where 3 were measured, and about 227 at width
        // 3, where it was 178.
        ASSERT_GT(redFull, 10000);
        // Column extremes and the links between columns are kept, so the pictures agree but for
        // stray pixels of the in-column zigzag and of the joints (measured: 3 of 19000 at width 1,
        // 178 of 22700 at width 3).
        EXPECT_LE(differing, redFull / 100) << redFull << " " << redDec;
        // Every column shows the same vertical extent, give or take the end pixel of a segment.
        const QRect r = chart->ChartRect();
        for (int x = r.left() + 1; x < r.right(); ++x) {
            const std::vector<int> a = RowsOf(full, x, Red), b = RowsOf(decimated, x, Red);
            ASSERT_FALSE(a.empty());
            ASSERT_FALSE(b.empty());
            EXPECT_LE(std::abs(a.front() - b.front()), 2) << x;
            EXPECT_LE(std::abs(a.back() - b.back()), 2) << x;
        }
    }
}

// The chart's line and area series, pixel for pixel, against their points drawn directly: mapped
// through the axes, split at values that cannot be mapped, kept within reach of the raster engine
// and, where a series has more than two points per pixel column, reduced to each column's first,
// highest, lowest and last point, in the order they come.
TEST_F(ChartTest, SeriesPixelsEqualTheirPointsDrawnDirectly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A plot narrower than 400 pixels thins a series out at two points per column, so 9000 points
    // pass the threshold. The cases with 300 points stay under it and draw each point within
    // reach.
    const struct {
        const char* name;
        int points;
        bool logBottom, rightAxis, logRight;
        SeriesStyle style;
        bool useOrigin;
    } cases[] = {
        {"sparse, gaps and far off the plot", 300, false, false, false, SeriesStyle::Line, false},
        {"sparse on a logarithmic bottom axis", 300, true, false, false, SeriesStyle::Line, false},
        {"sparse on a logarithmic right axis", 300, false, true, true, SeriesStyle::Line, false},
        {"area to the plot's bottom", 300, false, false, false, SeriesStyle::Area, false},
        {"area to its own origin", 300, true, true, false, SeriesStyle::Area, true},
        {"dense", 9000, false, false, false, SeriesStyle::Line, false},
        {"dense on logarithmic axes", 9000, true, true, true, SeriesStyle::Line, false},
        {"dense area", 9000, true, false, false, SeriesStyle::Area, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chart = std::make_unique<KChartView>();
        // SetUp() builds a new chart. The hook installed in the previous case refers to locals of
        // that pass of the loop, so it must not live on into this one.
        SetUp();
        chart->BottomAxis().SetLogarithmic(c.logBottom);
        // A logarithmic axis cannot start at 0, so these cases start at 1.
        chart->BottomAxis().SetMinMax(c.logBottom ? 1 : 0, 100);
        chart->RightAxis().SetLogarithmic(c.logRight);
        chart->RightAxis().SetMinMax(c.logRight ? 1 : 0, 100);
        ChartSeries& s = chart->AddSeries(c.style);
        s.SetColor(Red);
        s.SetAreaColor(QColor(0, 160, 0));
        s.SetVertAxis(c.rightAxis ? VertAxis::Right : VertAxis::Left);
        s.SetUseYOrigin(c.useOrigin);
        s.SetYOrigin(30);
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> u(0, 1);
        for (int i = 0; i < c.points; ++i) {
            // From a little left of the axis to a little right of it (0 and below have no
            // logarithm), up and down across the plot's top and bottom edges.
            const double x = -3 + 106.0 * i / (c.points - 1);
            // 50 +/- 70 plus noise of up to 10 either way gives roughly -30..130 on an axis that
            // shows 0..100. About six waves cross the plot, so lines leave and enter it many
            // times.
            double y = 50 + 70 * std::sin(i * 40.0 / c.points) + 20 * (u(rng) - 0.5);
            // The three special values recur at different prime intervals, so they seldom meet;
            // where they do, the later line wins.
            if (i % 97 == 13) y = nan;                      // gaps, some a lone point wide
            if (i % 89 == 40) y = 1e12;                     // far beyond the picture
            if (i % 131 == 7) y = c.logRight ? -5 : -1e300; // nothing on a log axis; far below
            s.Add(x, y);
        }
        const QImage drawn = Render();

        // The same chart without the series, and the series drawn in the hook after it.
        const AxisTransform tx = chart->BottomAxis().Transform();
        // Reading the maps outside the paint is correct here because Render() paints at the
        // widget's own size.
        const AxisTransform ty = (c.rightAxis ? chart->RightAxis() : chart->LeftAxis()).Transform();
        const QRect plot = chart->ChartRect();
        chart->SetOnAfterDraw([&](QPainter& q) {
            // The clip is set before the half-pixel shift, so its edges stay on whole pixels of
            // the plot.
            q.setClipRect(plot);
            q.translate(0.5, 0.5);
            const double baseY = c.useOrigin ? ty.ToPixel(30) : plot.bottom();
            // Draws one unbroken run of points and empties it for the next. The fill goes first
            // and the line over it, since the other order would cover part of the red line with
            // green.
            auto flush = [&](std::vector<QPointF>& line) {
                if (c.style == SeriesStyle::Area && line.size() >= 2) {
                    // A copy gets the two corners on the baseline, below the last point and then
                    // below the first. The line itself must stay without them, or the sides and
                    // the base of the area would be stroked in red.
                    std::vector<QPointF> outline = line;
                    outline.emplace_back(line.back().x(), baseY);
                    outline.emplace_back(line.front().x(), baseY);
                    q.setPen(Qt::NoPen);
                    q.setBrush(QColor(0, 160, 0));
                    q.drawPolygon(outline.data(), int(outline.size()));
                }
                q.setPen(QPen(Red, 1));
                q.setBrush(Qt::NoBrush);
                // A point between two gaps has no neighbour to connect to and is drawn as a point,
                // so that it stays visible.
                if (line.size() == 1) q.drawPoint(line[0]);
                if (line.size() > 1) q.drawPolyline(line.data(), int(line.size()));
                line.clear();
            };
            // Points beyond the axis but one each side cannot reach the plot and are left out.
            const auto xs = s.XValues();
            // The binary search needs ascending x, which holds here because x grows with i.
            std::size_t i0 =
                std::lower_bound(xs.begin(), xs.end(), chart->BottomAxis().Minimum()) - xs.begin();
            std::size_t i1 =
                std::upper_bound(xs.begin(), xs.end(), chart->BottomAxis().Maximum()) - xs.begin();
            // One more point on each side keeps the segments that cross the plot's edge. With 300
            // points on 0..100, the first x inside is at index 9 (0.19), so i0 becomes 8 (-0.16);
            // i1 becomes 292, which takes in index 291 (100.16).
            i0 = i0 > 0 ? i0 - 1 : 0;
            i1 = std::min(i1 + 1, xs.size());
            // Counted by index, so points that turn out to be gaps count towards the threshold
            // too.
            const bool decimate = i1 - i0 > std::size_t(2 * plot.width());
            struct Pt {
                QPointF at;
                std::size_t i;
            };
            std::vector<Pt> column; // the current column's points
            std::vector<QPointF> line;
            // Reduces the collected column to at most four points and appends them to the line.
            // Nothing happens for an empty column, so it can be called at gaps and at the end
            // without a check.
            auto endColumn = [&]() {
                if (column.empty()) return;
                std::vector<Pt> keep{column.front()};
                const Pt* hi = &column.front();
                const Pt* lo = &column.front();
                for (const Pt& p : column) {
                    // A smaller y is higher on the screen. Both comparisons are strict, so the
                    // first of several equal points is kept.
                    if (p.at.y() < hi->at.y()) hi = &p;
                    if (p.at.y() > lo->at.y()) lo = &p;
                }
                // The extremes go in by index so that the line does not run backwards. One that is
                // also the first or last point is skipped: heights 2, 5, 9 keep just 2 and 9,
                // while 5, 2, 9, 4 keep all four. Comparing with keep.back() is enough, since the
                // first point has the lowest index.
                for (const Pt* p : hi->i < lo->i ? std::array{hi, lo} : std::array{lo, hi})
                    if (p->i != keep.back().i && p->i != column.back().i) keep.push_back(*p);
                // A column with a single point must not enter the line twice.
                if (column.back().i != column.front().i) keep.push_back(column.back());
                for (const Pt& p : keep) line.push_back(p.at);
                column.clear();
            };
            for (std::size_t i = i0; i < i1; ++i) {
                const double px = tx.ToPixel(s.XValue(i)), py = ty.ToPixel(s.YValue(i));
                // A NaN value, or zero and below on a logarithmic axis, breaks the line.
                // endColumn() has to run before flush(), or the points still waiting in the column
                // would end up in the run after the gap.
                if (!std::isfinite(px) || !std::isfinite(py)) {
                    endColumn();
                    flush(line);
                    continue;
                }
                // On the 0..100 axis 1e12 lies about 1e10 plot heights above the plot and is
                // pulled back to row -1e6. The line still leaves the plot at the top, with
                // coordinates the painter can handle.
                const QPointF at(std::clamp(px, -1e6, 1e6), std::clamp(py, -1e6, 1e6));
                if (!decimate) {
                    line.push_back(at);
                    continue;
                }
                // Columns are the rounded pixels: 9.5 and 10.4 both belong to column 10, while
                // 10.5 opens column 11.
                if (!column.empty() && std::floor(column.front().at.x() + 0.5) != std::floor(at.x() + 0.5))
                    endColumn();
                column.push_back({at, i});
            }
            // The last column and the last run have no gap after them to trigger this.
            endColumn();
            flush(line);
        });
        s.SetActive(false);
        const QImage direct = Render();
        int red = 0, differing = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                red += drawn.pixelColor(x, y) == Red;
                // Whole pixels are compared, not just red ones, so a difference in the green fill
                // counts as well.
                differing += drawn.pixel(x, y) != direct.pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0);
        // Two empty plots would also be equal; this makes sure the series was really drawn.
        EXPECT_GT(red, 200);
    }
}

// The plot's frame is the ring of pixels on the plot's edge, as a one-pixel pen draws the plot's
// rectangle, on every kind of target (filled as rows and columns where that is the same, drawn by
// the pen elsewhere).
TEST_F(ChartTest, PlotFrameIsTheRingOnThePlotsEdge) {
    const QColor ink(0, 0, 255); // the same in every pixel format
    // The frame takes the text colour, and with a white plot inside it each ring pixel can be told
    // from its neighbours.
    chart->SetTextColor(ink);
    chart->SetPlotBackgroundColor(Qt::white);
    const QRect plot = chart->ChartRect();
    auto onRing = [&](int x, int y) {
        return plot.contains(x, y) &&
               (x == plot.left() || x == plot.right() || y == plot.top() || y == plot.bottom());
    };
    // Qt's own one-pixel rectangle covers that ring and nothing else.
    QImage pen(400, 300, QImage::Format_RGB32);
    pen.fill(Qt::white);
    {
        QPainter p(&pen);
        // Width 0 is Qt's cosmetic pen, which is one pixel wide under any transform.
        p.setPen(QPen(ink, 0));
        // QPainter::drawRect() covers one pixel more than the rectangle's width and height. With
        // left 40 and width 300 the sides must fall on columns 40 and 339, so 299 is passed.
        p.drawRect(QRect(plot.left(), plot.top(), plot.width() - 1, plot.height() - 1));
    }
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) ASSERT_EQ(pen.pixelColor(x, y) == ink, onRing(x, y)) << x << "," << y;

    const struct {
        const char* name;
        QImage::Format format;
        QPoint at;
        double scale;
    } targets[] = {{"rgb32", QImage::Format_RGB32, {}, 1},
                   {"argb32pm, shifted", QImage::Format_ARGB32_Premultiplied, {7, 3}, 1},
                   {"rgb16", QImage::Format_RGB16, {}, 1},
                   {"scaled by the painter", QImage::Format_RGB32, {}, 2}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.name);
        // The image grows by the shift and then by the scale, so the whole chart fits. For the
        // shifted target that is 407 x 303.
        QImage img(QSize(400 + t.at.x(), 300 + t.at.y()) * t.scale, t.format);
        img.fill(Qt::gray);
        {
            QPainter p(&img);
            p.scale(t.scale, t.scale);
            chart->paint(p, QRect(t.at, QSize(400, 300)));
        }
        // The ring and the plot's first pixels inside it; ticks go outward.
        for (int y = plot.top(); y <= plot.bottom(); ++y) {
            for (int x = plot.left(); x <= plot.right(); ++x) {
                // Pixels that are neither on the ring nor directly beside one of its pixels are
                // skipped; the check is that the frame is complete and no thicker than one pixel.
                if (!onRing(x, y) && !onRing(x - 1, y) && !onRing(x + 1, y) && !onRing(x, y - 1) &&
                    !onRing(x, y + 1))
                    continue;
                // At scale 2 a plot pixel becomes a 2 x 2 block, and its top left pixel is the one
                // read.
                const QPoint at = (QPoint(x, y) + t.at) * t.scale;
                const bool inked = QColor(img.pixel(at)) == ink;
                ASSERT_EQ(inked, onRing(x, y)) << x << "," << y;
            }
        }
    }
    // A translucent frame colour is left to the pen: blended once along the sides.
    chart->SetTextColor(QColor(0, 0, 255, 128));
    const QImage translucent = Render();
    // 128 of 255 is about half cover: white's red falls from 255 to 127. Blending twice would
    // leave about 63. The probe sits 20 rows down, away from the corner where two sides meet.
    EXPECT_EQ(translucent.pixelColor(plot.left(), plot.top() + 20), QColor(127, 127, 255));
}

// A 2-pixel pen is two pixels thick whatever the slope: across every column of a slanted or level
// line and across every row of an upright one.
TEST_F(ChartTest, TwoPixelPenIsTwoPixelsThickAtEverySlope) {
    const struct {
        const char* name;
        double x0, y0, x1, y1;
    } lines[] = {{"level", 10, 50, 90, 50},   {"upright", 50, 10, 50, 90}, {"rising", 10, 10, 90, 90},
                 {"falling", 10, 90, 90, 10}, {"steep", 40, 5, 60, 95},    {"shallow", 5, 40, 95, 60}};
    ChartSeries& s = chart->AddSeries();
    s.SetColor(Red);
    s.SetPenWidth(2);
    for (const auto& l : lines) {
        s.Clear();
        s.Add(l.x0, l.y0);
        s.Add(l.x1, l.y1);
        const QImage img = Render();
        // Thickness is counted across the line's longer direction, by rows for upright lines and
        // by columns otherwise. Equal spans, as in "rising", count as not upright.
        const bool upright = std::abs(l.x1 - l.x0) < std::abs(l.y1 - l.y0);
        const int a0 = upright ? chart->CalcYPosValue(std::max(l.y0, l.y1)) : chart->CalcXPosValue(l.x0);
        const int a1 = upright ? chart->CalcYPosValue(std::min(l.y0, l.y1)) : chart->CalcXPosValue(l.x1);
        int thinnest = 1000;
        // Two pixels at each end are left out, since a slanted line's ends are cut off and can be
        // thinner there.
        for (int a = std::min(a0, a1) + 2; a <= std::max(a0, a1) - 2; ++a) {
            int n = 0;
            for (int b = 0; b < (upright ? img.width() : img.height()); ++b)
                n += (upright ? img.pixelColor(b, a) : img.pixelColor(a, b)) == Red;
            thinnest = std::min(thinnest, n);
        }
        // Just a lower limit: a column cuts a slanted line at an angle and may rightly meet more
        // than two pixels.
        EXPECT_GE(thinnest, 2) << l.name;
    }
}

TEST_F(ChartTest, AreaSeriesFillsDownToItsBaseline) {
    ChartSeries& area = chart->AddSeries(SeriesStyle::Area);
    area.SetColor(Red);
    area.SetAreaColor(QColor(0, 200, 0));
    area.Add(0, 60);
    area.Add(100, 60);
    QImage img = Render();
    const int x = (chart->ChartRect().left() + chart->ChartRect().right()) / 2;
    const QColor green(0, 200, 0);
    EXPECT_EQ(img.pixelColor(x, chart->CalcYPosValue(60)), Red);
    // With no origin set the fill reaches down to the plot's bottom, so 30 is inside it, while 80
    // lies above the line at 60.
    EXPECT_EQ(img.pixelColor(x, chart->CalcYPosValue(30)), green);
    EXPECT_NE(img.pixelColor(x, chart->CalcYPosValue(80)), green);
    area.SetUseYOrigin(true);
    // The fill is now the band from 40 to 60: 50 is inside, and 20, which was green before, no
    // longer is.
    area.SetYOrigin(40);
    img = Render();
    EXPECT_EQ(img.pixelColor(x, chart->CalcYPosValue(50)), green);
    EXPECT_NE(img.pixelColor(x, chart->CalcYPosValue(20)), green);

    ChartSeries& pts = chart->AddSeries(SeriesStyle::Points);
    pts.SetColor(QColor(0, 0, 255));
    pts.SetPointerSize(5);
    pts.Add(20, 90);
    img = Render();
    EXPECT_EQ(img.pixelColor(chart->CalcXPosValue(20), chart->CalcYPosValue(90)), QColor(0, 0, 255));
}

TEST_F(ChartTest, LegendListsActiveTitledSeries) {
    ChartSeries& s = chart->AddSeries(SeriesStyle::Line, "Overlay 1");
    s.SetColor(Red);
    // The line stays at y = 0 in the left tenth of the plot, so red in the upper right part can
    // only be the legend's sample of it.
    s.Add(0, 0);
    s.Add(10, 0);
    auto redInTopRight = [&](const QImage& img) {
        const QRect r = chart->ChartRect();
        for (int y = r.top() + 1; y < r.top() + r.height() / 3; ++y)
            for (int x = r.left() + r.width() / 2; x < r.right(); ++x)
                if (img.pixelColor(x, y) == Red) return true;
        return false;
    };
    EXPECT_FALSE(redInTopRight(Render()));
    chart->SetLegendVisible(true);
    EXPECT_TRUE(redInTopRight(Render()));
    // Either condition alone has to hide the entry, so each is switched off while the other one
    // still holds.
    s.SetShowInLegend(false);
    EXPECT_FALSE(redInTopRight(Render()));
    s.SetShowInLegend(true);
    s.SetActive(false);
    EXPECT_FALSE(redInTopRight(Render()));
}

TEST_F(ChartTest, HooksRunInOrderWithTheTargetsMaps) {
    std::vector<std::string> calls;
    QRect seen;
    chart->SetOnBeforeDrawAxes([&](QPainter&) { calls.push_back("before axes"); });
    chart->SetOnAfterDrawAxes([&](QPainter&) {
        calls.push_back("after axes");
        seen = chart->ChartRect();
    });
    chart->SetOnAfterDraw([&](QPainter&) { calls.push_back("after"); });
    // Taken before the larger paint, to compare with the rectangle seen inside the hook and with
    // the one in force afterwards.
    const QRect own = chart->ChartRect();
    Render(QSize(1000, 700));
    EXPECT_EQ(calls, (std::vector<std::string>{"before axes", "after axes", "after"}));
    // The target is 600 pixels wider than the widget; more than 400 of them have to reach the
    // plot.
    EXPECT_GT(seen.width(), own.width() + 400) << "hooks see the target's plot rectangle";
    EXPECT_EQ(chart->ChartRect(), own) << "the widget's own maps are restored";
}

TEST_F(ChartTest, MouseSignalsAndSeriesMaps) {
    std::vector<std::string> seen;
    QObject::connect(chart.get(), &KChartView::MouseMove, [&](int x, int y, Qt::KeyboardModifiers) {
        seen.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    });
    QObject::connect(chart.get(), &KChartView::MouseDown,
                     [&](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
                         seen.push_back(std::string("down ") + (b == Qt::RightButton ? "right" : "other") +
                                        (m & Qt::ShiftModifier ? "+shift " : " ") + std::to_string(x) + "," +
                                        std::to_string(y));
                     });
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 80), QPointF(120, 80), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent() delivers before it returns, so the signals have been emitted by the time the
    // list is checked.
    QCoreApplication::sendEvent(chart.get(), &move);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 40), QPointF(30, 40), Qt::RightButton,
                      Qt::RightButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(chart.get(), &press);
    EXPECT_EQ(seen, (std::vector<std::string>{"move 120,80", "down right+shift 30,40"}));

    // A series maps through its own vertical axis.
    chart->RightAxis().SetMinMax(-180, 180);
    ChartSeries& phase = chart->AddSeries();
    phase.SetVertAxis(VertAxis::Right);
    // One pixel on the -180..180 axis is worth this many units, so a round trip through a whole
    // pixel may be off by half of it.
    const double perPixel = 360.0 / (chart->ChartRect().height() - 1);
    EXPECT_EQ(phase.CalcYPosValue(180), chart->ChartRect().top());
    EXPECT_NEAR(phase.YScreenToValue(phase.CalcYPosValue(45)), 45, perPixel / 2);
    // The right axis replaces just the vertical map; x still goes through the bottom axis.
    EXPECT_EQ(phase.CalcXPosValue(100), chart->ChartRect().right());

    // Every extra title line moves the plot down.
    const int top = chart->ChartRect().top();
    chart->SetTitle("Energy-Time Curve");
    const int oneLine = chart->ChartRect().top();
    chart->SetTitle("Energy-Time Curve, STI = 0.6\nsecond line");
    EXPECT_GT(oneLine, top);
    EXPECT_GT(chart->ChartRect().top(), oneLine);
}

TEST_F(ChartTest, LabelsUseDotWhateverTheLocale) {
    // A default-constructed QLocale is a copy of the current default, kept here to put back later.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::vector<QString> labels;
    chart->LeftAxis().SetMinMax(-1, 1);
    chart->LeftAxis().SetIncrement(0.25);
    chart->LeftAxis().SetOnGetAxisLabel(
        [&](const ChartAxis&, double, QString& text) { labels.push_back(text); });
    // -1 to 1 in steps of 0.25 makes nine labels, and the taller image gives them room.
    Render(QSize(400, 600));
    // The default locale belongs to the whole process. It is restored before the first ASSERT,
    // which leaves the test on failure and would otherwise pass German formatting on to later
    // tests.
    QLocale::setDefault(saved);
    ASSERT_FALSE(labels.empty());
    EXPECT_NE(std::find(labels.begin(), labels.end(), QString("0.25")), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), QString("-0.75")), labels.end());
    for (const QString& t : labels) EXPECT_FALSE(t.contains(',')) << t.toStdString();
}

TEST_F(ChartTest, PaintsOnEveryKindOfDevice) {
    chart->SetTitle("Frequency Response");
    chart->SetLegendVisible(true);
    ChartSeries& s = chart->AddSeries(SeriesStyle::Line, "live");
    for (int i = 0; i <= 100; ++i) s.Add(i, 50 + 40 * std::sin(i / 10.0));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    QByteArray svg;
    {
        // The inner scope ends the painter first, then the generator and the buffer, so the
        // document is complete when its bytes are searched. The PDF and printer blocks are scoped
        // for the same reason.
        QBuffer buf(&svg);
        QSvgGenerator gen;
        gen.setOutputDevice(&buf);
        gen.setSize(QSize(600, 400));
        gen.setViewBox(QRect(0, 0, 600, 400));
        QPainter p(&gen);
        chart->paint(p, QRect(0, 0, 600, 400));
    }
    EXPECT_TRUE(svg.contains("<svg"));
    EXPECT_TRUE(svg.contains("Frequency Response"));

    const QString pdfPath = dir.filePath("chart.pdf");
    {
        QPdfWriter pdf(pdfPath);
        QPainter p(&pdf);
        // The size is in the device's own pixels, far finer than a screen's, so this also
        // exercises the layout at a high resolution.
        chart->paint(p, QRect(QPoint(0, 0), QSize(pdf.width(), pdf.height() / 2)));
    }
    QFile pdfFile(pdfPath);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdfFile.read(5) == "%PDF-");
    EXPECT_GT(pdfFile.size(), 1000);

    const QString printPath = dir.filePath("printed.pdf");
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printPath);
        QPainter p(&printer);
        // The printable area has to be asked for at the printer's resolution to match the units
        // the painter uses.
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        chart->paint(p, QRect(0, 0, page.width(), page.height() / 2));
    }
    EXPECT_GT(QFileInfo(printPath).size(), 1000);

    // On a 300 dpi image the plot scales with the fonts, so the layout keeps its proportions.
    QImage hi(2400, 1600, QImage::Format_RGB32);
    // 11811 dots per metre times 0.0254 is 300 dots per inch, which makes this image 8 inches
    // wide.
    hi.setDotsPerMeterX(11811);
    hi.setDotsPerMeterY(11811);
    {
        QPainter p(&hi);
        chart->paint(p, hi.rect());
    }
    const QImage lo = Render(QSize(600, 400));
    EXPECT_NE(hi.pixelColor(1200, 800), QColor(Qt::gray));
    EXPECT_FALSE(lo.isNull());
}

} // namespace
} // namespace kel
