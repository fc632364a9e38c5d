#pragma once
// A ring of the wave buffers a stream has handed back, between the stream's done callback (the only
// writer of WriteIndex) and the wave buffer handler (the only writer of ReadIndex). It takes no lock:
// the callback writes the slot and then publishes WriteIndex (release); the handler reads WriteIndex
// (acquire) before it reads the slot. That ordering replaces a lock around the write index, so the
// callback stays real-time safe.
//
// Emptying the ring is a reader's step: it moves ReadIndex up to WriteIndex. The streaming code does it
// only while the handler is held outside its drain loop (or not running), so ReadIndex keeps one writer
// at a time.

#include "platform/audio/WaveTypes.h"

#include <atomic>
#include <cstdint>

namespace kel {

class TWaveDoneRing {
public:
    static constexpr std::uint32_t Size = 16;

    // Callback side. A full ring (15 entries) refuses the buffer and counts it; with twelve buffers that
    // are each queued once this cannot happen.
    bool Push(WaveBuffer* header) {
        const std::uint32_t w = WriteIndex.load(std::memory_order_relaxed);
        const std::uint32_t next = (w + 1) % Size;
        if (next == ReadIndex.load(std::memory_order_acquire)) {
            Overflows.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        Slots[w] = header;
        WriteIndex.store(next, std::memory_order_release);
        return true;
    }

    // Reader side: the oldest entry, or nullptr when the ring is empty.
    WaveBuffer* Head() const {
        const std::uint32_t r = ReadIndex.load(std::memory_order_relaxed);
        if (r == WriteIndex.load(std::memory_order_acquire)) return nullptr;
        return Slots[r];
    }
    // Reader side: done with the head entry.
    void Advance() {
        const std::uint32_t r = ReadIndex.load(std::memory_order_relaxed);
        ReadIndex.store((r + 1) % Size, std::memory_order_release);
    }
    // Reader side: drops every entry.
    void Clear() { ReadIndex.store(WriteIndex.load(std::memory_order_acquire), std::memory_order_release); }

    bool Empty() const {
        return ReadIndex.load(std::memory_order_acquire) == WriteIndex.load(std::memory_order_acquire);
    }

    WaveBuffer* Slots[Size] = {};
    std::atomic<std::uint32_t> WriteIndex{0};
    std::atomic<std::uint32_t> ReadIndex{0};
    std::atomic<std::uint32_t> Overflows{0};
};

} // namespace kel
