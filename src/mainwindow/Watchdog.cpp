/*
 * Decides what the window's timers should do and hands the answer back as results or flags for the
 * caller to act on. Counters live in state the caller passes in; DeviceChangeGate keeps its own.
 * DeviceCountTick arms the countdown FormatCheckTick runs, and PublishFastTimerState copies to
 * atomics what FastTimerTickIdle reads.
 */
#include "mainwindow/Watchdog.h"

namespace kel {

DeadmanResult DeadmanTick(const DeadmanInputs& in, std::atomic<int>& ticks) {
    DeadmanResult r;
    if (in.closeRequested) {
        r.close = true;
        return r;
    }
    if (in.soundcardSelectorVisible) {
        ticks.store(0);
        return r;
    }
    if (in.startingUp) r.finishStartUp = true;
    if (in.paused || !in.micPresent) {
        ticks.store(0);
        return r;
    }
    // A restart does not clear the count, so further ticks ask again until ticks is zeroed.
    const int n = ticks.fetch_add(1) + 1;
    const bool longStimulus = in.measMode >= 3 && in.measMode <= 5;
    r.restart = n > (longStimulus ? 8 : 2);
    return r;
}

bool AutoGainTick(FastTimerState& s, bool autoGainChecked) {
    if (!autoGainChecked || s.autoGainWarningsOff) return false;
    if (++s.autoGainTicks > 700) {
        s.autoGainTicks = 0;
        return true;
    }
    return false;
}

void FormatCheckTick(FastTimerState& s) {
    if (!s.formatCheckArmed) return;
    if (--s.formatCheckTicks < 1) {
        s.formatCheckArmed = false;
        s.formatCheckExpired = true;
    }
}

bool DeviceCountTick(FastTimerState& s, int waveInCount, bool micPresent) {
    if (waveInCount == s.lastWaveInCount) return false;
    s.lastWaveInCount = waveInCount;
    if (micPresent) {
        s.formatCheckArmed = true;
        // At 3 ms a tick, the check expires after about 0.3 s.
        s.formatCheckTicks = 100;
        s.formatCheckPending = true;
        s.formatWarningShown = false;
    }
    return true;
}

void PublishFastTimerState(const FastTimerState& s, bool autoGainChecked, FastTimerMirror& m) {
    m.autoGainCounting.store(autoGainChecked && !s.autoGainWarningsOff);
    m.formatCheckArmed.store(s.formatCheckArmed);
    m.lastWaveInCount.store(s.lastWaveInCount);
}

bool FastTimerTickIdle(const FastTimerMirror& m, bool sessionIdle, bool micPresent, bool sourcePromptDirty) {
    return sessionIdle && !m.autoGainCounting.load() && !(micPresent && m.formatCheckArmed.load()) &&
           !sourcePromptDirty;
}

void DeviceChangeGate::Event() {
    // Each event restarts the quiet time: with 100 ms, events at 0 and 80 ms become due at 180 ms.
    last_ = clock_.now();
    pending_ = true;
}

bool DeviceChangeGate::Due() {
    if (!pending_ || running_) return false;
    if (clock_.now() - last_ < quiet_) return false;
    // Cleared before the reset runs, so an event during it stays pending.
    pending_ = false;
    running_ = true;
    return true;
}

void DeviceChangeGate::ResetDone() {
    running_ = false;
}

} // namespace kel
