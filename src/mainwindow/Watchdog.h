#pragma once
// The rules of the main window's timers that keep the measurement alive without the user: the no-data
// watchdog (DeadmanTimer), the counters of the fast timer (tt), and the gate that turns a burst of
// device-change events into one reset. Pure logic on plain values and an injectable clock; the window
// runs them from its timers and carries out what they ask.

#include "engine/Clock.h"

#include <atomic>
#include <chrono>

namespace kel {

struct DeadmanInputs {
    bool closeRequested = false;
    bool soundcardSelectorVisible = false;
    bool startingUp = false;
    bool paused = false;
    bool micPresent = false;
    int measMode = 0;
};
struct DeadmanResult {
    bool close = false;         // close the main window (nothing else happens)
    bool finishStartUp = false; // show the views and run controls; StartingUp := false
    bool restart = false;       // restart the audio chain
};
// One tick. The count rises only while the measurement runs with a microphone; a restart follows
// the third silent tick, or the ninth in the long-stimulus modes 3, 4 and 5.
DeadmanResult DeadmanTick(const DeadmanInputs& in, std::atomic<int>& ticks);

// The counters of the fast timer tt (one tick every 3 ms).
struct FastTimerState {
    int autoGainTicks = 0;
    bool autoGainWarningsOff = false;
    bool formatCheckArmed = false;
    int formatCheckTicks = 1000;
    bool formatCheckExpired = false;
    bool formatCheckPending = true;
    bool formatWarningShown = false;
    int lastWaveInCount = -1;
};
// Automatic gain left on: counts the tick and answers true when the warning is due (after 701 ticks,
// then again after each further 701); the counter restarts with the warning.
bool AutoGainTick(FastTimerState& s, bool autoGainChecked);
// The capture-format check counts down while the microphone is present.
void FormatCheckTick(FastTimerState& s);
// The capture device count: true when it changed since the last look (the streams are then closed and
// a restart requested); with the microphone present the format check is armed again.
bool DeviceCountTick(FastTimerState& s, int waveInCount, bool micPresent);

// What tt's own timing thread may read of the counters above to tell a tick that would find nothing to
// do, so that such a tick need not wake the GUI thread (which then runs only ticks with work). The GUI
// thread publishes it after every tick and every change of the counters or of the auto-gain box.
struct FastTimerMirror {
    std::atomic<bool> autoGainCounting{false}; // a tick would count towards the auto-gain warning
    std::atomic<bool> formatCheckArmed{false}; // a tick would count down the format check (with a mic)
    std::atomic<int> lastWaveInCount{-1};
};
void PublishFastTimerState(const FastTimerState& s, bool autoGainChecked, FastTimerMirror& m);
// True when a tick would change nothing: the session idle (no stop request, streams neither closed nor
// stopped, the device count unchanged, as told by the caller), no counter running, no prompt to redraw.
bool FastTimerTickIdle(const FastTimerMirror& m, bool sessionIdle, bool micPresent, bool sourcePromptDirty);

// Device-change events come in bursts; they are collapsed into one reset once none has come for the
// quiet time, and a reset never starts while another runs (events during a reset give one more).
class DeviceChangeGate {
public:
    explicit DeviceChangeGate(const Clock& clock,
                              std::chrono::milliseconds quiet = std::chrono::milliseconds(100))
        : clock_(clock), quiet_(quiet) {}
    // An event arrived.
    void Event();
    // True when a reset is to start now (the caller runs it and then calls ResetDone).
    bool Due();
    void ResetDone();
    bool Pending() const { return pending_; }
    bool Running() const { return running_; }

private:
    const Clock& clock_;
    std::chrono::milliseconds quiet_;
    Clock::TimePoint last_{};
    bool pending_ = false;
    bool running_ = false;
};

} // namespace kel
