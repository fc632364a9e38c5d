#pragma once
// The main window's controls that device detection and the record-gain logic show, hide, enable or
// move, kept by the engine as plain state. The window fills the hooks: it applies the state whenever
// it is published and carries out the few one-shot requests. The window thread is the only user.

#include <functional>
#include <string>

namespace kel {

struct DeviceUiState {
    std::string caption;        // the main window's caption
    std::string stationCaption; // the calibration station's caption; empty while the station is hidden
    bool micDetected = false;   // the main window's microphone-detected flag
    // menuPlayLevel, mnPBMixer, mnStimToWAV, mSpkrPower, InvertPlayLevel1, mnCompression
    bool micMenusEnabled = false;
    bool playSoundcardEnabled = false; // PlaySoundcard1, Playbacksoundcard1
    bool recLevelVisible = false;      // tbRecLevel (48 kHz model)
    int recLevelMax = 44;
    bool autoGainVisible = false;        // cbAutoGain (its check is AutoGain)
    bool gain96kVisible = false;         // tbGain96k and lbGain96k (96 kHz model)
    bool attenuatorVisible = false;      // cbAtten
    bool photosyncButtonVisible = false; // btnPhotosync
    bool syncLabelsVisible = true;       // lbSynch, lbSynchHD, lbSynchRT60, lbSynchBD
    bool acquisitionLampGrey = false;    // pAcq turned grey ($808080)
    std::string gain96kHint;             // "Max SPL approx. n"

    // Control positions: the window writes them when the user moves a control, the engine when it
    // places one.
    int recLevelPosition = 0;    // tbRecLevel, 0..44
    int gain96kPosition = 0;     // tbGain96k, 0..2
    bool attenuatorUsed = false; // cbAtten ("Attenuator used")
};

struct DeviceUiHooks {
    std::function<void(const DeviceUiState&)> Changed;
    std::function<void()> ResetStationReading; // the calibration station restarts its reading
    std::function<void()> HidePlayLevelWindow;
    std::function<void()> ExcludeTonesOff;        // uncheck cbExcludeTones and run its click handler
    std::function<void(bool)> SyncSoundcardPlay;  // the computer-sound playback follows PlayEnabled
    std::function<void()> VoltScaleRefChanged;    // the alternative-units window refreshes its entry
    std::function<void()> CancelStimulusRecorder; // a running recording of the stimulus is cancelled
};

void SetDeviceUiHooks(DeviceUiHooks hooks);
const DeviceUiHooks& GetDeviceUiHooks();
// Hands the current session's copy of the controls (DeviceState::ui) to the window.
void PublishDeviceUi();

} // namespace kel
