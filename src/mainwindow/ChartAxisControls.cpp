/*
 * Works out new limits for the chart buttons from plain numbers and keeps no state of its own. The
 * decibel expand and compress rules round the present span to whole dB, take a twelfth of it as
 * the division, step that along a number series and have Twelve rebuild the limits around the old
 * centre. Frequency rules step one limit and then test it against its range and the opposite
 * limit. An empty result tells the caller to leave the axis alone.
 */
#include "mainwindow/ChartAxisControls.h"

#include "dsp/DataMath.h"
#include "dsp/Rounding.h"

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

// Relative slack for comparing values that went through a series step (2 x 0.0001 is not exactly
// 0.0002 in binary).
constexpr double kSlack = 1e-9;

// The tolerance grows with the size of x but never falls below 1e-9, so numbers near zero are
// still compared with some slack.
bool Whole(double x) {
    return std::fabs(x - RoundHalfEven(x)) <= kSlack * std::max(1.0, std::fabs(x));
}

// Twelve divisions of d dB around centre c; the centre is moved onto the grid of step `grid` so the
// labels stay on round values (the grid actually used, so a centre never jumps by a foreign factor).
AxisLimits Twelve(double c, double n, double grid, double increment) {
    // With grid 2 a centre of -7 gives -3.5, which rounds half to even to -4, so the centre
    // becomes -8 and a 24 dB axis runs from -20 to 4.
    if (grid > 0 && !Whole(c / grid)) c = RoundHalfEven(c / grid) * grid;
    return {c - n / 2.0, c + n / 2.0, increment};
}

// Steps 5 to 7 of the frequency-response expand and compress, from dB per division d.
AxisLimits FRespFromDivision(double c, double d) {
    const double n = RoundHalfEven(d * 12.0);
    d = n / 12.0;
    // A division of 0.25 gives a 3 dB span with lines every 0.25 dB, and 0.5 gives 6 dB with lines
    // every 0.5 dB. From 1 dB on the increment is a whole number.
    const double inc = d < 0.49 ? 0.25 : d >= 1.0 ? RoundHalfEven(d) : 0.5;
    return Twelve(c, n, inc, inc);
}

// Steps 3 to 5 of the 1-2-5 expand and compress, from dB per division d.
AxisLimits From125Division(double c, double d) {
    const double n = RoundHalfEven(d * 12.0);
    d = n / 12.0;
    const double inc = d < 1.0 ? 0.5 : RoundHalfEven(d);
    // The centre snaps to the division while the lines use inc; the two can differ below 1 dB,
    // where inc stays at 0.5.
    return Twelve(c, n, d, inc);
}

} // namespace

// --- frequency axes ---------------------------------------------------------------------------------

std::optional<double> StepFreqMinimum(double min, double max, bool up) {
    const double v = up ? NextNiceUp(min) : NextNiceDown(min);
    if (v < kFreqFloor * (1 - kSlack) || v >= max) return std::nullopt;
    return v;
}

std::optional<double> StepFreqMaximum(double min, double max, bool up) {
    double v = up ? NextNiceUp(max) : NextNiceDown(max);
    // From 40000 Hz the next step up is 50000, which is replaced by 40000, so the button stops
    // there. The replacement comes before the test against min, so a minimum at or above 40000
    // still refuses it.
    if (RoundHalfEven(v) > kFreqReplaceAbove) v = kFreqReplacement;
    if (v <= min) return std::nullopt;
    return v;
}

std::optional<double> StepDistMaximum(double min, double max, bool up, int rateFactor) {
    const double v = up ? NextNiceUp(max) : NextNiceDown(max);
    // Only a step up meets the ceiling, so a maximum already above it can still come down. At
    // rateFactor 1 a step from 10000 to 15000 is refused.
    if (up && RoundHalfEven(v) > 12000.0 * rateFactor) return std::nullopt;
    if (v <= min) return std::nullopt;
    return v;
}

