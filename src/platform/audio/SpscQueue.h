#pragma once
// A fixed-capacity single-producer single-consumer queue of pointers. Push and Pop never block or
// allocate, so one side may be a real-time audio callback. One thread pushes and one thread pops at
// any time; a side may change threads only with a happens-before edge between the two threads (for
// example a stream stopped and joined in between).

#include <array>
#include <atomic>
#include <cstddef>

namespace kel {

template <class T, std::size_t Capacity> class SpscQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    // False when the queue is full.
    bool Push(T* item) {
        const std::size_t w = write_.load(std::memory_order_relaxed);
        if (w - read_.load(std::memory_order_acquire) == Capacity) return false;
        slots_[w & (Capacity - 1)] = item;
        write_.store(w + 1, std::memory_order_release);
        return true;
    }

    // nullptr when the queue is empty.
    T* Pop() {
        const std::size_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire)) return nullptr;
        T* item = slots_[r & (Capacity - 1)];
        read_.store(r + 1, std::memory_order_release);
        return item;
    }

    bool Empty() const {
        return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
    }

private:
    std::array<T*, Capacity> slots_{};
    alignas(64) std::atomic<std::size_t> write_{0};
    alignas(64) std::atomic<std::size_t> read_{0};
};

} // namespace kel
