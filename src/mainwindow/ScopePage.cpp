#include "mainwindow/ScopePage.h"
#include "mainwindow/PageParts.h"

#include "dsp/Rounding.h"
#include "mainwindow/AutoScale.h"
#include "widgets/KChartView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kel {

ScopePage::ScopePage(const PageHost& host) : LivePage(Page::Scope, "tsScope", host) {
    QWidget* page = widget_;
    auto* row = new QHBoxLayout(page);
    chScope = NewChart(page, "chScope", false, "Time [msec]", "[Pa]", {-2, 50}, {-1, 1});
    chScope->LeftAxis().SetIncrement(0.2);
    ChartSeries* ScopeSeries = Own(SeriesRole::Scope, NewSeries(chScope, "ScopeSeries", 0xFFFFFF));
    ScopeSeries->SetLive(true);
    Own(SeriesRole::ScopeZero, NewSeries(chScope, "seZeroMsec", 0x0000FF, 3));
    row->addWidget(chScope, 1);
    QVBoxLayout* col = SideColumn(row);
    cbAutoScope = NewCheck(page, "cbAutoScope", "auto", true);
    col->addWidget(cbAutoScope);
    col->addWidget(NewCheck(page, "cbUseHP10", "10Hz HighPass Fillter"));
    col->addStretch();
    ScopeSeries->SetShowInLegend(false); // a live series
}

KChartView* ScopePage::Chart(ChartRole role) const {
    return role == ChartRole::Scope ? chScope : nullptr;
}

void ScopePage::FillCharts(TLiveViewTargets& t) const {
    t.chScope = chScope;
}

void ScopePage::ReadOptions(TLiveViewOptions& o) const {
    o.AutoScope = cbAutoScope->isChecked();
}

namespace {

// The captured samples, trigger at sample 96 (0 ms at every rate), at most about 4000 points.
void DrawScope(TLiveViews& v, const TLivePassResults& R) {
    const TLiveViewTargets& T = v.T;
    ChartSeries* s = T.S(SeriesRole::Scope);
    const std::size_t n = R.Scope.size();
    const std::size_t k = std::max<std::size_t>(1, n / 4000);
    double largest = 0.0;
    if (s != nullptr) {
        const std::size_t points = (n + k - 1) / k;
        const double x0 = -96.0 * 1000.0 / R.SampleRate;
        if (s->Count() == points && points > 0 && s->XValue(0) == x0) {
            for (std::size_t i = 0, j = 0; i < n; i += k, ++j) {
                s->SetYValue(j, R.Scope[i]);
                largest = std::max(largest, std::fabs(R.Scope[i]));
            }
        } else {
            DataArray xs, ys;
            xs.reserve(points);
            ys.reserve(points);
            for (std::size_t i = 0; i < n; i += k) {
                xs.push_back((static_cast<double>(i) - 96.0) * 1000.0 / R.SampleRate);
                ys.push_back(R.Scope[i]);
                largest = std::max(largest, std::fabs(R.Scope[i]));
            }
            s->Replace(xs, ys);
        }
    }
    v.Scaler.ScopePeakLevel = n > 0 ? largest : -1e20;
    if (v.O.AutoScope && T.chScope != nullptr) v.Scaler.AutoScaleScope(T.chScope->LeftAxis());
    ChartSeries* zero = T.S(SeriesRole::ScopeZero);
    if (zero != nullptr && T.chScope != nullptr) {
        zero->Clear();
        zero->SetPenWidth(3);
        zero->SetColor(kTraceRed);
        zero->Add(-0.0001, 5.0 * T.chScope->LeftAxis().Minimum());
        zero->Add(0.0001, 5.0 * T.chScope->LeftAxis().Maximum());
    }
}

} // namespace

extern const PageInfo kScopePageInfo;
constinit const PageInfo kScopePageInfo{
    .Kind = Page::Scope,
    .Caption = "Oscilloscope",
    .MeasMode = 1,
    .MainChart = &TLiveViewTargets::chScope,
    .Save2Caption = "",
    .Menus =
        [](PageMenus& m, const PageMenuInputs& in) {
            m.Scopethicktrace1 = true;
            m.whitescope = true;
            m.Generator1 = !in.toneSetActive;
            m.WhiteBackgroundforFR1 = false;
        },
    .Capture =
        [](PageCaptureSettings& s, const PageChangeInputs& in) {
            // 1.2 times the displayed span (the axis counts milliseconds) plus 96 samples.
            s.captureLength = static_cast<int>(RoundToInt(0.0012 * in.scopeAxisMaxMs * in.sampleRate + 96));
            s.syncCapture = false;
        },
    .Prompt =
        [](int, bool) {
            return SourcePrompt{"Monitor ANY sounds", 0xFFFFFF};
        },
    .Draw = DrawScope,
    .Make = [](const PageHost& host) -> std::unique_ptr<LivePage> {
        return std::make_unique<ScopePage>(host);
    },
};

} // namespace kel
