#include "widgets/ThdTimer.h"

#include <QMetaObject>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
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
    // Out of the host's hands first: its thread makes no check of this timer after this.
    if (host_ != nullptr) {
        std::lock_guard hostLock(host_->mutex_);
        std::erase(host_->riders_, this);
    }
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
        running_ = false;
        // The riders time themselves again.
        for (TThreadedTimer* rider : riders_) {
            rider->SetHosted(false);
            rider->host_ = nullptr;
        }
        riders_.clear();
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
            notBefore_ = Clock::now() + std::chrono::milliseconds(threadInterval_);
        } else {
            running_ = false;
        }
        // A tick on its way is not delivered after a stop or a restart.
        tickPending_ = false;
        for (TThreadedTimer* rider : riders_) rider->SetHosted(running_);
    }
    cv_.notify_all();
}

void TThreadedTimer::ShareWakeUpsWith(TThreadedTimer& host) {
    if (&host == this || host_ != nullptr) return;
    std::lock_guard hostLock(host.mutex_);
    host.riders_.push_back(this);
    host_ = &host;
    SetHosted(host.running_);
}

void TThreadedTimer::SetHosted(bool hosted) {
    {
        std::lock_guard lock(mutex_);
        if (hosted_ == hosted) return;
        hosted_ = hosted;
    }
    cv_.notify_all();
}

void TThreadedTimer::CheckForHost(Clock::time_point now) {
    {
        std::lock_guard lock(mutex_);
        if (!hosted_ || !running_ || tickPending_ || now < notBefore_) return;
        // Idle: asked again at the host's next wake-up.
        if (idleCheck_ && idleCheck_()) return;
        tickPending_ = true;
        tickPostedAt_ = now;
    }
    // The host's mutex, held by the caller, keeps this timer alive until the tick is posted.
    QMetaObject::invokeMethod(this, "Tick", Qt::QueuedConnection);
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
    std::unique_lock lock(mutex_);
    while (!terminated_) {
        if (!running_ || hosted_) {
            // Stopped, or a host's thread makes the checks: nothing to time here.
            cv_.wait(lock, [this] { return terminated_ || (running_ && !hosted_); });
            continue;
        }
        const std::uint64_t gen = generation_;
        const auto changed = [&] { return terminated_ || !running_ || generation_ != gen || hosted_; };
        const auto interval = std::chrono::milliseconds(threadInterval_);
        // A full interval after enabling, or after the last tick a host handed over.
        auto deadline = std::max(Clock::now(), notBefore_);
        Clock::duration lastRound{}; // how long the last tick took from its posting to its end
        // Any change (disable, enable, terminate) ends the wait without a tick.
        while (!cv_.wait_until(lock, deadline, changed)) {
            if (!riders_.empty()) {
                const auto now = Clock::now();
                for (TThreadedTimer* rider : riders_) rider->CheckForHost(now);
            }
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
        // A pending tick stays pending when a host takes over (it runs, and the host waits for it);
        // a stop or restart has dropped it already.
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
        tickDoneAt_ = Clock::now();
        notBefore_ = tickDoneAt_ + std::chrono::milliseconds(threadInterval_);
        wake = waitingForTick_;
    }
    if (wake) cv_.notify_all();
}

} // namespace kel
