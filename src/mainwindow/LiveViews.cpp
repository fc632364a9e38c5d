/*
 * Redraws the page of the current measurement mode from one pass and keeps the chart markers on
 * their peaks. UpdateLiveViews turns away passes it must not show, resets what belongs to a single
 * update and lets the page's own Draw fill the charts while repainting is held back. EndSteps then
 * compares the margins left in EvalAbove and EvalBelow with the allowed shift. The marker
 * functions choose a table by series and search the pixel column of a marker's x value. Two free
 * functions without state work out a band caption and a gain step.
 */
#include "mainwindow/LiveViews.h"
#include "mainwindow/PageTable.h"
#include "mainwindow/UiText.h"

#include "dsp/DataMath.h"
#include "dsp/Rounding.h"
#include "io/DataMathText.h"
#include "mainwindow/AutoScale.h"
#include "widgets/KChartView.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace kel {

namespace {

// AutoGainTarget returns it for "leave the gain alone"; callers must test with isnan, as NaN
// compares unequal even to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Turns off the automatic repaint of a chart while the update fills it; every way out restores it and
// repaints once.
class OptionalGate {
public:
    // A chart that already had automatic repaint off keeps it off afterwards and gets no repaint
    // from the gate.
    explicit OptionalGate(KChartView* c) : chart_(c), was_(c != nullptr && c->AutoRepaint()) {
        if (chart_ != nullptr) chart_->SetAutoRepaint(false);
    }
    ~OptionalGate() {
        if (chart_ == nullptr) return;
        chart_->SetAutoRepaint(was_);
        if (was_) chart_->Repaint();
    }
    OptionalGate(const OptionalGate&) = delete;
    OptionalGate& operator=(const OptionalGate&) = delete;

private:
    KChartView* chart_;
    bool was_;
};

} // namespace

QString BandCentreCaption(double LowHz, double HighHz) {
    const double mean = 0.5 * (LowHz + HighHz);
    // Written as a negation so that a NaN mean is caught as well; the logarithms below need a
    // positive, finite value.
    if (!(mean > 0.0) || !std::isfinite(mean)) return QStringLiteral("0Hz");
    // Decimals for four significant digits, taken again after rounding (9999.6 becomes 10000).
    auto decimals = [](double v) { return std::max(0, 3 - static_cast<int>(std::floor(std::log10(v)))); };
    const int d = decimals(mean);
    const double scale = std::pow(10.0, d);
    double rounded = std::round(mean * scale) / scale;
    // From 1000 Hz up no decimals are left, so the whole number itself is rounded to four digits:
    // 12345.6 has the unit 10 and becomes 12350.
    if (d == 0) {
        const double unit = std::pow(10.0, std::floor(std::log10(mean)) - 3);
        rounded = std::round(mean / unit) * unit;
    }
    return TrimmedText(decimals(rounded), rounded) + QStringLiteral("Hz");
}

// h is the headroom below 16-bit full scale; the small addend keeps the logarithm finite for a
// zero peak. The gain moves in steps of 4 dB towards 12 dB of headroom, down by at most 12 dB at
// once: a peak at a tenth of full scale has h = 20 and asks for 8 dB more. Outside the 10..14 dB
// window the distance exceeds 2 dB, so the rounding yields at least one step.
double AutoGainTarget(double PeakSampleLevel, double CurrentGainDB) {
    const double h = -AmplitudeToDB(PeakSampleLevel / 32768.0 + 1e-8);
    if (h >= 10.0 && h <= 14.0) return kNaN;
    const double e = RoundHalfEven(std::max(h - 12.0, -12.0) / 4.0) * 4.0;
    return RoundHalfEven(CurrentGainDB + e);
}

// A mode without a page falls back to the spectrum chart. The result may be null, which
// OptionalGate accepts.
KChartView* TLiveViews::ActiveChart() const {
    const PageInfo* page = InfoOfMeasMode(O.MeasMode);
    return page != nullptr ? T.*(page->MainChart) : T.chSpectrum;
}

void TLiveViews::ResetDecimators() {
    Columns.Reset();
    for (SeriesDecimator& d : DistColumns) d.Reset();
}

bool TLiveViews::UpdateLiveViews(const TLivePassResults& R) {
    if (O.Closing) return false;
    // Reset before the drawing, so that EndSteps does not judge this update by the margins of an
    // earlier one.
    EvalAbove = EvalBelow = 1e20;
    // A pass of another mode (the page changed while it ran) leaves every view as it was.
    if (!O.Paused && R.WorkerMeasMode != O.MeasMode) return false;
    ResetDecimators();
    {
        OptionalGate gate(ActiveChart());
        if (!O.Paused) {
            // The impulse response is drawn on +-IRScale: a target beyond it would only clip the trace.
            IRScaleTarget = R.PeakLevel > 0.0 ? std::min(R.PeakLevel, IRScale) : IRScale;
            if (const PageInfo* page = InfoOfMeasMode(O.MeasMode)) page->Draw(*this, R);
        }
    }
    EndSteps();
    return true;
}

