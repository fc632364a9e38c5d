#include "mainwindow/LivePages.h"
#include "mainwindow/PageParts.h"

#include "dsp/DataMath.h"
#include "widgets/KChartView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kel {

// "Bass Decay": decay times per frequency, the impulse response and the low-frequency response.
class BassDecayPage : public LivePage {
public:
    explicit BassDecayPage(const PageHost& host);
    KChartView* Chart(ChartRole role) const override;
    void FillCharts(TLiveViewTargets& t) const override;

    KChartView *chBassMode = nullptr, *chIRBD = nullptr, *chBassResponse = nullptr;
};

BassDecayPage::BassDecayPage(const PageHost& host) : LivePage(Page::BD, "tsBD", host) {
    QWidget* page = widget_;
    auto* grid = new QVBoxLayout(page);
    chBassMode = NewChart(page, "chBassMode", true, "Frequency [Hz]", "[msec]", {5, 600}, {0, 1000});
    Own(SeriesRole::BassDecay0, NewSeries(chBassMode, "BD0dB", 0x000000, 2));
    Own(SeriesRole::BassDecay5, NewSeries(chBassMode, "BD5dB", 0x0000FF));
    Own(SeriesRole::BassDecay10, NewSeries(chBassMode, "BD10dB", 0x008000));
    Own(SeriesRole::BassDecay15, NewSeries(chBassMode, "BD15dB", 0xFF0000));
    auto* lower = new QHBoxLayout;
    chIRBD = NewChart(page, "chIRBD", false, "Time [msec]", "", {-10, 500}, {-1, 1});
    Own(SeriesRole::BassIR, NewSeries(chIRBD, "seIRBD", 0x000000));
    chBassResponse = NewChart(page, "chBassResponse", true, "Frequency [Hz]", "[dBSPL]", {5, 600}, {20, 95});
    Own(SeriesRole::BassResponse, NewSeries(chBassResponse, "seBassResponse", 0x000000, 2));
    lower->addWidget(chIRBD, 1);
    lower->addWidget(chBassResponse, 1);
    grid->addWidget(chBassMode, 3);
    grid->addLayout(lower, 2);
}

KChartView* BassDecayPage::Chart(ChartRole role) const {
    switch (role) {
    case ChartRole::BassDecay:
        return chBassMode;
    case ChartRole::BassImpulse:
        return chIRBD;
    case ChartRole::BassResponse:
        return chBassResponse;
    default:
        return nullptr;
    }
}

void BassDecayPage::FillCharts(TLiveViewTargets& t) const {
    t.chBassMode = chBassMode;
    t.chBassResponse = chBassResponse;
}

namespace {

// The low-frequency response and, per analysis frequency, the times to -5, -10, -15 and -20 dB.
void DrawBassDecay(TLiveViews& v, const TLivePassResults& R) {
    const TLiveViewTargets& T = v.T;
    const TDAArray* times = R.DecayTimes;
    if (R.DecayFreqs.size() < 5 || times == nullptr || times->size() < 5 || (*times)[3].size() < 4) return;
    SetVisible(T.lbSynchBD, !R.ImpulseFound && v.O.MicDetected);
    if (ChartSeries* response = T.S(SeriesRole::BassResponse)) {
        DataArray xs, ys;
        const std::size_t n = std::min(R.OctaveFreqs.size(), R.DispPower.size());
        xs.reserve(n);
        ys.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            xs.push_back(R.OctaveFreqs[i]);
            ys.push_back(PowerToDB(R.DispPower[i]));
        }
        response->Replace(xs, ys);
    }
    ChartSeries* bd[4] = {T.S(SeriesRole::BassDecay0), T.S(SeriesRole::BassDecay5),
                          T.S(SeriesRole::BassDecay10), T.S(SeriesRole::BassDecay15)};
    for (ChartSeries* s : bd)
        if (s != nullptr) s->Clear();
    const std::size_t slices = std::min(R.DecayFreqs.size(), times->size());
    for (std::size_t i = 0; i < slices; ++i) {
        const DataArray& d = (*times)[i];
        if (d.size() < 4) continue;
        for (int j = 0; j < 4; ++j)
            if (bd[j] != nullptr) bd[j]->Add(R.DecayFreqs[i], d[static_cast<std::size_t>(j)] * 1000.0);
    }
}

} // namespace

extern const PageInfo kBassDecayPageInfo;
constinit const PageInfo kBassDecayPageInfo{
    .Kind = Page::BD,
    .Caption = "Bass Decay",
    .MeasMode = 5,
    .MainChart = &TLiveViewTargets::chBassMode,
    .Save2Caption = "",
    .Menus = [](PageMenus&, const PageMenuInputs&) {},
    .Capture =
        [](PageCaptureSettings& s, const PageChangeInputs& in) {
            const int k = in.rateFactor;
            s.sampleRateFFromRate = false; // the pass analyses a decimated response
            s.captureLength = 131072 * k;
            s.levelStepPosition = 128672 * k;
            s.freeRunCapture = false;
            s.syncCapture = true;
            MarkModeChange(s, in);
            s.axisRebuildRequest = in.sender != PageChangeSender::Curves1;
            s.skipCaptures = 1;
            s.samples100ms = 1200 * k;
            s.rebuildHalfSineTable = in.halfSineTableLength != 131072 * k / 4 + 1;
            s.rebuildShortInverse = in.shortInverseLength != 131072 * k;
        },
    .Prompt =
        [](int, bool) {
            return SourcePrompt{"Use ONLY Kelvora  bass sweep tracks", 0xFFFFFF};
        },
    .Draw = DrawBassDecay,
    .Make = [](const PageHost& host) -> std::unique_ptr<LivePage> {
        return std::make_unique<BassDecayPage>(host);
    },
};

} // namespace kel
