#include "widgets/ThdTimer.h"

#include "WaitFor.h"

#include <QThread>
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace kel {
namespace {

using test::Pump;
using test::WaitFor;

TEST(ThdTimer, DefaultsAndIntervalChangeStops) {
    TThreadedTimer t;
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.Interval(), 1000);
    EXPECT_EQ(t.ThreadPriority(), TThreadPriority::tpNormal);

    t.SetEnabled(true);
    t.SetInterval(1000); // the same value leaves it running
    EXPECT_TRUE(t.Enabled());
    t.SetInterval(5); // a different value stops it
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.Interval(), 5);
    t.SetThreadPriority(TThreadPriority::tpHigher);
    EXPECT_EQ(t.ThreadPriority(), TThreadPriority::tpHigher);
}

TEST(ThdTimer, TicksOnTheGuiThreadWithTheTimerAsSender) {
    TThreadedTimer t;
    int ticks = 0;
    bool rightThread = true;
    TThreadedTimer* sender = nullptr;
    t.OnTimer = [&](TThreadedTimer* s) {
        ++ticks;
        sender = s;
        rightThread = rightThread && QThread::currentThread() == t.thread();
    };
    t.SetInterval(2);
    t.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 5; }));
    t.SetEnabled(false);
    const int atStop = ticks;
    Pump(30);
    EXPECT_EQ(ticks, atStop); // no tick after disabling, not even one already on its way
    EXPECT_EQ(sender, &t);
    EXPECT_TRUE(rightThread);

    t.SetEnabled(true); // and it starts again
    ASSERT_TRUE(WaitFor([&] { return ticks > atStop; }));
}

// Ticks the idle check declares idle never reach the GUI thread; the check runs on the timing thread,
// and once it answers false (or is cleared) the ticks come again.
TEST(ThdTimer, IdleTicksAreNotHandedOver) {
    TThreadedTimer t;
    std::atomic<bool> idle{true};
    std::atomic<int> checks{0};
    std::atomic<bool> checkedOffGui{true};
    int ticks = 0;
    t.OnTimer = [&](TThreadedTimer*) { ++ticks; };
    const QThread* gui = t.thread();
    t.SetIdleCheck([&] {
        checkedOffGui = checkedOffGui && QThread::currentThread() != gui;
        ++checks;
        return idle.load();
    });
    t.SetInterval(2);
    t.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return checks >= 10; }));
    Pump(10);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(checkedOffGui);

    idle = false;
    ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }));

    idle = true;
    Pump(10);
    t.SetIdleCheck(nullptr); // no check: every tick is handed over again
    const int before = ticks;
    const int checksAfterClear = checks;
    ASSERT_TRUE(WaitFor([&] { return ticks >= before + 3; }));
    EXPECT_EQ(checks, checksAfterClear); // a cleared check is never called again
}

TEST(ThdTimer, IntervalZeroEnablesButStartsNothing) {
    TThreadedTimer t;
    int ticks = 0;
    t.OnTimer = [&](TThreadedTimer*) { ++ticks; };
    t.SetInterval(0);
    t.SetEnabled(true);
    EXPECT_TRUE(t.Enabled());
    Pump(30);
    EXPECT_EQ(ticks, 0);
}

TEST(ThdTimer, EnablingStartsAFreshFullInterval) {
    TThreadedTimer t;
    int ticks = 0;
    t.OnTimer = [&](TThreadedTimer*) { ++ticks; };
    t.SetInterval(60000);
    t.SetEnabled(true);
    Pump(30);
    EXPECT_EQ(ticks, 0);
}

// A slow handler holds the timing thread: the ticks queue up one at a time, never pile up.
TEST(ThdTimer, SlowHandlerStretchesThePeriod) {
    TThreadedTimer t;
    int ticks = 0;
    t.OnTimer = [&](TThreadedTimer*) {
        ++ticks;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    t.SetInterval(1);
    t.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 1; }));
    // While the GUI thread is away, at most one tick is handed over.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int before = ticks;
    QCoreApplication::processEvents();
    EXPECT_LE(ticks - before, 1);
}

// The voluntary context switches of this process's threads named name (each is one wake-up).
long WakeUps(const std::string& name) {
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string n;
        std::getline(comm, n);
        if (n != name) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
    }
    return total;
}

// The timing thread sleeps once per tick: it is not also woken by the end of each handler.
TEST(ThdTimer, OneWakeUpPerTick) {
    TThreadedTimer t;
    int ticks = 0;
    t.OnTimer = [&](TThreadedTimer*) { ++ticks; };
    t.SetInterval(3);
    t.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 2; }));
    const long before = WakeUps("kel-ttimer");
    const int ticksBefore = ticks;
    ASSERT_TRUE(WaitFor([&] { return ticks >= ticksBefore + 100; }));
    t.SetEnabled(false);
    const long wakes = WakeUps("kel-ttimer") - before;
    // The event loop here is slow now and then (it sleeps between polls), so a few ticks find their
    // predecessor still pending; a wake-up at every handler's end would give two per tick.
    EXPECT_LT(wakes, (ticks - ticksBefore) * 3 / 2)
        << wakes << " wake-ups for " << ticks - ticksBefore << " ticks";
}

