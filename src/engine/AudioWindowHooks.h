#pragma once
// What the stream start, stop and restart and the service tick need of the main window: its timers,
// panels, views and dialogs. The main window installs them at creation; a hook that is not installed is
// skipped. Window thread only.

#include <functional>

namespace kel {

struct AudioWindowHooks {
    std::function<void(bool)> SetServiceTimer;  // enable or disable ServiceTimer
    std::function<void(bool)> SetThreadedTimer; // enable or disable the threaded timer tt
    std::function<bool()> FormClosed;           // the main window's close handler has run
    std::function<void()> HideOverloadPanel;    // pAlarm
    std::function<void()> ProcessMessages;      // let the window thread handle pending messages
    std::function<void()> ClearLiveTracePen;    // the analyser bands disappear until new data is drawn
    std::function<void()> SizeAnalysisData;     // AnalysisData sized to CaptureLength
    std::function<void()> MarkWaterfallRecalc;  // the waterfall is computed again
    std::function<void()> ResetDeadmanTicks;    // the no-data watchdog starts counting again
    // The service tick restarted the chain; opened: the streams run. The window counts the restart,
    // sets its timers to match and runs its page change (no sender).
    std::function<void(bool opened)> RestartDone;
    // The first capture of a run with the microphone's channels alike: open the recording settings and
    // show the advice (a modal box; the tick is not re-entered meanwhile).
    std::function<void()> ShowSoundPanelAdvice;
};

// The installed hooks (an empty set until the main window installs its own).
AudioWindowHooks& AudioWindow();

} // namespace kel
