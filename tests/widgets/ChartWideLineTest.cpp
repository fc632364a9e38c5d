// The fast 2-pixel line must give exactly the pixels of Qt's own drawing: three one-pixel polylines
// shifted by (-1, -1), (0, -1) and (-1, 0). Checked on its own against those polylines and through
// the chart, with the fast path on and off.

#include "widgets/KChartView.h"
#include "widgets/TwoPixelLine.h"

#include "ChartTestApp.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kel {
namespace {

const QColor Red(255, 0, 0);

// Pixels that differ between two pictures of the same size, with the first few named.
std::string Differences(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    std::string first;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            if (x.pixel(c, r) != y.pixel(c, r) && ++n <= 5)
                first += " (" + std::to_string(c) + "," + std::to_string(r) + ")";
    return n == 0 ? std::string() : std::to_string(n) + " pixels differ:" + first;
}

// Polylines of every kind the chart hands over, in a 300 x 200 picture whose clip is (20, 20) to
// (279, 179): a dense zigzag of column spans, sub-pixel steps (Qt skips points closer than a pixel),
// steep and shallow long segments, spans that leave the clip, a vertical run and a single segment.
std::vector<std::vector<QPointF>> Polylines() {
    std::vector<std::vector<QPointF>> out;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 1);
    for (double step : {0.15, 0.3, 0.9, 1.0, 3.7, 25.0}) {
        for (double jump : {0.0, 0.4, 4.0, 60.0}) {
            std::vector<QPointF> pts;
            double y = 100;
            for (double x = 15 + u(rng); x < 285; x += step * (0.5 + u(rng))) {
                y = std::clamp(y + jump * (u(rng) - 0.5), 5.0, 195.0);
                pts.emplace_back(x, y);
                if (pts.size() > 3000) break;
            }
            out.push_back(pts);
        }
    }
    // Per-column spans as the chart's decimation makes them: first, highest, lowest, last.
    std::vector<QPointF> spans;
    for (int c = 20; c < 280; ++c) {
        const double mid = 100 + 50 * std::sin(c / 9.0);
        spans.emplace_back(c - 0.4, mid + 10 * u(rng));
        spans.emplace_back(c - 0.1, mid - 30 * u(rng));
        spans.emplace_back(c + 0.2, mid + 30 * u(rng));
        spans.emplace_back(c + 0.45, mid + 10 * u(rng));
    }
    out.push_back(spans);
    out.push_back({{100.3, 30.2}, {100.3, 170.7}, {100.6, 60.1}, {100.9, 120}}); // vertical run
    out.push_back({{50, 100}, {50, 100}, {50.2, 100.1}, {200, 100}});            // repeated points
    out.push_back({{40.5, 60.5}, {41.5, 61.5}});                                 // one short segment
    out.push_back({{70.3, 25}, {70.3, 175}});                                    // upright
    out.push_back({{25, 90.6}, {275, 90.6}});                                    // level
    out.push_back({{10, 2.5}, {150, 197.5}, {290, 2.5}});                        // beyond the clip
    return out;
}

QImage Canvas() {
    QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(230, 230, 230));
    return img;
}

TEST(TwoPixelLineTest, SameAsThreeShiftedOnePixelPolylines) {
    test::EnsureQtApp();
    TwoPixelLine line; // one for all, so that anything it left behind would show in the next picture
    const QPen thin(Red, 0);
    int k = 0;
    for (const std::vector<QPointF>& pts : Polylines()) {
        SCOPED_TRACE(testing::Message() << "polyline " << k++ << " of " << pts.size() << " points");
        ASSERT_GE(pts.size(), 2u);
        QImage fast = Canvas(), plain = Canvas();
        {
            QPainter p(&fast);
            p.setClipRect(QRect(20, 20, 260, 160));
            p.translate(0.5, 0.5);
            ASSERT_TRUE(line.Draw(p, thin, pts.data(), int(pts.size())));
        }
        {
            QPainter p(&plain);
            p.setClipRect(QRect(20, 20, 260, 160));
            p.translate(0.5, 0.5);
            p.setPen(thin);
            for (const QPoint d : {QPoint(-1, -1), QPoint(0, -1), QPoint(-1, 0)}) {
                p.translate(d);
                p.drawPolyline(pts.data(), int(pts.size()));
                p.translate(-d);
            }
        }
        EXPECT_EQ(Differences(fast, plain), "");
    }
}

// Where the pixels could come out otherwise, it declines and draws nothing.
TEST(TwoPixelLineTest, DeclinesWhatItCannotDrawTheSame) {
    test::EnsureQtApp();
    TwoPixelLine line;
    const std::vector<QPointF> inside{{50, 50}, {120, 90}, {200, 60}};
    const struct {
        const char* name;
        std::vector<QPointF> pts;
        QColor colour;
        bool antialiased;
        double scale;
    } cases[] = {
        {"point at the picture's edge", {{50, 50}, {120, 199}}, Red, false, 1},
        {"point beyond the picture", {{50, 50}, {120, 5000}}, Red, false, 1},
        {"point left of it", {{-3, 50}, {120, 90}}, Red, false, 1},
        {"translucent colour", inside, QColor(255, 0, 0, 128), false, 1},
        {"antialiased", inside, Red, true, 1},
        {"scaled", inside, Red, false, 2},
    };
    for (const auto& c : cases) {
        QImage img = Canvas();
        const QImage before = img;
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, c.antialiased);
        p.scale(c.scale, c.scale);
        EXPECT_FALSE(line.Draw(p, QPen(c.colour, 0), c.pts.data(), int(c.pts.size()))) << c.name;
        p.end();
        EXPECT_EQ(img, before) << c.name;
    }
    // And the picture it then leaves clean for the next line.
    QImage fast = Canvas(), plain = Canvas();
    QPainter p(&fast);
    p.translate(0.5, 0.5);
    ASSERT_TRUE(line.Draw(p, QPen(Red, 0), inside.data(), int(inside.size())));
    p.end();
    QPainter q(&plain);
    q.translate(0.5, 0.5);
    q.setPen(QPen(Red, 0));
    for (const QPoint d : {QPoint(-1, -1), QPoint(0, -1), QPoint(-1, 0)}) {
        q.translate(d);
        q.drawPolyline(inside.data(), int(inside.size()));
        q.translate(-d);
    }
    q.end();
    EXPECT_EQ(Differences(fast, plain), "");
}

