#pragma once
// What the main window asks of the measurement session: devices and calibration, the audio chain
// (open, close, restart, shut down), the analysis hand-off and the service tick. The window calls the
// engine only through this interface, so its start-up, timers and shut-down can be driven in tests by a
// fake engine, and the program plugs in the real one (SessionEngine.h).
//
// All calls are made on the GUI thread.

#include <string>
#include <vector>

namespace kel {

class EngineFacade {
public:
    virtual ~EngineFacade() = default;

    // --- devices and calibration ---
    // Re-initialises the rate tables when the device or model class changed.
    virtual void CheckDeviceRateChange() {}
    // The calibration of the last session: the stored file in the public folder, the stored path, the
    // flat file; true when one loaded.
    virtual bool LoadStartupMicCalibration(const std::string& /*programFolder*/) { return false; }
    virtual void SetMicTrim(double /*dB*/) {}
    // The flat microphone curve in force until a calibration file loads.
    virtual void SetDefaultMicCurve() {}
    virtual void UpdateInputScale() {}
    // Every rate-dependent table is rebuilt at the next rate check.
    virtual void ForgetRateClass() {}
    // Refreshes the device lists and finds the microphone (MicPresent, Is96kMic, the rate).
    virtual void EnumerateAudioDevices() {}
    // The number of capture devices as last enumerated (cheap: no device scan).
    virtual int CaptureDeviceCount() { return 0; }
    // The main window's caption for the microphone state.
    virtual std::string MainCaption() { return "Kelvora"; }
    // What was wrong with the sound backend's settings at start-up (the simulated rig's
    // "Simulator.ini"), one line each; they are handed out once, later calls return nothing.
    virtual std::vector<std::string> TakeStartupProblems() { return {}; }

    // --- audio chain ---
    // Starts the handler thread on first use and opens the streams; false when they did not open.
    virtual bool StartAudioChain() { return false; }
    // Closes the streams, re-detects, re-derives the rate tables and filters and starts again; a call
    // while a restart runs returns at once.
    virtual void RestartAudioChain() {}
    virtual void CloseAudioStreams();
    virtual void AllocateWaveBuffers() {}
    virtual void ResetWaveRings() {}
    virtual void CloseMixer() {}
    // The end of the program: streams closed (devices reset, no callback afterwards), then the
    // handler thread stopped and joined; the rings and buffers go last, with the engine's module state.
    virtual void Shutdown() { CloseAudioStreams(); }
    // True while the streams run.
    virtual bool Streaming() const;

    // --- analysis hand-off ---
    // The analysis worker has no pass to run (its input may be overwritten). Reads atomics only: the
    // service timer's idle check asks it from its timing thread.
    virtual bool WorkerIdle() const { return true; }
    // A capture set is waiting and the worker is idle: hand it over. Without an analysis worker the
    // set is released so that capture goes on; true when a set was taken.
    virtual bool HandOffCaptureSet();
    // Stops the analysis worker and waits for it (a pass blocked in a synchronised call is released
    // by the host once the program is closing).
    virtual void StopWorker() {}

    // --- the service tick ---
    // One tick of the 5 ms service timer, the same for the program and its tests: a requested restart
    // once the worker is idle, else the stop of the streams, else the hand-off of a waiting capture set.
    // It reads the session's stream flags (RestartRequested, StopRequested, AudioStopped) and tells the
    // window through AudioWindowHooks (its timers, the restart done). A tick that comes while one runs
    // (a modal box inside the hand-off runs a nested event loop) returns at once.
    void ServiceTimerTimer();
    // True when that tick would change nothing: no restart requested, no stop requested, and no capture
    // set waiting for an idle worker. Like FastTimerSessionIdle it may come from any thread (it reads
    // atomics only): the service timer's timing thread asks it so that an idle tick need not wake the
    // GUI thread. When in doubt it answers false.
    virtual bool ServiceTimerIdle() const;

    // --- the fast timer tt and the device reset ---
    // The stream part of a tick of the fast timer: a stop request marks the streams closed and asks for
    // a restart; stopped streams are closed (tt off, ServiceTimer off unless a restart waits or the
    // window is closing). True when the streams run on and the window goes on with its own checks.
    bool FastTimerStreamTick();
    // True when that tick and the device-count check would change nothing: no stop request, the streams
    // neither closed nor stopped, and the capture-device count still lastWaveInCount. Unlike every other
    // call it may come from any thread (it reads atomics only): tt's timing thread asks it so that an
    // idle tick need not wake the GUI thread.
    virtual bool FastTimerSessionIdle(int lastWaveInCount) const;
    // The number of capture devices changed: the lists are read again and the streams closed for a
    // restart, which the service timer carries out.
    void CaptureDevicesChanged();
    // The devices are set up afresh (after a device change): the streams stopped and closed, buffers and
    // rings reset, the rate class forgotten; the service timer's restart re-detects the devices.
    void ResetAudioSystem();

private:
    // Closes the streams; ServiceTimer stops unless a restart waits or the window is closing.
    void CloseStreamsForRestart();
};

} // namespace kel
