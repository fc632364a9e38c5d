/*
 * Builds the texts of the mouse readout, the marker labels and the delay hint, and finds the data
 * point of a trace that belongs to an x value. Callers do the search first, fill an inputs struct
 * with the values found and pass it to the text function, so nothing here touches a chart or keeps
 * state. The searches are binary and need x values in ascending order.
 */
#include "mainwindow/ChartReadouts.h"

#include "io/DataMathText.h"
#include "mainwindow/UiText.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kel {

namespace {

QString SI4(double x) {
    std::string s;
    FormatSI4(s, x);
    return QString::fromStdString(s);
}

} // namespace

double HarmonicSharePercent(double y, double fundamentalDb, double thdDb) {
    const double total = std::pow(10.0, fundamentalDb / 10.0) + std::pow(10.0, thdDb / 10.0);
    return 100.0 * std::pow(10.0, (y - 10.0 * std::log10(total)) / 20.0);
}

QString ReadoutText(const ReadoutInputs& in) {
    const QString hz = SI4(in.x) + "Hz\n";
    switch (in.chart) {
    case ReadoutChart::Scope:
        // The time axes count in milliseconds, so 250 is formatted as 0.25 sec.
        return SI4(in.x / 1000.0) + "sec\n" + SI4(in.y) + "Pa";
    case ReadoutChart::RT60:
        return SI4(in.x / 1000.0) + "sec\n" + TrimmedText(1, in.y) + " dB";
    case ReadoutChart::BassMode:
        return hz + SI4(in.y / 1000.0) + "sec";
    case ReadoutChart::FResp:
        return hz + TrimmedText(1, in.y) + (in.sweepStimulus ? " dBSPL" : " dB");
    case ReadoutChart::Spectrum:
    case ReadoutChart::BassResponse:
        return hz + TrimmedText(1, in.y) + " dBSPL";
    case ReadoutChart::Dist: {
        if (in.showAsPercent) return hz + FixedDotText(4, in.y) + "%";
        QString t = hz + TrimmedText(1, in.y) + "dBSPL";
        if (in.hasShare)
            t += "\n" + FixedDotText(2, HarmonicSharePercent(in.y, in.fundamentalDb, in.thdDb)) + "%";
        return t;
    }
    case ReadoutChart::IR:
    case ReadoutChart::IRBD:
        break;
    }
    return {};
}

QString DelayHintText(double delay) {
    // The delay is in seconds; the factors are the speed of sound in inches and in metres per
    // second. 0.001 gives 1 msec, about 13.54 inches and 34.32 cm.
    return "to add delay to the MAIN (only) phase curve\r\n before any applied Main math.\r\n(now at " +
           TrimmedText(3, delay * 1000.0) + " msec)\r\n(" + TrimmedText(2, delay * 13543.28) + " inches, " +
           TrimmedText(2, delay * 343.2 * 100.0) + " cm)";
}

QString MarkerText(const MarkerInputs& in) {
    const int decimals = std::clamp(in.splDecimals, 2, 3);
    const QString hz = SI4(in.x) + "Hz \n";
    switch (in.series) {
    case MarkerSeries::FResp:
        return hz + FixedDotText(decimals, in.y) + (in.sweepStimulus ? "dBSPL" : "dB");
    case MarkerSeries::Spectrum:
        return hz + FixedDotText(decimals, in.y) + "dBSPL";
    case MarkerSeries::Fundamental:
    case MarkerSeries::THD: {
        // The fundamental stays on the level axis in percent mode too: its marker reads in dB.
        if (in.showAsPercent && in.series == MarkerSeries::THD) return hz + FixedDotText(4, in.y) + "%";
        QString t = hz + FixedDotText(decimals, in.y) + "dBSPL";
        if (in.series == MarkerSeries::THD && in.hasShare)
            t += "\n" + FixedDotText(2, HarmonicSharePercent(in.y, in.fundamentalDb, in.thdDb)) + "%";
        return t;
    }
    }
    return {};
}

// Searches only points within the visible range, ends included, and returns -1 when there are
// none. A tie goes to the lower point: in 100, 200, 400 an X of 150 gives index 0, and 900 gives
// the last index, 2.
int NearestPointIndex(std::span<const double> xs, double X, double visibleMin, double visibleMax) {
    const auto first = std::lower_bound(xs.begin(), xs.end(), visibleMin);
    const auto last = std::upper_bound(first, xs.end(), visibleMax);
    if (first == last) return -1;
    auto it = std::lower_bound(first, last, X);
    if (it == last) return static_cast<int>(last - xs.begin()) - 1;
    if (it != first && std::fabs(*(it - 1) - X) <= std::fabs(*it - X)) --it;
    return static_cast<int>(it - xs.begin());
}

// Index of the last point at or below X, held at 0 when X lies before the first. In 10, 20, 30 an
// X of 25 gives 1 and 5 gives 0.
int FindArrayIndex(std::span<const double> xs, double X) {
    if (xs.empty()) return -1;
    const auto it = std::upper_bound(xs.begin(), xs.end(), X);
    if (it == xs.begin()) return 0;
    return static_cast<int>(it - xs.begin()) - 1;
}

// Starts at the nearest point and takes the highest one sharing X's column, so the label sits on
// the visible peak. If points 4 to 7 share it with levels 60, 62, 61, 65 and 5 is nearest, the
// result is 7.
int ResolveMarkerIndex(std::span<const double> xs, std::span<const double> ys, double X,
                       const std::function<int(double)>& column) {
    const std::size_t n = std::min(xs.size(), ys.size());
    if (n == 0) return -1;
    const int nearest = NearestPointIndex(xs.first(n), X, -HUGE_VAL, HUGE_VAL);
    const int col = column(X);
    std::size_t best = static_cast<std::size_t>(nearest);
    // The test precedes the decrement, so the unsigned index stops at 0 without wrapping.
    for (std::size_t i = best; i-- > 0 && column(xs[i]) == col;)
        if (ys[i] > ys[best]) best = i;
    // Restarts from nearest, as best may have moved left by now.
    for (std::size_t i = static_cast<std::size_t>(nearest) + 1; i < n && column(xs[i]) == col; ++i)
        if (ys[i] > ys[best]) best = i;
    return static_cast<int>(best);
}

} // namespace kel
