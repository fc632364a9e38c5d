#pragma once
// Sample-rate dependent set-up of the engine: the module sizes derived from SampleRate, and the live
// spectrum's and the bass-decay page's band lists for the rate (AnalysisState::CurrentBands).

namespace kel {

// Publishes the rate configuration for sampleRate (every size derived from it) and sets the
// generator's frequency limit; without an argument, for the rate already published.
void SetSampleRateGlobals(int sampleRate);
void SetSampleRateGlobals();

// Rebuilds everything that depends on the rate: the sizes, the transform tables, the capture length
// (not while the main window is being created), the input scale of a sample, the live band lists and
// result sizes; PeakSample is cleared. The window rebuilds its live trace from the new band lists
// afterwards.
void ResetLiveTracesAndRates(bool creating);

} // namespace kel
