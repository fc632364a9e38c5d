// A sample frequency-response chart, drawn offscreen. Set KELVORA_CHART_SAMPLE to a file name (e.g.
// /tmp/chart.png) to keep the picture for a look.

#include "widgets/KChartView.h"

#include "ChartTestApp.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace kel {
namespace {

// A small closed box: high-pass at 60 Hz, a rise near 2 kHz, a roll-off above 12 kHz.
double Response(double f) {
    // At 60 Hz this is 1 / √2, or -3 dB, and below that it falls by 12 dB per octave. The
    // frequency must be above 0, because it is a divisor here and goes into a logarithm below.
    const double hp = 1 / std::sqrt(1 + std::pow(60 / f, 4));
    const double lp = 1 / std::sqrt(1 + std::pow(f / 12000, 4));
    // The rise is a bell on a logarithmic scale: a factor of 1.4 at 2 kHz, about 2.9 dB, and 1.15
    // at about 3 kHz.
    const double peak = 1 + 0.4 * std::exp(-std::pow(std::log(f / 2000) / 0.4, 2));
    return 85 + 20 * std::log10(hp * lp * peak);
}

void BuildSample(KChartView& chart) {
    chart.SetTitle("Frequency Response");
    chart.SetPlotBackgroundColor(QColor(0xD8, 0xF5, 0xF5));
    ChartAxis& f = chart.BottomAxis();
    f.SetLogarithmic(true);
    f.SetMinMax(20, 20000);
    f.SetTitle("Frequency [Hz]");
    f.SetOnGetAxisLabel([](const ChartAxis&, double v, QString& text) {
        // 2000 becomes "2k"; below 1000 the text handed in stays as it is.
        if (v >= 1000) text = QString::fromStdString(FormatAxisValue(v / 1000, -1)) + "k";
    });
    ChartAxis& db = chart.LeftAxis();
    db.SetMinMax(35, 95);
    db.SetIncrement(5);
    db.SetTitle("[dBSPL]");
    ChartAxis& ph = chart.RightAxis();
    ph.SetVisible(true);
    ph.SetMinMax(-180, 180);
    ph.SetIncrement(30);
    ph.SetTitle("Phase [deg]");

    ChartSeries& live = chart.AddSeries(SeriesStyle::Line, "Live");
    live.SetColor(QColor(0xFF, 0, 0));
    live.SetPenWidth(2);
    for (int i = 3; i < 27309; ++i) {
        // The points lie about 0.88 Hz apart. Starting at i = 3 keeps the frequency above 0, as
        // Response needs.
        const double hz = i * 24000.0 / 27309;
        const double ripple = 1.5 * std::sin(i * 0.37) * std::sin(i * 0.011);
        // The ripple grows with frequency up to 3 kHz: a tenth of it at 300 Hz, all of it above.
        live.Add(hz, Response(hz) + ripple * std::min(1.0, hz / 3000));
    }
    ChartSeries& overlay = chart.AddSeries(SeriesStyle::Line, "Overlay 1");
    overlay.SetColor(QColor(0, 0, 0xFF));
    for (int i = 0; i < 800; ++i) {
        const double hz = 20 * std::pow(1000.0, i / 799.0);
        // The same response 6 dB lower, with its features moved down in frequency: the rise at 2
        // kHz appears near 1740 Hz.
        overlay.Add(hz, Response(hz * 1.15) - 6);
    }
    ChartSeries& phase = chart.AddSeries(SeriesStyle::Line, "Phase");
    phase.SetColor(QColor(0, 0x80, 0));
    phase.SetPenStyle(Qt::DotLine);
    phase.SetVertAxis(VertAxis::Right);
    for (int i = 0; i < 800; ++i) {
        const double hz = 20 * std::pow(1000.0, i / 799.0);
        // Falls from about 150 degrees at 20 Hz to -210 at 20 kHz, so its end runs out below the
        // axis minimum of -180.
        phase.Add(hz, 150 - 100 * std::log10(hz / 20) - 60 * hz / 20000);
    }
}

TEST(ChartSample, FrequencyResponseRendersLegibly) {
    test::EnsureQtApp();
    KChartView chart;
    chart.resize(900, 560);
    BuildSample(chart);
    std::vector<QString> bottomLabels;
    // Keeps a copy of the sample's formatter, because the next call replaces it. The new one calls
    // the copy first and so records the finished text.
    auto format = chart.BottomAxis().OnGetAxisLabel();
    chart.BottomAxis().SetOnGetAxisLabel([&](const ChartAxis& a, double v, QString& text) {
        format(a, v, text);
        bottomLabels.push_back(text);
    });
    QImage img(chart.size(), QImage::Format_RGB32);
    {
        QPainter p(&img);
        chart.paint(p, img.rect());
    }
    for (const char* label : {"20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"})
        EXPECT_NE(std::find(bottomLabels.begin(), bottomLabels.end(), QString(label)), bottomLabels.end())
            << label;
    int red = 0, blue = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Only pure red and pure blue count; pixels blended at the curves' edges do not.
            red += c == QColor(0xFF, 0, 0);
            blue += c == QColor(0, 0, 0xFF);
        }
    }
    EXPECT_GT(red, 1000);
    EXPECT_GT(blue, 500);
    // Without the variable no file is written, and the checks above are the whole test.
    const QString out = qEnvironmentVariable("KELVORA_CHART_SAMPLE");
    if (!out.isEmpty()) {
        EXPECT_TRUE(img.save(out));
    }
}

} // namespace
} // namespace kel
