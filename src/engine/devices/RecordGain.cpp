/*
 * Turns the position of the microphone's gain control into a capture level for the sound card and
 * into InScale, the factor that takes this gain out again, so both must follow the same position.
 * The shared state is DeviceState: the control positions in its ui part, the derived RecLevelPos
 * and Plus20Range, and the mixer with its MixerId. A stream start opens the mixer, places the
 * controls from the stored levels and then runs the change handler as if the user had moved them.
 * The handler sends decibels to the mixer, recomputes the scale and publishes the window state.
 */
#include "engine/devices/RecordGain.h"

#include "engine/EngineHost.h"

#include "dsp/DataMath.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceUi.h"
#include "engine/devices/InputGain.h"
#include "engine/devices/MicCalibration.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kel {

namespace {

// Gain in dB of the 96 kHz model's positions.
double Gain96kDB(int position) {
    return position == 1 ? 8.0 : position == 2 ? 16.0 : 0.0;
}

} // namespace

// The units are linear in amplitude from -31.5 dB (0) to 24.5 dB (65535): 0 dB gives (1 - 0.0266)
// x 65535 / 16.761 = 3806. Nothing is clamped here, so a level outside that span leaves 0..65535.
int DBToRecLevel(double dB) {
    const double a = std::pow(10.0, -1.575);
    const double b = std::pow(10.0, 1.225);
    return static_cast<int>(RoundHalfEven((std::pow(10.0, dB / 20.0) - a) * 65535.0 / (b - a)));
}

// The old mixer is closed before it is replaced, and a null argument installs the null mixer, so
// GetMixerAccess can dereference the pointer without a test. MixerId stays -1 until a stream start
// opens the new mixer.
void SetMixerAccess(std::unique_ptr<MixerAccess> mixer) {
    DeviceState& dev = Devices();
    if (dev.mixer) dev.mixer->CloseMixer();
    // Tested before the move below, which empties the argument.
    dev.MixerExpected = mixer != nullptr;
    dev.mixer = mixer ? std::move(mixer) : MakeNullMixer();
    dev.MixerId.store(-1);
    dev.MixerProblemDevice.clear();
}

MixerAccess& GetMixerAccess() {
    return *Devices().mixer;
}

namespace {

// Opens the mixer of the capture device's card; NoCard when there is no capture device.
MixerStatus OpenCaptureMixer() {
    DeviceState& dev = Devices();
    const int device = dev.WaveInDevice.load();
    if (device < 0 || device >= static_cast<int>(dev.RecDeviceNames.size())) return MixerStatus::NoCard;
    return GetMixerAccess().OpenMixer(dev.RecDeviceNames[static_cast<std::size_t>(device)]);
}

// A backend with hardware whose capture card offers no settable gain: the gain the input scale assumes
// is then only the control's number. The window hears of it once per capture device (wParam: the
// MixerStatus), so that the user sets the card's level himself.
void ReportMissingMixer(MixerStatus status) {
    DeviceState& dev = Devices();
    if (!dev.MixerExpected || status == MixerStatus::Ok) return;
    const int device = dev.WaveInDevice.load();
    const std::string name = device >= 0 && device < static_cast<int>(dev.RecDeviceNames.size())
                                 ? dev.RecDeviceNames[static_cast<std::size_t>(device)]
                                 : std::string();
    // Only the last reported name is kept, so a repeated start with the same card posts nothing.
    // An invalid device index gives an empty name, which equals the value SetMixerAccess leaves,
    // so nothing is posted right after an installation either.
    if (name == dev.MixerProblemDevice) return;
    dev.MixerProblemDevice = name;
    PostEngineMessage(EngineEvent::RecordGainUnset, static_cast<long long>(status));
}

} // namespace

// Opens the mixer as a side effect; the result is not stored in MixerId.
int GetMixerId() {
    return OpenCaptureMixer() == MixerStatus::Ok ? 0 : -1;
}

void ScanMixerControls() {
    MixerControls controls;
    if (GetMixerAccess().MixerOpen()) GetMixerAccess().ScanMixerControls(controls);
    UpdateInputScale();
}

