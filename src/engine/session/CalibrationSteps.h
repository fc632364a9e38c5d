#pragma once
// The engine's steps of a calibration or rate-class change that lie above the calibration itself:
// the rate set-up, the stimuli and their deconvolution spectra. The session installs them in its
// CalibrationState when it opens, so that devices/MicCalibration runs them without reaching up.

#include "engine/devices/CalibrationState.h"

namespace kel {

// Fills cal.Steps with the engine's own steps. Called while no engine thread runs.
void InstallCalibrationSteps(CalibrationState& cal);

// Divides the two pseudo-noise/block-sweep deconvolution spectra (StimSpectrumA, StimSpectrumB) by the
// published correction at bin width SampleRate / BlockLength and publishes them again. The
// DivideStimulusSpectra step.
void DividePinkNoiseSpectraByCorrection();

} // namespace kel
