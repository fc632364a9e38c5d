#include "engine/session/AudioChain.h"

#include "dsp/RateConfig.h"
#include "engine/AudioWindowHooks.h"
#include "engine/capture/CaptureState.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/MicCalibration.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/DeviceChange.h"
#include "engine/session/MMEThread.h"
#include "engine/session/RateSetup.h"
#include "engine/session/StreamControl.h"
#include "engine/stimuli/StimulusState.h"
#include "engine/streaming/WaveStreaming.h"

#include <algorithm>

namespace kel {
namespace {

template <class F> void Call(const F& hook) {
    if (hook) hook();
}
template <class F, class A> void Call(const F& hook, A arg) {
    if (hook) hook(arg);
}

} // namespace

AudioWindowHooks& AudioWindow() {
    static AudioWindowHooks hooks;
    return hooks;
}

void PrepareAudioStart() {
    AudioWindowHooks& window = AudioWindow();
    Streams().CaptureChannels.store(2, std::memory_order_release);
    if (WaveBackend* backend = GetWaveBackend()) EnumerateAudioDevices(*backend);
    Devices().WaveOutDevice.store(0, std::memory_order_release);
    Devices().SelectPlayDevice();
    Devices().WaveOutDevice.store(std::max(0, Devices().PlaySelectorIndex), std::memory_order_release);
    Stimulus().toneSets.ToneSampleIndexResetRequested.store(true, std::memory_order_release);
    Call(window.SizeAnalysisData);
    Chain().AudioStarting.store(true, std::memory_order_release);
    Call(window.SetServiceTimer, true);
}

namespace {

// The page's capture length back in the published group (the rate set-up and the device detection put
// the block length there).
void RestoreCaptureLength(int length) {
    CaptureConfig config = Capture().CurrentCaptureConfig();
    config.CaptureLength = length;
    Capture().PublishCaptureConfig(config, false);
}

// keepLength: the page's capture length to restore once the devices are listed again, or 0.
bool StartChain(int keepLength) {
    AudioWindowHooks& window = AudioWindow();
    if (const auto& handler = Chain().MMEHandlerThread) handler->Resume();
    PrepareAudioStart();
    if (keepLength > 0) RestoreCaptureLength(keepLength);
    if (OpenAudioStreams()) {
        Call(window.ClearLiveTracePen);
        return true;
    }
    Call(window.SetServiceTimer, false);
    Chain().AudioStarting.store(false, std::memory_order_release);
    return false;
}

} // namespace

bool StartAudioChain() {
    return StartChain(0);
}

void RestartAudioChain() {
    bool idle = true;
    if (!Chain().RestartIdle.compare_exchange_strong(idle, false, std::memory_order_acq_rel)) return;
    AudioWindowHooks& window = AudioWindow();
    Call(window.SetServiceTimer, false);
    Call(window.SetThreadedTimer, false);
    CloseAudioStreams();

    // The page's capture length, taken before the rate set-up replaces it with the block length; the
    // device detection of the start replaces it again, so the start restores it once more before the
    // streams open (a watchdog restart is not followed by a page change that would set it).
    const int pageLength = Capture().CurrentCaptureConfig().CaptureLength;
    SetSampleRateGlobals();
    ResetLiveTracesAndRates(false);
    CheckDeviceRateChange();
    RestoreCaptureLength(pageLength);

    if (WaveBackend* backend = GetWaveBackend()) EnumerateAudioDevices(*backend);
    if (Devices().WaveOutDevice.load() >= 0) UnmuteRenderEndpoint(Devices().WaveOutDevice.load());
    Call(window.MarkWaterfallRecalc);
    InitLevelFilters();
    Call(window.ResetDeadmanTicks);
    StartChain(pageLength);
    Chain().RestartIdle.store(true, std::memory_order_release);
}

} // namespace kel
