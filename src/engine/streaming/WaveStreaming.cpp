/*
 * Keeps the sample buffers and headers of both streams in the session's StreamState and passes
 * returned buffers on to the handler. AllocateWaveBuffers must come first, since the index lookups
 * give nullptr until it has run. A header is then tied to its buffer and index, and the done
 * callback of its direction later puts it in that direction's ring. Both callbacks share one
 * wake-up.
 */
#include "engine/streaming/WaveStreaming.h"

#include "engine/EngineHost.h"

#include <array>
#include <new>

namespace kel {

// Allocated once per session and kept until it closes (the streams may hold them until they are
// closed).
struct WaveMemory {
    std::array<std::array<std::uint32_t, OutBufferPairs>, WaveBufferCount> play{};
    std::array<std::array<std::int16_t, 2 * InBufferFrames>, WaveBufferCount> capture{};
    std::array<WaveBuffer, 2 * WaveBufferCount> headers; // 0..11 playback, 12..23 capture
};

// Defined here because destroying the unique_ptr needs the complete WaveMemory, which the header
// only declares.
StreamState::StreamState() = default;
StreamState::~StreamState() = default;

namespace {

// The backend is the process's audio system (or the test's rig), installed before any session opens
// its streams and shared by all of them, so it has no session as its owner.
std::atomic<WaveBackend*> Backend{nullptr};

WaveMemory* Memory() {
    return Streams().Memory.get();
}

} // namespace

void SetWaveBackend(WaveBackend* backend) {
    Backend.store(backend, std::memory_order_release);
}

WaveBackend* GetWaveBackend() {
    return Backend.load(std::memory_order_acquire);
}

void AllocateWaveBuffers() {
    StreamState& streams = Streams();
    if (streams.Memory) return;
    try {
        // If this throws, Memory stays null, so the lookups keep giving nullptr and a later call
        // tries again.
        streams.Memory = std::make_unique<WaveMemory>();
    } catch (const std::bad_alloc&) {
        ReportFatalEngineNotice(EngineNotice::BufferMemoryFailed);
        throw;
    }
}

std::uint32_t* PlayBufferAt(int i) {
    WaveMemory* memory = Memory();
    if (!memory || i < 0 || i >= WaveBufferCount) return nullptr;
    return memory->play[static_cast<std::size_t>(i)].data();
}

std::int16_t* CaptureBufferAt(int i) {
    WaveMemory* memory = Memory();
    if (!memory || i < 0 || i >= WaveBufferCount) return nullptr;
    return memory->capture[static_cast<std::size_t>(i)].data();
}

WaveBuffer* WaveHeaders(int i) {
    WaveMemory* memory = Memory();
    if (!memory || i < 0 || i >= 2 * WaveBufferCount) return nullptr;
    return &memory->headers[static_cast<std::size_t>(i)];
}

bool CheckOutputFormat(int device, int rate, int bits) {
    WaveBackend* backend = GetWaveBackend();
    return backend && backend->QueryOutputFormat(device, WaveFormat{rate, 1, bits}) == WaveOk;
}

WaveResult PrepareOutputHeader(WaveOut* handle, WaveBuffer* header, std::uint32_t* buffer, int index) {
    if (!handle) return WaveErrInvalidHandle;
    if (!header || !buffer) return WaveErrInvalidParam;
    // The header may still be prepared from an earlier use, so it is released before its fields
    // change.
    handle->Unprepare(*header);
    header->data = buffer;
    header->bytes = OutBufferBytes;
    header->user = static_cast<std::uintptr_t>(index);
    return handle->Prepare(*header);
}

WaveResult PrepareInputHeader(WaveIn* handle, WaveBuffer* header, std::int16_t* buffer, int index) {
    if (!handle) return WaveErrInvalidHandle;
    if (!header || !buffer) return WaveErrInvalidParam;
    handle->Unprepare(*header);
    header->data = buffer;
    // The length follows the opened format: a block align of 4 gives 10920 bytes, the whole
    // buffer, and 2 gives 5460. Above 4 it would exceed the buffer.
    header->bytes = static_cast<std::uint32_t>(handle->Format().BlockAlign() * InBufferFrames);
    header->user = static_cast<std::uintptr_t>(index);
    return handle->Prepare(*header);
}

void WaveOutCallback(void* context, WaveBuffer* header) {
    auto* streams = static_cast<StreamState*>(context);
    // Push comes before Post: a handler that took the new epoch and found the ring still empty
    // would sleep until its timeout.
    streams->WaveOutDone.Push(header);
    streams->WaveDoneSignal.Post();
}

void WaveInCallback(void* context, WaveBuffer* header) {
    auto* streams = static_cast<StreamState*>(context);
    streams->WaveInDone.Push(header);
    streams->WaveDoneSignal.Post();
}

} // namespace kel
