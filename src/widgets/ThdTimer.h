#pragma once
// A timer whose interval is timed by its own thread waiting on a condition, with the tick handler
// run on the GUI thread. The thread hands each tick to the GUI thread and times the next interval from
// the handler's end (so ticks never overlap and a slow handler stretches the period), waking once per
// tick; it stops only at its own waiting points, never at an arbitrary place. Its only user code is an
// optional idle check: a tick it declares idle is not handed over, so a fast timer with nothing to do
// does not wake the GUI thread. A timer can also leave its checks to another timer's thread while that
// one runs (ShareWakeUpsWith), so that two timers that mostly find nothing to do cost one thread's
// wake-ups, not two.

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kel {

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThreadedTimer : public QObject {
    Q_OBJECT
public:
    // threadName (at most 15 characters) names the timing thread for the tools that list threads.
    explicit TThreadedTimer(QObject* owner = nullptr, const char* threadName = "kel-ttimer");
    ~TThreadedTimer() override;

    bool Enabled() const { return enabled_; }
    // True starts a fresh full interval (nothing runs while Interval is 0); false stops the ticks.
    void SetEnabled(bool value);
    std::uint16_t Interval() const { return interval_; }
    // A different interval stops the timer; the caller enables it again.
    void SetInterval(std::uint16_t ms);
    TThreadPriority ThreadPriority() const;
    void SetThreadPriority(TThreadPriority p);

    // Runs on the GUI thread (the thread that owns the timer); Sender is the timer.
    std::function<void(TThreadedTimer* sender)> OnTimer;
    // Asked on the timing thread before each tick; true means the handler would find nothing to do,
    // and the tick is skipped. It must be quick, read only what is safe to read from any thread, and not
    // call the timer. Setting it (or clearing it with nullptr) waits for a check under way, so after
    // clearing it the check is never called again.
    void SetIdleCheck(std::function<bool()> idle);

    // While host runs, this timer's thread sleeps and host's thread asks this timer's idle check at each
    // of its own wake-ups, handing a tick with work over from there. Ticks keep this timer's interval as
    // their least spacing (from enabling, or from the last tick's end) and, once due, come at host's next
    // wake-up: a host with a shorter interval finds work sooner than this timer would. While host is
    // stopped, this timer times its ticks itself. Call once, on the GUI thread; either timer may be
    // destroyed first.
    void ShareWakeUpsWith(TThreadedTimer& host);

private slots:
    void Tick();

private:
    using Clock = std::chrono::steady_clock;
    void Run();
    void ApplyPriority();
    // On host's thread, under host's mutex: this timer's check at one of host's wake-ups.
    void CheckForHost(Clock::time_point now);
    // Under host's mutex: whether host's thread makes this timer's checks (host runs).
    void SetHosted(bool hosted);

    bool enabled_ = false;          // GUI thread only
    std::uint16_t interval_ = 1000; // GUI thread's copy

    // Shared with the timing thread, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool running_ = false;        // the thread may time ticks
    bool terminated_ = false;     // the thread ends
    bool tickPending_ = false;    // a tick was handed over and has not run yet
    bool waitingForTick_ = false; // the thread waits for the pending tick to end
    std::chrono::steady_clock::time_point tickPostedAt_{}, tickDoneAt_{};
    std::uint64_t generation_ = 0; // bumped by every enable: a wait under way ends without a tick
    std::uint16_t threadInterval_ = 1000;
    std::function<bool()> idleCheck_;
    TThreadPriority priority_ = TThreadPriority::tpNormal;
    bool hosted_ = false;           // host's thread makes the checks; this timer's thread sleeps
    Clock::time_point notBefore_{}; // the earliest next tick: an interval after enabling or a tick's end
    std::vector<TThreadedTimer*> riders_; // timers whose checks this timer's thread makes

    TThreadedTimer* host_ = nullptr; // GUI thread only

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // a handler may delete the timer
    std::thread thread_;
};

} // namespace kel
