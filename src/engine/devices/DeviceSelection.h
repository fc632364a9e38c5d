#pragma once
// Finding the measurement microphone and its model among the present USB devices, choosing the rate,
// the capture device that carries the microphone and the playback device, and the main window's
// caption. USB presence comes from UsbDevicePresent, device names from the wave backend.

#include "engine/devices/DeviceDetection.h" // MicPresent, Is96kMic

#include <atomic>
#include <string>
#include <vector>

namespace kel {

class WaveBackend;

// The text of an entry whose device name cannot be read.
inline constexpr const char* UnreadableDeviceName = "ERROR!";

// Window thread only.
inline std::vector<std::string> RecDeviceNames;
inline std::vector<std::string> PlayDeviceNames;
inline std::string InDeviceName; // device 0 of each list
inline std::string OutDeviceName;
inline std::string PlayDeviceName; // the remembered playback device
// The playback device list of the selector window (cbStimulus) and its selection.
inline std::vector<std::string> PlaySelectorItems;
inline int PlaySelectorIndex = -1;
inline std::vector<std::string> RecSelectorItems; // cbRecorder

inline std::atomic<int> WaveInCount{0};
inline std::atomic<int> WaveOutCount{0};
inline std::atomic<int> MicWaveIn{-1};
inline std::atomic<int> WaveInDevice{-1};
// Endpoint index of the capture device: the system has no such thing here, so always -1.
inline std::atomic<int> WaveInEndpoint{-1};
inline std::atomic<int> WaveOutDevice{0};

// Sample magnitude above which the overload alarm shows; 10500 until detection.
inline std::atomic<int> OverloadLevel{10500};
// Reference of the alternative units window, per model.
inline std::atomic<double> VoltScaleRefDB{-112.7986};

// The computer-sound playback (its window sets these).
inline std::atomic<bool> PlayEnabled{false};
inline std::atomic<bool> SoundcardPlaying{false};
// The start-up still keeps the gain controls hidden (its timer shows them later).
inline std::atomic<bool> StartupControlsHidden{false};

// The microphone's model by USB ids; sets the rate and everything that follows from it.
void DetectMicrophone();
// Refreshes both device lists from the backend and runs DetectMicrophone.
void EnumerateAudioDevices(const WaveBackend& backend);
// Refreshes the playback list only.
void ListPlayDevices(const WaveBackend& backend);
// Selects the remembered playback device (device 0 when it is gone); only with the microphone.
void SelectPlayDevice();
// The selector window's playback choice changed, or it was closed with "done".
void PlaySelectorChanged(int index);

// The caption text for the microphone state.
std::string MainCaptionText(bool present, bool is96k, bool paused);
// Sets the caption (and the calibration station's) in DeviceUi and publishes it.
void UpdateMainCaption(bool present, bool is96k, bool paused);

// The capture device that carries the microphone: the first whose upper-cased name contains
// "KELVORA", else the last one; -1 without devices.
int FindMicCaptureDevice(const std::vector<std::string>& names);

} // namespace kel
