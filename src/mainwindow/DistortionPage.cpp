/*
 * Builds the harmonic-distortion page and draws the measured passes on its chart. The constructor
 * creates the chart, its series and the option boxes; FillCharts and ReadOptions hand the chart
 * and the state of the boxes to the drawing, which works with those and the pass results instead
 * of the page itself. The descriptor at the end joins page, drawing, capture setup and source
 * prompt. The distortion traces get their axis both in ApplyPercentAxis, on a click, and in
 * DrawDistortion, so a change to one must be made in the other.
 */
#include "mainwindow/DistortionPage.h"
#include "mainwindow/PageParts.h"

#include "dsp/DataMath.h"
#include "dsp/Harmonics.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "engine/analysis/DistortionPass.h"
#include "io/DataMathText.h"
#include "mainwindow/AutoScale.h"
#include "widgets/KChartView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kel {

DistortionPage::DistortionPage(const PageHost& host) : LivePage(Page::Disto, "tsDisto", host) {
    QWidget* page = widget_;
    auto* row = new QHBoxLayout(page);
    const ViewDesign d = DesignAxes(ViewSection::HD, CurrentRate()->RateFactor);
    chDist = NewChart(page, "chDist", true, "Frequency [Hz]", "[dBSPL]", d.bottom, d.left);
    // This range is only a start value for the hidden axis; DrawDistortion sets 0.001 to 100,
    // logarithmic, when the percent view is on.
    chDist->RightAxis().SetAutomatic(false);
    chDist->RightAxis().SetMinMax(-100, 0);
    chDist->RightAxis().SetVisible(false);
    // The percent axis reads in percent (0.001 % to 100 %).
    chDist->RightAxis().SetOnGetAxisLabel([](const ChartAxis&, double v, QString& text) {
        if (text.isEmpty()) return;
        // The thresholds lie a little below each decade, so a tick computed as 0.00999 still
        // counts as 0.01 and gets two decimals. 0.001 gets three, 0.1 one, and 1 and above none.
        const int decimals = v < 0.0095 ? 3 : v < 0.095 ? 2 : v < 0.95 ? 1 : 0;
        std::string t;
        FloatToStrTrimmed(decimals, t, v);
        text = QString::fromStdString(t) + "%";
    });
    Own(SeriesRole::Fundamental, NewSeries(chDist, "seFund", 0x000000, 2));
    Own(SeriesRole::HD2, NewSeries(chDist, "seHD2", 0x0000FF));
    Own(SeriesRole::HD3, NewSeries(chDist, "seHD3", 0x008000));
    Own(SeriesRole::HD4, NewSeries(chDist, "seHD4", 0xFF0000));
    Own(SeriesRole::HD5, NewSeries(chDist, "seHD5", 0x800080));
    Own(SeriesRole::THD, NewSeries(chDist, "seTHD", 0x808000, 2));
    Own(SeriesRole::IP2, NewSeries(chDist, "seIP2", 0x008080));
    Own(SeriesRole::IP3, NewSeries(chDist, "seIP3", 0x404040));
    row->addWidget(chDist, 1);
    QVBoxLayout* col = SideColumn(row);
    cbAutHD = NewCheck(page, "cbAutHD", "auto", true);
    cbSmoothHD = NewSmoothingBox(page, "cbSmoothHD", "1 octave");
    cbGraphPC = NewCheck(page, "cbGraphPC", "Show As %");
    cbSweepLength = NewCheck(page, "cbSweepLength", "Ultra-Long Sweep");
    // The distortion analysis only knows the long sweep: the doubled one is not offered.
    cbSweepLength->setEnabled(UltraLongSweepAvailable);
    for (QWidget* w : std::initializer_list<QWidget*>{cbAutHD, new QLabel("smoothing", page), cbSmoothHD,
                                                      cbGraphPC, BuildHarmonicBoxes(), cbSweepLength})
        col->addWidget(w);
    cbTemme = new QCheckBox("correct for response", page);
    cbTemme->setObjectName("cbTemme");
    // Its click does nothing: the distortion traces are shown as measured.
    col->addWidget(cbTemme);
    // The sensitivity display of the driver measurement; the click goes to the driver window.
    btnDbSensHD = new QPushButton("dB Sensitivity -DISABLED-", page);
    btnDbSensHD->setObjectName("btnDbSensHD");
    btnDbSensHD->setFocusPolicy(Qt::NoFocus);
    btnDbSensHD->setVisible(false);
    // DbSensClick is tested at the click and not here, because it is assigned only after the page
    // has been built.
    QObject::connect(btnDbSensHD, &QPushButton::clicked, page, [this] {
        if (DbSensClick) DbSensClick();
    });
    col->addWidget(btnDbSensHD);
    col->addStretch();
    // The clicked signal comes from the user's click and not from setChecked, so setting a box
    // from code does not run these handlers.
    QObject::connect(cbAutHD, &QCheckBox::clicked, page, [this] { host_.Call(host_.SaveViewSettings); });
    // The traces change axis and unit at once (paused too), with the readout that already follows the box.
    QObject::connect(cbGraphPC, &QCheckBox::clicked, page, [this] {
        host_.Call(host_.FocusWindow);
        ApplyPercentAxis();
        // Without a redraw, or when it returns false, the old points would stay on the new axis.
        // The fundamental is not cleared, since it stays on the dB axis in both views.
        if (!host_.RedrawNow || !host_.RedrawNow(true))
            for (SeriesRole r :
                 {SeriesRole::THD, SeriesRole::HD2, SeriesRole::HD3, SeriesRole::HD4, SeriesRole::HD5})
                Series(r)->Clear(); // drawn in the other unit: not to be read on this axis
    });
    QObject::connect(cbSmoothHD, &QComboBox::activated, page, [this, box = cbSmoothHD] {
        if (host_.SmoothingChanged) host_.SmoothingChanged(box);
    });
    QObject::connect(cbSweepLength, &QCheckBox::clicked, page, [this] {
        // The long sweep changes the capture length, so the measurement has to be set up again,
        // but only while this page is the one measuring.
        if (host_.Current() == Page::Disto) host_.Call(host_.MeasurementChanged);
    });
    // The live series carry no legend entries.
    for (SeriesRole r : {SeriesRole::Fundamental, SeriesRole::HD2, SeriesRole::HD3, SeriesRole::HD4,
                         SeriesRole::HD5, SeriesRole::THD})
        Series(r)->SetShowInLegend(false);
}

