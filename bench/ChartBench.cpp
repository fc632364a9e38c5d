// Painting a full frequency chart: 41 overlay curves of 800 points and a live curve of 27309 points
// at 1920x1080 on a QImage, through KChartView (column decimation) and, for comparison, the same
// chart with every point handed to QPainter::drawPolyline.
//
// FullRedraw draws everything (the layer of grid, axes and overlays rebuilt every time, as after a
// resize or an overlay change); PerPass is what a measurement pass costs: new points for the live
// curve, drawn over the unchanged layer; Uncached draws every element directly, without the layer.
// Goals at 1920x1080 with the 2 px live pen: FullRedraw under 4 ms, PerPass under 2 ms.

#include "widgets/KChartView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using kel::KChartView;
using kel::SeriesStyle;

constexpr int Overlays = 41;
constexpr int OverlayPoints = 800;
constexpr int LivePoints = 27309;

std::unique_ptr<KChartView> MakeFrequencyChart(int livePenWidth) {
    auto chart = std::make_unique<KChartView>();
    chart->resize(1920, 1080);
    chart->SetTitle("Frequency Response");
    chart->BottomAxis().SetLogarithmic(true);
    chart->BottomAxis().SetMinMax(20, 20000);
    chart->LeftAxis().SetMinMax(35, 95);
    chart->LeftAxis().SetIncrement(5);
    chart->SetLegendVisible(true);
    for (int c = 0; c < Overlays; ++c) {
        auto& s = chart->AddSeries(SeriesStyle::Line, QString("Overlay %1").arg(c + 1));
        s.SetColor(QColor::fromHsv((c * 37) % 360, 220, 200));
        s.Reserve(OverlayPoints);
        for (int i = 0; i < OverlayPoints; ++i) {
            const double f = 20 * std::pow(1000.0, i / double(OverlayPoints - 1));
            s.Add(f, 60 + c * 0.6 + 8 * std::sin(std::log(f) * (1 + c * 0.05)));
        }
    }
    auto& live = chart->AddSeries(SeriesStyle::Line, "Live");
    live.SetColor(Qt::red);
    live.SetPenWidth(livePenWidth);
    live.SetShowInLegend(false);
    live.SetLive(true);
    live.Reserve(LivePoints);
    for (int i = 0; i < LivePoints; ++i) {
        const double f = (i + 1) * 24000.0 / LivePoints;
        live.Add(f, 75 + 6 * std::sin(i * 0.37) * std::sin(i * 0.011) + 4 * std::sin(std::log(f) * 3));
    }
    return chart;
}

void PaintChart(benchmark::State& state, KChartView& chart) {
    QImage img(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&img);
        chart.paint(p, img.rect());
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}

// Everything drawn: the layer is rebuilt before every paint.
void BM_FrequencyChart_FullRedraw(benchmark::State& state) {
    auto chart = MakeFrequencyChart(int(state.range(0)));
    QImage img(chart->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart->InvalidateLayer();
        QPainter p(&img);
        chart->paint(p, img.rect());
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}

// One measurement pass: the live curve gets new values and is drawn over the unchanged layer.
void BM_FrequencyChart_PerPass(benchmark::State& state) {
    auto chart = MakeFrequencyChart(int(state.range(0)));
    kel::ChartSeries& live = chart->Series(chart->SeriesCount() - 1);
    std::vector<double> x(live.XValues().begin(), live.XValues().end());
    std::vector<double> y[2] = {std::vector<double>(live.YValues().begin(), live.YValues().end()), {}};
    for (double v : y[0]) y[1].push_back(v + 1.5);
    QImage img(chart->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&img); // the first paint builds the layer
        chart->paint(p, img.rect());
    }
    int pass = 0;
    for (auto _ : state) {
        live.Replace(x, y[++pass % 2]);
        QPainter p(&img);
        chart->paint(p, img.rect());
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}

// Every element drawn directly, without the layer (as on a printer).
void BM_FrequencyChart_Uncached(benchmark::State& state) {
    auto chart = MakeFrequencyChart(int(state.range(0)));
    chart->SetLayerCacheEnabled(false);
    PaintChart(state, *chart);
}

// The same chart, axes and legend, but the series drawn by QPainter::drawPolyline with every point
// mapped through the chart's own transform (no decimation).
void BM_FrequencyChart_FullPolyline(benchmark::State& state) {
    auto chart = MakeFrequencyChart(int(state.range(0)));
    chart->SetLayerCacheEnabled(false);
    std::vector<QPointF> pts;
    chart->SetOnAfterDrawAxes([&](QPainter& p) {
        p.setClipRect(chart->ChartRect(), Qt::IntersectClip);
        p.translate(0.5, 0.5);
        for (std::size_t k = 0; k < chart->SeriesCount(); ++k) {
            const kel::ChartSeries& s = chart->Series(k);
            const auto& bx = chart->BottomAxis();
            const auto& ly = chart->LeftAxis();
            pts.clear();
            for (std::size_t i = 0; i < s.Count(); ++i)
                pts.emplace_back(bx.CalcPosValueF(s.XValues()[i]), ly.CalcPosValueF(s.YValues()[i]));
            p.setPen(QPen(s.Color(), s.PenWidth()));
            p.drawPolyline(pts.data(), int(pts.size()));
        }
    });
    // Hidden series keep their legend entries out, so give the legend nothing to list either way.
    for (std::size_t k = 0; k < chart->SeriesCount(); ++k) chart->Series(k).SetActive(false);
    chart->SetLegendVisible(false);
    PaintChart(state, *chart);
}

// The decimated chart without its legend and without the layer, for a like-for-like comparison with
// the one above.
void BM_FrequencyChart_DecimatedNoLegend(benchmark::State& state) {
    auto chart = MakeFrequencyChart(int(state.range(0)));
    chart->SetLayerCacheEnabled(false);
    chart->SetLegendVisible(false);
    PaintChart(state, *chart);
}

BENCHMARK(BM_FrequencyChart_FullRedraw)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FrequencyChart_PerPass)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FrequencyChart_Uncached)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FrequencyChart_DecimatedNoLegend)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FrequencyChart_FullPolyline)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
