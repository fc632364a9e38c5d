#include "mainwindow/EngineFacade.h"

#include "dsp/RateConfig.h"
#include "engine/AudioWindowHooks.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/MicCalibration.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/AudioChain.h"
#include "engine/session/DeviceChange.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/MMEThread.h"
#include "engine/session/StreamControl.h"
#include "engine/stimuli/StimulusSpectra.h"
#include "engine/streaming/WaveStreaming.h"
#include "platform/audio/AudioBackendChoice.h"

#include <memory>

namespace kel {

void EngineFacade::CloseAudioStreams() {
    Streams().AudioStopped.store(true);
}

bool EngineFacade::Streaming() const {
    return !Streams().AudioStopped.load();
}

bool EngineFacade::HandOffCaptureSet() {
    if (!Capture().CaptureSetReady.load(std::memory_order_acquire)) return false;
    // No analysis worker: the set is given back so that collection goes on, and counts as data.
    Capture().CaptureSetReady.store(false, std::memory_order_release);
    Capture().CaptureTaken.store(true, std::memory_order_release);
    if (const auto& reset = AudioWindow().ResetDeadmanTicks) reset();
    return true;
}

namespace {

class SystemEngine final : public EngineFacade {
public:
    explicit SystemEngine(WaveBackend* external) {
        // The backend is chosen once; with the simulated rig it also makes the rig's microphone the USB
        // device that detection finds.
        if (!external) owned_ = CreateWaveBackend();
        SetWaveBackend(external ? external : owned_.get());
        // The handler thread is created suspended; the first start of the chain resumes it.
        Chain().MMEHandlerThread = std::make_unique<TMMEHandlerThread>(true);

        // The analysis thread, created suspended; the first hand-off starts it.
        StartAnalysisThread();
    }
    ~SystemEngine() override {
        Shutdown();
        StopAnalysisThread();
    }

    void CheckDeviceRateChange() override { kel::CheckDeviceRateChange(); }
    bool LoadStartupMicCalibration(const std::string& programFolder) override {
        return kel::LoadStartupMicCalibration(programFolder);
    }
    void SetMicTrim(double dB) override { kel::SetMicTrim(dB); }
    void SetDefaultMicCurve() override { kel::SetDefaultMicCurve(); }
    void UpdateInputScale() override { kel::UpdateInputScale(); }
    void ForgetRateClass() override { Calibration().RateIndex.store(-1); }
    void EnumerateAudioDevices() override {
        if (WaveBackend* b = GetWaveBackend()) kel::EnumerateAudioDevices(*b);
    }
    int CaptureDeviceCount() override { return Devices().WaveInCount.load(); }
    std::string MainCaption() override {
        return MainCaptionText(Devices().MicPresent.load(), Devices().Is96kMic.load(),
                               !Devices().SoundcardPlaying.load());
    }
    std::vector<std::string> TakeStartupProblems() override {
        if (problemsTaken_) return {};
        problemsTaken_ = true;
        const WaveBackend* b = GetWaveBackend();
        return b ? b->SettingsProblems() : std::vector<std::string>{};
    }

    bool StartAudioChain() override { return kel::StartAudioChain(); }
    void RestartAudioChain() override { kel::RestartAudioChain(); }
    void CloseAudioStreams() override { kel::CloseAudioStreams(); }
    void AllocateWaveBuffers() override { kel::AllocateWaveBuffers(); }
    void ResetWaveRings() override { kel::ResetWaveRings(); }
    void CloseMixer() override { kel::CloseMixer(); }

    bool WorkerIdle() const override { return Worker().WorkerIdle.load(std::memory_order_acquire); }
    bool HandOffCaptureSet() override { return kel::HandOffCaptureSet(); }
    // The host already refuses synchronised calls, so a pass waiting in one returns and the join ends.
    void StopWorker() override { StopAnalysisThread(); }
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
