#pragma once
// The vocabulary of the wave-stream layer: result codes, the stream format, the buffer every stream
// queues and returns, and the done callback.
//
// The engine drives its streams with queued-buffer semantics: buffers are queued in order, played or
// filled in that order, and each finished buffer is reported once through the stream's done callback.
// Every call answers a result code (0 for success) in the numbering the engine's checks expect.

#include <atomic>
#include <cstdint>
#include <string>

namespace kel {

using WaveResult = int;

inline constexpr WaveResult WaveOk = 0;
inline constexpr WaveResult WaveErrUnspecified = 1;
inline constexpr WaveResult WaveErrBadDeviceId = 2;
inline constexpr WaveResult WaveErrAllocated = 4;
inline constexpr WaveResult WaveErrInvalidHandle = 5;
inline constexpr WaveResult WaveErrNoDriver = 6;
inline constexpr WaveResult WaveErrNoMemory = 7;
inline constexpr WaveResult WaveErrNotSupported = 8;
inline constexpr WaveResult WaveErrInvalidParam = 11;
inline constexpr WaveResult WaveErrBadFormat = 32;
inline constexpr WaveResult WaveErrStillPlaying = 33;
inline constexpr WaveResult WaveErrUnprepared = 34;

// A short English description of a result code ("unknown error N" for codes outside the list).
std::string WaveErrorText(WaveResult code);

// 16-bit PCM, interleaved, one or two channels.
struct WaveFormat {
    int sampleRate = 48000;
    int channels = 1;
    int bitsPerSample = 16;

    int BlockAlign() const { return channels * bitsPerSample / 8; }
    int BytesPerSecond() const { return sampleRate * BlockAlign(); }
    // Only 16-bit PCM with one or two channels at 8000 to 192000 Hz is accepted by any backend.
    bool IsSupported() const;
};

// Idle: not held by a stream. Queued: handed to the stream and not yet finished. Done: finished and
// reported through the done callback (stays Done until the buffer is prepared or queued again).
enum class WaveBufferState : std::uint8_t { Idle, Queued, Done };

// One buffer and its header. The caller owns the memory and keeps it valid while the buffer is
// prepared. `state` is the only field a backend thread writes concurrently with the caller: it stores
// Done (release) after it has finished with the data and set `bytesRecorded`.
struct WaveBuffer {
    void* data = nullptr;
    std::uint32_t bytes = 0;         // length of `data` in bytes, a whole number of frames
    std::uint32_t bytesRecorded = 0; // capture: bytes filled when the buffer came back
    std::uintptr_t user = 0;         // the caller's tag (the engine keeps the buffer index here)
    std::atomic<bool> prepared{false};
    std::atomic<WaveBufferState> state{WaveBufferState::Idle};

    bool IsDone() const { return state.load(std::memory_order_acquire) == WaveBufferState::Done; }
    bool IsQueued() const { return state.load(std::memory_order_acquire) == WaveBufferState::Queued; }
};

// Called once per finished buffer, on a backend thread (or, for a reset, on the thread that resets).
// Calls for one stream never overlap. The function may only hand the buffer on (push it into a
// lock-free ring): it must not block, allocate, or call back into the stream.
struct WaveDoneCallback {
    void (*fn)(void* context, WaveBuffer* buffer) = nullptr;
    void* context = nullptr;

    void operator()(WaveBuffer* buffer) const {
        if (fn) fn(context, buffer);
    }
};

} // namespace kel
