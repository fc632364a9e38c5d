#pragma once
// The start and restart chain of the audio streams, run by the main window: the first start at first
// show, and the restart after a stop request, a device change or the no-data watchdog.

#include "engine/session/MMEThread.h"

#include <atomic>
#include <memory>

namespace kel {

// The chain's state, a member of the measurement session. Window thread unless a member says otherwise.
struct AudioChainState {
    // The start chain is under way.
    std::atomic<bool> AudioStarting{false};
    // No restart is running (the re-entrance guard of RestartAudioChain).
    std::atomic<bool> RestartIdle{true};
    // A restart of the streams has been asked for (any thread); the service tick runs it.
    std::atomic<bool> RestartRequested{false};
    // The session's wave buffer handler (created by the engine on the window thread, or by a test).
    std::unique_ptr<TMMEHandlerThread> MMEHandlerThread;
    // Set by the handler when its loop has ended (handler thread).
    std::atomic<bool> MMEThreadFinished{false};
};

// The state of the current measurement session.
AudioChainState& Chain();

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