std::optional<double> StepBassMinimum(double min, double max, bool up) {
    const double v = up ? NextUp152357(min) : NextDown152357(min);
    if (v < kFreqFloor * (1 - kSlack) || v >= max) return std::nullopt;
    return v;
}

std::optional<double> StepBassMaximum(double min, double max, bool up) {
    const double v = up ? NextUp152357(max) : NextDown152357(max);
    if (v > kBassCeiling * (1 + kSlack) || v <= min) return std::nullopt;
    return v;
}

// --- vertical dB axes -------------------------------------------------------------------------------

std::optional<AxisLimits> ExpandFResp(const AxisLimits& a, AxisSender sender) {
    const double s = RoundHalfEven(a.max - a.min);
    const double c = a.min + s / 2.0;
    if (s < RoundHalfEven(0.25 * 24.0)) return std::nullopt;
    double d = s < 11.9 ? 0.25 : NextDown12356(s / 12.0);
    if (sender == AxisSender::Resnap) d = NextUp12356(d);
    // At a 12 dB span the step below 1 is 0.6, which would round to a 7 dB axis. Taking 0.5 gives
    // 6 dB and lines every 0.5 dB.
    if (d >= 0.55 && d <= 0.65) d = 0.5;
    return FRespFromDivision(c, d);
}

std::optional<AxisLimits> CompressFResp(const AxisLimits& a) {
    const double s = RoundHalfEven(a.max - a.min);
    const double c = a.min + s / 2.0;
    if (s > 120.0) return std::nullopt;
    double d = NextUp12356(s / 12.0);
    // Going up, the same 0.6 is passed over for 1, so a 6 dB span opens to 12 dB.
    if (d >= 0.55 && d <= 0.7) d = 1.0;
    return FRespFromDivision(c, d);
}

AxisLimits ShiftFResp(const AxisLimits& a, bool traceUp) {
    const double span = a.max - a.min;
    const double max = RoundHalfEven(a.max * 4.0) / 4.0;
    const double min = max - span;
    // For a 12 dB span round(4) / 4 gives 1 dB, which is one division. The span is taken before
    // the maximum is snapped and so survives the shift.
    const double step = RoundHalfEven(span / 3.0) / 4.0;
    const double by = traceUp ? -step : step;
    return {min + by, max + by, a.increment};
}

std::optional<AxisLimits> Expand125(const AxisLimits& a, AxisSender sender) {
    const double s = RoundHalfEven(a.max - a.min);
    const double c = a.min + s / 2.0;
    if (s < 12.0) return std::nullopt;
    double d = NextDown125(s / 12.0);
    // Down and up again brings a division that is on the series back to itself: 60 dB goes 5, 2,
    // 5.
    if (sender == AxisSender::Resnap) d = NextUp125(d);
    return From125Division(c, d);
}

std::optional<AxisLimits> Compress125(const AxisLimits& a) {
    const double s = RoundHalfEven(a.max - a.min);
    const double c = a.min + s / 2.0;
    if (s > 120.0) return std::nullopt;
    return From125Division(c, NextUp125(s / 12.0));
}

AxisLimits ShiftHalfDb(const AxisLimits& a, bool traceUp) {
    const double step = RoundHalfEven((a.max - a.min) / 6.0) / 2.0;
    const double by = traceUp ? -step : step;
    return {a.min + by, a.max + by, a.increment};
}

AxisLimits ShiftBassResponse(const AxisLimits& a, bool traceUp) {
    const double step = RoundHalfEven(a.max - a.min) / 6.0;
    const double by = traceUp ? -step : step;
    return {a.min + by, a.max + by, a.increment};
}

AxisLimits SetChartSpan(const AxisLimits& a, double dbPerDiv) {
    const double half = 3.0 * RoundHalfEven(2.0 * dbPerDiv);
    // A span of zero would leave no axis to draw: such a request keeps the axis.
    if (!(half > 0)) return a;
    const double c = (a.min + a.max) / 2.0;
    return ResnapAxis({c - half, c + half, a.increment});
}

