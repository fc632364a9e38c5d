#pragma once
// A wake-up for a thread that waits for work. Any thread may post it, the audio callback included:
// posting is one atomic increment and, only while a thread waits, one futex wake; no lock, no
// allocation, nothing that blocks. The waiter takes the epoch before it looks for work and then waits
// for the epoch to move on, so a post that comes between the look and the wait is never lost:
//
//     const std::uint32_t epoch = signal.Epoch();
//     if (!WorkToDo()) signal.WaitFor(epoch, timeout);
//
// The timeout bounds the wait for producers that change the state without posting; it is not a poll.

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kel {

class WakeSignal {
public:
    std::uint32_t Epoch() const { return seq_.load(std::memory_order_acquire); }

    void Post() {
        seq_.fetch_add(1, std::memory_order_seq_cst);
        // Pairs with the waiter's increment of waiters_ followed by its load of seq_: either the
        // waiter sees the new epoch, or this load sees the waiter and wakes it.
        if (waiters_.load(std::memory_order_seq_cst) > 0)
            syscall(SYS_futex, Word(), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }

    // Returns when the epoch differs from `epoch` (at once if it already does) or after `timeout`.
    void WaitFor(std::uint32_t epoch, std::chrono::nanoseconds timeout) {
        if (timeout <= std::chrono::nanoseconds::zero()) return;
        waiters_.fetch_add(1, std::memory_order_seq_cst);
        if (seq_.load(std::memory_order_seq_cst) == epoch) {
            const auto s = std::chrono::duration_cast<std::chrono::seconds>(timeout);
            const timespec ts{static_cast<time_t>(s.count()), static_cast<long>((timeout - s).count())};
            // The kernel compares the word with epoch before it sleeps; a wake, a signal or the
            // timeout all end the wait, and the caller looks at its state again either way.
            syscall(SYS_futex, Word(), FUTEX_WAIT_PRIVATE, epoch, &ts, nullptr, 0);
        }
        waiters_.fetch_sub(1, std::memory_order_seq_cst);
    }

private:
    std::uint32_t* Word() { return reinterpret_cast<std::uint32_t*>(&seq_); }

    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
    std::atomic<std::uint32_t> seq_{0};
    std::atomic<int> waiters_{0};
};

} // namespace kel
