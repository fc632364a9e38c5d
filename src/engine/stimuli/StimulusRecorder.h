#pragma once
// Recording of the played signal: the output path appends every packed pair while recording is on and
// hands the buffer over with a posted message when the target is reached or the user finishes.
//
// The buffer is sized for the whole recording when it is armed (window thread), so the output path
// only writes into room that is already there. Stopping is a hand-shake: the window clears
// WavRecActive and waits until the output path has left the buffer it may be filling (at most one
// buffer's work) before it frees or reuses the samples.

#include <atomic>
#include <cstdint>
#include <vector>

namespace kel {

// The longest recording the window offers: 60 minutes.
inline constexpr int WavRecMaxSeconds = 60 * 60;

// The stimulus recorder of a session (StimulusState::recorder). The recorder's window (window thread)
// arms it (Arm) and asks it to finish (WavRecFinish) or stops it (Stop); the output path appends and,
// at the end, sets WavRecDone and clears WavRecActive.
struct StimulusRecorder {
    std::atomic<bool> WavRecActive{false};
    std::atomic<int> WavRecTarget{0};
    std::atomic<int> WavRecCount{0};
    std::atomic<bool> WavRecDone{false};
    std::atomic<bool> WavRecFinish{false};
    // Room for WavRecTarget samples and one more (samples come in pairs), reserved by Arm; the output
    // path writes the first WavRecCount of them. The window reads them only after the done message or
    // after Stop.
    std::vector<std::int16_t> WavRecBuffer;

    // Window thread: stops any recording, reserves the buffer for Target samples and starts. Throws
    // std::bad_alloc when the room cannot be had (nothing is armed then).
    void Arm(int Target);
    // Window thread: recording off, and back only when the output path has let go of the buffer.
    void Stop();
    // Window thread: Stop, and the buffer's memory given back.
    void Release();

    // Output path, around the work on one buffer: Enter is true when a recording is on, and the
    // buffer may then be appended to until Leave.
    bool Enter();
    void Leave();
    // The append step for one output word (two samples as packed); output path only, between Enter
    // and Leave.
    void AppendRecordedPair(std::int16_t first, std::int16_t second);

private:
    std::atomic<bool> inUse_{false};
};

} // namespace kel
