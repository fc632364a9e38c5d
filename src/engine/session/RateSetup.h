#pragma once
// Sample-rate dependent set-up of the engine: the module sizes derived from SampleRate, and the live
// spectrum's band lists for the rate.

#include "dsp/DataArray.h"

#include "dsp/AtomicSharedPtr.h"

#include <atomic>
#include <memory>

namespace kel {

// The live spectrum's 1/6-octave bands: count + 1 frequencies from the lowest band upward, the last
// one the upper edge (read by the live view), the band count and how many bands lie below 1000 Hz.
inline AtomicSharedPtr<const DataArray> RTABandFreqs;
inline std::atomic<int> RTABandCount{0};
inline std::atomic<int> RTABandsBelow1k{0};
// Width of a live band in octaves.
inline std::atomic<double> RTABandStep{1.0 / 6.0};
// The 1/24-octave list of the bass-decay page, from 10 Hz up to below 540 Hz, and its last index.
inline AtomicSharedPtr<const DataArray> DecayFreqs;
inline std::atomic<int> DecayLastIndex{-1};

// Publishes the rate configuration for sampleRate (every size derived from it) and sets the
// generator's frequency limit; without an argument, for the rate already published.
void SetSampleRateGlobals(int sampleRate);
void SetSampleRateGlobals();

// Rebuilds everything that depends on the rate: the sizes, the transform tables, the capture length
// (not while the main window is being created), the input scale of a sample, the live band lists and
// result sizes; PeakSample is cleared. The window rebuilds its live trace from RTABandFreqs afterwards.
void ResetLiveTracesAndRates(bool creating);

} // namespace kel
