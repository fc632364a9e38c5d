#pragma once
// Every rule that counts time (86.4 ms, 3 s, 24 h) reads this clock, so tests can step it.

#include <atomic>
#include <chrono>

namespace kel {

class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// A clock that only moves when a test advances it.
class ManualClock final : public Clock {
public:
    TimePoint now() const override { return TimePoint(Duration(ticks_.load())); }
    void advance(Duration d) { ticks_.fetch_add(d.count(), std::memory_order_acq_rel); }

private:
    std::atomic<Duration::rep> ticks_{0};
};

// The clock the engine reads; the steady clock unless a test installs another.
void SetEngineClock(const Clock* clock);
const Clock& EngineClock();

} // namespace kel
