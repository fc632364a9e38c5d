#pragma once
// The texts of the mouse readout over a live chart and of the numbered marker labels, and the point
// lookups they rest on. Pure functions on plain values and arrays; the chart controls feed them the
// series under the mouse. Lines are joined with "\n".

#include <QString>

#include <functional>
#include <span>

namespace kel {

// The live charts as the readout tells them apart.
enum class ReadoutChart {
    Scope,
    RT60,
    BassMode,
    FResp,
    Spectrum,
    Dist,
    IR,   // no readout
    IRBD, // the bass-decay impulse response: no readout either
    BassResponse,
};

// What the readout needs of the chart's state.
struct ReadoutInputs {
    ReadoutChart chart = ReadoutChart::FResp;
    double x = 0, y = 0;
    bool sweepStimulus = true;  // frequency response: sweep (dBSPL) or pseudo noise (dB)
    bool showAsPercent = false; // distortion: "Show As %"
    // Distortion in dB: the fundamental's and the total distortion's levels (dB) of the point under
    // the cursor, when the point exists in both series.
    bool hasShare = false;
    double fundamentalDb = 0, thdDb = 0;
};

// The hint text; empty for the charts that show none.
QString ReadoutText(const ReadoutInputs& in);

// The level y (dB) as a percentage of the power sum of the fundamental and the total distortion.
double HarmonicSharePercent(double y, double fundamentalDb, double thdDb);

// Which series a marker label belongs to.
enum class MarkerSeries { FResp, Spectrum, Fundamental, THD };
struct MarkerInputs {
    MarkerSeries series = MarkerSeries::FResp;
    double x = 0, y = 0;
    int splDecimals = 1; // the level meter's decimals; labels use 2 or 3
    bool sweepStimulus = true;
    bool showAsPercent = false;
    bool hasShare = false;
    double fundamentalDb = 0, thdDb = 0;
};
QString MarkerText(const MarkerInputs& in);

// The hint of the main curve's phase-delay entry: what it does and the delay now (seconds) in msec, inches
// and cm.
QString DelayHintText(double delay);

// The point nearest X among the points whose x lies within [visibleMin, visibleMax] (a sorted
// series); -1 when none lies there.
int NearestPointIndex(std::span<const double> xs, double X, double visibleMin, double visibleMax);
// Plain bisection of a sorted array: the lower index of the pair that brackets X (0 below the first
// value, the last index above the last value); -1 for an empty array.
int FindArrayIndex(std::span<const double> xs, double X);

// The point a marker placed at X labels on one series: the point nearest X, then the highest point
// in the same pixel column (column maps an x to its pixel column). Each series is resolved on its own,
// so a marker shared by two series with different point sets labels the right point on both. -1 for
// an empty series.
int ResolveMarkerIndex(std::span<const double> xs, std::span<const double> ys, double X,
                       const std::function<int(double)>& column);

} // namespace kel
