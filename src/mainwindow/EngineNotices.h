#pragma once
// The words for what the engine reports as codes: the engine says what happened, the window says it
// to the user.

#include "platform/mixer/MixerAccess.h"

#include <QStringList>

#include <string>

namespace kel {

// The message board's lines when the record gain of the capture device cannot be set (the engine's
// RecordGainUnset with the mixer's status).
QStringList RecordGainUnsetLines(MixerStatus status, const std::string& captureDevice);

} // namespace kel
