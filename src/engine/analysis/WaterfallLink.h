#pragma once
// What the frequency-response pass hands to the waterfall window: a copy of its impulse response and
// one of three computations, run on the analysis thread when the window asked for a
// recalculation. The waterfall window installs the computations and writes its settings here; while it
// is not installed the pass only prepares the data.

#include "dsp/DataArray.h"

#include <atomic>

namespace kel {

// One-shot request of the waterfall window; the pass that serves it clears it.
inline std::atomic<bool> WaterfallRecalc{false};
// Tone-burst cycle count of the energy-storage view, and the pass's copy of it.
inline std::atomic<int> BurstCycles{5};
inline std::atomic<int> WorkerBurstCycles{5};
// Wavelet resolution setting 0..3 (work lengths 4096, 8192, 16384, 32768 x RateFactor).
inline std::atomic<int> WaveletResolution{0};
// Frequency limits of the 3-D view, Hz.
inline std::atomic<double> WaterfallFreqMin{20.0};
inline std::atomic<double> WaterfallFreqMax{20000.0};

struct WaterfallComputations {
    // Each gets the pass's impulse response, prepared for it (type 1 as it is, types 2 and 3 cut and
    // windowed).
    void (*ComputeWaterfall)(const DataArray& IR, bool Recompute) = nullptr;                     // type 1
    void (*ComputeEnergyStorage)(DataArray& IR, int Cycles, double FMax, double FMin) = nullptr; // type 2
    void (*ComputeWaveletSpectrogram)(const DataArray& IR) = nullptr;                            // type 3
};
// The installed computations (each null until the waterfall window installs it).
inline std::atomic<const WaterfallComputations*> WaterfallHooks{nullptr};

} // namespace kel
