/*
 * Connects the calibration code to the engine's rate, stimulus and analysis steps through
 * callbacks, and supplies the step that divides the deconvolution spectra by the microphone
 * correction.
 */
#include "engine/session/CalibrationSteps.h"

#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/devices/MicCalibration.h"
#include "engine/session/RateSetup.h"
#include "engine/stimuli/StimulusSpectra.h"

#include <memory>

namespace kel {

void InstallCalibrationSteps(CalibrationState& cal) {
    cal.Steps.ResetRates = [] { ResetLiveTracesAndRates(false); };
    cal.Steps.LoadStimuli = [] { LoadStimuli(); };
    cal.Steps.DivideStimulusSpectra = [] { DividePinkNoiseSpectraByCorrection(); };
    cal.Steps.RtaBands = [] { return Analysis().CurrentBands()->RTABandFreqs; };
}

void DividePinkNoiseSpectraByCorrection() {
    const RateSnapshot rc = CurrentRate();
    const double bw = rc->SampleRate / static_cast<double>(rc->BlockLength);
    for (auto* target : {&Stimulus().StimSpectrumA, &Stimulus().StimSpectrumB}) {
        const auto current = target->load();
        // A spectrum that has not been published yet is skipped.
        if (!current) continue;
        // The division works on a copy, so a reader that holds the old spectrum keeps it
        // unchanged. It applies to whatever is published: a second run without fresh spectra would
        // divide again.
        auto divided = std::make_shared<FDomArray>(*current);
        DivideByMicCorrection(divided->Re, divided->Im, bw);
        target->store(std::move(divided));
    }
}

} // namespace kel
