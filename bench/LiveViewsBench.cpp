// The live view update after one analysis pass, per page, on charts of a 1280x800 window: the update
// alone (series refilled through the column decimators, titles, auto-scaling) and the update followed
// by painting the page's chart, as the window thread does once per pass. Compare with the pass period
// (the capture length: 0.68 s for the frequency response at 48 kHz, 5.5 s for the long sweeps).

#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/ResultStore.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayLevel.h"
#include "features/FeatureHost.h"
#include "mainwindow/LiveViews.h"
#include "views3d/IEC263.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "windows/V3Drivers.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace kel;

struct Page {
    std::unique_ptr<KChartView> chart, ir;
    TLiveViews views;
    TLivePassResults r;
    std::vector<DataArray> store;
    TDAArray decay;

    static std::unique_ptr<KChartView> Chart(bool logX, double x0, double x1, double y0, double y1) {
        auto c = std::make_unique<KChartView>();
        c->resize(1100, 600);
        c->BottomAxis().SetLogarithmic(logX);
        c->BottomAxis().SetMinMax(x0, x1);
        c->LeftAxis().SetMinMax(y0, y1);
        return c;
    }
    const DataArray& Keep(DataArray a) {
        store.push_back(std::move(a));
        return store.back();
    }
    static DataArray Log(int n, double f0, double f1) {
        DataArray a(n);
        for (int i = 0; i < n; ++i) a[i] = f0 * std::pow(f1 / f0, i / double(n - 1));
        return a;
    }

