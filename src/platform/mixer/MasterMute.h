#pragma once
// The program's output mute. It is done in software by the output path, so the playback stream keeps
// running and unmuting is immediate; the main thread sets it, the thread that fills the playback
// buffers reads it. The program starts muted: nothing plays until play is switched on.

#include <cstdint>
#include <span>

namespace kel {

// Always succeeds (0), as the output path cannot refuse.
int SetMasterMute(bool mute);
bool MasterMuted();

// Silences a playback block (16-bit samples packed two to a word) when the output is muted, keeping
// its length, so the stream's timing and the capture's alignment with it stay as they were; real-time
// safe.
void ApplyMasterMute(std::span<std::uint32_t> words);

} // namespace kel
