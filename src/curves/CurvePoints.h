#pragma once
// A frequency-response curve as plain arrays, the unit the overlay model works on, and the seam through
// which it reads curve files (the model itself never opens a file, so it runs the same in a test).

#include "dsp/DataArray.h"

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
