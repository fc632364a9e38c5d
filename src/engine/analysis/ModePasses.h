#pragma once
// The analysis passes of the "SPL/Spectrum", "H.Distortion", "Reverb/ETC" and "Bass Decay" pages as mode
// bodies of the analysis thread's pass, with the page settings they read. The bodies take the worker's
// input and settings, run the page's analysis and publish its result (AnalysisResults.h); the per-page
// numerics live in SpectrumPass, DistortionPass, EnergyTimePass and BassDecayPass.
//
// Threads: the window thread writes the settings, the analysis thread reads them.

#include "dsp/DataArray.h"
#include "engine/analysis/PassContext.h"

#include <atomic>

namespace kel {

// --- page settings ------------------------------------------------------------------------------------
inline std::atomic<bool> SpectrumSmoothingOn{false}; // "SPL/Spectrum": the FFT spectrum (not the RTA) chosen
inline std::atomic<bool> ToneSetUsesWindow{false};   // the playing tone set asks for a window
inline std::atomic<bool> EtcFullBand{true};          // "Reverb/ETC": full band (else BandLow..High)
inline std::atomic<double> BandLowFreq{100.0};       // Hz
inline std::atomic<double> BandHighFreq{1000.0};     // Hz
inline std::atomic<int> STIKind{0};                  // 0 none, 1 STI, 2 RASTI
inline std::atomic<bool> EnvelopeMode{false};        // energy-time curve from the envelope
inline std::atomic<bool> SquaredMode{false};         // energy-time curve from the squared response
inline std::atomic<double> DecayRefLevel{0.0};       // "Bass Decay": reference level, dB
inline std::atomic<bool> DecayNormalise{false};      // scale each decay by its level

// The mode bodies (MeasMode 0, 1, 3, 4, 5); each publishes its result (AnalysisResults.h) to
// EngineResults.
PassEnd SpectrumModePass(PassContext& Thread);
PassEnd ScopeModePass(PassContext& Thread);
PassEnd DistortionModePass(PassContext& Thread);
PassEnd EnergyTimeModePass(PassContext& Thread);
PassEnd BassDecayModePass(PassContext& Thread);

} // namespace kel
