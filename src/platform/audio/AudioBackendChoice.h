#pragma once
// Which wave-stream backend the program uses. KELVORA_AUDIO=sim forces the simulated rig,
// KELVORA_AUDIO=system forbids it; otherwise the rig is used only when the sound system offers no
// capture device at all, so a machine without a sound card still runs a measurement.

#include "platform/audio/WaveStream.h"

#include <memory>

namespace kel {

enum class AudioBackendKind { System, Simulator };

// The rule: `setting` is the value of KELVORA_AUDIO (nullptr when unset; other values count as unset).
AudioBackendKind ChooseAudioBackend(const char* setting, bool systemHasCapture);

// Reads KELVORA_AUDIO, asks PortAudio for capture devices when it matters, and creates the backend.
// The rig takes its settings from SimulatorIniPath(); problems in that file are the backend's
// SettingsProblems(), for the window to show. With the rig, USB presence reports its virtual microphone
// (PublishSimMicrophone); with PortAudio, the real USB devices.
std::unique_ptr<WaveBackend> CreateWaveBackend();

class SimRig;
// Makes UsbDevicePresent see the rig's microphone (and no other device), so that device detection
// finds the model the rig stands for. Main thread, like SetUsbDeviceSource.
void PublishSimMicrophone(const SimRig& rig);

} // namespace kel
