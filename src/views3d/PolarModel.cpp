/*
 * Turns curves measured at different angles into a level map, and supplies the grids, button
 * steps, colour classes and axis ticks used to draw it. Compute does the heavy work once: it
 * resamples the usable curves onto a shared logarithmic frequency grid, sorts and normalises them,
 * pads both ends and stores spline slopes. Row then evaluates a single angle from those tables,
 * and ClassifyPolarLevel decides what a level shows. Row and PaddedLevel have levels to give only
 * after Compute has returned Ok.
 */
#include "views3d/PolarModel.h"

#include "curves/AddedCurveStore.h"
#include "dsp/DataMath.h"
#include "dsp/ErrorReporter.h"
#include "dsp/FreqAxis.h"
#include "dsp/Spline.h"
#include "io/DataMathText.h"
#include "io/FrdFile.h"
#include "views3d/ColorScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace kel {

namespace {

// Nearest integer, ties to even.
int Nearest(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// Both lists must stay in ascending order, because StepThrough takes the first larger or the last
// smaller entry.
constexpr std::array<int, 6> kSpans{90, 120, 150, 180, 240, 360};
constexpr std::array<int, 5> kRanges{5, 10, 15, 25, 30};

// Value need not be in the list: a span of 100 goes up to 120 and down to 90. At an end the end
// value comes back, so 360 stays 360 going up.
template <std::size_t N> int StepThrough(const std::array<int, N>& Steps, int Value, bool Up) {
    if (Up) {
        for (int s : Steps)
            if (s > Value) return s;
        return Steps.back();
    }
    for (auto it = Steps.rbegin(); it != Steps.rend(); ++it)
        if (*it < Value) return *it;
    return Steps.front();
}

} // namespace

// ---- the store as a curve source ----------------------------------------------------------------------

int AddedCurveSource::SlotCount() const {
    return AddedCurveSlots;
}
bool AddedCurveSource::Used(int Slot) const {
    // Slot is not checked here or in the accessors below; it must lie in 0..SlotCount()-1.
    return store_.AddedCurves[static_cast<std::size_t>(Slot)].AddedUsed;
}
const DataArray& AddedCurveSource::Freqs(int Slot) const {
    return store_.AddedCurves[static_cast<std::size_t>(Slot)].AddedSeries.X;
}
const DataArray& AddedCurveSource::Levels(int Slot) const {
    return store_.AddedCurves[static_cast<std::size_t>(Slot)].AddedSeries.Y;
}
double AddedCurveSource::Angle(int Slot) const {
    return store_.AddedCurves[static_cast<std::size_t>(Slot)].AddedOrder;
}

// ---- layout and grids -------------------------------------------------------------------------------

PolarLayout ComputePolarLayout(int PW, int PH) {
    PolarLayout L;
    L.PW = PW;
    L.PH = PH;
    L.X0 = 40 + 1;
    L.X1 = PW - 25 - 12 - 2 - 1;
    L.W = L.X1 - L.X0 - 2;
    L.Y1 = PH - 40 - 1;
    // Y0 shifts by one pixel so that H comes out even: PH = 420 gives Y1 = 379, Y0 = 57, H = 320,
    // and PH = 421 gives 380, 56, 322. The mirrored rectangular map can then pair row r with H - 1
    // - r with no middle row left over.
    L.Y0 = (L.Y1 - 56) % 2 == 0 ? 55 + 1 : 55 + 2;
    L.H = L.Y1 - L.Y0 - 2;
    L.D = Nearest(0.45 * L.W);
    L.C = Nearest(0.7 * L.H);
    return L;
}

PolarGridSize RectangularGridSize(const PolarLayout& L) {
    return {L.W, L.H};
}

PolarGridSize PerspectiveGridSize(const PolarLayout& L, double Density) {
    // Density scales both directions, so doubling it makes about four times as many points. C =
    // 224, D = 152 and Density 1 give 896 frequencies by 958 angles.
    return {Nearest(4.0 * L.C * Density), Nearest(6.3 * L.D * Density)};
}

DataArray RectangularAngleGrid(int Na, int Span) {
    DataArray a(static_cast<std::size_t>(std::max(Na, 0)));
    for (int k = 0; k < Na; ++k)
        a[static_cast<std::size_t>(k)] = -Span / 2.0 + k * static_cast<double>(Span) / Na;
    return a;
}

DataArray PerspectiveAngleGrid(int Na) {
    DataArray a(static_cast<std::size_t>(std::max(Na, 0)));
    // +180 is not part of the grid, because it is the same direction as -180.
    for (int k = 0; k < Na; ++k) a[static_cast<std::size_t>(k)] = -180.0 + k * 360.0 / Na;
    return a;
}

// ---- steppers -----------------------------------------------------------------------------------

int StepAngleSpan(int Span, bool Up) {
    return StepThrough(kSpans, Span, Up);
}

int StepDBRange(int Range, bool Up) {
    return StepThrough(kRanges, Range, Up);
}

std::optional<double> StepStartFreq(double Start, double Stop, bool Up) {
    const double c = Up ? NextNiceUp(Start) : NextNiceDown(Start);
    if (c > 4.0 && c < Stop) return c;
    return std::nullopt;
}

std::optional<double> StepStopFreq(double Start, double Stop, bool Up) {
    const double c = Up ? NextNiceUp(Stop) : NextNiceDown(Stop);
    if (c > Start && c < 41000.0) return c;
    return std::nullopt;
}

double RotatePolar(double Rotation, double By) {
    return WrapPhase(180, Rotation + By);
}

// ---- levels to colours ----------------------------------------------------------------------------

PolarContours MakePolarContours(bool On, int Range) {
    PolarContours c;
    c.On = On;
    // For Range 25 the lines sit at -5, -10, -15 and -20 dB with h = 0.125.
    for (int k = 1; k <= 4; ++k) c.L[k - 1] = -k * Range / 5.0;
    c.h = Range / 200.0;
    return c;
}

bool IsOnContour(const PolarContours& C, double v) {
    if (!C.On) return false;
    const double h = C.h;
    // The upper two bands exclude their lower edge and include their upper one, the lower two the
    // reverse. For Range 25 the first is -5.125 < v <= -4.875 and the third -15.125 <= v <
    // -14.875.
    return (C.L[0] - h < v && v <= C.L[0] + h) || (C.L[1] - h < v && v <= C.L[1] + h) ||
           (C.L[2] - h <= v && v < C.L[2] + h) || (C.L[3] - h <= v && v < C.L[3] + h);
}

// The output argument is written only when PolarCell::Colour is returned; otherwise the caller's
// value stays. At Range 25, -10 dB reads the table at 0.6 and 0 dB at 1.
PolarCell ClassifyPolarLevel(double v, int Range, const PolarContours& C, std::uint32_t& Colour) {
    if (!(v >= -100.0)) return PolarCell::NoData; // NaN included
    if (IsOnContour(C, v)) return PolarCell::Contour;
    if (v < -Range) return PolarCell::BelowRange;
    Colour = ColorTableAt(v / Range + 1.0);
    return PolarCell::Colour;
}

// ---- labels ---------------------------------------------------------------------------------------

std::string PolarDegreesText(double Degrees) {
    std::string s;
    FloatToStrTrimmed(1, s, Degrees);
    if (s == "-0") s = "0";
    return s + "\u00B0";
}

std::vector<PolarTick> PolarAngleTicks(const PolarLayout& L, int Span) {
    std::vector<PolarTick> t;
    double y = L.Y0 + 1;
    const double step = Span / 12.0;
    for (int i = 0;; ++i) {
        const double v = -Span / 2.0 + i * step;
        // The spans StepAngleSpan offers divide by 12 without rounding error, so the thirteenth
        // tick lands exactly on Span / 2 and is kept: 180 gives -90, -75, ... 90.
        if (v > Span / 2) break;
        t.push_back({v, static_cast<int>(y), true, PolarDegreesText(v)});
        y = std::trunc(y + (L.H - 2) / 12.0);
    }
    return t;
}

std::vector<PolarTick> PolarDBTicks(const PolarLayout& L, int Range) {
    std::vector<PolarTick> t;
    double y = L.Y0 + 1;
    for (int i = 0;; ++i) {
        const double d = i * Range / 5.0;
        if (d > Range) break;
        std::string s;
        FloatToStrTrimmed(1, s, -d);
        // For the first tick -d is negative zero, which could otherwise show a minus sign.
        if (i == 0) s = "0";
        t.push_back({-d, static_cast<int>(y), true, s});
        y = std::trunc(y + (L.H - 2) / 5.0);
    }
    return t;
}

namespace {

// Frequencies of the axis ticks: from the start truncated to its leading digit, one step of the
// current decade at a time; Place gives a tick's pixel, Keep says whether it still fits.
template <typename Place, typename Keep>
std::vector<PolarTick> FreqTicks(double Start, Place place, Keep keep) {
    std::vector<PolarTick> t;
    if (!(Start > 0.0)) return t;
    double D = 1.0;
    double f = TruncToOneDigit(D, Start);
    // The counter bounds the loop in case keep never turns false.
    for (int guard = 0; guard < 1000; ++guard) {
        // Truncation can land below the start: 550 begins at 500, which is skipped, so the first
        // tick is 600. The factor lets a tick equal to the start pass despite rounding.
        if (f >= Start * 0.9999) {
            const int pos = place(f);
            if (!keep(pos)) break;
            PolarTick tick{f, pos, RoundTo125(f) == f, {}};
            if (tick.Labelled) FormatSI(5, tick.Text, f);
            t.push_back(tick);
        }
        // f + D uses the old step, and the call then updates D for the decade reached: 900 is
        // followed by 1000, then 2000.
        f = TruncToOneDigit(D, f + D);
    }
    return t;
}

} // namespace

std::vector<PolarTick> PolarFreqTicks(const PolarLayout& L, double Start, double Stop) {
    // p is pixels per decade. With W = 337 and 500 to 40000 Hz it is about 177, so 1000 Hz falls
    // 53 pixels right of X0 + 1.
    const double p = L.W / std::log10(Stop / Start);
    return FreqTicks(
        Start, [&](double f) { return static_cast<int>(std::log10(f / Start) * p + L.X0 + 1); },
        [&](int x) { return x <= L.X1 - 12; });
}

std::vector<PolarTick> PolarCylinderTicks(double Start, double /*Stop*/, double PixelsPerDecade, int Yb,
                                          int Yt, int HalfText) {
    return FreqTicks(
        Start, [&](double f) { return static_cast<int>(Yb - std::log10(f / Start) * PixelsPerDecade); },
        [&](int y) { return y >= Yt + HalfText; });
}

// ---- the computation ------------------------------------------------------------------------------

PolarStatus PolarModel::Compute(const PolarCurveSource& Source, double Start, double Stop, int Nf,
                                bool CheckAngleRange) {
    // Results of an earlier run are emptied first, so a return before Ok leaves no old levels for
    // Row to show.
    freqs_.clear();
    angles_.clear();
    slots_.clear();
    levels_.clear();
    s0_.clear();
    s1_.clear();
    holes_.clear();
    anyHole_ = false;
    nf_ = 0;
    if (Nf < 2 || !MakeLogAxis(Nf, freqs_, Start, Stop)) return PolarStatus::TooFewCurves;
    nf_ = Nf;
    const double lnq = std::log(Stop / Start) / (Nf - 1);

    // Gather: used slots from the first, up to the first unused one. A curve without two points or
    // with a first frequency at or below 0 cannot be placed on the grid and is left out.
    struct Gathered {
        int slot;
        double angle;
        DataArray level;
    };
    std::vector<Gathered> curves;
    const int slotCount = std::min(Source.SlotCount(), PolarMaxCurves);
    DataArray X, Y;
    // The loop ends at the first unused slot: with slots 0, 1 and 3 in use, slot 3 is never read.
    for (int i = 0; i < slotCount && Source.Used(i); ++i) {
        SeriesToArrays(X, Y, Source.Freqs(i), Source.Levels(i));
        if (X.size() < 2 || !(X.front() > 0.0)) continue;
        Gathered g{i, Source.Angle(i), {}};
        ConstrainedSplineInterpolate(X, Y, freqs_, g.level);
        // The spline also fills grid points outside the measured band, so those are overwritten
        // below. For 500 to 40000 Hz on 337 points, a curve starting at 1000 Hz gets n = 53 and
        // loses points 0 to 52.
        const int n = Nearest(std::log(X.front() / Start) / lnq);
        const int m = Nearest(std::log(X.back() / Start) / lnq);
        for (int f = 0; f < Nf; ++f)
            if (f < n || f > m) g.level[static_cast<std::size_t>(f)] = PolarNoData;
        curves.push_back(std::move(g));
    }
    if (curves.size() < 3) return PolarStatus::TooFewCurves;
    // This comes before the sort because a NaN angle would break the ordering that stable_sort
    // needs.
    for (const Gathered& g : curves)
        if (!std::isfinite(g.angle) || (CheckAngleRange && (g.angle < -180.0 || g.angle > 180.0)))
            return PolarStatus::AngleOutOfRange;

    // Ascending angles, one curve per angle: of equal angles the lower slot stays.
    std::stable_sort(curves.begin(), curves.end(),
                     [](const Gathered& a, const Gathered& b) { return a.angle < b.angle; });
    // std::unique compares neighbours only, so it depends on the sort. Four curves at 0, 0, 30 and
    // 60 leave three, which is still enough.
    curves.erase(std::unique(curves.begin(), curves.end(),
                             [](const Gathered& a, const Gathered& b) { return a.angle == b.angle; }),
                 curves.end());
    if (curves.size() < 3) return PolarStatus::TooFewAngles;

    // The loudest point of all curves in the band becomes 0 dB.
    double G = PolarNoData;
    for (const Gathered& g : curves)
        for (double v : g.level) G = std::max(G, v);
    if (G < -1e11) return PolarStatus::NoDataInBand;
    // Points without data shift too and end near PolarNoData, not exactly on it, so the tests
    // below compare with PolarNoData / 2.
    for (Gathered& g : curves)
        for (double& v : g.level) v -= G;

    // A curve without data at a frequency takes no part in the interpolation there: between the curves
    // that have data its place is taken by their spline, so a curve measured over a narrower band does
    // not blank its neighbours. Beyond the outermost curves with data it stays without data.
    const std::size_t nc = curves.size();
    holes_.assign(nc * static_cast<std::size_t>(Nf), 0);
    {
        DataArray xs, ys, at(1), v;
        for (std::size_t f = 0; f < static_cast<std::size_t>(Nf); ++f) {
            // xs and ys are collected before anything is filled in, so a filled value never
            // supports another curve at this frequency.
            xs.clear();
            ys.clear();
            for (const Gathered& g : curves)
                if (g.level[f] > PolarNoData / 2) {
                    xs.push_back(g.angle);
                    ys.push_back(g.level[f]);
                }
            if (xs.size() == nc) continue;
            anyHole_ = true;
            for (std::size_t c = 0; c < nc; ++c) {
                Gathered& g = curves[c];
                if (g.level[f] > PolarNoData / 2) continue;
                // The flag is set even when the gap is filled from the neighbours, since
                // BlankHoles must still blank rows close to this curve's angle.
                holes_[c * static_cast<std::size_t>(Nf) + f] = 1;
                if (xs.size() >= 2 && g.angle > xs.front() && g.angle < xs.back()) {
                    at[0] = g.angle;
                    ConstrainedSplineInterpolate(xs, ys, at, v);
                    g.level[f] = v[0];
                }
            }
        }
    }

    first_ = curves.front().angle;
    last_ = curves.back().angle;
    for (const Gathered& g : curves) slots_.push_back(g.slot);

    // Padding: the end curves hold for half a degree, then no data within one degree.
    const std::size_t P = curves.size() + 4;
    const std::size_t nf = static_cast<std::size_t>(Nf);
    angles_.reserve(P);
    // Rows 0 and P - 1 keep this PolarNoData, while rows 1 and P - 2 repeat the end curves. Curves
    // at 0, 30 and 60 become seven rows at -1, -0.5, 0, 30, 60, 60.5 and 61.
    levels_.assign(P * nf, PolarNoData);
    angles_.push_back(first_ - 1.0);
    angles_.push_back(first_ - 0.5);
    for (const Gathered& g : curves) angles_.push_back(g.angle);
    angles_.push_back(last_ + 0.5);
    angles_.push_back(last_ + 1.0);
    auto setRow = [&](std::size_t i, const DataArray& l) {
        std::copy(l.begin(), l.end(), levels_.begin() + i * nf);
    };
    setRow(1, curves.front().level);
    for (std::size_t c = 0; c < curves.size(); ++c) setRow(c + 2, curves[c].level);
    setRow(P - 2, curves.back().level);

    // The spline's end slopes of every interval, column by column.
    s0_.assign((P - 1) * nf, 0.0);
    s1_.assign((P - 1) * nf, 0.0);
    DataArray column(P);
    for (std::size_t f = 0; f < nf; ++f) {
        for (std::size_t i = 0; i < P; ++i) column[i] = levels_[i * nf + f];
        // Interval k lies between padded rows k - 1 and k, and its slopes are stored at k - 1. Row
        // uses the same numbering, so both must change together.
        for (std::size_t k = 1; k < P; ++k)
            SplineIntervalSlopes(angles_, column, k, s0_[(k - 1) * nf + f], s1_[(k - 1) * nf + f]);
    }
    return PolarStatus::Ok;
}

double PolarModel::PaddedLevel(int i, int f) const {
    // Indices are not checked: i runs from 0 to CurveCount() + 3, and the first measured curve is
    // i = 2.
    return levels_[static_cast<std::size_t>(i) * static_cast<std::size_t>(nf_) + static_cast<std::size_t>(f)];
}

void PolarModel::Row(double A, DataArray& Out) const {
    const std::size_t nf = static_cast<std::size_t>(nf_);
    Out.resize(nf);
    if (angles_.size() < 2) {
        std::fill(Out.begin(), Out.end(), PolarNoData);
        return;
    }
    const std::size_t h = angles_.size() - 1;
    const double* lv = levels_.data();
    if (A < angles_[0] || A > angles_[h]) {
        // Beyond the padded ends the end interval continues as a straight line.
        const std::size_t e = A < angles_[0] ? 1 : h;
        // The outermost padded row holds PolarNoData, so the extended line stays far below the
        // -100 dB that ClassifyPolarLevel asks for.
        const double dx = GuardedDifference(angles_[e - 1], angles_[e]);
        for (std::size_t f = 0; f < nf; ++f) {
            const double y0 = lv[(e - 1) * nf + f], y1 = lv[e * nf + f];
            const double m = (y1 - y0) / dx;
            Out[f] = m * A + (y1 - m * angles_[e]);
        }
        return;
    }
    const std::size_t k = SplineIntervalOf(angles_, A);
    const double dx = angles_[k] - angles_[k - 1];
    // The weights depend on the angle alone, so one set serves all nf frequencies.
    const SplineWeights w = SplineWeightsAt(angles_[k - 1], angles_[k], A);
    const double* y0 = lv + (k - 1) * nf;
    const double* y1 = lv + k * nf;
    const double* s0 = s0_.data() + (k - 1) * nf;
    const double* s1 = s1_.data() + (k - 1) * nf;
    bool failed = false;
    for (std::size_t f = 0; f < nf; ++f) {
        const double r = SplineCubic(w, y0[f], y1[f], s0[f], s1[f], dx);
        // A result that is not finite is replaced by the straight line between the two rows. The
        // message goes out once per row, however many frequencies failed.
        if (std::isfinite(r)) {
            Out[f] = r;
        } else {
            failed = true;
            Out[f] = w.a * y0[f] + w.b * y1[f];
        }
    }
    if (failed) ReportMessage("Math error during curve fitting!");
    if (anyHole_) BlankHoles(A, Out);
}

void PolarModel::BlankHoles(double A, DataArray& Out) const {
    // The measured curves are the padded ones from index 2 on, in ascending angle.
    const std::size_t nc = slots_.size();
    const std::size_t nf = static_cast<std::size_t>(nf_);
    const auto first = angles_.begin() + 2;
    // The search needs the ascending order made in Compute. For A = 30.3 the loop visits curves
    // from 29.8 to 30.8, so one at 30 blanks its gaps in this row.
    const auto from = std::lower_bound(first, first + static_cast<std::ptrdiff_t>(nc), A - 0.5);
    for (auto it = from; it != first + static_cast<std::ptrdiff_t>(nc) && *it <= A + 0.5; ++it) {
        const std::uint8_t* hole = holes_.data() + static_cast<std::size_t>(it - first) * nf;
        for (std::size_t f = 0; f < nf; ++f)
            if (hole[f]) Out[f] = PolarNoData;
    }
}

} // namespace kel
