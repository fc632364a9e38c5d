#include "engine/session/SessionEngine.h"

#include "engine/capture/CaptureState.h"
#include "engine/devices/CalibrationState.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/MicCalibration.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/AudioChain.h"
#include "engine/session/DeviceChange.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/MMEThread.h"
#include "engine/session/StreamControl.h"
#include "engine/streaming/WaveStreaming.h"
#include "platform/audio/AudioBackendChoice.h"

#include <memory>

namespace kel {

void SessionEngine::CheckDeviceRateChange() {
    kel::CheckDeviceRateChange();
}
bool SessionEngine::LoadStartupMicCalibration(const std::string& programFolder) {
    return kel::LoadStartupMicCalibration(programFolder);
}
void SessionEngine::SetMicTrim(double dB) {
    kel::SetMicTrim(dB);
}
void SessionEngine::SetDefaultMicCurve() {
    kel::SetDefaultMicCurve();
}
void SessionEngine::UpdateInputScale() {
    kel::UpdateInputScale();
}
void SessionEngine::ForgetRateClass() {
    Calibration().RateIndex.store(-1);
}
void SessionEngine::EnumerateAudioDevices() {
    if (WaveBackend* b = GetWaveBackend()) kel::EnumerateAudioDevices(*b);
}
int SessionEngine::CaptureDeviceCount() {
    return Devices().WaveInCount.load();
}
std::string SessionEngine::MainCaption() {
    return MainCaptionText(Devices().MicPresent.load(), Devices().Is96kMic.load(),
                           !Devices().SoundcardPlaying.load());
}

bool SessionEngine::StartAudioChain() {
    return kel::StartAudioChain();
}
void SessionEngine::RestartAudioChain() {
    kel::RestartAudioChain();
}
void SessionEngine::CloseAudioStreams() {
    kel::CloseAudioStreams();
}
void SessionEngine::AllocateWaveBuffers() {
    kel::AllocateWaveBuffers();
}
void SessionEngine::ResetWaveRings() {
    kel::ResetWaveRings();
}
void SessionEngine::CloseMixer() {
    kel::CloseMixer();
}
void SessionEngine::Shutdown() {
    kel::CloseAudioStreams();
}

bool SessionEngine::WorkerIdle() const {
    return Worker().WorkerIdle.load(std::memory_order_acquire);
}
bool SessionEngine::HandOffCaptureSet() {
    return kel::HandOffCaptureSet();
}
void SessionEngine::StopWorker() {
    StopAnalysisThread();
}

namespace {

class SystemEngine final : public SessionEngine {
public:
    explicit SystemEngine(WaveBackend* external) {
        // The backend is chosen once; with the simulated rig it also makes the rig's microphone the USB
        // device that detection finds.
        if (!external) owned_ = CreateWaveBackend();
        WaveBackend* backend = external ? external : owned_.get();
        SetWaveBackend(backend);
        // The record gain works on the mixer of the sound system the streams come from.
        SetMixerAccess(backend ? backend->CreateMixer() : nullptr);
        // The handler thread is created suspended; the first start of the chain resumes it.
        Chain().MMEHandlerThread = std::make_unique<TMMEHandlerThread>(true);

        // The analysis thread, created suspended; the first hand-off starts it.
        StartAnalysisThread();
    }
    ~SystemEngine() override {
        Shutdown();
        StopAnalysisThread();
    }

    std::vector<std::string> TakeStartupProblems() override {
        if (problemsTaken_) return {};
        problemsTaken_ = true;
        const WaveBackend* b = GetWaveBackend();
        return b ? b->SettingsProblems() : std::vector<std::string>{};
    }

    void Shutdown() override {
        if (down_) return;
        down_ = true;
        // Streams first (every device reset, no callback after this), then the handler thread.
        kel::CloseAudioStreams();
        if (Chain().MMEHandlerThread) {
            Chain().MMEHandlerThread->Terminate();
            Chain().MMEHandlerThread->WaitFor();
        }
        Chain().MMEHandlerThread.reset();
        // The mixer goes with the backend it belongs to.
        SetMixerAccess(nullptr);
        SetWaveBackend(nullptr);
        owned_.reset();
    }

private:
    std::unique_ptr<WaveBackend> owned_;
    bool down_ = false;
    bool problemsTaken_ = false;
};

} // namespace

std::unique_ptr<EngineFacade> MakeSystemEngine(WaveBackend* backend) {
    return std::make_unique<SystemEngine>(backend);
}

EngineFacade& DefaultEngine() {
    static SystemEngine engine(nullptr);
    return engine;
}

} // namespace kel
