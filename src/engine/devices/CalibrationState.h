#pragma once
// Microphone calibration in force and its trim.
// The members are owned by the measurement session (engine/session/MeasurementSession.h); each says
// which thread writes it.

namespace kel {

struct CalibrationState {};

// The state of the current measurement session.
CalibrationState& Calibration();

} // namespace kel