// The whole chart with the fast path on and off: a dense live curve (decimated to column spans)
// that leaves the plot at the top and the bottom, gaps of missing values, a lone point, a vertical
// run, an overlay under it, on several kinds of target, over several passes.
TEST(ChartWideLineTest, ChartPixelsSameWithAndWithoutTheFastPath) {
    test::EnsureQtApp();
    KChartView chart;
    chart.resize(640, 400);
    chart.SetTitle("Frequency Response");
    chart.BottomAxis().SetLogarithmic(true);
    chart.BottomAxis().SetMinMax(20, 20000);
    chart.LeftAxis().SetMinMax(40, 100);
    ChartSeries& overlay = chart.AddSeries(SeriesStyle::Line, "Overlay");
    overlay.SetColor(QColor(0, 120, 200));
    for (int i = 0; i < 400; ++i) {
        const double f = 20 * std::pow(1000.0, i / 399.0);
        overlay.Add(f, 70 + 8 * std::sin(std::log(f) * 2));
    }
    ChartSeries& live = chart.AddSeries(SeriesStyle::Line, "Live");
    live.SetColor(Red);
    live.SetLive(true);
    ChartSeries& marks = chart.AddSeries(SeriesStyle::Line, "Marks");
    marks.SetColor(QColor(0, 150, 0));
    const double nan = std::numeric_limits<double>::quiet_NaN();

    auto fill = [&](int pass) {
        std::vector<double> x, y;
        for (int i = 0; i < 6000; ++i) {
            const double f = (i + 1) * 24000.0 / 6000;
            double v =
                70 + pass + 12 * std::sin(i * 0.37) * std::sin(i * 0.011) + 5 * std::sin(std::log(f) * 3);
            if (i > 300 && i < 340) v = nan;                     // a gap
            if (i == 341) v = nan;                               // ... and a lone point after it
            if (i > 1000 && i < 1100) v += pass == 1 ? 45 : 25;  // off the top (far beyond the picture once)
            if (i > 2000 && i < 2100) v -= pass == 2 ? 400 : 40; // off the bottom
            x.push_back(f);
            y.push_back(v);
        }
        live.Replace(x, y);
        marks.Clear();
        for (double v : {50.0, 90.0, 60.0, 80.0}) marks.Add(1000, v + pass); // a vertical run
        marks.Add(2000, nan);
        marks.Add(3000, 75); // a single point
    };

    auto render = [&](QImage::Format format, QPoint at, bool fast, bool splitClip) {
        chart.SetFastWideLines(fast);
        QImage img(QSize(640, 400) + QSize(at.x(), at.y()), format);
        img.fill(Qt::gray);
        QPainter p(&img);
        if (splitClip) p.setClipRegion(QRegion(0, 0, 300, 500) + QRegion(310, 0, 500, 500));
        chart.paint(p, QRect(at, QSize(640, 400)));
        return img;
    };

    for (int width : {1, 2}) {
        live.SetPenWidth(width);
        marks.SetPenWidth(width);
        overlay.SetPenWidth(width);
        for (int pass = 0; pass < 3; ++pass) {
            fill(pass);
            const struct {
                const char* name;
                QImage::Format format;
                QPoint at;
                bool splitClip;
            } targets[] = {{"rgb32", QImage::Format_RGB32, {}, false},
                           {"argb32pm, shifted", QImage::Format_ARGB32_Premultiplied, {7, 3}, false},
                           {"two clip rectangles", QImage::Format_RGB32, {}, true},
                           {"rgb16", QImage::Format_RGB16, {}, false}};
            for (const auto& t : targets) {
                SCOPED_TRACE(testing::Message() << "width " << width << ", pass " << pass << ", " << t.name);
                EXPECT_EQ(Differences(render(t.format, t.at, true, t.splitClip),
                                      render(t.format, t.at, false, t.splitClip)),
                          "");
            }
            SCOPED_TRACE(testing::Message() << "width " << width << ", pass " << pass << ", pixmap");
            QPixmap a(640, 400), b(640, 400);
            for (auto [pm, fast] : {std::pair{&a, true}, std::pair{&b, false}}) {
                chart.SetFastWideLines(fast);
                pm->fill(Qt::gray);
                QPainter p(pm);
                chart.paint(p, pm->rect());
            }
            EXPECT_EQ(Differences(a.toImage(), b.toImage()), "");
        }
    }
    // The 2-pixel curve did paint, twice as thick as the 1-pixel one where it is sparse (low
    // frequencies, left of the gap).
    live.SetPenWidth(1);
    const QImage thin = render(QImage::Format_RGB32, {}, true, false);
    live.SetPenWidth(2);
    const QImage wide = render(QImage::Format_RGB32, {}, true, false);
    auto reds = [](const QImage& img) {
        int n = 0;
        for (int r = 0; r < img.height(); ++r)
            for (int c = 40; c < 300; ++c) n += img.pixelColor(c, r) == Red;
        return n;
    };
    EXPECT_GT(reds(wide), reds(thin) * 9 / 5);
}

} // namespace
} // namespace kel
