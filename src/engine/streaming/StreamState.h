#pragma once
// The state of the two wave streams: the stop and open flags, the open handles, the rings of returned
// buffers with their wake-up, the block observers and the buffers themselves. The members are owned by
// the measurement session (engine/session/MeasurementSession.h); each says which thread writes it.

#include "dsp/AtomicSharedPtr.h"
#include "engine/streaming/WakeSignal.h"
#include "engine/streaming/WaveDoneRing.h"
#include "platform/audio/WaveStream.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace kel {

// The playback and capture buffers and their headers (WaveStreaming.cpp).
struct WaveMemory;

struct StreamState {
    StreamState();
    ~StreamState();
    StreamState(const StreamState&) = delete;
    StreamState& operator=(const StreamState&) = delete;

    // The streams are stopped (closed, failed or not yet started); the capture processing then only
    // keeps its message counter going. Window thread.
    std::atomic<bool> AudioStopped{true};
    // Channels of the capture format (window thread, before the streams open).
    std::atomic<int> CaptureChannels{2};

    // Set by every close and by a failed open; the main window's timers act on them. Window thread.
    std::atomic<bool> StopRequested{true};
    std::atomic<bool> StreamsClosed{true};
    // The playback or capture device may hold an open stream (window thread).
    std::atomic<bool> OutputOpen{false};
    std::atomic<bool> InputOpen{false};
    // When the streams last started (days since 1899-12-30; window thread).
    std::atomic<double> StreamStartTime{0.0};

    // The rings of returned buffers (the done callbacks push, the wave buffer handler pops), and the
    // wake-up the done callbacks post after each push (the handler waits on it when both rings are
    // empty).
    TWaveDoneRing WaveOutDone;
    TWaveDoneRing WaveInDone;
    WakeSignal WaveDoneSignal;

    // The open streams, empty while closed. The window thread stores them; the handler loads them for
    // each buffer it queues again.
    AtomicSharedPtr<WaveOut> HWaveOut;
    AtomicSharedPtr<WaveIn> HWaveIn;

    // Observers of the blocks that pass through the streams (a recorder, a test): every filled
    // playback buffer and every capture buffer before it is processed, with the buffer index. They run
    // on the thread that fills or processes the buffer and must not block.
    std::atomic<void (*)(void*, const std::uint32_t*, int)> PlayedBlockTap{nullptr};
    std::atomic<void (*)(void*, const std::int16_t*, int)> CapturedBlockTap{nullptr};
    std::atomic<void*> BlockTapContext{nullptr};

    // The buffers, allocated at the first AllocateWaveBuffers and kept until the session closes (the
    // streams may hold them until they are closed). Window thread, before any stream exists.
    std::unique_ptr<WaveMemory> Memory;
};

// The state of the current measurement session.
StreamState& Streams();

} // namespace kel