QWidget* DistortionPage::BuildHarmonicBoxes() {
    auto* harm = new QGroupBox("show", widget_);
    harm->setObjectName("gbHarmonics");
    auto* hl = new QVBoxLayout(harm);
    hl->setContentsMargins(4, 2, 4, 2);
    hl->setSpacing(0);
    auto box = [&](QCheckBox*& b, const char* name, const char* caption, bool on) {
        b = new QCheckBox(caption, harm);
        b->setObjectName(name);
        b->setChecked(on);
        hl->addWidget(b);
        // The handler keeps the pointer of its own box, by which cbHD2Click tells which one was
        // clicked.
        QCheckBox* self = b;
        QObject::connect(b, &QCheckBox::clicked, harm, [this, self] { cbHD2Click(self); });
    };
    box(cbHD2, "cbHD2", "2nd", true);
    box(cbHD3, "cbHD3", "3rd", true);
    box(cbHD4, "cbHD4", "4th", true);
    box(cbHD5, "cbHD5", "5th", true);
    box(cbTHD, "cbTHD", "THD", true);
    box(cbIP2, "cbIP2", "IP2", false);
    box(cbIP3, "cbIP3", "IP3", false);
    return harm;
}

// Shared click handler of the harmonic boxes. It switches only the trace of the clicked box.
// DrawDistortion feeds the inactive traces as well, but leaves them out when it scales the level
// axis and chooses the title.
void DistortionPage::cbHD2Click(QCheckBox* box) {
    Series(SeriesRole::IP2)->SetActive(false);
    Series(SeriesRole::IP3)->SetActive(false);
    const std::pair<QCheckBox*, SeriesRole> links[] = {{cbHD2, SeriesRole::HD2},
                                                       {cbHD3, SeriesRole::HD3},
                                                       {cbHD4, SeriesRole::HD4},
                                                       {cbHD5, SeriesRole::HD5},
                                                       {cbTHD, SeriesRole::THD}};
    for (const auto& [b, role] : links)
        if (b == box) Series(role)->SetActive(b->isChecked());
}

// Null for every other role, so a caller must be ready for a page without the chart it asks for.
KChartView* DistortionPage::Chart(ChartRole role) const {
    return role == ChartRole::Distortion ? chDist : nullptr;
}

void DistortionPage::FillCharts(TLiveViewTargets& t) const {
    t.chDist = chDist;
}

// Moves the distortion traces between the two axes; the fundamental is left out because it is
// drawn in dB in both views. The range of the percent axis is not touched here.
void DistortionPage::ApplyPercentAxis() {
    const bool percent = cbGraphPC->isChecked();
    chDist->RightAxis().SetVisible(percent);
    for (SeriesRole r : {SeriesRole::THD, SeriesRole::HD2, SeriesRole::HD3, SeriesRole::HD4, SeriesRole::HD5})
        Series(r)->SetVertAxis(percent ? VertAxis::Right : VertAxis::Left);
}

