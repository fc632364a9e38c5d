#pragma once
// The sound devices the streams open and the device lists they are chosen from. Device detection and
// the playback-device selector fill them on the window thread; the stream start reads them there.

#include <atomic>
#include <string>
#include <vector>

namespace kel {

// Device numbers in the backend's lists.
inline std::atomic<int> WaveOutDevice{0};
inline std::atomic<int> WaveInDevice{0};

// The capture and playback device names (window thread only).
inline std::vector<std::string> RecDeviceNames;
inline std::vector<std::string> PlayDeviceNames;

} // namespace kel
