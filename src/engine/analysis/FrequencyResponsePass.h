#pragma once
// The frequency-response pass: one captured block of the microphone signal, recorded while the sweep
// or the pseudo noise played, becomes an impulse response by deconvolution; the peak is placed at
// IRShift ms, the first reflection found for the automatic window, the response windowed, and its
// magnitude and phase derived on the bin axis or, smoothed, on the display axis.
//
// Runs on the analysis thread; writes the results of AnalysisResults.h, DispPower and DispPhase, and
// the worker's snapshot (automatic window, AutoWinValue).

#include "dsp/DataArray.h"
#include "engine/analysis/PassContext.h"

namespace kel {

// Input scale of the captured block per stimulus, and of the 96 kHz model's input.
inline constexpr double SweepInputScale = 0.95;
inline constexpr double NoiseInputScale = 0.2412308;
inline constexpr double Input96kFactor = 0.50293;
// Smallest reference-pulse level that counts as a photo-sync pulse.
inline constexpr double ReferencePulseThreshold = 570.0;
// Shortest second channel the photo-sync path accepts, samples.
inline constexpr int MinReferenceCapture = 30000;

// The mode body of AnalysisPass for MeasMode 2.
PassEnd FrequencyResponsePass(PassContext& Thread);

// The automatic window on the rotated TimeTrace: the first sample after the shortest window that reaches
// HeightRatio of the peak is the first reflection; without one within 50 ms the window ends 250 ms after
// the peak. Writes WindowLeft and WindowRight of Snap (the pass then sets PendingWindow).
void FindImpulseOnset(TAnalysisSnapshot& Snap, const DataArray& Trace, double PeakValueIn, double PeakTimeSIn,
                      double Rate);

// Edges of the impulse-response window in samples for the window settings of Snap on a response of
// Length samples whose peak lies at 1 ms; Right always lies after Left and inside the response.
struct WindowEdges {
    int Left = 0;
    int Right = 0;
};
WindowEdges ResponseWindowEdges(const TAnalysisSnapshot& Snap, int Length, double Rate);

} // namespace kel
