/*
 * Exercises the host's message queue, the calls a worker hands to the window thread, and the
 * replaceable engine clock; the test thread plays the window thread and must pump for handed-over
 * calls to run.
 */
#include "HeadlessHost.h"

#include "engine/Clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace kel {
namespace {

TEST(EngineHost, PostsReachTheHostAndSynchronisedCallsRunOnTheWindowThread) {
    test::HeadlessHost host;
    PostEngineMessage(EngineEvent::SplReadout, 1234);

    std::thread::id ranOn;
    std::thread worker([&] { InvokeOnGuiAndWait([&] { ranOn = std::this_thread::get_id(); }); });
    // The worker blocks until this pump runs its call, so joining it first would hang.
    EXPECT_TRUE(host.pumpUntil([&] { return ranOn != std::thread::id(); }));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    const auto posted = host.takePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].event, EngineEvent::SplReadout);
    EXPECT_EQ(posted[0].wParam, 1234);
}

TEST(EngineHost, ClosingReleasesAWaitingWorker) {
    test::HeadlessHost host;
    bool ran = false;
    std::thread worker([&] { InvokeOnGuiAndWait([&] { ran = true; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    host.closing();
    worker.join(); // must not hang
    EXPECT_FALSE(ran);
}

TEST(EngineHost, ManualClockMovesOnlyWhenAdvanced) {
    ManualClock clock;
    SetEngineClock(&clock);
    const auto t0 = EngineClock().now();
    clock.advance(std::chrono::milliseconds(86));
    EXPECT_EQ(EngineClock().now() - t0, std::chrono::milliseconds(86));
    // The engine works through a pointer to the local clock, so it is detached before that goes
    // out of scope.
    SetEngineClock(nullptr);
}

} // namespace
} // namespace kel
