/*
 * Holds the parts of the stream layer that do not depend on a backend: error texts, the format
 * check and the state changes of a buffer. A buffer is prepared, then queued, and may be prepared
 * again or unprepared once it is no longer Queued. These helpers only check and mark the buffer;
 * moving its data is left to the stream.
 */
#include "platform/audio/WaveStream.h"

namespace kel {

std::string WaveErrorText(WaveResult code) {
    switch (code) {
    case WaveOk:
        return "no error";
    case WaveErrUnspecified:
        return "unspecified error";
    case WaveErrBadDeviceId:
        return "device number out of range";
    case WaveErrAllocated:
        return "device already in use";
    case WaveErrInvalidHandle:
        return "invalid or closed stream";
    case WaveErrNoDriver:
        return "no sound system";
    case WaveErrNoMemory:
        return "out of memory or queue full";
    case WaveErrNotSupported:
        return "function not supported";
    case WaveErrInvalidParam:
        return "invalid parameter";
    case WaveErrBadFormat:
        return "format not supported by the device";
    case WaveErrStillPlaying:
        return "buffer still queued";
    case WaveErrUnprepared:
        return "buffer not prepared";
    default:
        // The numbering has gaps, so a code such as 3 ends up here and keeps its number in the
        // text.
        return "unknown error " + std::to_string(code);
    }
}

bool WaveFormat::IsSupported() const {
    return bitsPerSample == 16 && (channels == 1 || channels == 2) && sampleRate >= 8000 &&
           sampleRate <= 192000;
}

namespace wave_detail {

WaveResult PrepareBuffer(WaveBuffer& buffer, const WaveFormat& format) {
    if (buffer.state.load(std::memory_order_acquire) == WaveBufferState::Queued) return WaveErrStillPlaying;
    // The length must be whole frames: 16-bit stereo has 4-byte frames, so 1024 bytes pass and
    // 1022 do not.
    if (!buffer.data || buffer.bytes == 0 ||
        buffer.bytes % static_cast<std::uint32_t>(format.BlockAlign()) != 0)
        return WaveErrInvalidParam;
    buffer.bytesRecorded = 0;
    buffer.state.store(WaveBufferState::Idle, std::memory_order_release);
    buffer.prepared.store(true, std::memory_order_release);
    return WaveOk;
}

// Leaves the state alone, so a buffer that came back Done still reads Done afterwards.
WaveResult UnprepareBuffer(WaveBuffer& buffer) {
    if (buffer.state.load(std::memory_order_acquire) == WaveBufferState::Queued) return WaveErrStillPlaying;
    buffer.prepared.store(false, std::memory_order_release);
    return WaveOk;
}

// Checking and marking are separate steps, so calls for one buffer must not overlap; the stream's
// serialising provides that.
WaveResult BeginQueue(WaveBuffer& buffer) {
    if (!buffer.prepared.load(std::memory_order_acquire)) return WaveErrUnprepared;
    if (buffer.state.load(std::memory_order_acquire) == WaveBufferState::Queued) return WaveErrStillPlaying;
    buffer.bytesRecorded = 0;
    buffer.state.store(WaveBufferState::Queued, std::memory_order_release);
    return WaveOk;
}

} // namespace wave_detail
} // namespace kel
