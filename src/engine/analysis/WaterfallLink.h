#pragma once
// What the frequency-response pass hands to the waterfall window: a copy of its impulse response and
// one of three computations, run on the analysis thread when the window asked for a
// recalculation. The waterfall window installs the computations and writes its settings into the
// session's AnalysisState (AnalysisState.h); while it is not installed the pass only prepares the data.

#include "dsp/DataArray.h"

namespace kel {

struct WaterfallComputations {
    // Each gets the pass's impulse response, prepared for it (type 1 as it is, types 2 and 3 cut and
    // windowed).
    void (*ComputeWaterfall)(const DataArray& IR, bool Recompute) = nullptr;                     // type 1
    void (*ComputeEnergyStorage)(DataArray& IR, int Cycles, double FMax, double FMin) = nullptr; // type 2
    void (*ComputeWaveletSpectrogram)(const DataArray& IR) = nullptr;                            // type 3
};

} // namespace kel
