#pragma once
// The words for what the engine reports as codes: the engine says what happened, the window says it
// to the user.

#include "engine/EngineHost.h"
#include "platform/mixer/MixerAccess.h"

#include <QString>
#include <QStringList>

#include <string>

namespace kel {

// The words of a message box the engine asks for.
QString EngineNoticeText(EngineNotice notice, const std::string& detail = {});

// The message board's lines when the record gain of the capture device cannot be set (the engine's
// RecordGainUnset with the mixer's status).
QStringList RecordGainUnsetLines(MixerStatus status, const std::string& captureDevice);

} // namespace kel