    explicit Page(int mode) {
        store.reserve(32);
        r.WorkerMeasMode = views.O.MeasMode = mode;
        TLiveViewTargets& t = views.T;
        views.O.Windowed = false;
        switch (mode) {
        case 2: { // unsmoothed response (the densest case) and the upsampled impulse response
            chart = Chart(true, 20, 20000, -40, 80);
            ir = Chart(false, -1, 10, -1, 1);
            t.chFResp = chart.get();
            t.chIR = ir.get();
            t.S(SeriesRole::FRMagnitude) = &chart->AddSeries();
            t.S(SeriesRole::FRPhase) = &chart->AddSeries();
            t.S(SeriesRole::IR) = &ir->AddSeries();
            t.S(SeriesRole::IROutsideWindow) = &ir->AddSeries();
            t.S(SeriesRole::WindowShape) = &ir->AddSeries();
            t.S(SeriesRole::WindowShapeLower) = &ir->AddSeries();
            DataArray p(16385), ph(16385);
            for (int i = 0; i < 16385; ++i) {
                const double f = i * 48000.0 / 32768;
                p[i] = 1e-3 * (1 + std::sin(f / 300)) * f * f / (f * f + 4000);
                ph[i] = std::fmod(f, 360.0) - 180;
            }
            r.LiveResultB = Keep(p);
            r.LiveResult = Keep(ph);
            DataArray irv(32768 * 8);
            for (std::size_t i = 384; i < irv.size(); ++i)
                irv[i] = std::exp(-(i - 384.0) / 900) * std::sin(i * 0.05);
            r.IR = Keep(irv);
            r.PeakLevel = 0.8;
            views.O.ShowPhase = true;
            break;
        }
        case 0: { // unsmoothed spectrum: 13654 bins
            chart = Chart(true, 20, 20000, 0, 120);
            t.chSpectrum = chart.get();
            t.S(SeriesRole::SpectrumBands) = &chart->AddSeries();
            t.S(SeriesRole::SpectrumFFT) = &chart->AddSeries();
            t.S(SeriesRole::SpectrumExcluded) = &chart->AddSeries();
            DataArray p(16385);
            for (int i = 0; i < 16385; ++i) p[i] = 1e-6 * (1 + (i * 7919 % 13) / 13.0);
            r.LiveResultB = Keep(p);
            break;
        }
        case 1: { // 50 ms of scope at 48 kHz (every sample drawn)
            chart = Chart(false, -2, 50, -1, 1);
            t.chScope = chart.get();
            t.S(SeriesRole::Scope) = &chart->AddSeries();
            t.S(SeriesRole::ScopeZero) = &chart->AddSeries();
            DataArray s(2496);
            for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.3 * std::sin(i * 0.05);
            r.Scope = Keep(s);
            break;
        }
        case 3: { // harmonic bins up to 20 kHz
            chart = Chart(true, 20, 20000, 0, 120);
            t.chDist = chart.get();
            t.S(SeriesRole::Fundamental) = &chart->AddSeries();
            t.S(SeriesRole::HD2) = &chart->AddSeries();
            t.S(SeriesRole::HD3) = &chart->AddSeries();
            t.S(SeriesRole::HD4) = &chart->AddSeries();
            t.S(SeriesRole::HD5) = &chart->AddSeries();
            t.S(SeriesRole::THD) = &chart->AddSeries();
            const int n = 8193;
            DataArray f(n), fund(n), thd(n), h(n);
            for (int i = 0; i < n; ++i) {
                f[i] = i * 48000.0 / 16384;
                fund[i] = 80 + std::sin(i * 0.01);
                thd[i] = 40 + std::sin(i * 0.02);
                h[i] = 30 + std::sin(i * 0.03);
            }
            r.HarmonicFreqs = Keep(f);
            r.Fundamental = Keep(fund);
            r.THD = Keep(thd);
            for (auto& x : r.Harmonics) x = Keep(h);
            break;
        }
        case 4: { // one second of energy-time curve
            chart = Chart(false, 0, 1000, -80, 0);
            t.chRT60 = chart.get();
            t.S(SeriesRole::Decay) = &chart->AddSeries();
            DataArray e(262144);
            for (std::size_t i = 0; i < e.size(); ++i) e[i] = std::pow(10.0, -6.0 * i / 48000.0);
            r.Etc = Keep(e);
            break;
        }
        default: { // bass decay: 1/24-octave slices and the bass response
            chart = Chart(true, 5, 600, 0, 1000);
            t.chBassMode = chart.get();
            t.S(SeriesRole::BassDecay0) = &chart->AddSeries();
            t.S(SeriesRole::BassDecay5) = &chart->AddSeries();
            t.S(SeriesRole::BassDecay10) = &chart->AddSeries();
            t.S(SeriesRole::BassDecay15) = &chart->AddSeries();
            DataArray df = Log(140, 10, 540);
            r.DecayFreqs = Keep(df);
            decay.assign(df.size(), DataArray{0.1, 0.2, 0.3, 0.4});
            r.DecayTimes = &decay;
            break;
        }
        }
    }
};

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_liveviews";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void BM_LiveUpdate(benchmark::State& state) {
    App();
    Page p(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(p.views.UpdateLiveViews(p.r));
}

void BM_LiveUpdateAndPaint(benchmark::State& state) {
    App();
    Page p(static_cast<int>(state.range(0)));
    QImage img(1100, 600, QImage::Format_ARGB32_Premultiplied);
    QImage irImg(1100, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        p.views.UpdateLiveViews(p.r);
        QPainter painter(&img);
        p.chart->paint(painter, img.rect());
        if (p.ir) {
            QPainter ip(&irImg);
            p.ir->paint(ip, irImg.rect());
        }
    }
}

// The compression test's hand-off after a frequency-response update: every update counts a capture and
// every second one adds the live curve to the set (a set of nine levels, then a new run); compare with
// BM_LiveUpdate/2 of the same run.
void BM_ComprHandOff(benchmark::State& state) {
    App();
    Page p(2);
    p.views.UpdateLiveViews(p.r);
    PlayState& play = Playback();
    CompressionRun run;
    int levels = 0;
    for (auto _ : state) {
        play.ComprState.store(3);
        if (ComprLiveStep(play, run, true, p.views.FRLiveFreqs, p.views.FRLiveMag, p.views.FRLivePhase) ==
                ComprHandOff::Appended &&
            ++levels == 9) {
            run.Set.assign(1, DataArray{});
            levels = 0;
        }
    }
    state.counters["points"] = static_cast<double>(p.views.FRLiveFreqs.size());
    play.ComprState.store(0);
}

