#pragma once
// The capture processing: the block processor's buffers, levels and request flags.
// The members are owned by the measurement session (engine/session/MeasurementSession.h); each says
// which thread writes it.

namespace kel {

struct CaptureState {};

// The state of the current measurement session.
CaptureState& Capture();

} // namespace kel