AxisLimits CentreChartAt(const AxisLimits& a, double level) {
    const double half = Trunc(RoundHalfEven(a.max - a.min) / 2.0);
    const double c = RoundHalfEven(level);
    return ResnapAxis({c - half, c + half, a.increment});
}

AxisLimits ResnapAxis(const AxisLimits& a) {
    double s = RoundHalfEven(a.max - a.min);
    if (s < 6.0) return a;
    AxisLimits r = From125Division(a.min + s / 2.0, NextDown125(s / 12.0));
    s = RoundHalfEven(r.max - r.min);
    // The centre is worked out afresh because the first pass may have moved it onto a finer grid.
    if (s < 241.0) r = From125Division(r.min + s / 2.0, NextUp125(s / 12.0));
    return r;
}

// --- oscilloscope -----------------------------------------------------------------------------------

std::optional<AxisLimits> StepScopeAmplitude(const AxisLimits& a, ScopeAmplitude step) {
    const double perDiv = a.max / 5.0;
    const double v = step == ScopeAmplitude::Expand     ? NextDown125(perDiv)
                     : step == ScopeAmplitude::Compress ? NextUp125(perDiv)
                                                        : RoundTo125(perDiv);
    const double max = v * 5.0;
    // Written as a negated range so that a NaN is refused too.
    if (!(max >= 0.0005 * (1 - kSlack) && max <= 10000.0 * (1 + kSlack))) return std::nullopt;
    return AxisLimits{-max, max, v};
}

std::optional<double> StepScopeSpan(double maxMs, bool longer) {
    const double v = longer ? std::min(maxMs * 2.0, 3000.0) : maxMs / 2.0;
    if (!(v > 0.1)) return std::nullopt;
    return v;
}

int ScopeCaptureLength(double maxMs, double sampleRate) {
    // The factor is the span in seconds plus a fifth: 100 ms at 48000 Hz gives 5760 + 96 = 5856
    // samples.
    return static_cast<int>(RoundToInt(maxMs * 0.0012 * sampleRate + 96.0));
}

// --- reverberation, bass decay, level meter ---------------------------------------------------------

double TimeAxisIncrement(double spanMs) {
    if (!(spanMs > 0)) return 1.0;
    const double s = SnapTo125(true, spanMs / 8.0);
    // Rounding a step below 1 ms would give a zero increment (half to even takes 0.5 to 0).
    return s >= 1.0 ? RoundHalfEven(s) : s;
}

std::optional<AxisLimits> StepRT60Maximum(const AxisLimits& a, bool longer) {
    const double v = a.max + (longer ? 10.0 : -10.0);
    if (v > 5000.0 || v <= a.min || v <= 0.0) return std::nullopt;
    return AxisLimits{a.min, v, TimeAxisIncrement(v - a.min)};
}

std::optional<AxisLimits> StepEtcMinimum(const AxisLimits& a, bool up) {
    const double v = a.min + (up ? 10.0 : -10.0);
    if (v > 5000.0 || v >= a.max) return std::nullopt;
    const double min = std::max(v, 0.0);
    return AxisLimits{min, a.max, TimeAxisIncrement(a.max - min)};
}

std::optional<double> StepBassDecayMaximum(double max, bool up) {
    // The test is on the old value, so 880 goes up to 930 and 210 goes down to 160.
    if (up) return max < 900.0 ? std::optional<double>(max + 50.0) : std::nullopt;
    return max > 200.0 ? std::optional<double>(max - 50.0) : std::nullopt;
}

int StepSPLRange(int range, bool up) {
    return std::clamp(range + (up ? 10 : -10), 20, 160);
}

std::string SLScope1XAxisCustomLabel(double value) {
    static constexpr int kLabelled[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 40000};
    for (int v : kLabelled)
        if (std::fabs(value - v) <= kSlack * v) return std::to_string(v);
    return {};
}

} // namespace kel