// The photo-sync branch the driver-measurement window adds to a frequency-response update (bar, time of
// flight, phase delay, impulse axis and window tracking); compare with BM_LiveUpdate/2 of the same run.
class BenchHost : public FeatureHost {
public:
    BenchHost(KChartView* fr, KChartView* ir) : fr_(fr), ir_(ir) {}
    KChartView* Chart(ChartRole role) const override {
        return role == ChartRole::FrequencyResponse ? fr_
               : role == ChartRole::ImpulseResponse ? ir_
                                                    : nullptr;
    }
    const ResultStore& Results() const override { return store_; }
    IniFile Settings() const override { return IniFile(""); }
    QAction* AddMenuAction(MenuRole, const QString&, std::function<void()>) override { return nullptr; }
    void AddWindow(QWidget*) override {}

private:
    KChartView *fr_, *ir_;
    ResultStore store_;
};

void BM_PhotosyncBranch(benchmark::State& state) {
    App();
    Page p(2);
    BenchHost host(p.chart.get(), p.ir.get());
    QPushButton photosync, dbSens;
    QProgressBar bar;
    TEditRealSpin delay;
    delay.SetMinValue(-1.0);
    delay.SetMaxValue(1.0);
    DriverLinks links;
    links.btnPhotosync = &photosync;
    links.btnDbSens = &dbSens;
    links.pbPhotosnc = &bar;
    links.ersDelay = &delay;
    links.MeasMode = [] { return 2; };
    links.FRStimulus = [] { return 1; };
    Devices().Is96kMic.store(true);
    Playback().PhotosyncEnabled.store(true);
    Capture().PhotosyncActive.store(true);
    TV3DrvForm form(host, std::move(links));
    form.Ticker->stop();
    auto r = std::make_shared<FrequencyResponseResult>();
    r->PhotoLevel = 15000.0;
    LiveUpdateInfo info;
    info.Result = r;
    info.Drawn = true;
    info.MeasMode = 2;
    double tof = 0.002;
    for (auto _ : state) {
        r->PeakTimeS = tof;
        tof = tof == 0.002 ? 0.0021 : 0.002; // the labels and the window change every time
        form.LiveUpdate(info);
    }
    Capture().PhotosyncActive.store(false);
    Playback().PhotosyncEnabled.store(false);
}

// The IEC 263 graph's share of a frequency-response update: the live curve copied onto its chart
// (Arg 0), and with the chart's repaint at 1100 x 600 (Arg 1); compare with BM_LiveUpdate/2.
void BM_IecUpdate(benchmark::State& state) {
    App();
    Page p(2);
    p.views.UpdateLiveViews(p.r);
    BenchHost host(nullptr, nullptr);
    TIEC263 iec(host, nullptr);
    iec.show();
    iec.rbBoth->setChecked(true);
    iec.chTarlo->resize(1100, 600);
    LiveUpdateInfo info;
    info.MeasMode = 2;
    info.Drawn = true;
    info.FRLiveFreqs = &p.views.FRLiveFreqs;
    info.FRLiveMag = &p.views.FRLiveMag;
    info.FRLivePhase = &p.views.FRLivePhase;
    QImage img(iec.chTarlo->size(), QImage::Format_RGB32);
    const bool paint = state.range(0) != 0;
    for (auto _ : state) {
        iec.UpdateGraph(info);
        if (paint) {
            QPainter painter(&img);
            iec.chTarlo->paint(painter, img.rect());
        }
    }
    state.counters["points"] = static_cast<double>(p.views.FRLiveFreqs.size());
    state.counters["drawn"] = static_cast<double>(iec.seDB->Count() + iec.seDegree->Count());
}

// Modes: 0 spectrum, 1 scope, 2 frequency response with impulse response, 3 distortion, 4 ETC, 5 bass.
BENCHMARK(BM_LiveUpdate)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveUpdateAndPaint)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComprHandOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IecUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotosyncBranch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
