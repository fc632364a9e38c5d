#pragma once
// The play side: play level, drive trim and the driver accessories.
// The members are owned by the measurement session (engine/session/MeasurementSession.h); each says
// which thread writes it.

namespace kel {

struct PlayState {};

// The state of the current measurement session.
PlayState& Playback();

} // namespace kel
