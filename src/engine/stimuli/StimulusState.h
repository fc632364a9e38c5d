#pragma once
// The stimuli: the loaded test signals, their spectra, the generator, tone sets and the stimulus recorder.
// The members are owned by the measurement session (engine/session/MeasurementSession.h); each says
// which thread writes it.

namespace kel {

struct StimulusState {};

// The state of the current measurement session.
StimulusState& Stimulus();

} // namespace kel
