#pragma once
// A frequency-response curve as plain arrays, the unit the overlay model works on, and the seam through
// which it reads curve files (the model itself never opens a file, so it runs the same in a test).

#include "dsp/DataArray.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace kel {

// Frequencies ascending (Hz), magnitudes (dB) and phases (degrees), one of each per point.
struct CurvePoints {
    DataArray Freq;
    DataArray Mag;
    DataArray Phase;

    std::size_t size() const { return Freq.size(); }
    bool empty() const { return Freq.empty(); }
};

// Frequencies read from a file are rounded (a saved curve keeps 5 decimals): a frequency within this
// fraction of a curve's first or last point counts as inside the curve.
inline constexpr double CurveEndTolerance = 1e-5;

// The index range [First, Last) of an ascending array of frequencies.
struct IndexSpan {
    std::size_t First = 0, Last = 0;
    bool empty() const { return First >= Last; }
    std::size_t size() const { return empty() ? 0 : Last - First; }
};

// The indices of the ascending Freq that lie within Low..High (both ends with the tolerance above).
inline IndexSpan SpanWithin(const DataArray& Freq, double Low, double High) {
    IndexSpan s;
    s.First = static_cast<std::size_t>(
        std::lower_bound(Freq.begin(), Freq.end(), Low * (1.0 - CurveEndTolerance)) - Freq.begin());
    s.Last = static_cast<std::size_t>(
        std::upper_bound(Freq.begin(), Freq.end(), High * (1.0 + CurveEndTolerance)) - Freq.begin());
    if (s.Last < s.First) s.Last = s.First;
    return s;
}

// Reads the curve file at a path: nothing when it is missing or does not load, and then Why says why. A
// loaded curve has ascending frequencies and as many magnitudes and phases as frequencies.
using CurveLoader = std::function<std::optional<CurvePoints>(const std::string& Path, std::string& Why)>;

// A chart trace held as points (x, y) and whether it is drawn.
struct CurveSeries {
    DataArray X;
    DataArray Y;
    bool Active = false;

    std::size_t size() const { return X.size(); }
    void Clear() {
        X.clear();
        Y.clear();
    }
    void Add(double x, double y) {
        X.push_back(x);
        Y.push_back(y);
    }
};

} // namespace kel
