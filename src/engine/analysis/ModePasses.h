#pragma once
// The analysis passes of the "SPL/Spectrum", "H.Distortion", "Reverb/ETC" and "Bass Decay" pages as mode
// bodies of the analysis thread's pass, with the page settings they read. The bodies take the worker's
// input and settings, run the page's analysis and publish its result (AnalysisResults.h); the per-page
// numerics live in SpectrumPass, DistortionPass, EnergyTimePass and BassDecayPass.
//
// Threads: the window thread writes the settings, the analysis thread reads them.

#include "dsp/DataArray.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/PassContext.h"

namespace kel {

// The page settings the bodies read are members of AnalysisState (AnalysisState.h).

// The mode bodies (MeasMode 0, 1, 3, 4, 5); each publishes its result (AnalysisResults.h) to
// EngineResults.
PassEnd SpectrumModePass(PassContext& Thread);
PassEnd ScopeModePass(PassContext& Thread);
PassEnd DistortionModePass(PassContext& Thread);
PassEnd EnergyTimeModePass(PassContext& Thread);
PassEnd BassDecayModePass(PassContext& Thread);

} // namespace kel
