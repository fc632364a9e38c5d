/*
 * Drives the audio session from the window's timers: it hands on captured sets, reacts to stopped
 * streams and runs restarts. The methods communicate through atomic flags in the stream, chain and
 * capture state, so a request made in one tick is carried out by a later one. RestartRequested
 * leads to RestartAudioChain in the service tick, once the worker is idle.
 */
#include "engine/session/EngineFacade.h"

#include "engine/AudioWindowHooks.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/session/AudioChain.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/streaming/StreamState.h"
#include "engine/streaming/WaveStreaming.h"
#include "platform/audio/WaveStream.h"

namespace kel {

namespace {

template <class F, class... A> void Call(const F& hook, A... args) {
    if (hook) hook(args...);
}

// Clears the tick's re-entry guard however the tick ends.
class TickGuard {
public:
    // The exchange returns the old value, so only the tick that found the flag clear has entered.
    // A nested tick leaves the flag alone when it ends.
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

// Only raises the flag. Unqualified calls inside this class find this member, not the free
// function of the same name that the audio chain uses.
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
            // Cleared before the restart, so that a request arriving while it runs is kept for the
            // next tick.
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

// A capture set that waits for a busy worker counts as idle, because the tick would leave it where
// it is.
bool EngineFacade::ServiceTimerIdle() const {
    // The same tests as the tick, in its order; a restart that waits for the worker is not idle.
    return !Chain().RestartRequested.load() && !Streams().StopRequested.load() &&
           !(Capture().CaptureSetReady.load(std::memory_order_acquire) && WorkerIdle());
}

void EngineFacade::CloseStreamsForRestart() {
    AudioWindowHooks& window = AudioWindow();
    CloseAudioStreams();
    const bool closing = window.FormClosed && window.FormClosed();
    // A pending restart needs the service tick, so the timer is stopped only when none is
    // requested and the window is not closing.
    if (!closing && !Chain().RestartRequested.load()) Call(window.SetServiceTimer, false);
}

// A stop takes several ticks. With AudioStopped set and no flag cleared in between, the first call
// sets StreamsClosed, the second StopRequested and the third RestartRequested; all three return
// false.
bool EngineFacade::FastTimerStreamTick() {
    StreamState& s = Streams();
    if (s.StopRequested.load()) {
        s.StreamsClosed.store(true);
        Chain().RestartRequested.store(true);
        return false;
    }
    if (s.StreamsClosed.load()) s.StopRequested.store(true);
    if (s.AudioStopped.load()) {
        Call(AudioWindow().SetThreadedTimer, false);
        CloseStreamsForRestart();
        s.StreamsClosed.store(true);
        return false;
    }
    return true;
}

// With these flags clear, FastTimerStreamTick would change nothing and return true.
bool EngineFacade::FastTimerSessionIdle(int lastWaveInCount) const {
    const StreamState& s = Streams();
    return !s.StopRequested.load() && !s.StreamsClosed.load() && !s.AudioStopped.load() &&
           Devices().WaveInCount.load() == lastWaveInCount;
}

void EngineFacade::CaptureDevicesChanged() {
    EnumerateAudioDevices();
    // Requested before the streams close, so that CloseStreamsForRestart leaves the service timer
    // running.
    Chain().RestartRequested.store(true);
    CloseStreamsForRestart();
    Call(AudioWindow().SetServiceTimer, true);
}

// Both timers are switched off before the buffers and rings are replaced. The restart is only
// requested at the end and runs in a later service tick.
void EngineFacade::ResetAudioSystem() {
    AudioWindowHooks& window = AudioWindow();
    Streams().AudioStopped.store(true);
    Call(window.SetServiceTimer, false);
    Call(window.SetThreadedTimer, false);
    CloseAudioStreams();
    // The simulated rig takes its edited settings file with the reset (a new device under test).
    if (WaveBackend* backend = GetWaveBackend()) backend->ReloadSettings();
    AllocateWaveBuffers();
    ResetWaveRings();
    ForgetRateClass();
    UpdateInputScale();
    Chain().RestartRequested.store(true);
    Call(window.SetServiceTimer, true);
}

} // namespace kel
