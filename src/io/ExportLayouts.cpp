/*
 * Turns plotted points into lines of text, without touching files or keeping state between calls.
 * The line builders pick a range of points, pass each value through Num with the decimals of its
 * column and put a title line first where the layout has one. Series that share a line are matched
 * by exactly equal X, with a cursor that moves on only after a match. Empty input gives no data
 * lines.
 */
#include "io/ExportLayouts.h"

#include "io/DataMathText.h"

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

std::string Num(double v, int decimals) {
    std::string s;
    FloatToStrTrimmed(decimals, s, v);
    return s;
}

// Index of the first point at or above `min`.
std::size_t FirstAtOrAbove(const DataArray& x, std::size_t n, double min) {
    // A linear scan whose negated test also passes over NaN; n comes back when no point qualifies,
    // which callers treat as nothing to write.
    std::size_t i = 0;
    while (i < n && !(x[i] >= min)) ++i;
    return i;
}

} // namespace

std::vector<std::string> LiveResponseExportLines(SeriesPoints Magnitude, SeriesPoints Phase) {
    std::vector<std::string> lines;
    const std::size_t n = Magnitude.size();
    const std::size_t np = Phase.size();
    // k moves only on a match, so an unmatched phase point holds back the later ones. With
    // magnitudes at 20, 25 and 30 Hz and phases at 20 and 30, only the line for 25 gets "0".
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::string p = "0";
        if (k < np && Phase.X[k] == Magnitude.X[i]) p = Num(Phase.Y[k++], 1);
        lines.push_back(Num(Magnitude.X[i], 5) + '\t' + Num(Magnitude.Y[i], 2) + '\t' + p);
    }
    return lines;
}

namespace {

// The level of the last point at or below the reference frequency (the first point when none is).
double AverageReference(SeriesPoints average, double refFreq) {
    // Index 0 stands until a point qualifies. With points at 500, 900 and 1100 Hz and a reference
    // of 1000, the scan ends on 900.
    std::size_t ref = 0;
    for (std::size_t i = 0; i < average.size(); ++i)
        if (average.X[i] <= refFreq) ref = i;
    return average.size() > 0 ? average.Y[ref] : 0.0;
}

// Invert counts only together with Adjust0dB. A level of 83 against a reference of 80 gives 3, or
// -3 inverted; unadjusted it stays 83.
double Adjusted(double level, double reference, const AverageSaveOptions& options) {
    if (!options.Adjust0dB) return level;
    const double shifted = level - reference;
    return options.Invert ? -shifted : shifted;
}

} // namespace

double AverageSaveLevel(SeriesPoints Average, const AverageSaveOptions& Options, std::size_t I) {
    return Adjusted(Average.Y[I], AverageReference(Average, Options.RefFreq), Options);
}

std::vector<std::string> AverageResponseExportLines(SeriesPoints Average, const AverageSaveOptions& Options) {
    std::vector<std::string> lines;
    const double reference = AverageReference(Average, Options.RefFreq);
    for (std::size_t i = 0; i < Average.size(); ++i)
        lines.push_back(Num(Average.X[i], 5) + '\t' + Num(Adjusted(Average.Y[i], reference, Options), 2) +
                        "\t0");
    return lines;
}

std::vector<std::string> ScopeExportLines(SeriesPoints Trace) {
    std::vector<std::string> lines{"Time[msec], Pressure[Pa]"};
    for (std::size_t i = 0; i < Trace.size(); ++i)
        lines.push_back(Num(Trace.X[i], 5) + "  " + Num(Trace.Y[i], 5));
    return lines;
}

std::vector<std::string> SpectrumExportLines(SeriesPoints Trace, double AxisMin, double AxisMax) {
    std::vector<std::string> lines{"Frequency[Hz], dBSPL"};
    const std::size_t n = Trace.size();
    for (std::size_t i = FirstAtOrAbove(Trace.X, n, AxisMin); i < n && Trace.X[i] < AxisMax; ++i)
        lines.push_back(Num(Trace.X[i], 5) + '\t' + Num(Trace.Y[i], 2));
    return lines;
}

