#pragma once
// Sizes of the wave buffers that circulate between the sound card and the engine, and the flag that
// says whether the streams run.

#include <atomic>

namespace kel {

// Capture: frames of two interleaved 16-bit channels per buffer (first channel at even positions).
inline constexpr int InBufferFrames = 2730;
// The last 16-bit index of a capture buffer.
inline constexpr int CaptureLastIndex = 2 * InBufferFrames - 1;
// Playback: 32-bit words per buffer, each holding two consecutive 16-bit mono samples.
inline constexpr int OutBufferPairs = 1365;

// The streams are stopped (closed, failed or not yet started); the capture processing then only keeps
// its message counter going.
inline std::atomic<bool> AudioStopped{true};

} // namespace kel
