#pragma once
// What the main window asks of the measurement engine: devices and calibration, the audio chain
// (open, close, restart, shut down) and the analysis hand-off. The window calls only this interface,
// so its start-up, timers and shut-down can be driven in tests by a fake engine, and the program
// plugs in the real one.
//
// All calls are made on the GUI thread.

#include <atomic>
#include <string>

namespace kel {

class EngineFacade {
public:
    virtual ~EngineFacade() = default;

    // --- devices and calibration ---
    // Re-initialises the rate tables when the device or model class changed.
    virtual void CheckDeviceRateChange() {}
    // Loads a calibration file; false when it does not load.
    virtual bool LoadMicCalFile(const std::string& /*path*/) { return false; }
    // The serial number of the loaded calibration ("" when none).
    virtual std::string MicSerial() const { return {}; }
    virtual void UpdateInputScale() {}
    // Finds the microphone and chooses the rate (MicPresent, Is96kMic).
    virtual void DetectMicrophone() {}
    // Refreshes the device lists and runs DetectMicrophone.
    virtual void EnumerateAudioDevices() { DetectMicrophone(); }
    // The number of capture devices as last enumerated (cheap: no device scan).
    virtual int CaptureDeviceCount() { return 0; }

    // --- audio chain ---
    // Starts the handler thread on first use and opens the streams; false when they did not open.
    virtual bool StartAudioChain() { return false; }
    // Closes the streams, re-detects, re-derives the rate tables and filters and starts again; a call
    // while a restart runs returns at once.
    virtual void RestartAudioChain() {}
    virtual void CloseAudioStreams() {}
    virtual void AllocateWaveBuffers() {}
    virtual void ResetWaveRings() {}
    virtual void CloseMixer() {}
    // The end of the program: streams closed (devices reset), then the handler thread stopped and
    // joined; the rings and their buffers go with the engine object afterwards.
    virtual void Shutdown() {}
    // True while the streams run.
    virtual bool Streaming() const { return false; }

    // --- analysis hand-off ---
    // The analysis worker has no pass to run (its input may be overwritten).
    virtual bool WorkerIdle() const { return true; }
    // A capture set is waiting and the worker is idle: hand it over. Without an analysis worker the
    // set is released so that capture goes on; true when a set was taken.
    virtual bool HandOffCaptureSet();
    // Stops the analysis worker and waits for it (a pass blocked in a synchronised call is released
    // by the host once the program is closing).
    virtual void StopWorker() {}

    // Flags of the stream control that the window's timers read and write (single writer each).
    std::atomic<bool> StopRequested{true};
    std::atomic<bool> StreamsClosed{true};
    std::atomic<bool> RestartRequested{false};
    std::atomic<bool> FinalShutdown{false};
};

// The engine as far as it exists in this build: the rate set-up and level filters, the capture
// hand-over, microphone detection through USB presence and the streams of the wave-stream layer
// (the simulated rig or PortAudio) once those pieces are linked in.
EngineFacade& DefaultEngine();

} // namespace kel
