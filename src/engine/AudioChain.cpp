/*
 * Starts and restarts the audio streams, reaching the main window only through its hooks. A
 * restart stops the timers, closes the streams, rebuilds the rate-dependent state and ends in
 * StartAudioChain, which prepares the devices and opens the streams. Atomic flags tell other code
 * that a start is under way or that a restart is running.
 */
#include "engine/AudioChain.h"

#include "dsp/RateGlobals.h"
#include "engine/AudioDevices.h"
#include "engine/AudioWindowHooks.h"
#include "engine/EngineSettings.h"
#include "engine/LevelFilters.h"
#include "engine/MMEThread.h"
#include "engine/RateSetup.h"
#include "engine/ToneSets.h"
#include "engine/WaveStreaming.h"

#include <algorithm>

namespace kel {
namespace {

template <class F> void Call(const F& hook) {
    // Calling an empty std::function would throw, so the test makes a hook optional.
    if (hook) hook();
}
template <class F, class A> void Call(const F& hook, A arg) {
    if (hook) hook(arg);
}

} // namespace

AudioWindowHooks& AudioWindow() {
    static AudioWindowHooks hooks;
    return hooks;
}

void PrepareAudioStart() {
    AudioWindowHooks& window = AudioWindow();
    CaptureChannels.store(2, std::memory_order_release);
    Call(window.EnumerateAudioDevices);
    WaveOutDevice.store(0, std::memory_order_release);
    // A negative answer from the selector, such as no selection, becomes device 0.
    if (window.RefreshPlaySelector) WaveOutDevice.store(std::max(0, window.RefreshPlaySelector()));
    ToneSampleIndexResetRequested.store(true, std::memory_order_release);
    Call(window.SizeAnalysisData);
    AudioStarting.store(true, std::memory_order_release);
    Call(window.SetServiceTimer, true);
}

bool StartAudioChain() {
    AudioWindowHooks& window = AudioWindow();
    if (MMEHandlerThread) MMEHandlerThread->Resume();
    PrepareAudioStart();
    if (OpenAudioStreams()) {
        Call(window.ClearLiveTracePen);
        return true;
    }
    // Undoes the last two steps of PrepareAudioStart, so a failed open leaves neither the timer
    // nor the starting flag on.
    Call(window.SetServiceTimer, false);
    AudioStarting.store(false, std::memory_order_release);
    return false;
}

void RestartAudioChain() {
    bool idle = true;
    // Lets one restart run at a time; a call made meanwhile, even from within a hook, returns
    // without effect.
    if (!RestartIdle.compare_exchange_strong(idle, false, std::memory_order_acq_rel)) return;
    AudioWindowHooks& window = AudioWindow();
    Call(window.SetServiceTimer, false);
    Call(window.SetThreadedTimer, false);
    CloseAudioStreams();

    // The page's capture length, taken before the rate set-up replaces it with the block length.
    const int pageLength = CurrentCaptureConfig().CaptureLength;
    SetSampleRateGlobals();
    ResetLiveTracesAndRates(false);
    Call(window.CheckDeviceRateChange);
    CaptureConfig config = CurrentCaptureConfig();
    config.CaptureLength = pageLength;
    PublishCaptureConfig(config, false);

    Call(window.EnumerateAudioDevices);
    if (WaveOutDevice.load() >= 0) Call(window.UnmutePlayDevice, WaveOutDevice.load());
    Call(window.MarkWaterfallRecalc);
    InitLevelFilters();
    Call(window.ResetDeadmanTicks);
    StartAudioChain();
    // Set whether or not the streams opened, so a failed restart can be tried again.
    RestartIdle.store(true, std::memory_order_release);
}

} // namespace kel
