#pragma once
// The microphone's record gain and the input scale derived from it. The 48 kHz model's control runs
// over 0..44 dB with a +20 dB range (switched with hysteresis between 20 and 24); the 96 kHz model has
// three gain positions (0, 8, 16 dB) and an attenuator. The card's capture level is set in decibels
// through MixerAccess, so the hardware gain is the gain the input scale assumes; without a mixer (the
// simulated rig, a card without a capture control) every mixer step returns quietly.
//
// Window thread only; InScale and Plus20Range are read by the capture thread.

#include "engine/devices/DeviceState.h"
#include "platform/mixer/MixerAccess.h"

#include <memory>

namespace kel {

// dB to mixer units: round((10^(dB/20) - a) x 65535 / (b - a)), a = 10^-1.575, b = 10^1.225.
int DBToRecLevel(double dB);

// Installs the mixer of the current session (the ALSA one for a real card, the null one for the rig).
// Until one is installed the null mixer is used.
void SetMixerAccess(std::unique_ptr<MixerAccess> mixer);
MixerAccess& GetMixerAccess();

// Opens the mixer of the card that carries WaveInDevice: 0 on success, -1 otherwise.
int GetMixerId();
// Reads the capture control (nothing is kept of it) and updates the input scale.
void ScanMixerControls();
// Sets the capture level of mixer units `left` (or gain position at the 96 kHz rate) and the mute;
// returns at once without an open mixer. `right` is accepted for symmetry: the level is set on
// every channel.
void SetRecordLevel(int left, int right, bool mute);
void CloseMixer();

// Turns the playback switch of the card that carries playback device `device` on (the restart does
// this so that a system mute does not silence the stimulus): 0 on success, -1 without such a switch
// or device. The program's own output mute is SetMasterMute (platform/mixer/MasterMute.h).
int UnmuteRenderEndpoint(int device);

// The mixer set-up at the end of a successful stream open.
void SetUpMixerAtStreamStart(bool captureDeviceExists);

// The change handler of both gain controls. fromControl is false for the internal call of
// UpdateInputScale, which only derives the positions.
void tbRecLevelChange(bool fromControl);

// InScale from the trim, the sample scale, the gain, the sensitivity, the model and the attenuator.
void UpdateInputScale();
// The hint of tbGain96k: "Max SPL approx. " and the level (96 kHz model).
void UpdateMaxSplHint();
// The attenuator check box changed: the input scale and the hint follow.
void SetAttenuatorUsed(bool used);

} // namespace kel
