/*
 * Builds both frequency lists of one rate by repeated multiplication or division, without touching
 * shared state.
 */
#include "engine/analysis/BandTables.h"

#include <cmath>

namespace kel {

BandTables MakeBandTables(int rateFactor) {
    BandTables t;
    const double step = std::pow(2.0, 1.0 / 6.0);
    DataArray below;
    for (double f = 1000.0 / step; f > 13.0; f /= step) below.push_back(f);
    // The bands were collected downward; reversing them puts 1000 Hz at index RTABandsBelow1k.
    auto bands = std::make_shared<DataArray>(below.rbegin(), below.rend());
    const double top = 23000.0 * rateFactor;
    for (double f = 1000.0;; f *= step) {
        bands->push_back(f);
        if (f >= top) break;
    }
    t.RTABandsBelow1k = static_cast<int>(below.size());
    // The last entry is only an edge: at rateFactor 1, 66 entries give 65 bands.
    t.RTABandCount = static_cast<int>(bands->size()) - 1;
    t.RTABandFreqs = std::move(bands);

    auto decay = std::make_shared<DataArray>();
    const double decayStep = std::pow(2.0, 1.0 / 24.0);
    for (double f = 10.0; f < 540.0; f *= decayStep) decay->push_back(f);
    t.DecayLastIndex = static_cast<int>(decay->size()) - 1;
    t.DecayFreqs = std::move(decay);
    return t;
}

} // namespace kel