void SetRecordLevel(int left, int /*right*/, bool mute) {
    MixerAccess& mixer = GetMixerAccess();
    // CloseMixer leaves MixerId as it was, so the mixer itself is asked as well.
    if (!mixer.MixerOpen() || Devices().MixerId.load() < 0) return;
    const double dB = CurrentRate()->Is96k ? Gain96kDB(std::clamp(left, 0, 2)) : RecLevelToDB(left);
    mixer.SetRecordLevel(dB, mute);
    UpdateInputScale();
}

void CloseMixer() {
    GetMixerAccess().CloseMixer();
}

int UnmuteRenderEndpoint(int device) {
    DeviceState& dev = Devices();
    if (device < 0 || device >= static_cast<int>(dev.PlayDeviceNames.size())) return -1;
    const std::string& name = dev.PlayDeviceNames[static_cast<std::size_t>(device)];
    return GetMixerAccess().UnmuteRenderEndpoint(name) == MixerStatus::Ok ? 0 : -1;
}

void SetUpMixerAtStreamStart(bool captureDeviceExists) {
    DeviceState& dev = Devices();
    DeviceUiState& ui = dev.ui;
    if (!captureDeviceExists) {
        ui.gain96kVisible = false;
        PublishDeviceUi();
        return;
    }
    if (!dev.MicPresent.load()) {
        dev.MixerId.store(-1);
        ui.attenuatorVisible = false;
        ui.gain96kVisible = false;
        ui.recLevelVisible = false;
        dev.AutoGain.store(false);
        ui.autoGainVisible = false;
        PublishDeviceUi();
        return;
    }
    // Set before OpenCaptureMixer, which picks the card by this index.
    dev.WaveInDevice.store(dev.MicWaveIn.load());
    // A card without a usable capture control (and the simulated rig) leaves the microphone usable;
    // the gain is then only a number in the input scale.
    // The scan also brings the record level in line with the control's position, with or without a
    // mixer.
    const MixerStatus opened = OpenCaptureMixer();
    dev.MixerId.store(opened == MixerStatus::Ok ? 0 : -1);
    ReportMissingMixer(opened);
    ScanMixerControls();
    if (dev.MixerId.load() >= 0) {
        double lo = 0.0, hi = 0.0;
        GetMixerAccess().GetControlRange(lo, hi);
    }
    if (dev.Is96kMic.load()) {
        ui.recLevelPosition = 0;
        ui.gain96kPosition = std::clamp(dev.RecLevelPos.load(), 0, 2);
        ui.recLevelVisible = false;
        dev.AutoGain.store(false);
        ui.autoGainVisible = false;
        ui.attenuatorVisible = true;
        ui.gain96kVisible = true;
    } else {
        // The way back from mixer units to the control: whole decibels, plus the 20 dB that the
        // handler took off in the upper range. A stored level of 5 dB with Plus20Range on puts the
        // control at 25.
        int position = static_cast<int>(RoundHalfEven(RecLevelToDB(dev.RecLevelPos.load())));
        if (dev.Plus20Range.load()) position += 20;
        ui.recLevelPosition = std::clamp(position, 0, ui.recLevelMax);
        ui.recLevelVisible = true;
        dev.AutoGain.store(false);
        ui.autoGainVisible = true;
        ui.attenuatorVisible = false;
        ui.gain96kVisible = false;
    }
    SetRecordLevel(dev.RecLevelPos.load(), dev.RecLevelPos2.load(), false);
    // Comes last because it reads the control positions set above; it also publishes the
    // visibility flags.
    tbRecLevelChange(true);
}

