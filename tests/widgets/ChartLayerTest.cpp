// The cached layer must never show: a chart drawn through it gives the pixels of the same chart drawn
// element by element, after every kind of change, and it is rebuilt exactly when something in it
// changed.

#include "widgets/KChartView.h"

#include "ChartTestApp.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace kel {
namespace {

// A frequency chart with a bit of everything: title, log axis with grid, right axis, legend,
// overlays of each style, a hook before and after the axes, and a dense live curve with a 2 px pen.
struct Fixture {
    std::unique_ptr<KChartView> chart = std::make_unique<KChartView>();
    // Both pointers refer to series owned by the chart and are kept while more series are added,
    // so adding must not move the existing ones.
    ChartSeries* overlay = nullptr;
    ChartSeries* live = nullptr;
    // Counts runs of the after-axes hook, which the tests read as the number of times the layer
    // was built.
    int afterAxesCalls = 0;

    // With cached false every element is drawn on each paint, which makes that chart the reference
    // for the cached one.
    explicit Fixture(bool cached) {
        test::EnsureQtApp();
        KChartView& c = *chart;
        c.SetLayerCacheEnabled(cached);
        c.resize(640, 400);
        c.SetTitle("Frequency Response");
        c.BottomAxis().SetLogarithmic(true);
        c.BottomAxis().SetMinMax(20, 20000);
        c.LeftAxis().SetMinMax(40, 100);
        c.RightAxis().SetMinMax(-180, 180);
        c.SetLegendVisible(true);
        // The hook keeps a pointer to this fixture, so a fixture must not be moved or copied after
        // construction.
        c.SetOnAfterDrawAxes([this](QPainter& p) {
            ++afterAxesCalls;
            p.drawText(QPointF(80, 60), "after axes");
        });
        c.SetOnAfterDraw([](QPainter& p) { p.fillRect(QRect(100, 100, 6, 6), Qt::magenta); });
        for (int k = 0; k < 4; ++k) {
            ChartSeries& s =
                c.AddSeries(k == 2 ? SeriesStyle::Area : SeriesStyle::Line, QString("Overlay %1").arg(k));
            s.SetColor(QColor::fromHsv(k * 70, 200, 200));
            s.SetPenWidth(k == 1 ? 2 : 1);
            for (int i = 0; i < 300; ++i) {
                // The points run from 20 Hz at i = 0 to 20 kHz at i = 299, in equal steps on the
                // logarithmic axis.
                const double f = 20 * std::pow(1000.0, i / 299.0);
                s.Add(f, 60 + 5 * k + 6 * std::sin(std::log(f) * (1 + 0.3 * k)));
            }
            if (k == 0) overlay = &s;
        }
        ChartSeries& pts = c.AddSeries(SeriesStyle::Points, "Marks");
        pts.SetVertAxis(VertAxis::Right);
        // Nine marks from 1 to 9 kHz, with values from -120 to 120, so they fit the right axis and
        // would fall mostly outside the left one.
        for (int i = 1; i < 10; ++i) pts.Add(i * 1000.0, -150 + 30 * i);
        live = &c.AddSeries(SeriesStyle::Line, "Live");
        live->SetColor(Qt::red);
        live->SetPenWidth(2);
        live->SetLive(true);
        SetLive(0.0);
    }

    // Replaces all the live points, so repeated calls do not pile up. They lie 4 Hz apart from 4
    // Hz to 24 kHz, which runs past both ends of the bottom axis and brings clipping into the
    // picture. With a shift of 0 the values stay between 67 and 83.
    void SetLive(double shift) {
        std::vector<double> x, y;
        for (int i = 0; i < 6000; ++i) {
            x.push_back((i + 1) * 24000.0 / 6000);
            y.push_back(75 + shift + 8 * std::sin(i * 0.37) * std::sin(i * 0.011));
        }
        live->Replace(x, y);
    }

