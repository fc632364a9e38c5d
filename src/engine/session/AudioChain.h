#pragma once
// The start and restart chain of the audio streams, run by the main window: the first start at first
// show, and the restart after a stop request, a device change or the no-data watchdog.

#include <atomic>

namespace kel {

// The start chain is under way.
inline std::atomic<bool> AudioStarting{false};
// No restart is running (the re-entrance guard of RestartAudioChain).
inline std::atomic<bool> RestartIdle{true};
// A restart of the streams has been asked for; the main window's service timer runs it.
inline std::atomic<bool> RestartRequested{false};

// Capture format, device lists, the playback device from the selector, a fresh stimulus counter and
// the analysis input sized; AudioStarting and ServiceTimer on.
void PrepareAudioStart();
// Resumes the handler thread on the first call, then PrepareAudioStart and OpenAudioStreams; on a
// failure ServiceTimer stops and AudioStarting clears. Answers whether the streams were opened.
bool StartAudioChain();
// Closes the streams, sets the rate-dependent state up again for the device's rate and starts the
// chain again, keeping the page's capture length. Does nothing while a restart is running.
void RestartAudioChain();

} // namespace kel
