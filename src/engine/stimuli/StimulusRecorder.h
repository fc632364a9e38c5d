#pragma once
// Recording of the played signal: the output path appends every packed pair while recording is on and
// hands the buffer over with a posted message when the target is reached or the user finishes.

#include <atomic>
#include <cstdint>
#include <vector>

namespace kel {

// The stimulus recorder of a session (StimulusState::recorder). The recorder's window (window thread)
// arms it (WavRecTarget, WavRecCount, WavRecBuffer, then WavRecActive) and asks it to finish
// (WavRecFinish); the output path appends and, at the end, sets WavRecDone and clears WavRecActive.
struct StimulusRecorder {
    std::atomic<bool> WavRecActive{false};
    std::atomic<int> WavRecTarget{0};
    std::atomic<int> WavRecCount{0};
    std::atomic<bool> WavRecDone{false};
    std::atomic<bool> WavRecFinish{false};
    // Grown by the output path while WavRecActive is set; the window reads it only after the message.
    std::vector<std::int16_t> WavRecBuffer;

    // The append step for one output word (two samples as packed); output path only.
    void AppendRecordedPair(std::int16_t first, std::int16_t second);
};

} // namespace kel