void DistortionPage::ReadOptions(TLiveViewOptions& o) const {
    o.AutHD = cbAutHD->isChecked();
    o.GraphPC = cbGraphPC->isChecked();
}

namespace {

// The fundamental, the total distortion and harmonics 2..5 (each up to where it is usable), in dB or as
// percent of the fundamental on the right-hand axis.
void DrawDistortion(TLiveViews& v, const TLivePassResults& R) {
    const TLiveViewTargets& T = v.T;
    const TLiveViewOptions& O = v.O;
    ChartSeries* series[6] = {T.S(SeriesRole::Fundamental), T.S(SeriesRole::HD2), T.S(SeriesRole::HD3),
                              T.S(SeriesRole::HD4),         T.S(SeriesRole::HD5), T.S(SeriesRole::THD)};
    auto& dist = v.DistColumns;
    for (int i = 0; i < 6; ++i) {
        // A missing series is bound too: its decimator then ignores every point, so the loop below
        // needs no null checks.
        dist[static_cast<std::size_t>(i)].Bind(series[i]);
        if (series[i] != nullptr) series[i]->Clear();
    }
    // Indexed by the harmonic's order, unlike the series array, where the 2nd harmonic has index
    // 1. Each order has its own highest usable frequency.
    double limit[6] = {};
    for (int n = 1; n <= 5; ++n) limit[n] = 0.82 * UsableBandEdge(n, static_cast<int>(R.SampleRate));
    SetVisible(T.lbSynchHD, !R.ImpulseFound && O.MicDetected);
    // Reset before the early returns, so that a pass without a fundamental does not keep the peak
    // of an earlier one.
    v.Scaler.TracePeakLevel = -1e20;
    if (R.Fundamental.empty()) return;
    v.ViewsDirty = false;

    const bool smoothed = R.SmoothOctaves > 0.0;
    Values freqs = smoothed ? R.OctaveFreqs : R.HarmonicFreqs;
    // Smoothed data is drawn to its end. Otherwise the last index is the bin of 20000 Hz times
    // RateFactor: with bins 0.5 Hz apart and a factor of 1 that is 40000.
    long long last = smoothed ? static_cast<long long>(freqs.size()) - 1
                              : RoundToInt(R.RateFactor / (R.SampleRate / R.SweepSegLength) * 20000.0);
    // Cut to the shorter of the two arrays, since the loop indexes both directly. Empty
    // frequencies give -1, and nothing is drawn.
    last = std::min<long long>(
        {last, static_cast<long long>(freqs.size()) - 1, static_cast<long long>(R.Fundamental.size()) - 1});
    if (last < 0) return;

    const bool pc = O.GraphPC;
    if (T.chDist != nullptr) {
        ChartAxis& right = T.chDist->RightAxis();
        if (pc) {
            right.SetLogarithmic(true);
            right.SetMinMax(0.001, 100.0);
        }
        right.SetVisible(pc);
    }
    for (int i = 1; i < 6; ++i)
        if (series[i] != nullptr) series[i]->SetVertAxis(pc ? VertAxis::Right : VertAxis::Left);

    double maxFund = -1000.0;
    double peak[6] = {-1e20, -1e20, -1e20, -1e20, -1e20, -1e20}; // each trace's highest level (dB)
    long long prev = -1;
    // The step grows with the index: 1 below 300, 2 from 300, 11 at 3000. High frequencies,
    // crowded on a logarithmic axis, are thus read more sparsely before the decimator thins them
    // further.
    for (long long i = 0; i <= last;) {
        const std::size_t k = static_cast<std::size_t>(i);
        const double f = freqs[k];
        const double fund = R.Fundamental[k];
        if (fund > -100.0) {
            dist[0].Add(fund, f);
            maxFund = std::max(maxFund, fund);
        }
        const double thd = At(R.THD, k, -1000.0);
        // Percentages refer to the power sum of the fundamental and the total distortion, so the
        // total cannot exceed 100 %. With 90 dB and 50 dB the reference is about 90.0004 dB and
        // the total shows as about 1 %; with two equal levels it shows as 70.7 %.
        const double ref = PowerToDB(DBToPower(fund) + DBToPower(thd));
        auto shown = [&](double x) { return pc ? 100.0 * std::pow(10.0, (x - ref) / 20.0) : x; };
        if (thd > -100.0) {
            dist[5].Add(shown(thd), f);
            // Peaks are kept in dB even when the trace is drawn in percent, because they are
            // compared with the level axis.
            peak[5] = std::max(peak[5], thd);
        }
        for (int h = 0; h < 4; ++h) {
            const double x = At(R.Harmonics[static_cast<std::size_t>(h)], k, -1000.0);
            // Index h stands for order h + 2, so the 2nd harmonic uses limit[2] and series 1.
            // Values at or below -100 dB are left out, as in the other traces.
            if (x > -100.0 && f <= limit[h + 2]) {
                dist[static_cast<std::size_t>(h + 1)].Add(shown(x), f);
                peak[h + 1] = std::max(peak[h + 1], x);
            }
        }
        prev = i;
        i += i / 300 + 1;
        // A step beyond the end is pulled back to the last point once, so the trace reaches its
        // end; prev then equals last and the loop stops.
        if (i > last && prev != last) i = last;
    }
    // Each decimator still holds the extremes of its last column. They must be in the series
    // before the points are counted and the markers snapped.
    for (SeriesDecimator& d : dist) d.Flush();
    v.Scaler.TracePeakLevel = maxFund;
    // The level axis is to show every distortion trace whose box is ticked: the weakest one's peak.
    // In percent the harmonics have their own axis; only the fundamental places the level axis.
    double weakest = 1e20;
    for (int i = 1; i < 6; ++i)
        if (series[i] != nullptr && series[i]->Active() && peak[i] > -1e19)
            weakest = std::min(weakest, peak[i]);
    // With no ticked trace that has a peak, or in percent, the scaler receives -1e20 in place of a
    // level.
    if (weakest == 1e20 || pc) weakest = -1e20;
    if (O.AutHD && T.chDist != nullptr)
        v.Scaler.AutoScaleDistortion(T.chDist->LeftAxis(), R.ImpulseFound, weakest);
    // The first passes after entering the page may show the fundamental alone or with only some of the
    // distortion traces: none drawn yet, or some under the level axis, which the automatic scale moves
    // a pass or two later. The operator is told that they are on their way.
    if (T.chDist != nullptr) {
        // Read after the automatic scaling, so the test uses the axis as this pass leaves it.
        const double bottom = T.chDist->LeftAxis().Minimum();
        bool wanted = false, drawn = false, under = false;
        for (int i = 1; i < 6; ++i) {
            if (series[i] == nullptr || !series[i]->Active()) continue;
            wanted = true;
            if (series[i]->Count() == 0) continue;
            drawn = true;
            under = under || (!pc && peak[i] <= bottom);
        }
        // A trace under the axis counts only with automatic scaling, as a fixed axis would not
        // move to show it. With the bottom at 20 dB, a peak of 15 dB keeps the message up. With no
        // box ticked there is nothing to wait for.
        const bool toCome = wanted && (!drawn || (O.AutHD && under));
        T.chDist->SetTitle(toCome ? QString(kHarmonicsToCome) : QString());
    }
    v.SnapMarkers(series[5]);
    v.SnapMarkers(series[0]);
}

} // namespace

