#pragma once
// The wave-stream layer: a playback stream (WaveOut), a capture stream (WaveIn) and the backend that
// lists devices and opens streams. Two backends implement it: PortAudio (real sound devices) and the
// simulated measurement rig.
//
// Rules common to both backends:
// - Buffers must be prepared on the stream before they are queued, and a queued buffer can be neither
//   prepared, unprepared nor queued again until it comes back.
// - Queued buffers are played or filled in the order they were queued; each one comes back once,
//   through the done callback, with its state Done.
// - A playback stream with no queued buffer plays silence; a capture stream with no queued buffer
//   drops what it records.
// - Reset returns every queued buffer through the done callback (capture buffers with the bytes
//   filled so far), in queue order, before it returns.
// - Close always closes: a buffer that is still queued is taken back without a callback (state
//   Idle), and no callback runs after Close has returned. Every call on a closed stream answers
//   WaveErrInvalidHandle.
// - The calls of a stream may come from any thread; the stream serialises them. The done callback
//   never waits for them.

#include "platform/audio/WaveTypes.h"
#include "platform/mixer/MixerAccess.h"

#include <memory>
#include <string>
#include <vector>

namespace kel {

class WaveOut {
public:
    virtual ~WaveOut() = default;
    virtual const WaveFormat& Format() const = 0;
    virtual WaveResult Prepare(WaveBuffer& buffer) = 0;
    virtual WaveResult Unprepare(WaveBuffer& buffer) = 0;
    // Queues a prepared buffer for playback.
    virtual WaveResult Write(WaveBuffer& buffer) = 0;
    // Holds playback; queued buffers wait. A stream opens playing.
    virtual WaveResult Pause() = 0;
    // Resumes playback after Pause.
    virtual WaveResult Restart() = 0;
    virtual WaveResult Reset() = 0;
    virtual WaveResult Close() = 0;
};

class WaveIn {
public:
    virtual ~WaveIn() = default;
    virtual const WaveFormat& Format() const = 0;
    virtual WaveResult Prepare(WaveBuffer& buffer) = 0;
    virtual WaveResult Unprepare(WaveBuffer& buffer) = 0;
    // Queues a prepared buffer to be filled.
    virtual WaveResult AddBuffer(WaveBuffer& buffer) = 0;
    // Starts recording into the queued buffers. A stream opens stopped.
    virtual WaveResult Start() = 0;
    // Stops recording and returns every queued buffer.
    virtual WaveResult Reset() = 0;
    virtual WaveResult Close() = 0;
};

class WaveBackend {
public:
    virtual ~WaveBackend() = default;
    // "PortAudio" or "Simulator".
    virtual std::string Name() const = 0;
    // Device names; the index into each list is the device number used to open it.
    virtual std::vector<std::string> OutputDeviceNames() const = 0;
    virtual std::vector<std::string> InputDeviceNames() const = 0;
    // Whether the output device would accept the format; nothing is opened.
    virtual WaveResult QueryOutputFormat(int device, const WaveFormat& format) = 0;
    // On success `stream` holds the open stream; on failure it is left empty and nothing stays open.
    virtual WaveResult OpenOutput(int device, const WaveFormat& format, WaveDoneCallback done,
                                  std::unique_ptr<WaveOut>& stream) = 0;
    virtual WaveResult OpenInput(int device, const WaveFormat& format, WaveDoneCallback done,
                                 std::unique_ptr<WaveIn>& stream) = 0;
    // Streams of this backend that are open now (a check that every opened device was closed).
    virtual int OpenStreamCount() const = 0;
    // What was wrong with the backend's own settings when it was made, one sentence each for the
    // user; empty when nothing was.
    virtual std::vector<std::string> SettingsProblems() const { return {}; }
    // The mixer that sets the record gain of this backend's capture devices (the ALSA mixer for the
    // sound system); nullptr for a backend without hardware whose gain could be set (the rig).
    virtual std::unique_ptr<MixerAccess> CreateMixer() const { return nullptr; }
    // Reads the backend's own settings again; they take effect when its streams open next. Nothing
    // for a backend without settings of its own.
    virtual void ReloadSettings() {}
};

// Shared checks of the buffer calls, used by every backend.
namespace wave_detail {
// Marks the buffer prepared and Idle; rejects a queued buffer and one that is no whole number of frames.
WaveResult PrepareBuffer(WaveBuffer& buffer, const WaveFormat& format);
WaveResult UnprepareBuffer(WaveBuffer& buffer);
// Checks that the buffer may be queued and marks it Queued.
WaveResult BeginQueue(WaveBuffer& buffer);
// Marks a finished buffer Done and reports it.
inline void Finish(WaveBuffer* buffer, const WaveDoneCallback& done) {
    buffer->state.store(WaveBufferState::Done, std::memory_order_release);
    done(buffer);
}
} // namespace wave_detail

} // namespace kel