    // The image is larger than the chart by the offset, so the strip above and to the left stays
    // grey unless something paints outside the chart's rectangle.
    QImage Render(QImage::Format format, QSize size, QPoint at = {}) {
        QImage img(size + QSize(at.x(), at.y()), format);
        img.fill(Qt::gray);
        QPainter p(&img);
        chart->paint(p, QRect(at, size));
        return img;
    }
};

TEST(ChartLayerTest, CachedPicturesEqualDrawnOnesAfterEveryChange) {
    Fixture cached(true), drawn(false);
    // The steps build on each other and both charts go through all of them in this order.
    // Switching the live curve on, for instance, is a change only because the step before switched
    // it off.
    const std::vector<std::pair<const char*, std::function<void(Fixture&)>>> steps = {
        {"first paint", [](Fixture&) {}},
        {"new live points", [](Fixture& f) { f.SetLive(3.0); }},
        {"overlay colour", [](Fixture& f) { f.overlay->SetColor(Qt::darkGreen); }},
        {"overlay points", [](Fixture& f) { f.overlay->SetYValue(150, 95.0); }},
        {"axis range", [](Fixture& f) { f.chart->LeftAxis().SetMinMax(30, 110); }},
        {"legend place", [](Fixture& f) { f.chart->SetLegendAlignment(LegendAlignment::BottomLeft); }},
        {"live curve off", [](Fixture& f) { f.live->SetActive(false); }},
        {"live curve on, in the legend", [](Fixture& f) { f.live->SetActive(true); }},
        {"live points again", [](Fixture& f) { f.SetLive(-4.0); }},
        {"live curve out of the legend", [](Fixture& f) { f.live->SetShowInLegend(false); }},
        {"live pen and colour",
         [](Fixture& f) {
             f.live->SetPenWidth(1);
             f.live->SetColor(Qt::blue);
         }},
        {"live curve off, out of the legend", [](Fixture& f) { f.live->SetActive(false); }},
        {"live curve on, out of the legend", [](Fixture& f) { f.live->SetActive(true); }},
        {"plot background", [](Fixture& f) { f.chart->SetPlotBackgroundColor(QColor(250, 250, 235)); }},
        {"resize", [](Fixture& f) { f.chart->resize(500, 330); }},
    };
    for (const auto& [name, change] : steps) {
        change(cached);
        change(drawn);
        for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
            // Only the first of these four paints follows directly on the change; the later ones
            // meet whatever the cached chart has kept. The offset shows whether a kept layer lands
            // at the right place.
            for (QPoint at : {QPoint(0, 0), QPoint(13, 7)}) {
                // Read again for every paint, since the last step resizes the charts.
                const QSize size = cached.chart->size();
                const QImage a = cached.Render(format, size, at), b = drawn.Render(format, size, at);
                // Pixels must match exactly; a single one that differs fails the step.
                int differing = 0;
                for (int y = 0; y < a.height(); ++y)
                    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
                EXPECT_EQ(differing, 0)
                    << name << ", format " << format << ", at " << at.x() << "," << at.y();
            }
        }
    }
}

