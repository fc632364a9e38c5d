#pragma once
// What the stream start, stop and restart need of the main window: its timers, panels and device
// selector, and the steps of other windows' modules that the chain runs. The main window installs them
// at creation; a hook that is not installed is skipped. Window thread only.

#include <functional>

namespace kel {

struct AudioWindowHooks {
    std::function<void(bool)> SetServiceTimer;  // enable or disable ServiceTimer
    std::function<void(bool)> SetThreadedTimer; // enable or disable the threaded timer tt
    std::function<bool()> FormClosed;           // the main window's close handler has run
    std::function<void()> HideOverloadPanel;    // pAlarm
    std::function<void()> ProcessMessages;      // let the window thread handle pending messages
    std::function<void()> ClearLiveTracePen;    // LiveTrace disappears until new data is drawn

    // Devices: the lists, the playback-device selector and the mixer of the capture device.
    std::function<void()> EnumerateAudioDevices;
    std::function<void()> SelectPlayDevice;
    std::function<int()> RefreshPlaySelector; // refreshes the selector; answers its chosen index
    std::function<void()> SetUpMixer;
    std::function<void(int)> UnmutePlayDevice; // opens the device's volume control and unmutes it

    std::function<void(bool)> SyncSoundcardPlay;
    std::function<void()> CheckDeviceRateChange;
    std::function<void()> SizeAnalysisData; // AnalysisData sized to CaptureLength
    std::function<void()> MarkWaterfallRecalc;
    std::function<void()> ResetDeadmanTicks;
};

// The installed hooks (an empty set until the main window installs its own).
AudioWindowHooks& AudioWindow();

} // namespace kel
