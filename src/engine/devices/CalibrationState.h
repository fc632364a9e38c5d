#pragma once
// Microphone calibration in force and its trim.
// The members are owned by the measurement session (engine/session/MeasurementSession.h); each says
// which thread writes it.

#include <atomic>

namespace kel {

struct CalibrationState {
    // Rate class the calibration and the rate-derived tables were last set up for: 0 = 48000 Hz, 1 = any
    // other rate, -1 = set up again at the next check. Written by the rate-change check and the device
    // selection (GUI thread), cleared when the program forgets the rate class.
    std::atomic<int> RateIndex{-1};
};

// The state of the current measurement session.
CalibrationState& Calibration();

} // namespace kel