// A const object at namespace scope is local to its source file by default; this declaration gives
// the descriptor external linkage, so other files can refer to it.
extern const PageInfo kDistortionPageInfo;
constinit const PageInfo kDistortionPageInfo{
    .Kind = Page::Disto,
    .Caption = "H.Distortion",
    .MeasMode = 3,
    .MainChart = &TLiveViewTargets::chDist,
    .Save2Caption = "",
    .Menus = [](PageMenus& m, const PageMenuInputs&) { m.mSpkrPower = true; },
    .Capture =
        [](PageCaptureSettings& s, const PageChangeInputs& in) {
            const int k = in.rateFactor;
            s.levelStepPosition = 242944 * k;
            // The ultra-long sweep doubles the capture: with a rate factor of 2 it takes 1048576
            // samples instead of 524288. The level step position and the table lengths below
            // depend on the rate factor alone.
            s.captureLength = 262144 * k * (in.ultraLongSweep ? 2 : 1);
            s.freeRunCapture = false;
            s.syncCapture = true;
            MarkModeChange(s, in);
            s.smoothingReapplied = in.sender != PageChangeSender::None;
            s.axisRebuildRequest = in.sender != PageChangeSender::Curves1;
            s.skipCaptures = 1;
            s.samples100ms = 9600 * k;
            // Tables are rebuilt only when their length no longer fits the rate. For a factor of 1
            // the sine table needs 65537 entries, a quarter of 262144 plus one.
            s.rebuildMainSineTable = in.mainSineTableLength != 262144 * k / 4 + 1;
            s.rebuildLongInverse = in.longInverseLength != 262144 * k;
        },
    .Prompt =
        [](int, bool ultraLongSweep) {
            return SourcePrompt{ultraLongSweep ? "Use ONLY Kelvora  ULTRA long sweep tracks"
                                               : "Use ONLY Kelvora  long sweep tracks",
                                0xFFFFFF};
        },
    .Draw = DrawDistortion,
    .Make = [](const PageHost& host) -> std::unique_ptr<LivePage> {
        return std::make_unique<DistortionPage>(host);
    },
};

} // namespace kel
