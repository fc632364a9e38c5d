#pragma once
// The frequency lists of the live spectrum and the bass-decay page, which follow the sample rate. The
// rate set-up builds them for each rate and publishes them whole (AnalysisState::PublishBands); a pass
// takes one copy, so a band count never belongs to another rate's list.

#include "dsp/DataArray.h"

#include <memory>

namespace kel {

struct BandTables {
    // The live spectrum's 1/6-octave bands: count + 1 frequencies from the lowest band upward, the last
    // one the upper edge (read by the live view), the band count and how many bands lie below 1000 Hz.
    // Null before the first rate set-up.
    std::shared_ptr<const DataArray> RTABandFreqs;
    int RTABandCount = 0;
    int RTABandsBelow1k = 0;
    // Width of a live band in octaves.
    double RTABandStep = 1.0 / 6.0;
    // The 1/24-octave list of the bass-decay page, from 10 Hz up to below 540 Hz, and its last index.
    std::shared_ptr<const DataArray> DecayFreqs;
    int DecayLastIndex = -1;
};

// The lists for a rate of rateFactor x 48000 Hz: the live bands around 1000 Hz down while above 13 Hz
// and up until 23000 Hz x rateFactor is passed; the decay list from 10 Hz.
BandTables MakeBandTables(int rateFactor);

} // namespace kel
