#pragma once
// One reset of the engine's shared state for every test program that links the engine: the rate, the
// sweep description, the capture configuration, the page settings and the
// microphone, device and gain state go back to the program's start.
//
// Including this header installs the reset before every test of the program (a listener of the test
// runner), so that no test depends on what an earlier one left behind, in any order. Suites may still
// call ResetEngineState() themselves where a test changes the state half way.

#include "dsp/DisplayGrid.h"
#include "dsp/Harmonics.h"
#include "dsp/LogSweep.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/analysis/ModePasses.h"
#include "engine/analysis/ResultStore.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/DeviceUi.h"
#include "engine/devices/InputGain.h"
#include "engine/devices/MicCalibration.h"
#include "engine/devices/PlayLevel.h"
#include "engine/devices/PlayState.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/MeasurementSession.h"
#include "platform/mixer/MasterMute.h"
#include "platform/usb/UsbDevicePresent.h"

#include <memory>

#include <gtest/gtest.h>

namespace kel::test {

// The microphone, device, gain and calibration state at the program's start, as far as the session
// does not own it: the hooks, the USB source and the rate.
inline void ResetMicState() {
    SetUsbDeviceSource([] { return UsbDeviceList{}; });
    SetDeviceUiHooks({});
    PublishSampleRate(48000);
}

// The whole engine state a test may change, as at the program's start.
inline void ResetEngineState() {
    ResetMicState();
    // The program starts with play off; the output mute outlives a session.
    SetMasterMute(true);

    // The sweep the stimuli were made for (the stimuli with their spectra belong to the session).
    UpdateRate([](RateConfig& c) { c = RateConfig{}; }); // 48000 Hz, sweeps made for it, no stimuli
    SetClosing(false);

    // The hand-off: no pass pending or running (a window closed while a pass ran leaves the flags as
    // they were, and a later save would wait for that pass).
    Worker().WorkerIdle.store(true);
    Worker().WorkerBusy.store(false);
    Worker().SkipAnalysis.store(false);

    // The capture and the page; the level memory starts empty, as after a clear.
    Worker().PendingWindow.store(false);
    Worker().ServiceTimerBusy.store(false);
    Worker().AxisRebuildRequested.store(false);
    Worker().InvertPolarity.store(false);
    Worker().ShowRefChannel.store(false);
    Worker().LiveSnapshot = TAnalysisSnapshot{};
    Worker().WorkerSnapshot = TAnalysisSnapshot{};
    // No pass is pending at a test's start (a test that ended during a hand-over leaves none behind).
    Worker().WorkerBusy.store(false);
    Worker().WorkerIdle.store(true);
    Worker().PendingWindow.store(false);
    // A pass that finds no impulse keeps the last result's curves: no test starts from another's.
    EngineResults().Clear();

    // The display grid and its smoothers as at the program's start (no grid, no smoothing).
    UpdateGrid([](DisplayGrid& g) { g = DisplayGrid{}; });
}

// Play switched on as the play switch does it (F2, the menu entry, a play box) where no main window
// is: the user wants sound, and the sync unmutes the output. Tests that measure through the rig's
// loudspeaker call it, as the program starts with play off.
inline void SwitchPlayOn() {
    Devices().PlayEnabled.store(true);
    SyncSoundcardPlayState(PlaySyncView{});
}

namespace detail {

// Each test runs in a session of its own, opened before the test and closed after it (after the
// fixture is gone), so the state the session owns starts as at the program's start; the rest is reset.
class EngineStateResetter final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        session_ = std::make_unique<MeasurementSession>();
        ResetEngineState();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { session_.reset(); }
    std::unique_ptr<MeasurementSession> session_;
};

// Registered once per program, by whichever test file includes this header first.
inline const bool kEngineStateResetInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EngineStateResetter);
    return true;
}();

} // namespace detail

} // namespace kel::test
