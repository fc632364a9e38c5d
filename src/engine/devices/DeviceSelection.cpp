#include "engine/devices/DeviceSelection.h"

#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "engine/EngineHost.h"
#include "engine/capture/CaptureBlock.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/CalStation.h"
#include "engine/devices/DeviceUi.h"
#include "engine/devices/InputGain.h"
#include "engine/devices/MicCalibration.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/EngineSettings.h"
#include "engine/session/RateSetup.h"
#include "engine/stimuli/StimulusState.h"
#include "platform/audio/WaveStream.h"
#include "platform/usb/MicUsbIds.h"
#include "platform/usb/UsbDevicePresent.h"

#include <cctype>
#include <stdexcept>

namespace kel {

namespace {

void ShowMessage(const std::string& text) {
    if (EngineHost* host = GetEngineHost()) host->message(text);
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> ReadNames(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.push_back(n.empty() ? std::string(UnreadableDeviceName) : n);
    return out;
}

void FillPlayList(const WaveBackend& backend) {
    PlayDeviceNames = ReadNames(backend.OutputDeviceNames());
    WaveOutCount.store(static_cast<int>(PlayDeviceNames.size()));
    OutDeviceName = PlayDeviceNames.empty() ? std::string() : PlayDeviceNames.at(0);
}

} // namespace

int FindMicCaptureDevice(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (Upper(names[i]).find("KELVORA") != std::string::npos) return static_cast<int>(i);
    return static_cast<int>(names.size()) - 1;
}

std::string MainCaptionText(bool present, bool is96k, bool paused) {
    std::string text = !present ? "--- Kelvora NOT found! ---" : is96k ? " Kelvora40k " : "Kelvora v2 ";
    if (present) text += " S/N: " + MicSerial;
    if (present && paused && PlayEnabled.load())
        text += " (paused)";
    else if (present && SoundcardPlaying.load())
        text += "  (computer sound PLAYING)";
    return text;
}

void UpdateMainCaption(bool present, bool is96k, bool paused) {
    DeviceUiState& ui = DeviceUi();
    ui.caption = MainCaptionText(present, is96k, paused);
    ui.stationCaption = IsCalStationShown() ? "ProdCal: " + ui.caption : std::string();
    PublishDeviceUi();
}

void DetectMicrophone() {
    DeviceUiState& ui = DeviceUi();
    const DeviceUiHooks& hooks = GetDeviceUiHooks();
    const bool station = IsCalStationShown();
    MicPresent.store(false);
    Is96kMic.store(false);
    if (station) {
        if (hooks.ResetStationReading) hooks.ResetStationReading();
        LevelReset.store(true, std::memory_order_release);
    }

    // With both models attached the 48 kHz one wins.
    bool found = UsbDevicePresent(MicUsbVendorId, Mic48kUsbProductId);
    if (!found) {
        found = UsbDevicePresent(MicUsbVendorId, Mic96kUsbProductId);
        Is96kMic.store(found);
        if (found) Plus20Range.store(true);
    }
    const bool is96 = Is96kMic.load();

    ui.recLevelMax = 44;
    OverloadLevel.store(static_cast<int>(RoundHalfEven(0.854 * (is96 ? 8192.0 : 32767.0))));
    ui.photosyncButtonVisible = is96 && FRStimulus.load() == 1 && !station;
    if (found)
        MicPresent.store(true);
    else
        ui.syncLabelsVisible = false;
    MixerId.store(-1);
    ui.playSoundcardEnabled = MicPresent.load();

    if (found) {
        VoltScaleRefDB.store(is96 ? -106.5186 : -112.7986);
        if (hooks.VoltScaleRefChanged) hooks.VoltScaleRefChanged();
        SetSampleRateGlobals(is96 ? 96000 : 48000);
        CheckDeviceRateChange();
        InitLevelFilters();
        MicWaveIn.store(FindMicCaptureDevice(RecDeviceNames));
        UpdateMainCaption(true, is96, !SoundcardPlaying.load());
        ui.micDetected = true;
        ui.micMenusEnabled = true;
        ui.acquisitionLampGrey = false;
        tbRecLevelChange(true);
        if (!is96 && !StartupControlsHidden.load()) {
            ui.recLevelVisible = true;
            ui.autoGainVisible = true;
        }
    } else {
        RateIndex.store(-1);
        MicWaveIn.store(static_cast<int>(RecDeviceNames.size()) - 1);
        UpdateMainCaption(false, false, !SoundcardPlaying.load());
        if (hooks.HidePlayLevelWindow) hooks.HidePlayLevelWindow();
        CloseMixer();
        ui.recLevelVisible = false;
        ui.autoGainVisible = false;
        ui.micMenusEnabled = false;
        ui.acquisitionLampGrey = true;
        if (Stimulus().toneSets.ToneSetActive.load() && hooks.ExcludeTonesOff) hooks.ExcludeTonesOff();
        if (!station) {
            PlayEnabled.store(false);
            if (hooks.SyncSoundcardPlay) hooks.SyncSoundcardPlay(false);
        }
    }

    WaveInEndpoint.store(-1);
    WaveInDevice.store(MicWaveIn.load());

    if (MicPresent.load() && station) {
        if (is96)
            ui.gain96kPosition = 2;
        else
            ui.recLevelPosition = 5;
        tbRecLevelChange(true);
    }
    PublishDeviceUi();
}

void EnumerateAudioDevices(const WaveBackend& backend) {
    try {
        // A running recording of the stimulus would lose its device.
        if (Stimulus().recorder.WavRecActive.load() && GetDeviceUiHooks().CancelStimulusRecorder)
            GetDeviceUiHooks().CancelStimulusRecorder();
        RecSelectorItems.clear();
        PlaySelectorItems.clear();
        PlaySelectorIndex = -1;
        FillPlayList(backend);
        RecDeviceNames = ReadNames(backend.InputDeviceNames());
        InDeviceName = RecDeviceNames.empty() ? std::string() : RecDeviceNames.at(0);
        DetectMicrophone();
        WaveInDevice.store(MicWaveIn.load());
        WaveInCount.store(static_cast<int>(RecDeviceNames.size()));
        RecSelectorItems = RecDeviceNames;
        PlaySelectorItems = PlayDeviceNames;
        SelectPlayDevice();
    } catch (const std::out_of_range&) {
        ShowMessage("Err in ListWavDevices");
    }
}

void ListPlayDevices(const WaveBackend& backend) {
    if (IsClosing()) return;
    try {
        PlaySelectorItems.clear();
        PlaySelectorIndex = -1;
        FillPlayList(backend);
        PlaySelectorItems = PlayDeviceNames;
        SelectPlayDevice();
    } catch (const std::out_of_range&) {
        ShowMessage("Err in ListPlayDevices");
    }
}

void SelectPlayDevice() {
    if (!MicPresent.load()) return;
    if (PlaySelectorItems.empty()) {
        // Nothing to play on; the remembered name waits for the device to come back.
        PlaySelectorIndex = -1;
        return;
    }
    int index = 0;
    for (std::size_t i = 0; i < PlaySelectorItems.size(); ++i)
        if (PlaySelectorItems[i] == PlayDeviceName) {
            index = static_cast<int>(i);
            break;
        }
    PlaySelectorIndex = index;
    PlayDeviceName = PlaySelectorItems.at(static_cast<std::size_t>(index));
    WaveOutDevice.store(index);
}

void PlaySelectorChanged(int index) {
    if (index < 0 || index >= static_cast<int>(PlaySelectorItems.size())) return;
    PlaySelectorIndex = index;
    WaveOutDevice.store(index);
    PlayDeviceName = PlaySelectorItems[static_cast<std::size_t>(index)];
}

} // namespace kel
