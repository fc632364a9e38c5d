#pragma once
// Record gain of the microphone's capture card, set in decibels so that the hardware gain really is the
// gain the input scale assumes. The ALSA implementation works on the simple-mixer elements of the card
// that carries the capture device; the null implementation (simulated rig, no card) refuses every call.
// All of it runs on the main thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

enum class MixerStatus {
    Ok,
    NoCard,    // the device name names no sound card, or the card's mixer cannot be opened
    NoControl, // the card has no capture volume that can be set in dB
    NotOpen,   // no mixer is open
    Failed,    // the mixer refused the read or write
};

struct MixerControls {
    double leftDB = 0.0;
    double rightDB = 0.0; // equals leftDB on a mono control
    bool hasMute = false;
    bool mute = false;
};

class MixerAccess {
public:
    virtual ~MixerAccess() = default;

    // Opens the mixer of the card that carries the capture device (an ALSA or PortAudio device name such
    // as "hw:1,0", "plughw:CARD=Mic,DEV=0" or "Mic: USB Audio (hw:1,0)") and picks its capture control.
    // Closes a mixer that was open first.
    virtual MixerStatus OpenMixer(std::string_view captureDevice) = 0;
    virtual bool MixerOpen() const = 0;
    // The control's current level and capture switch (mute is the switch turned off).
    virtual MixerStatus ScanMixerControls(MixerControls& controls) = 0;
    // The range the capture level can be set to.
    virtual MixerStatus GetControlRange(double& minDB, double& maxDB) = 0;
    // Sets every channel to the step nearest to dB (clamped to the range) and the capture switch
    // (where the control has one) to !mute. Read the level actually set back with ScanMixerControls.
    virtual MixerStatus SetRecordLevel(double dB, bool mute) = 0;
    virtual void CloseMixer() = 0;
    // Turns the playback switch of the card that carries the playback device on, so a system mute does
    // not silence the stimulus. The program's own mute is the software one of MasterMute.h.
    virtual MixerStatus UnmuteRenderEndpoint(std::string_view playDevice) = 0;
};

std::unique_ptr<MixerAccess> MakeAlsaMixer();
std::unique_ptr<MixerAccess> MakeNullMixer();

// The ALSA card (index or id) that a device name refers to; none for plug-ins without a card such as
// "default" or "pulse", and for malformed names.
std::optional<std::string> AlsaCardOfDevice(std::string_view deviceName);

// What the mixer shows of one simple element, for choosing the control.
struct MixerElementInfo {
    std::string name;
    bool hasCaptureDB = false; // a capture volume with a dB scale
    bool hasPlaybackSwitch = false;
};

// The capture control: "Mic", else "Capture", else the first element with a capture volume in dB.
// -1 when there is none.
int ChooseCaptureElement(const std::vector<MixerElementInfo>& elements);
// The playback switch to turn on: "Master", "PCM", "Speaker", "Headphone", else the first element
// with a playback switch; -1 when there is none.
int ChoosePlaybackElement(const std::vector<MixerElementInfo>& elements);

} // namespace kel
