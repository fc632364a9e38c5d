// The polar response view at a near full-screen size (paint box 1900 x 950: plot 1817 x 852) with 40
// overlay curves of 700 points: the rectangular map, the perspective view at Low, Mid and High density,
// and the window's whole redraw after a curve changed (model, picture and the repaint).
//
// Yardstick in the same run: the same Nf x Na angle interpolation of the rectangular map done the plain
// way, one ConstrainedSplineInterpolate call per frequency column (each point a binary search and its
// own slopes). Goals: the rectangular map under 100 ms, the perspective view at Mid under 300 ms, every
// redraw after a curve change below that; High is reported.

#include "BenchSupport.h"
#include "curves/OverlayCurves.h"
#include "dsp/Spline.h"
#include "engine/analysis/ResultStore.h"
#include "features/FeatureHost.h"
#include "views3d/ColorScale.h"
#include "views3d/PolarForm.h"
#include "views3d/PolarRender.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using namespace kel;

constexpr int Curves = 40;
constexpr int Points = 700;

// A loudspeaker-like set: 40 curves from -97.5 to 97.5 degrees, beaming with frequency.
double Level(double f, double angle) {
    const double x = 2.0 * std::numbers::pi * f / 343.0 * 0.08 * std::sin(angle * std::numbers::pi / 180.0);
    const double d = std::fabs(x) < 1e-9 ? 1.0 : 2.0 * std::cyl_bessel_j(1.0, std::fabs(x)) / std::fabs(x);
    return 85.0 + 3.0 * std::sin(std::log(f)) + std::max(20.0 * std::log10(std::fabs(d) + 1e-6), -60.0);
}

CurvePoints MakeCurve(double angle) {
    CurvePoints c;
    for (int i = 0; i < Points; ++i) {
        const double f = 3.0 * std::pow(42000.0 / 3.0, i / (Points - 1.0));
        c.Freq.push_back(f);
        c.Mag.push_back(Level(f, angle));
        c.Phase.push_back(0.0);
    }
    return c;
}

double AngleOf(int i) {
    return -97.5 + i * 5.0;
}

class ListSource final : public PolarCurveSource {
public:
    ListSource() {
        for (int i = 0; i < Curves; ++i) curves_.push_back(MakeCurve(AngleOf(i)));
    }
    int SlotCount() const override { return Curves; }
    bool Used(int) const override { return true; }
    const DataArray& Freqs(int s) const override { return curves_[static_cast<std::size_t>(s)].Freq; }
    const DataArray& Levels(int s) const override { return curves_[static_cast<std::size_t>(s)].Mag; }
    double Angle(int s) const override { return AngleOf(s); }

private:
    std::vector<CurvePoints> curves_;
};

const PolarLayout& Layout() {
    static const PolarLayout L = ComputePolarLayout(1900, 950);
    return L;
}

void BM_PolarRectangular(benchmark::State& state) {
    FillColorTable();
    const ListSource src;
    PolarSettings S;
    S.AngleSpan = 240;
    QImage bitmap;
    for (auto _ : state) {
        const PolarPicture p = PaintPolarRectangular(src, S, Layout(), bitmap);
        benchmark::DoNotOptimize(p);
    }
    state.counters["Nf"] = Layout().W;
    state.counters["Na"] = Layout().H;
}
BENCHMARK(BM_PolarRectangular)->Unit(benchmark::kMillisecond);

void BM_PolarPerspective(benchmark::State& state) {
    FillColorTable();
    const ListSource src;
    PolarSettings S;
    S.Perspective = true;
    S.Density = state.range(0) / 2.0;
    QImage bitmap;
    for (auto _ : state) {
        const PolarPicture p = PaintPolarPerspective(src, S, Layout(), bitmap);
        benchmark::DoNotOptimize(p);
    }
    const PolarGridSize g = PerspectiveGridSize(Layout(), S.Density);
    state.counters["Nf"] = g.Nf;
    state.counters["Na"] = g.Na;
}
// 1: Low, 2: Mid, 4: High.
BENCHMARK(BM_PolarPerspective)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// Yardstick: the rectangular map's angle interpolation, one plain spline call per column.
void BM_YardstickColumnSplines(benchmark::State& state) {
    const ListSource src;
    PolarModel model;
    model.Compute(src, 500.0, 40000.0, Layout().W, true);
    const DataArray angles = RectangularAngleGrid(Layout().H, 240);
    const DataArray& X = model.PaddedAngles();
    DataArray Y(X.size()), out;
    for (auto _ : state) {
        for (int f = 0; f < Layout().W; ++f) {
            for (std::size_t i = 0; i < X.size(); ++i) Y[i] = model.PaddedLevel(static_cast<int>(i), f);
            ConstrainedSplineInterpolate(X, Y, angles, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_YardstickColumnSplines)->Unit(benchmark::kMillisecond);

class BenchHost : public FeatureHost {
public:
    KChartView* Chart(ChartRole) const override { return nullptr; }
    const ResultStore& Results() const override { return results_; }
    IniFile Settings() const override { return IniFile(std::filesystem::path()); }
    QAction* AddMenuAction(MenuRole, const QString& caption, std::function<void()> onTrigger) override {
        action = new QAction(caption, &owner_);
        QObject::connect(action, &QAction::triggered, [f = std::move(onTrigger)] { f(); });
        return action;
    }
    void AddWindow(QWidget*) override {}
    QAction* action = nullptr;

private:
    ResultStore results_;
    QObject owner_;
};

// The window open at 1900 x 950 (paint box); each iteration changes one curve's angle through the
// overlay model, which redraws the window (picture and repaint).
void BM_PolarWindowRedrawAfterCurveChange(benchmark::State& state) {
    bench::EnsureApp();
    BenchHost host;
    QWidget parent;
    OverlayCurves overlays(OverlayLinks{}, &parent);
    TPolarForm form(host, overlays);
    AddedCurveStore& st = overlays.Store();
    for (int i = 0; i < Curves; ++i) {
        const CurvePoints c = MakeCurve(AngleOf(i));
        const int s = st.AddCurve("/tmp/bench" + std::to_string(i) + ".frd", c, 0);
        st.AddedCurves[static_cast<std::size_t>(s)].AddedSeries.X = c.Freq;
        st.AddedCurves[static_cast<std::size_t>(s)].AddedSeries.Y = c.Mag;
        st.AddedCurves[static_cast<std::size_t>(s)].AddedOrder = AngleOf(i);
    }
    form.Settings.Perspective = state.range(0) != 0;
    form.Settings.AngleSpan = 240;
    host.action->trigger();
    const QSize extra = form.size() - form.PaintBox()->size();
    form.resize(QSize(1900, 950) + extra);
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        st.AddedCurves[0].AddedOrder = (++n % 2) != 0 ? -99.0 : AngleOf(0);
        overlays.RefreshSlot(0);
        QApplication::processEvents(); // the queued redraw
        form.PaintBox()->repaint();    // and its painting
    }
    state.counters["boxW"] = form.PaintBox()->width();
    state.counters["boxH"] = form.PaintBox()->height();
}
// 0: rectangular, 1: perspective at Mid.
BENCHMARK(BM_PolarWindowRedrawAfterCurveChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
