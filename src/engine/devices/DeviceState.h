#pragma once
// Device state: the selected devices, detection, input and record gain, the calibration station.
// The members are owned by the measurement session (engine/session/MeasurementSession.h); each says
// which thread writes it.

namespace kel {

struct DeviceState {};

// The state of the current measurement session.
DeviceState& Devices();

} // namespace kel
