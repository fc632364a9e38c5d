#pragma once
// Recording of the played signal: the output path appends every packed pair while recording is on and
// hands the buffer over with a posted message when the target is reached or the user finishes.

#include <atomic>
#include <cstdint>
#include <vector>

namespace kel {

inline std::atomic<bool> WavRecActive{false};
inline std::atomic<int> WavRecTarget{0};
inline std::atomic<int> WavRecCount{0};
inline std::atomic<bool> WavRecDone{false};
inline std::atomic<bool> WavRecFinish{false};
// Grown by the output path while WavRecActive is set; the window reads it only after the message.
inline std::vector<std::int16_t> WavRecBuffer;

// The append step for one output word (two samples as packed).
void AppendRecordedPair(std::int16_t first, std::int16_t second);

} // namespace kel
