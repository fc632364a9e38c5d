// Texts drawn from kept layouts must come out exactly as drawn anew, whatever the rectangle,
// alignment, transform, font or target resolution; and a chart with its texts kept must equal the
// same chart drawing them at every paint, through changes of labels, titles and fonts.

#include "widgets/ChartText.h"
#include "widgets/KChartView.h"

#include "ChartTestApp.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kel {
namespace {

// Compares colour values, so two images of different formats can be compared too. Pictures of
// unequal size give -1 rather than a count, which fails a check for 0 as well as a check for more
// than 0.
int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

QImage Picture(int dpi) {
    QImage img(320, 90, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(Qt::white);
    return img;
}

TEST(ChartTextTest, SamePixelsAsDrawText) {
    test::EnsureQtApp();
    ChartText kept; // one for every case: layouts made for one case serve (or not) the next
    const QString texts[] = {"Overlay 12", "R&D 3 \u0394 \u2265 \u00b5s", "-12.5", "two\nlines", "tab\there"};
    const struct {
        const char* name;
        double dx, dy, extraW, extraH; // position and rectangle beyond the text's own size
        int flags;
        double rotate;
    } cases[] = {
        {"left, centred, whole pixels", 20, 30, 1, 0, Qt::AlignLeft | Qt::AlignVCenter, 0},
        {"left, centred, fractions", 20.37, 30.61, 1, 0, Qt::AlignLeft | Qt::AlignVCenter, 0},
        {"left, centred, taller box", 20.5, 12.25, 4, 7.5, Qt::AlignLeft | Qt::AlignVCenter, 0},
        {"left, top", 8.75, 41.5, 1, 3, Qt::AlignLeft | Qt::AlignTop, 0},
        {"box narrower than the text (clipped)", 20, 30, -15, 0, Qt::AlignLeft | Qt::AlignVCenter, 0},
        {"box lower than the text (clipped)", 20, 30, 1, -4, Qt::AlignLeft | Qt::AlignTop, 0},
        {"right", 20, 30, 40, 0, Qt::AlignRight | Qt::AlignVCenter, 0},
        {"centred", 20, 30, 40, 0, Qt::AlignCenter, 0},
        {"turned painter", 40, 5, 1, 0, Qt::AlignLeft | Qt::AlignVCenter, 30},
    };
    // The second 96 comes after 150 on purpose: the same texts are asked for again once the
    // resolution has changed and changed back, so a layout reused from the wrong resolution would
    // show as differing pixels.
    for (int dpi : {96, 150, 96}) {
        for (int points : {9, 13}) {
            QFont font = QApplication::font();
            font.setPointSize(points);
            for (const auto& c : cases) {
                for (const QString& text : texts) {
                    SCOPED_TRACE(testing::Message() << c.name << ", \"" << text.toStdString() << "\", " << dpi
                                                    << " dpi, " << points << " pt");
                    QImage a = Picture(dpi), b = Picture(dpi);
                    // Both passes set up the painter alike and differ in the drawing call alone.
                    // The painter ends with each pass, before the pictures are compared.
                    for (auto [img, useKept] : {std::pair{&a, true}, std::pair{&b, false}}) {
                        QPainter p(img);
                        p.setFont(font);
                        p.setPen(Qt::black);
                        p.translate(3, 2);
                        p.rotate(c.rotate);
                        // Measured with the painter's own device, as metrics for the screen would
                        // give a box of the wrong size at 150 dpi. The box fits one line of text,
                        // so an extraW of -15 cuts into the text, and the second line of
                        // "two\nlines" falls outside a box with extraH 0.
                        const QFontMetricsF fm(p.font(), p.device());
                        const QRectF r(c.dx, c.dy, fm.horizontalAdvance(text) + c.extraW,
                                       fm.height() + c.extraH);
                        if (useKept)
                            kept.Draw(p, r, c.flags, text);
                        else
                            p.drawText(r, c.flags, text);
                    }
                    EXPECT_EQ(Differing(a, b), 0);
                    EXPECT_GT(Differing(a, Picture(dpi)), 0); // something was drawn
                }
            }
        }
    }
}

// A chart with a legend of many titles and labelled axes, drawn with its texts kept and anew.
struct Chart {
    std::unique_ptr<KChartView> view = std::make_unique<KChartView>();
    // Kept in the order of the titles, so that a step can change the same curve in both charts by
    // its index.
    std::vector<ChartSeries*> series;

    // The flag is the one thing in which two charts may differ; everything below must stay the
    // same for both, or the comparison of their pixels says nothing about the texts.
    explicit Chart(bool kept) {
        test::EnsureQtApp();
        KChartView& c = *view;
        c.SetKeptTexts(kept);
        c.resize(640, 420);
        c.SetTitle("Frequency Response");
        c.BottomAxis().SetLogarithmic(true);
        c.BottomAxis().SetMinMax(20, 20000);
        c.LeftAxis().SetMinMax(40, 100);
        c.RightAxis().SetMinMax(-180, 180);
        c.SetLegendVisible(true);
        const QString titles[] = {"Overlay 1", "Woofer & port", "\u0394 phase \u00b0",
                                  "a much longer title of a curve", "two\nlines"};
        for (int k = 0; k < 5; ++k) {
            ChartSeries& s = c.AddSeries(SeriesStyle::Line, titles[k]);
            // Hues 0, 60, 120, 180 and 240: a legend entry drawn beside the wrong curve changes
            // pixels.
            s.SetColor(QColor::fromHsv(k * 60, 200, 200));
            for (int i = 0; i < 200; ++i) {
                // Spaced evenly on the logarithmic axis and covering it whole: i = 0 gives 20 and
                // i = 199 gives 20 * 1000 = 20000.
                const double f = 20 * std::pow(1000.0, i / 199.0);
                // The curves lie between 54 and 82, inside the left axis of 40 to 100. The later
                // range of -3.5 to 2.25 leaves them all outside it.
                s.Add(f, 60 + 4 * k + 6 * std::sin(std::log(f) * (1 + 0.3 * k)));
            }
            series.push_back(&s);
        }
    }

    // The picture grows by the offset so that the moved chart still fits: 640 x 420 at (13, 7)
    // needs 653 x 427.
    QImage Render(QImage::Format format, QPoint at, int dpi) {
        QImage img(view->size() + QSize(at.x(), at.y()), format);
        img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
        img.fill(Qt::gray);
        QPainter p(&img);
        view->paint(p, QRect(at, view->size()));
        return img;
    }
};

TEST(ChartTextTest, ChartPixelsSameWithTextsKeptAndDrawnAnew) {
    // Both charts live through all the steps and the changes add up, so the last step paints with
    // the new range, title, font and legend together. What was kept at earlier steps is still
    // there to go stale, which a new chart for each step would hide.
    Chart kept(true), anew(false);
    const std::vector<std::pair<const char*, std::function<void(Chart&)>>> steps = {
        {"first paint", [](Chart&) {}},
        {"new axis range", [](Chart& c) { c.view->LeftAxis().SetMinMax(-3.5, 2.25); }},
        {"new title", [](Chart& c) { c.series[0]->SetTitle("Overlay 1 (smoothed)"); }},
        {"bigger font",
         [](Chart& c) {
             QFont f = c.view->font();
             f.setPointSize(f.pointSize() + 3);
             c.view->setFont(f);
         }},
        {"legend at the bottom left",
         [](Chart& c) { c.view->SetLegendAlignment(LegendAlignment::BottomLeft); }},
        {"a curve out of the legend", [](Chart& c) { c.series[2]->SetShowInLegend(false); }},
        {"narrower", [](Chart& c) { c.view->resize(420, 300); }},
    };
    for (const auto& [name, change] : steps) {
        change(kept);
        change(anew);
        // The first three targets change format, position and resolution; the last goes back to 96
        // dpi at the origin, right after 144 dpi, to catch texts still laid out for the finer
        // target.
        const struct {
            QImage::Format format;
            QPoint at;
            int dpi;
        } targets[] = {{QImage::Format_ARGB32_Premultiplied, {}, 96},
                       {QImage::Format_RGB32, {13, 7}, 96},
                       {QImage::Format_ARGB32_Premultiplied, {}, 144},
                       {QImage::Format_RGB32, {}, 96}};
        for (const auto& t : targets) {
            SCOPED_TRACE(testing::Message() << name << ", format " << t.format << ", at " << t.at.x() << ","
                                            << t.at.y() << ", " << t.dpi << " dpi");
            // Each chart renders its own view, so it does not matter which of the two arguments is
            // evaluated first.
            EXPECT_EQ(Differing(kept.Render(t.format, t.at, t.dpi), anew.Render(t.format, t.at, t.dpi)), 0);
        }
    }
}

} // namespace
} // namespace kel