std::string ThisThreadsName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// A rider's checks are made on its host's thread while the host runs (its own thread sleeps), and on its
// own thread while the host is stopped. Ticks handed over by the host start no sooner than the rider's
// interval after the last one ended, and a rider stopped while a tick is on its way does not get it.
TEST(ThdTimer, RiderIsCheckedOnItsHostsWakeUps) {
    TThreadedTimer host(nullptr, "kel-testhost");
    TThreadedTimer rider(nullptr, "kel-testrider");
    host.SetIdleCheck([] { return true; }); // the host itself never ticks
    host.SetInterval(2);
    rider.SetInterval(15);
    rider.ShareWakeUpsWith(host);

    std::atomic<bool> idle{true};
    std::atomic<int> onHost{0}, onRider{0}, elsewhere{0};
    rider.SetIdleCheck([&] {
        const std::string n = ThisThreadsName();
        (n == "kel-testhost" ? onHost : n == "kel-testrider" ? onRider : elsewhere)++;
        return idle.load();
    });
    using Clock = std::chrono::steady_clock;
    int ticks = 0;
    bool hosted = true; // spacing is measured while the host hands the ticks over
    Clock::duration closest = Clock::duration::max();
    Clock::time_point lastEnd{};
    rider.OnTimer = [&](TThreadedTimer*) {
        if (ticks++ > 0 && hosted) closest = std::min(closest, Clock::now() - lastEnd);
        lastEnd = Clock::now();
    };

    host.SetEnabled(true);
    rider.SetEnabled(true);
    const long riderWakes = WakeUps("kel-testrider");
    ASSERT_TRUE(WaitFor([&] { return onHost >= 30; }));
    EXPECT_EQ(onRider, 0);
    EXPECT_LE(WakeUps("kel-testrider") - riderWakes, 1); // asleep while the host checks for it
    EXPECT_EQ(ticks, 0);

    idle = false; // work: ticks come, handed over from the host's thread
    ASSERT_TRUE(WaitFor([&] { return ticks >= 5; }));
    EXPECT_EQ(onRider, 0);

    hosted = false;
    host.SetEnabled(false); // the rider times itself
    const int ticksAlone = ticks;
    ASSERT_TRUE(WaitFor([&] { return ticks >= ticksAlone + 5 && onRider >= 5; }));

    host.SetEnabled(true); // and is checked by the host again
    idle = true;
    Pump(40);
    hosted = true;
    lastEnd = Clock::now();
    const int riderChecks = onRider;
    const int hostChecks = onHost;
    ASSERT_TRUE(WaitFor([&] { return onHost >= hostChecks + 20; }));
    EXPECT_EQ(onRider, riderChecks);
    EXPECT_EQ(elsewhere, 0);

    // A tick handed over from the host and then stopped on its way is not delivered, even when the
    // rider is enabled again before the tick arrives.
    idle = false;
    ASSERT_TRUE(WaitFor([&] { return ticks > 0; }));
    const int beforeStop = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(40)); // a tick is posted, not yet run
    rider.SetEnabled(false);
    rider.SetEnabled(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, beforeStop);
    ASSERT_TRUE(WaitFor([&] { return ticks > beforeStop; })); // later ticks come as ever
    EXPECT_GE(closest, std::chrono::milliseconds(15));
}

// Host and rider may be destroyed in either order, running or not, with a tick on its way.
TEST(ThdTimer, RiderAndHostEndInEitherOrder) {
    for (const bool hostFirst : {true, false}) {
        for (const bool running : {true, false}) {
            auto host = std::make_unique<TThreadedTimer>();
            auto rider = std::make_unique<TThreadedTimer>();
            int ticks = 0;
            rider->OnTimer = [&](TThreadedTimer*) { ++ticks; };
            host->SetInterval(1);
            rider->SetInterval(1);
            rider->ShareWakeUpsWith(*host);
            host->SetEnabled(running);
            rider->SetEnabled(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (hostFirst) {
                host.reset();
                // On its own now: it keeps ticking.
                const int before = ticks;
                ASSERT_TRUE(WaitFor([&] { return ticks > before; })) << running;
            }
            rider.reset();
            host.reset();
            QCoreApplication::processEvents();
        }
    }
}

TEST(ThdTimer, DestroyEndsTheThreadInEveryState) {
    { TThreadedTimer disabled; } // never enabled
    {
        TThreadedTimer stopped;
        stopped.SetInterval(1);
        stopped.SetEnabled(true);
        stopped.SetEnabled(false);
    }
    {
        // A tick handed over and never run (the GUI thread is busy destroying the timer).
        TThreadedTimer pending;
        int ticks = 0;
        pending.OnTimer = [&](TThreadedTimer*) { ++ticks; };
        pending.SetInterval(1);
        pending.SetEnabled(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    QCoreApplication::processEvents(); // the dropped tick reaches nobody
    {
        // A handler may delete its own timer.
        auto* t = new TThreadedTimer;
        int ticks = 0;
        t->OnTimer = [&](TThreadedTimer* s) {
            ++ticks;
            delete s;
        };
        t->SetInterval(1);
        t->SetEnabled(true);
        ASSERT_TRUE(WaitFor([&] { return ticks == 1; }));
        Pump(10);
        EXPECT_EQ(ticks, 1);
    }
}

} // namespace
} // namespace kel
