#pragma once
// Finding the measurement microphone and its model among the present USB devices, choosing the rate,
// the capture device that carries the microphone and the playback device, and the main window's
// caption. USB presence comes from UsbDevicePresent, device names from the wave backend.

#include "engine/devices/DeviceState.h"

#include <functional>
#include <string>
#include <vector>

namespace kel {

class WaveBackend;

// The text of an entry whose device name cannot be read.
inline constexpr const char* UnreadableDeviceName = "ERROR!";

// What the device detection needs of the subjects above it (the stimuli, the capture, the rate): the
// session fills it (engine/session/DeviceChange.h, whose DetectMicrophone and EnumerateAudioDevices are
// the program's entry points).
struct DeviceChangeSteps {
    bool recordingStimulus = false; // a recording of the stimulus runs (it would lose its device)
    bool sweepStimulus = true;      // the frequency-response stimulus is the sweep (photo-sync needs it)
    bool toneSetActive = false;     // the tone-set window is in use
    // The station's reading restarts: the level average starts again.
    std::function<void()> RestartLevelAverage;
    // The model's rate takes effect: the rate set-up, the tables that follow the device rate and the
    // level filters.
    std::function<void(int sampleRate)> RateChanged;
};

// With the microphone present and the calibration station shown, the record gain goes to the station's
// position (the 96 kHz model's 16 dB, the 48 kHz model's position 5) and is applied. The detection does
// this, and so does the station when it opens, so that its readings do not depend on a reset.
void SetStationGainPosition();
// The microphone's model by USB ids; sets the rate (through steps) and everything that follows.
void DetectMicrophone(const DeviceChangeSteps& steps);
// Refreshes both device lists from the backend and runs DetectMicrophone.
void EnumerateAudioDevices(const WaveBackend& backend, const DeviceChangeSteps& steps);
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
