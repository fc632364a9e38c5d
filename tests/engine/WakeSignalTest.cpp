#include "engine/streaming/WakeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kel {
namespace {

using namespace std::chrono_literals;

// A post between taking the epoch and waiting must end the wait at once: the waits here would
// otherwise last an hour and the test would hang.
TEST(WakeSignalTest, APostAfterTheEpochIsNeverLost) {
    WakeSignal s;
    const std::uint32_t e = s.Epoch();
    s.Post();
    s.WaitFor(e, 1h);
    EXPECT_NE(s.Epoch(), e);

    // The post races the waiter into its wait: either order must end the wait.
    for (int round = 0; round < 500; ++round) {
        const std::uint32_t epoch = s.Epoch();
        std::atomic<bool> woke{false};
        std::thread waiter([&] {
            s.WaitFor(epoch, 1h);
            woke = true;
        });
        s.Post();
        waiter.join();
        ASSERT_TRUE(woke.load()) << round;
    }
}

// The signal carries the producer's writes: what was written before Post is seen after the wait.
TEST(WakeSignalTest, WritesBeforeThePostAreSeenAfterTheWait) {
    WakeSignal s;
    std::atomic<int> stage{0};
    int payload = 0;
    std::thread consumer([&] {
        for (int want = 1; want <= 200; ++want) {
            for (;;) {
                const std::uint32_t e = s.Epoch();
                if (stage.load(std::memory_order_acquire) >= want) break;
                s.WaitFor(e, 1h);
            }
            EXPECT_EQ(payload, want);
            stage.store(-want, std::memory_order_release); // hand back
            s.Post();
        }
    });
    for (int n = 1; n <= 200; ++n) {
        payload = n;
        stage.store(n, std::memory_order_release);
        s.Post();
        for (;;) {
            const std::uint32_t e = s.Epoch();
            if (stage.load(std::memory_order_acquire) == -n) break;
            s.WaitFor(e, 1h);
        }
    }
    consumer.join();
}

} // namespace
} // namespace kel