void tbRecLevelChange(bool fromControl) {
    DeviceState& dev = Devices();
    if (!dev.MicPresent.load()) return;
    DeviceUiState& ui = dev.ui;
    const bool is96 = dev.Is96kMic.load();
    int position;
    if (is96) {
        position = std::clamp(ui.gain96kPosition, 0, 2);
        ui.recLevelVisible = false;
        dev.AutoGain.store(false);
        ui.autoGainVisible = false;
    } else {
        position = std::clamp(ui.recLevelPosition, 0, ui.recLevelMax);
    }
    dev.GainPos.store(position);

    if (is96) {
        dev.Plus20Range.store(true);
    } else {
        // Hysteresis: the upper range switches on above 24 and off below 20 only.
        if (position > 24)
            dev.Plus20Range.store(true);
        else if (position < 20)
            dev.Plus20Range.store(false);
        // From 20 to 24 the range keeps its last setting: position 22 reached from 30 is 2 dB in
        // the upper range, reached from 10 it is 22 dB in the lower one.
        if (dev.Plus20Range.load()) position -= 20;
    }

    if (is96) {
        dev.RecLevelPos.store(position);
        dev.RecLevelPos2.store(position);
    } else {
        const int v = DBToRecLevel(position);
        dev.RecLevelPos.store(v);
        dev.RecLevelPos2.store(v);
    }
    // UpdateInputScale calls with false, and the rest of this handler calls UpdateInputScale, so
    // this return ends the recursion.
    if (!fromControl) return;

    const double dB = is96 ? Gain96kDB(position) : position;
    if (dev.WaveInDevice.load() >= 0 && dev.MixerId.load() >= 0 && GetMixerAccess().MixerOpen())
        GetMixerAccess().SetRecordLevel(dB, false);

    UpdateInputScale();
    if (is96) UpdateMaxSplHint();
    PublishDeviceUi();
}

void UpdateInputScale() {
    DeviceState& dev = Devices();
    const DeviceUiState& ui = dev.ui;
    const bool is96 = dev.Is96kMic.load();
    double gain;
    if (is96) {
        dev.RecLevelPos.store(std::clamp(ui.gain96kPosition, 0, 2));
        gain = RecLevelToDB(dev.RecLevelPos.load());
    } else {
        // Derives the level and the range from the control again, so that the gain below matches
        // it. Without a microphone the handler returns at once and the last stored level counts.
        tbRecLevelChange(false);
        gain = RecLevelToDB(dev.RecLevelPos.load()) + (dev.Plus20Range.load() ? 20.0 : 0.0);
    }
    dev.RecGainDB.store(gain);

    // The gain divides: 20 dB more make the scale ten times smaller, which cancels the card's
    // higher amplification.
    const double c = Calibration().TrimAmplitude.load() * CurrentRate()->SampleScale * 1000000.0 * 1.819473 /
                     (std::pow(10.0, gain / 20.0) * Calibration().SensAmplitude.load());
    // The two channels have opposite polarity.
    double scale = dev.Plus20Range.load() ? c : -c;
    if (is96) {
        scale *= 1.60324;
        // 15.8489 is 10^(24/20), the same 24 dB that UpdateMaxSplHint adds for the attenuator.
        if (ui.attenuatorUsed) scale *= 15.8489;
    } else {
        scale *= 1.2957;
    }
    if (dev.UseVoltScale.load()) scale *= DBToAmplitude(dev.VoltScaleOffsetDB.load());
    dev.InScale.store(scale, std::memory_order_release);
}

// The level falls by the gain of the position: 131 at 0, 123 at 1 and 115 at 2. The attenuator
// adds 24, so position 0 would reach 155 and is cut to 150.
void UpdateMaxSplHint() {
    DeviceState& dev = Devices();
    DeviceUiState& ui = dev.ui;
    if (!dev.Is96kMic.load()) return;
    int n = 115;
    if (ui.gain96kPosition == 0)
        n += 16;
    else if (ui.gain96kPosition == 1)
        n += 8;
    if (ui.attenuatorUsed) n += 24;
    n = std::min(n, 150);
    ui.gain96kHint = "Max SPL approx. " + std::to_string(n);
}

// The flag is set first because both updates read it, and publishing comes last so that it
// includes the new hint.
void SetAttenuatorUsed(bool used) {
    Devices().ui.attenuatorUsed = used;
    UpdateInputScale();
    UpdateMaxSplHint();
    PublishDeviceUi();
}

} // namespace kel