void TLiveViews::EndSteps() {
    const bool evaluated = O.MeasMode == 2 && O.WaterfallType == 0 && O.Evaluate && O.LimitsAt;
    if (evaluated) {
        WithinLimits = kel::WithinLimits(EvalAbove, EvalBelow, O.AllowedShift);
        ShowLimitVerdict(T.stWithin, WithinLimits ? 1 : 2);
        ChartSeries* shifted = T.S(SeriesRole::FRShifted);
        const ChartSeries* live = T.S(SeriesRole::FRMagnitude);
        if (shifted != nullptr && live != nullptr) {
            // One offset for the whole curve: the shifted trace keeps the shape of the live one.
            const double s = LimitShift(EvalAbove, EvalBelow, O.AllowedShift);
            shifted->Clear();
            for (std::size_t i = 0; i < live->Count(); ++i)
                shifted->Add(live->XValue(i), live->YValue(i) + s);
        }
    } else {
        ShowLimitVerdict(T.stWithin, 0);
    }
    // Updates turned away for closing or for another mode do not count.
    UpdateCount += 1;
}

// --- markers --------------------------------------------------------------------------------------------

TMarkerTable* TLiveViews::MarkerTableOf(const ChartSeries* Series) {
    // Needed because a series missing from T is null too: a null argument would otherwise match it
    // and get a table.
    if (Series == nullptr) return nullptr;
    if (Series == T.S(SeriesRole::SpectrumBands) || Series == T.S(SeriesRole::SpectrumFFT))
        return &SpecMarkers;
    if (Series == T.S(SeriesRole::FRMagnitude)) return &FRMarkers;
    if (Series == T.S(SeriesRole::Fundamental) || Series == T.S(SeriesRole::THD)) return &DistMarkers;
    return nullptr;
}

namespace {

// The index of the largest y in the pixel column of X, searched outward from the point nearest X.
template <class XAt, class YAt>
int PeakInColumn(std::size_t n, XAt xAt, YAt yAt, double X, const ChartSeries& Map) {
    // Binary search for the first point at or right of X. The x values must ascend and n must be
    // at least 1, which both callers check first.
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (xAt(mid) < X)
            lo = mid + 1;
        else
            hi = mid;
    }
    // An X beyond the last point leaves lo at n, hence the clamp. Of two equally near points the
    // left one is taken.
    std::size_t nearest = std::min(lo, n - 1);
    if (nearest > 0 && std::fabs(xAt(nearest - 1) - X) <= std::fabs(xAt(nearest) - X)) nearest -= 1;
    const int column = Map.CalcXPosValue(X);
    std::size_t best = nearest;
    // The test decrements i before the body runs, so the unsigned index stops at 0 without
    // wrapping. Only a strictly larger y wins, so equal peaks leave the marker on the point found
    // first.
    for (std::size_t i = nearest; i-- > 0 && Map.CalcXPosValue(xAt(i)) == column;)
        if (yAt(i) > yAt(best)) best = i;
    for (std::size_t i = nearest + 1; i < n && Map.CalcXPosValue(xAt(i)) == column; ++i)
        if (yAt(i) > yAt(best)) best = i;
    return static_cast<int>(best);
}

} // namespace

// Only Index changes; X stays where the marker was placed, so markers do not drift as the peaks
// move from pass to pass.
void TLiveViews::SnapMarkers(ChartSeries* Series) {
    TMarkerTable* table = MarkerTableOf(Series);
    if (table == nullptr || Series->Count() == 0) return;
    const auto xs = Series->XValues();
    const auto ys = Series->YValues();
    for (TChartMarker& m : *table) {
        if (m.Index < 0) continue;
        m.Index = PeakInColumn(
            xs.size(), [&](std::size_t i) { return xs[i]; }, [&](std::size_t i) { return ys[i]; }, m.X,
            *Series);
    }
}

// The points come from the arrays, while the series only selects the marker table and the pixel
// scale. Index therefore counts in the arrays.
void TLiveViews::SnapMarkersInArrays(ChartSeries* Series, const std::vector<double>& Xs,
                                     const std::vector<double>& Ys) {
    TMarkerTable* table = MarkerTableOf(Series);
    const std::size_t n = std::min(Xs.size(), Ys.size());
    if (table == nullptr || n < 2) return;
    for (TChartMarker& m : *table) {
        if (m.Index < 0) continue;
        m.Index = PeakInColumn(
            n, [&](std::size_t i) { return Xs[i]; }, [&](std::size_t i) { return Ys[i]; }, m.X, *Series);
    }
}

} // namespace kel
