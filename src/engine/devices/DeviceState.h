#pragma once
// Device state: the selected devices, the detected microphone, input and record gain, the calibration
// station and the engine's copy of the device controls. The members are owned by the measurement
// session (engine/session/MeasurementSession.h); each says which thread writes it. The capture thread
// reads the atomics; the plain members are the window thread's alone.

#include "engine/devices/DeviceUi.h"
#include "platform/mixer/MixerAccess.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace kel {

struct DeviceState {
    // --- Device lists and selection (window thread only) ---
    std::vector<std::string> RecDeviceNames;
    std::vector<std::string> PlayDeviceNames;
    std::string InDeviceName; // device 0 of each list
    std::string OutDeviceName;
    std::string PlayDeviceName; // the remembered playback device
    // The playback device list of the selector window (cbStimulus) and its selection.
    std::vector<std::string> PlaySelectorItems;
    int PlaySelectorIndex = -1;
    std::vector<std::string> RecSelectorItems; // cbRecorder

    // Written by the window thread (device listing, the selector, the stream restart); read by the
    // stream set-up.
    std::atomic<int> WaveInCount{0};
    std::atomic<int> WaveOutCount{0};
    std::atomic<int> MicWaveIn{-1};
    std::atomic<int> WaveInDevice{-1};
    // Endpoint index of the capture device: the system has no such thing here, so always -1.
    std::atomic<int> WaveInEndpoint{-1};
    std::atomic<int> WaveOutDevice{0};

    // --- Detection (window thread writes; the block processing reads) ---
    std::atomic<bool> MicPresent{false};
    std::atomic<bool> Is96kMic{false};
    // Sample magnitude above which the overload alarm shows; 10500 until detection.
    std::atomic<int> OverloadLevel{10500};
    // Reference of the alternative units window, per model.
    std::atomic<double> VoltScaleRefDB{-112.7986};

    // The computer-sound playback (its window, the keys and the menu set these; window thread).
    std::atomic<bool> PlayEnabled{false};
    std::atomic<bool> SoundcardPlaying{false};
    // The start-up still keeps the gain controls hidden (its timer shows them later; window thread).
    std::atomic<bool> StartupControlsHidden{false};

    // --- Input gain as the capture processing reads it ---
    // Sample-to-unit factors of the main and the other capture channel (SampleScale x 1000000 at
    // start). Window thread writes; the capture thread reads.
    std::atomic<double> InScale{1000000.0 / 32768.0 / 32768.0};
    std::atomic<double> InScale2{1000000.0 / 32768.0 / 32768.0};
    // The record level is in its upper range (20 dB added); it also makes the first channel of each
    // frame the main one. Always set for the 96 kHz model. The window thread writes it; the capture
    // thread only sets it again for the 96 kHz model should it ever be found clear.
    std::atomic<bool> Plus20Range{true};
    // Record level in mixer units (48 kHz model) or the gain position (96 kHz model); window thread.
    std::atomic<int> RecLevelPos{0};
    // The record-level control's position and the two positions the live view moves towards (0..44).
    // The window thread is the only writer: the capture thread proposes a new position through
    // GainStepRequest and the window applies it with ApplyGainStepRequest.
    std::atomic<int> GainPos{0};
    std::atomic<int> GainTarget[2] = {0, 0};
    // Automatic gain is switched on (48 kHz model only); window thread.
    std::atomic<bool> AutoGain{false};
    // A position proposed by the capture thread's automatic step, -1 when none is waiting. The capture
    // thread stores a proposal; the window thread takes it.
    std::atomic<int> GainStepRequest{-1};

    // --- Record gain (window thread only) ---
    std::atomic<int> RecLevelPos2{0};
    std::atomic<double> RecGainDB{0.0};
    // The capture card's mixer (the null one until SetMixerAccess installs another), and 0 while one
    // is open for the capture device, -1 when there is none.
    std::unique_ptr<MixerAccess> mixer = MakeNullMixer();
    std::atomic<int> MixerId{-1};
    // The backend has hardware whose gain the mixer should set (false for the null mixer), and the
    // capture device whose missing mixer control was last reported (reported once per device).
    bool MixerExpected = false;
    std::string MixerProblemDevice;
    // The alternative unit of the volt-scale window is in use, and its offset in dB.
    std::atomic<bool> UseVoltScale{false};
    std::atomic<double> VoltScaleOffsetDB{0.0};

    // --- The calibration station window (window thread writes; the block processing reads) ---
    std::atomic<bool> CalStationVisible{false};
    std::atomic<bool> CalStationOnUutHFPage{false};

    // The engine's copy of the device controls (window thread only).
    DeviceUiState ui;

    bool IsCalStationShown() const { return CalStationVisible.load(); }
    // Visible on its "UUT measure HF" page: the capture path then collects the second channel.
    bool IsCalStationOnUutHF() const { return IsCalStationShown() && CalStationOnUutHFPage.load(); }

    // Window side of the automatic gain step: both GainTarget values move by the proposed position
    // minus GainPos (each kept within 0..44) and GainPos takes the proposal. Returns whether one was
    // waiting.
    bool ApplyGainStepRequest();

    // Selects the remembered playback device (device 0 when it is gone); only with the microphone.
    void SelectPlayDevice();
    // The selector window's playback choice changed, or it was closed with "done".
    void PlaySelectorChanged(int index);
};

// The state of the current measurement session.
DeviceState& Devices();

} // namespace kel
