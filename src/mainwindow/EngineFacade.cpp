#include "mainwindow/EngineFacade.h"

#include "dsp/RateGlobals.h"
#include "engine/CaptureBlock.h"
#include "engine/DeviceDetection.h"
#include "engine/LevelFilters.h"
#include "engine/RateSetup.h"
#include "engine/WaveStreaming.h"
#include "mainwindow/Watchdog.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/usb/MicUsbIds.h"
#include "platform/usb/UsbDevicePresent.h"

#include <memory>

namespace kel {

bool EngineFacade::HandOffCaptureSet() {
    if (!CaptureSetReady.load(std::memory_order_acquire)) return false;
    // No analysis worker: the set is given back so that collection goes on, and counts as data.
    CaptureSetReady.store(false, std::memory_order_release);
    CaptureTaken.store(true, std::memory_order_release);
    DeadmanTicks.store(0);
    return true;
}

namespace {

class DefaultEngineImpl final : public EngineFacade {
public:
    void DetectMicrophone() override {
        bool is96 = false;
        bool found = UsbDevicePresent(MicUsbVendorId, Mic48kUsbProductId);
        if (!found) {
            found = UsbDevicePresent(MicUsbVendorId, Mic96kUsbProductId);
            is96 = found;
        }
        MicPresent.store(found);
        Is96kMic.store(is96);
        if (!found) return;
        const int rate = is96 ? 96000 : 48000;
        if (SampleRate.load() != rate) {
            SampleRate.store(rate);
            SetSampleRateGlobals();
            ResetLiveTracesAndRates(false);
        }
        InitLevelFilters();
    }

    void EnumerateAudioDevices() override {
        // The backend is chosen once; with the simulated rig it also makes the rig's microphone the
        // USB device that detection finds.
        if (!backend_) backend_ = CreateWaveBackend();
        count_ = backend_ ? static_cast<int>(backend_->InputDeviceNames().size()) : 0;
        DetectMicrophone();
    }

    int CaptureDeviceCount() override { return count_; }

    void CloseAudioStreams() override { AudioStopped.store(true); }

    void Shutdown() override { AudioStopped.store(true); }

private:
    std::unique_ptr<WaveBackend> backend_;
    int count_ = 0;
};

} // namespace

EngineFacade& DefaultEngine() {
    static DefaultEngineImpl engine;
    return engine;
}

} // namespace kel