std::vector<std::string> DistortionExportLines(SeriesPoints Fundamental, SeriesPoints TotalHD,
                                               SeriesPoints HD2, SeriesPoints HD3, SeriesPoints HD4,
                                               SeriesPoints HD5, double AxisMin, double AxisMax) {
    std::vector<std::string> lines{"Frequency[Hz], dBSPL, dBTotalHD, dBHD2, dBHD3, dBHD4, dBHD5"};
    const SeriesPoints* columns[] = {&TotalHD, &HD2, &HD3, &HD4, &HD5};
    std::size_t next[5];
    // Each cursor must start past the points below AxisMin: the fundamental loop skips those, so a
    // cursor left on one would never match.
    for (int c = 0; c < 5; ++c) next[c] = FirstAtOrAbove(columns[c]->X, columns[c]->size(), AxisMin);
    const std::size_t n = Fundamental.size();
    for (std::size_t i = FirstAtOrAbove(Fundamental.X, n, AxisMin); i < n; ++i) {
        const double f = Fundamental.X[i];
        // The upper limit is inclusive here, unlike in SpectrumExportLines: a point exactly at
        // AxisMax still gets its line.
        if (f > AxisMax) break;
        std::string line = Num(f, 5) + ' ' + Num(Fundamental.Y[i], 1);
        for (int c = 0; c < 5; ++c) {
            const SeriesPoints& s = *columns[c];
            const bool match = next[c] < s.size() && s.X[next[c]] == f;
            if (match)
                line += ",  " + Num(s.Y[next[c]++], 3);
            else
                line += c < 4 ? ",  " : ",";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> DecayTraceExportLines(const DataArray& Trace, double SampleRate,
                                               double TimeTraceScale, double AxisMaxMs) {
    std::vector<std::string> lines{"Time[msec] Pressure"};
    if (Trace.empty() || !(SampleRate > 0)) return lines;
    // Kept as a double until it is clamped to the last index, so a huge axis limit cannot overflow
    // the conversion. 100 ms at 48000 Hz gives index 4800.
    const double limit = std::nearbyint(AxisMaxMs / 1000.0 * SampleRate);
    // Catches NaN as well as a negative limit.
    if (!(limit >= 0)) return lines;
    const double last = static_cast<double>(Trace.size() - 1);
    const std::size_t n = static_cast<std::size_t>(std::min(limit, last));
    const double scale = TimeTraceScale != 0.0 ? TimeTraceScale : 1.0;
    for (std::size_t s = 0; s <= n; ++s)
        lines.push_back(Num(static_cast<double>(s) * 1000.0 / SampleRate, 4) + ' ' +
                        Num(Trace[s] / scale, 5));
    return lines;
}

std::vector<std::string> ImpulseExportLines(SeriesPoints Response, double AxisMinMs, double AxisMaxMs) {
    std::vector<std::string> lines{"Rel Time [sec], Impulse Pressure [norm Pa]"};
    const std::size_t n = Response.size();
    const std::size_t from = FirstAtOrAbove(Response.X, n, AxisMinMs);
    std::size_t to = from;
    double peak = 0.0;
    // One pass finds both the end of the range and its peak, so values outside the window do not
    // affect the scaling.
    for (; to < n && Response.X[to] < AxisMaxMs; ++to) peak = std::max(peak, std::fabs(Response.Y[to]));
    // With values 0.5 and -2 the divisor is 2 and the lines show 0.25 and -1.
    const double divisor = peak > 0.0 ? peak : 1.0;
    for (std::size_t i = from; i < to; ++i)
        lines.push_back(Num(Response.X[i] / 1000.0, 9) + ' ' + Num(Response.Y[i] / divisor, 6));
    return lines;
}

std::vector<std::string> PhaseRestoreExportLines(const DataArray& Freq, const DataArray& Mag,
                                                 const DataArray& Phase) {
    std::vector<std::string> lines;
    const std::size_t n = std::min({Freq.size(), Mag.size(), Phase.size()});
    for (std::size_t i = 0; i < n; ++i)
        lines.push_back(Num(Freq[i], 5) + "  " + Num(Mag[i], 5) + "  " + Num(Phase[i], 4));
    return lines;
}

} // namespace kel
