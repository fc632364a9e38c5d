#pragma once
// Puts the microphone, device, gain and calibration state back to the program's start, so that the
// tests of these modules do not depend on their order.

#include "dsp/RateGlobals.h"
#include "engine/CalStation.h"
#include "engine/DeviceSelection.h"
#include "engine/DeviceUi.h"
#include "engine/InputGain.h"
#include "engine/MicCalibration.h"
#include "engine/RecordGain.h"
#include "platform/usb/UsbDevicePresent.h"

namespace kel::test {

inline void ResetMicState() {
    SetUsbDeviceSource([] { return UsbDeviceList{}; });
    SetDeviceUiHooks({});
    SetCalibrationHooks({});
    DeviceUi() = DeviceUiState{};
    SetMixerAccess(nullptr);
    ResetMicCalibration();
    ApplySampleRateGlobals(48000);
    MicPresent.store(false);
    Is96kMic.store(false);
    Plus20Range.store(true);
    RecLevelPos.store(0);
    RecLevelPos2.store(0);
    GainPos.store(0);
    AutoGain.store(false);
    UseVoltScale.store(false);
    VoltScaleOffsetDB.store(0.0);
    RecDeviceNames.clear();
    PlayDeviceNames.clear();
    PlaySelectorItems.clear();
    PlaySelectorIndex = -1;
    PlayDeviceName.clear();
    MicWaveIn.store(-1);
    WaveInDevice.store(-1);
    WaveOutDevice.store(0);
    PlayEnabled.store(false);
    SoundcardPlaying.store(false);
    StartupControlsHidden.store(false);
    CalStationVisible.store(false);
    OverloadLevel.store(10500);
}

} // namespace kel::test
