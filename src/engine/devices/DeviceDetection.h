#pragma once
// Result of the microphone detection that the block processing reads.

#include <atomic>

namespace kel {

inline std::atomic<bool> MicPresent{false};
inline std::atomic<bool> Is96kMic{false};

} // namespace kel
