#pragma once
// What the passes keep between captures: mode display state, the waterfall link, the per-mode pass state.
// The members are owned by the measurement session (engine/session/MeasurementSession.h); each says
// which thread writes it.

namespace kel {

struct AnalysisState {};

// The state of the current measurement session.
AnalysisState& Analysis();

} // namespace kel