// The layer holds the after-axes hook's drawing, so the hook runs exactly when the layer is rebuilt.
TEST(ChartLayerTest, OnlyChangesToWhatTheLayerHoldsRebuildIt) {
    // The cases run on one chart and keep their effects, so their order is part of the
    // expectation. Moving a case can change whether it rebuilds the layer.
    Fixture f(true);
    const QSize size = f.chart->size();
    const struct {
        const char* name;
        std::function<void(Fixture&)> change;
        bool rebuilds;
    } cases[] = {
        {"nothing", [](Fixture&) {}, false},
        {"new live points", [](Fixture& g) { g.SetLive(2.0); }, false},
        {"live pen", [](Fixture& g) { g.live->SetPenWidth(1); }, true},
        {"overlay points", [](Fixture& g) { g.overlay->Add(30000, 50); }, true},
        {"axis", [](Fixture& g) { g.chart->BottomAxis().SetMinMax(10, 24000); }, true},
        {"legend hidden", [](Fixture& g) { g.chart->SetLegendVisible(false); }, true},
        {"new series", [](Fixture& g) { g.chart->AddSeries().Add(100, 50); }, true},
        {"hook's own choice", [](Fixture& g) { g.chart->InvalidateLayer(); }, true},
        {"live points once more", [](Fixture& g) { g.SetLive(-1.0); }, false},
        {"the same looks again",
         [](Fixture& g) {
             // Setting a value that is already in place must not count as a change.
             g.overlay->SetColor(g.overlay->Color());
             g.overlay->SetPenWidth(g.overlay->PenWidth());
             g.live->SetActive(true);
         },
         false},
        {"an empty series", [](Fixture& g) { g.chart->AddSeries(); }, true},
        {"the empty series cleared", [](Fixture& g) { g.chart->Series(g.chart->SeriesCount() - 1).Clear(); },
         false},
        {"live curve out of the legend", [](Fixture& g) { g.live->SetShowInLegend(false); }, true},
        {"its pen, colour, off and on",
         [](Fixture& g) {
             // Allowed without a rebuild only because the case before took the curve out of the
             // legend. Its legend entry was what tied the layer to its looks, which is why the
             // earlier pen change did rebuild it.
             g.live->SetPenWidth(2);
             g.live->SetColor(Qt::blue);
             g.live->SetActive(false);
             g.live->SetActive(true);
         },
         false},
        {"live curve back in the legend", [](Fixture& g) { g.live->SetShowInLegend(true); }, true},
        {"live curve made static", [](Fixture& g) { g.live->SetLive(false); }, true},
        {"and live again", [](Fixture& g) { g.live->SetLive(true); }, true},
    };
    // Builds the layer once, so that the first case, with no change, can expect no run of the
    // hook.
    f.Render(QImage::Format_ARGB32_Premultiplied, size);
    for (const auto& c : cases) {
        c.change(f);
        // Taken after the change, so only a run during the paint counts, not one that a setter
        // might cause.
        const int before = f.afterAxesCalls;
        f.Render(QImage::Format_ARGB32_Premultiplied, size);
        // A rebuild must happen once per paint, not twice, however many setters the case called.
        EXPECT_EQ(f.afterAxesCalls - before, c.rebuilds ? 1 : 0) << c.name;
    }
    // A target of another resolution (a printer page, a scaled export) never takes the widget's layer.
    QImage dense(size, QImage::Format_ARGB32_Premultiplied);
    dense.setDotsPerMeterX(11811); // 300 dpi
    dense.setDotsPerMeterY(11811);
    // The last case has just been painted, so the layer is up to date and of the same size. A run
    // of the hook can then come only from the different resolution.
    const int before = f.afterAxesCalls;
    {
        QPainter p(&dense);
        f.chart->paint(p, dense.rect());
    }
    EXPECT_EQ(f.afterAxesCalls - before, 1);
}

// The layout of a paint on a picture is kept for the next picture of the same size: after every
// change, a chart painted on pictures all along gives the pixels of a new chart painted once.
TEST(ChartLayerTest, LayoutKeptForPicturesFollowsEveryChange) {
    const std::vector<std::pair<const char*, std::function<void(Fixture&)>>> steps = {
        {"first paint", [](Fixture&) {}},
        {"title", [](Fixture& f) { f.chart->SetTitle("Two\nlines"); }},
        {"axis range", [](Fixture& f) { f.chart->LeftAxis().SetMinMax(-120, 130); }},
        {"axis title", [](Fixture& f) { f.chart->BottomAxis().SetTitle("Frequency (Hz)"); }},
        {"right axis hidden", [](Fixture& f) { f.chart->RightAxis().SetVisible(false); }},
        {"font", [](Fixture& f) { f.chart->setFont(QFont("Sans", 15)); }},
        {"live points", [](Fixture& f) { f.SetLive(-2.0); }},
        {"resize", [](Fixture& f) { f.chart->resize(500, 330); }},
    };
    // This chart lives through all the steps and is painted after each one, so an outdated layout
    // would carry over from one picture to the next.
    Fixture kept(true);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        steps[k].second(kept);
        Fixture fresh(true);
        // Replays every step up to this one on a chart that has never been painted. It ends in the
        // same state but has no earlier layout to reuse.
        for (std::size_t j = 0; j <= k; ++j) steps[j].second(fresh);
        // Always the same place, so that only the changes can make the kept layout go.
        const QSize size = kept.chart->size();
        const QImage a = kept.Render(QImage::Format_RGB32, size, QPoint(5, 9));
        const QImage b = fresh.Render(QImage::Format_RGB32, size, QPoint(5, 9));
        EXPECT_TRUE(a == b) << steps[k].first;
    }
}

} // namespace
} // namespace kel
