/*
 * Turns the present USB devices and the backend's device names into the session's device state.
 * EnumerateAudioDevices fills both name lists first, because DetectMicrophone searches the
 * recording list for the microphone; only then can the playback device be selected, since that
 * selection needs MicPresent. Detection writes the flags before the levels, caption and gain that
 * are derived from them, then publishes the control state to the window. Results go into the
 * shared Devices() object, while rate and stimulus work is reached through optional callbacks in
 * the steps.
 */
#include "engine/devices/DeviceSelection.h"

#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "engine/EngineHost.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/DeviceUi.h"
#include "engine/devices/InputGain.h"
#include "engine/devices/MicCalibration.h"
#include "engine/devices/RecordGain.h"
#include "platform/audio/WaveStream.h"
#include "platform/usb/MicUsbIds.h"
#include "platform/usb/UsbDevicePresent.h"

#include <cctype>
#include <stdexcept>

namespace kel {

namespace {

std::string Upper(std::string s) {
    // The cast to unsigned char matters: toupper is undefined for negative values, which plain
    // char can hold for non-ASCII bytes.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// An empty name is replaced, not dropped, so a position in the result still equals the backend's
// device index.
std::vector<std::string> ReadNames(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.push_back(n.empty() ? std::string(UnreadableDeviceName) : n);
    return out;
}

void FillPlayList(const WaveBackend& backend) {
    DeviceState& dev = Devices();
    dev.PlayDeviceNames = ReadNames(backend.OutputDeviceNames());
    dev.WaveOutCount.store(static_cast<int>(dev.PlayDeviceNames.size()));
    dev.OutDeviceName = dev.PlayDeviceNames.empty() ? std::string() : dev.PlayDeviceNames.at(0);
}

} // namespace

// With three names and a match on the second the result is 1; with no match it is 2, the last
// index. An empty list gives 0 - 1 = -1.
int FindMicCaptureDevice(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (Upper(names[i]).find("KELVORA") != std::string::npos) return static_cast<int>(i);
    return static_cast<int>(names.size()) - 1;
}

// The pause text takes precedence over the playing text, but only while PlayEnabled is set. The
// serial is read at the time of the call, so a later change of MicSerial needs a new caption.
std::string MainCaptionText(bool present, bool is96k, bool paused) {
    DeviceState& dev = Devices();
    std::string text = !present ? "--- Kelvora NOT found! ---" : is96k ? " Kelvora40k " : "Kelvora v2 ";
    if (present) text += " S/N: " + Calibration().MicSerial;
    if (present && paused && dev.PlayEnabled.load())
        text += " (paused)";
    else if (present && dev.SoundcardPlaying.load())
        text += "  (computer sound PLAYING)";
    return text;
}

void UpdateMainCaption(bool present, bool is96k, bool paused) {
    DeviceState& dev = Devices();
    DeviceUiState& ui = dev.ui;
    ui.caption = MainCaptionText(present, is96k, paused);
    ui.stationCaption = dev.IsCalStationShown() ? "ProdCal: " + ui.caption : std::string();
    // Publishing hands over the whole control state, so changes a caller has made so far go out
    // with the caption.
    PublishDeviceUi();
}

void SetStationGainPosition() {
    DeviceState& dev = Devices();
    // Both flags must already be current, so detection calls this near its end.
    if (!dev.MicPresent.load() || !dev.IsCalStationShown()) return;
    if (dev.Is96kMic.load())
        dev.ui.gain96kPosition = 2;
    else
        dev.ui.recLevelPosition = 5;
    tbRecLevelChange(true);
}

void DetectMicrophone(const DeviceChangeSteps& steps) {
    DeviceState& dev = Devices();
    DeviceUiState& ui = dev.ui;
    const DeviceUiHooks& hooks = GetDeviceUiHooks();
    const bool station = dev.IsCalStationShown();
    // Both flags start out false, so a failed search leaves no model behind from an earlier
    // detection. Other threads can see the microphone as absent until it is found again below.
    dev.MicPresent.store(false);
    dev.Is96kMic.store(false);
    if (station) {
        if (hooks.ResetStationReading) hooks.ResetStationReading();
        if (steps.RestartLevelAverage) steps.RestartLevelAverage();
    }

    // With both models attached the 48 kHz one wins.
    bool found = UsbDevicePresent(MicUsbVendorId, Mic48kUsbProductId);
    // The second lookup runs only when the first fails, so Is96kMic can become true only without
    // the 48 kHz model.
    if (!found) {
        found = UsbDevicePresent(MicUsbVendorId, Mic96kUsbProductId);
        dev.Is96kMic.store(found);
        if (found) dev.Plus20Range.store(true);
    }
    const bool is96 = dev.Is96kMic.load();

    ui.recLevelMax = 44;
    // 85.4 % of the model's full scale: 0.854 x 32767 gives 27983, and 0.854 x 8192 gives 6996 for
    // the 96 kHz model. Without a microphone the 48 kHz figure is used.
    dev.OverloadLevel.store(static_cast<int>(RoundHalfEven(0.854 * (is96 ? 8192.0 : 32767.0))));
    ui.photosyncButtonVisible = is96 && steps.sweepStimulus && !station;
    if (found)
        dev.MicPresent.store(true);
    else
        ui.syncLabelsVisible = false;
    dev.MixerId.store(-1);
    ui.playSoundcardEnabled = dev.MicPresent.load();

    if (found) {
        // Stored before the hook runs, because the hook carries no value and the window has to
        // read the new reference itself.
        dev.VoltScaleRefDB.store(is96 ? -106.5186 : -112.7986);
        if (hooks.VoltScaleRefChanged) hooks.VoltScaleRefChanged();
        if (steps.RateChanged) steps.RateChanged(is96 ? 96000 : 48000);
        dev.MicWaveIn.store(FindMicCaptureDevice(dev.RecDeviceNames));
        UpdateMainCaption(true, is96, !dev.SoundcardPlaying.load());
        ui.micDetected = true;
        ui.micMenusEnabled = true;
        ui.acquisitionLampGrey = false;
        tbRecLevelChange(true);
        // During start-up the controls stay hidden here, even though the microphone is found; the
        // start-up timer shows them later.
        if (!is96 && !dev.StartupControlsHidden.load()) {
            ui.recLevelVisible = true;
            ui.autoGainVisible = true;
        }
    } else {
        // Forgetting the rate class forces a fresh set-up at the next check, even if the same
        // model comes back.
        Calibration().RateIndex.store(-1);
        dev.MicWaveIn.store(static_cast<int>(dev.RecDeviceNames.size()) - 1);
        UpdateMainCaption(false, false, !dev.SoundcardPlaying.load());
        if (hooks.HidePlayLevelWindow) hooks.HidePlayLevelWindow();
        CloseMixer();
        ui.recLevelVisible = false;
        ui.autoGainVisible = false;
        ui.micMenusEnabled = false;
        ui.acquisitionLampGrey = true;
        if (steps.toneSetActive && hooks.ExcludeTonesOff) hooks.ExcludeTonesOff();
        // With the station shown, playback keeps its state. Otherwise PlayEnabled is cleared
        // before the hook, so both agree when the window reacts.
        if (!station) {
            dev.PlayEnabled.store(false);
            if (hooks.SyncSoundcardPlay) hooks.SyncSoundcardPlay(false);
        }
    }

    dev.WaveInEndpoint.store(-1);
    dev.WaveInDevice.store(dev.MicWaveIn.load());

    // Returns at once unless the microphone is present and the station shown. The publish after it
    // also carries the control changes made since the caption was published.
    SetStationGainPosition();
    PublishDeviceUi();
}

void EnumerateAudioDevices(const WaveBackend& backend, const DeviceChangeSteps& steps) {
    DeviceState& dev = Devices();
    try {
        // A running recording of the stimulus would lose its device.
        if (steps.recordingStimulus && GetDeviceUiHooks().CancelStimulusRecorder)
            GetDeviceUiHooks().CancelStimulusRecorder();
        // The selectors are emptied before the lists are rebuilt, so an old index cannot point
        // into a new list. PlayDeviceName is kept, which lets SelectPlayDevice find the same
        // device at a new position.
        dev.RecSelectorItems.clear();
        dev.PlaySelectorItems.clear();
        dev.PlaySelectorIndex = -1;
        FillPlayList(backend);
        dev.RecDeviceNames = ReadNames(backend.InputDeviceNames());
        dev.InDeviceName = dev.RecDeviceNames.empty() ? std::string() : dev.RecDeviceNames.at(0);
        DetectMicrophone(steps);
        dev.WaveInDevice.store(dev.MicWaveIn.load());
        dev.WaveInCount.store(static_cast<int>(dev.RecDeviceNames.size()));
        dev.RecSelectorItems = dev.RecDeviceNames;
        dev.PlaySelectorItems = dev.PlayDeviceNames;
        dev.SelectPlayDevice();
    } catch (const std::out_of_range&) {
        ReportEngineNotice(EngineNotice::CaptureListFailed);
    }
}

// No detection runs here, so the last MicPresent decides: without a microphone the list is filled,
// but the selector index stays -1 and WaveOutDevice is unchanged.
void ListPlayDevices(const WaveBackend& backend) {
    DeviceState& dev = Devices();
    if (IsClosing()) return;
    try {
        dev.PlaySelectorItems.clear();
        dev.PlaySelectorIndex = -1;
        FillPlayList(backend);
        dev.PlaySelectorItems = dev.PlayDeviceNames;
        dev.SelectPlayDevice();
    } catch (const std::out_of_range&) {
        ReportEngineNotice(EngineNotice::PlayListFailed);
    }
}

} // namespace kel
