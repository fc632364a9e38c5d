#pragma once
// The engine the main window talks to: the current measurement session's streams, devices,
// calibration, record gain and hand-off behind EngineFacade.
//
// SessionEngine only forwards to the session; it owns nothing, so a test that sets up the backend and
// the threads itself drives the program's service tick through it. The program's engine
// (MakeSystemEngine, DefaultEngine) also owns the wave-stream backend with its mixer, the wave buffer
// handler thread and the analysis thread.

#include "engine/session/EngineFacade.h"

#include <memory>

namespace kel {

class WaveBackend;

class SessionEngine : public EngineFacade {
public:
    void CheckDeviceRateChange() override;
    bool LoadStartupMicCalibration(const std::string& programFolder) override;
    void SetMicTrim(double dB) override;
    void SetDefaultMicCurve() override;
    void UpdateInputScale() override;
    void ForgetRateClass() override;
    void EnumerateAudioDevices() override;
    int CaptureDeviceCount() override;
    std::string MainCaption() override;

    bool StartAudioChain() override;
    void RestartAudioChain() override;
    void CloseAudioStreams() override;
    void AllocateWaveBuffers() override;
    void ResetWaveRings() override;
    void CloseMixer() override;
    void Shutdown() override;

    bool WorkerIdle() const override;
    bool HandOffCaptureSet() override;
    // The host already refuses synchronised calls, so a pass waiting in one returns and the join ends.
    void StopWorker() override;
};

// The program's engine on the backend KELVORA_AUDIO and the machine choose (the simulated rig or
// PortAudio, with the ALSA mixer of the capture card for PortAudio), or on a backend the caller owns
// (a test's rig) with the mixer that backend stands for. One at a time: it owns the session's handler
// and analysis threads. The stream control flags (StopRequested, StreamsClosed, RestartRequested,
// AudioStopped) are the session's own.
std::unique_ptr<EngineFacade> MakeSystemEngine(WaveBackend* backend);
EngineFacade& DefaultEngine();

} // namespace kel
