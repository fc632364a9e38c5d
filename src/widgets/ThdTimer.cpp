#include "widgets/ThdTimer.h"

#include <QMetaObject>

#include <pthread.h>
#include <sched.h>

#include <utility>

namespace kel {

TThreadedTimer::TThreadedTimer(QObject* owner, const char* threadName) : QObject(owner) {
    thread_ = std::thread([this, threadName] {
        pthread_setname_np(pthread_self(), threadName);
        Run();
    });
}

TThreadedTimer::~TThreadedTimer() {
    *alive_ = false;
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
        running_ = false;
    }
    cv_.notify_all();
    thread_.join();
    // A tick posted but not yet delivered is dropped with this object's pending events.
}

void TThreadedTimer::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    {
        std::lock_guard lock(mutex_);
        if (value && interval_ != 0) {
            running_ = true;
            ++generation_;
        } else {
            running_ = false;
        }
    }
    cv_.notify_all();
}

void TThreadedTimer::SetIdleCheck(std::function<bool()> idle) {
    std::lock_guard lock(mutex_);
    idleCheck_ = std::move(idle);
}

void TThreadedTimer::SetInterval(std::uint16_t ms) {
    if (ms == interval_) return;
    SetEnabled(false);
    interval_ = ms;
    std::lock_guard lock(mutex_);
    threadInterval_ = ms;
}

TThreadPriority TThreadedTimer::ThreadPriority() const {
    std::lock_guard lock(mutex_);
    return priority_;
}

void TThreadedTimer::SetThreadPriority(TThreadPriority p) {
    {
        std::lock_guard lock(mutex_);
        priority_ = p;
    }
    ApplyPriority();
}

void TThreadedTimer::ApplyPriority() {
    // Ordinary threads on Linux share one static priority; only the time-critical level asks for
    // the round-robin class, which needs privileges and is otherwise refused without harm.
    sched_param param{};
    int policy = SCHED_OTHER;
    if (ThreadPriority() == TThreadPriority::tpTimeCritical) {
        policy = SCHED_RR;
        param.sched_priority = sched_get_priority_min(SCHED_RR);
    }
    pthread_setschedparam(thread_.native_handle(), policy, &param);
}

void TThreadedTimer::Run() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    while (!terminated_) {
        if (!running_) {
            cv_.wait(lock, [this] { return terminated_ || running_; });
            continue;
        }
        const std::uint64_t gen = generation_;
        const auto changed = [&] { return terminated_ || !running_ || generation_ != gen; };
        const auto interval = std::chrono::milliseconds(threadInterval_);
        auto deadline = Clock::now() + interval;
        Clock::duration lastRound{}; // how long the last tick took from its posting to its end
        // Any change (disable, enable, terminate) ends the wait without a tick.
        while (!cv_.wait_until(lock, deadline, changed)) {
            if (tickPending_) {
                // The last tick has not run yet (a slow handler or a busy GUI thread): wait for it;
                // the next interval starts when it is done, so ticks never overlap or pile up.
                waitingForTick_ = true;
                cv_.wait(lock, [&] { return changed() || !tickPending_; });
                waitingForTick_ = false;
                if (changed()) break;
                deadline = tickDoneAt_ + interval;
                continue;
            }
            if (idleCheck_ && idleCheck_()) {
                // Nothing for the handler to do: no hand-over, no GUI wake-up; the next interval
                // starts now.
                deadline = Clock::now() + interval;
                continue;
            }
            if (tickDoneAt_ > tickPostedAt_) lastRound = tickDoneAt_ - tickPostedAt_;
            tickPending_ = true;
            tickPostedAt_ = Clock::now();
            lock.unlock();
            QMetaObject::invokeMethod(this, "Tick", Qt::QueuedConnection);
            lock.lock();
            // The next interval starts when this tick has run. Rather than being woken for that, the
            // thread sleeps the interval plus the time the last tick took to come round: one wake-up
            // per tick. A tick still pending at the deadline is waited for above.
            deadline = tickPostedAt_ + interval + lastRound;
        }
        tickPending_ = false;
    }
}

void TThreadedTimer::Tick() {
    bool deliver = false;
    {
        std::lock_guard lock(mutex_);
        deliver = tickPending_ && running_;
    }
    // A tick that was on its way while the timer was stopped or restarted is not delivered.
    if (deliver && enabled_ && OnTimer) {
        const std::shared_ptr<bool> alive = alive_;
        OnTimer(this);
        if (!*alive) return;
    }
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        tickPending_ = false;
        tickDoneAt_ = std::chrono::steady_clock::now();
        wake = waitingForTick_;
    }
    if (wake) cv_.notify_all();
}

} // namespace kel
