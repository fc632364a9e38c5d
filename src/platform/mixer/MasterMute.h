#pragma once
// The program's output mute. It is done in software by the output path, so the playback stream keeps
// running and unmuting is immediate; the main thread sets it, the audio callback reads it.

#include <cstdint>
#include <span>

namespace kel {

// Always succeeds (0), as the output path cannot refuse.
int SetMasterMute(bool mute);
bool MasterMuted();

// Silences the block when the output is muted; real-time safe.
void ApplyMasterMute(std::span<std::int16_t> samples);

} // namespace kel
