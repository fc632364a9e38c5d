// The window side of the engine: posted messages become queued calls on the GUI thread, synchronised
// calls run there while the calling thread waits, and once the window is closing every waiting or new
// synchronised call returns at once, so a worker can never hold up the shut-down.

#include "mainwindow/EAmain.h"

#include "engine/devices/InputGain.h"
#include "mainwindow/EngineNotices.h"

#include "widgets/AppMessage.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace kel {

struct HostState {
    std::mutex mutex;
    std::condition_variable cv;
    bool closing = false;
};

namespace {
// One synchronised call: the GUI thread runs it only while the caller still waits for it.
struct SyncCall {
    enum class State { Pending, Running, Done, Abandoned };
    State state = State::Pending;
};

bool Coalesced(EngineEvent e) {
    // One waiting message stands for many capture blocks.
    return e == EngineEvent::SplReadout || e == EngineEvent::LevelTick;
}
} // namespace

void TEasyAnalyzerForm::post(const EngineMessage& msg) {
    const auto slot = static_cast<size_t>(static_cast<int>(msg.event) & 0xFF);
    if (Coalesced(msg.event) && postPending_[slot].exchange(true, std::memory_order_acq_rel)) return;
    QMetaObject::invokeMethod(
        this,
        [this, msg, slot] {
            if (Coalesced(msg.event)) postPending_[slot].store(false, std::memory_order_release);
            OnEngineMessage(msg);
        },
        Qt::QueuedConnection);
}

void TEasyAnalyzerForm::invokeAndWait(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    std::shared_ptr<HostState> st = host_;
    auto call = std::make_shared<SyncCall>();
    {
        std::lock_guard lock(st->mutex);
        if (st->closing) return;
    }
    QMetaObject::invokeMethod(
        this,
        [st, call, fn] {
            {
                std::lock_guard lock(st->mutex);
                if (call->state == SyncCall::State::Abandoned) return;
                call->state = SyncCall::State::Running;
            }
            fn();
            std::lock_guard lock(st->mutex);
            call->state = SyncCall::State::Done;
            st->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(st->mutex);
    st->cv.wait(lock, [&] {
        if (call->state == SyncCall::State::Done) return true;
        if (st->closing && call->state == SyncCall::State::Pending) {
            call->state = SyncCall::State::Abandoned;
            return true;
        }
        return false;
    });
}

void TEasyAnalyzerForm::message(EngineNotice notice, const std::string& detail) {
    const QString q = EngineNoticeText(notice, detail);
    QMetaObject::invokeMethod(
        this, [q] { ShowAppMessage(q); }, Qt::QueuedConnection);
}

void TEasyAnalyzerForm::fatal(EngineNotice notice) {
    const QString q = EngineNoticeText(notice);
    QMetaObject::invokeMethod(
        this,
        [this, q] {
            ShowAppMessage(q);
            close();
        },
        Qt::QueuedConnection);
}

void TEasyAnalyzerForm::SetMessageHandler(EngineEvent event,
                                          std::function<void(const EngineMessage&)> handler) {
    if (handler)
        handlers_[event] = std::move(handler);
    else
        handlers_.erase(event);
}

void TEasyAnalyzerForm::OnEngineMessage(const EngineMessage& msg) {
    if (closed_) return;
    // The capture thread only proposes its automatic gain step; this thread, the one writer of
    // GainPos and GainTarget, takes it with the buffer's message.
    if (msg.event == EngineEvent::SplReadout) Devices().ApplyGainStepRequest();
    auto it = handlers_.find(msg.event);
    if (it != handlers_.end()) it->second(msg);
    const auto [b, e] = featureHandlers_.equal_range(msg.event);
    for (auto f = b; f != e; ++f) f->second(msg);
}

// Called first thing when the window closes: blocked synchronised calls are released.
void ReleaseSyncCalls(const std::shared_ptr<HostState>& st) {
    std::lock_guard lock(st->mutex);
    st->closing = true;
    st->cv.notify_all();
}

std::shared_ptr<HostState> MakeHostState() {
    return std::make_shared<HostState>();
}

} // namespace kel
