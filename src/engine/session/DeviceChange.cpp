/*
 * Wraps the device code's detection and enumeration, handing each call the session's current
 * stimulus state and the callbacks that rebuild what depends on the sample rate.
 */
#include "engine/session/DeviceChange.h"

#include "engine/capture/CaptureState.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/MicCalibration.h"
#include "engine/session/RateSetup.h"
#include "engine/stimuli/StimulusState.h"

namespace kel {

namespace {

// The three flags are read once, when the steps are built, whereas the callbacks reach the
// session's state when they run.
DeviceChangeSteps SessionSteps() {
    DeviceChangeSteps steps;
    steps.recordingStimulus = Stimulus().recorder.WavRecActive.load();
    steps.sweepStimulus = Capture().CurrentPassSettings().FRStimulus == 1;
    steps.toneSetActive = Stimulus().toneSets.ToneSetActive.load();
    steps.RestartLevelAverage = [] { Capture().LevelReset.store(true, std::memory_order_release); };
    steps.RateChanged = [](int sampleRate) {
        // The new rate is set first, so that the check and the filters after it work with it.
        SetSampleRateGlobals(sampleRate);
        CheckDeviceRateChange();
        InitLevelFilters();
    };
    return steps;
}

} // namespace

void DetectMicrophone() {
    DetectMicrophone(SessionSteps());
}

void EnumerateAudioDevices(const WaveBackend& backend) {
    EnumerateAudioDevices(backend, SessionSteps());
}

} // namespace kel
