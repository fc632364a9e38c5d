#include "engine/session/EngineFacade.h"

#include "engine/AudioWindowHooks.h"
#include "engine/capture/CaptureState.h"
#include "engine/session/AudioChain.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/streaming/StreamState.h"

namespace kel {

namespace {

template <class F, class... A> void Call(const F& hook, A... args) {
    if (hook) hook(args...);
}

// Clears the tick's re-entry guard however the tick ends.
class TickGuard {
public:
    explicit TickGuard(std::atomic<bool>& busy) : busy_(busy), entered_(!busy.exchange(true)) {}
    ~TickGuard() {
        if (entered_) busy_.store(false);
    }
    TickGuard(const TickGuard&) = delete;
    TickGuard& operator=(const TickGuard&) = delete;
    bool Entered() const { return entered_; }

private:
    std::atomic<bool>& busy_;
    bool entered_;
};

} // namespace

void EngineFacade::CloseAudioStreams() {
    Streams().AudioStopped.store(true);
}

bool EngineFacade::Streaming() const {
    return !Streams().AudioStopped.load();
}

bool EngineFacade::HandOffCaptureSet() {
    if (!Capture().CaptureSetReady.load(std::memory_order_acquire)) return false;
    // No analysis worker: the set is given back so that collection goes on, and counts as data.
    Capture().CaptureSetReady.store(false, std::memory_order_release);
    Capture().CaptureTaken.store(true, std::memory_order_release);
    Call(AudioWindow().ResetDeadmanTicks);
    return true;
}

void EngineFacade::ServiceTimerTimer() {
    const TickGuard guard(Worker().ServiceTimerBusy);
    if (!guard.Entered()) return;
    AudioWindowHooks& window = AudioWindow();
    if (Chain().RestartRequested.load()) {
        // The restart waits for a running pass: the rate set-up replaces what the pass reads.
        if (WorkerIdle()) {
            Chain().RestartRequested.store(false);
            Call(window.ResetDeadmanTicks);
            RestartAudioChain();
            Call(window.RestartDone, Streaming());
        }
    } else if (Streams().StopRequested.load()) {
        Call(window.SetThreadedTimer, false);
        if (Streams().AudioStopped.load()) Call(window.SetServiceTimer, false);
    } else if (Capture().CaptureSetReady.load(std::memory_order_acquire) && WorkerIdle()) {
        HandOffCaptureSet();
    }
}

} // namespace kel
