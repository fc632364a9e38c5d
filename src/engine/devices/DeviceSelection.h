#pragma once
// Finding the measurement microphone and its model among the present USB devices, choosing the rate,
// the capture device that carries the microphone and the playback device, and the main window's
// caption. USB presence comes from UsbDevicePresent, device names from the wave backend.

#include "engine/devices/DeviceState.h"

#include <string>
#include <vector>

namespace kel {

class WaveBackend;

// The text of an entry whose device name cannot be read.
inline constexpr const char* UnreadableDeviceName = "ERROR!";

// The microphone's model by USB ids; sets the rate and everything that follows from it.
void DetectMicrophone();
// Refreshes both device lists from the backend and runs DetectMicrophone.
void EnumerateAudioDevices(const WaveBackend& backend);
// Refreshes the playback list only.
void ListPlayDevices(const WaveBackend& backend);

// The caption text for the microphone state.
std::string MainCaptionText(bool present, bool is96k, bool paused);
// Sets the caption (and the calibration station's) in DeviceUi and publishes it.
void UpdateMainCaption(bool present, bool is96k, bool paused);

// The capture device that carries the microphone: the first whose upper-cased name contains
// "KELVORA", else the last one; -1 without devices.
int FindMicCaptureDevice(const std::vector<std::string>& names);

} // namespace kel
