#pragma once
// A change of the audio devices as the whole engine sees it: the device code finds the microphone and
// its model (engine/devices/DeviceSelection.h); the rate, the tables that follow it and the level
// filters are rebuilt, and the stimulus and the capture learn of it, from here.

namespace kel {

class WaveBackend;

// The microphone's model by USB ids; sets the rate and everything that follows from it.
void DetectMicrophone();
// Refreshes both device lists from the backend and runs DetectMicrophone.
void EnumerateAudioDevices(const WaveBackend& backend);

} // namespace kel
