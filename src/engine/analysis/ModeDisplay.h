#pragma once
// The display axis of the live curves and the smoothing that goes with it, prepared per measurement
// page for the smoothing width of the pass. The analysis thread asks for it (synchronised, so the
// window thread builds it while the worker waits) whenever the width changed since the last build.

#include "dsp/DataArray.h"
#include "engine/analysis/AnalysisState.h"

namespace kel {

// The preparation's state (PrepMode, PreparedSmoothOctaves, WorkerSmoothOctaves, SpectrumBandFactor)
// is a member of AnalysisState (AnalysisState.h).

// The spectrum's bandwidth constant for a smoothing width v in octaves (times 0.9547).
double SmoothingBandFactor(double v);

// Builds the display axis OctaveFreqs for PrepMode and the width WorkerSmoothOctaves, designs the grid
// smoother after it (both published as one DisplayGrid) and records the width in PreparedSmoothOctaves:
//  - frequency response: LogFreqs800 from 1/2 octave on, else a grid of 1/8 the width from 5 Hz to
//    20000 x RateFactor Hz;
//  - spectrum: that grid, and SpectrumBandFactor;
//  - distortion: that grid and 6 x RateFactor smoothing kernels as long as the grid;
//  - bass decay: a 1/96-octave grid from 4.8 to 510 Hz with 1/12-octave smoothing (recorded as 1/12);
//  - oscilloscope and reverberation: only the width is recorded.
void PrepareModeDisplay();

} // namespace kel
