/*
 * Publishes the rate configuration first, then derives the tone limit, sine tables, scales and
 * band tables from the published values.
 */
#include "engine/session/RateSetup.h"

#include "dsp/FFT.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/capture/CaptureState.h"
#include "engine/stimuli/StimulusState.h"

#include <cmath>

namespace kel {

void SetSampleRateGlobals(int sampleRate) {
    PublishSampleRate(sampleRate);
    Stimulus().generator.GenToneFreqLimit.store(ToneFreqLimit(CurrentRate()->SampleRate),
                                                std::memory_order_release);
    Capture().RepublishCaptureLengths();
}

void SetSampleRateGlobals() {
    SetSampleRateGlobals(CurrentRate()->SampleRate);
}

void ResetLiveTracesAndRates(bool creating) {
    SetSampleRateGlobals();
    BuildSineTables(*CurrentRate());
    UpdateRate([creating](RateConfig& c) {
        // Has to come before the two divisions below, which use the length set here; a sample of
        // -32768 then scales to -1 / CaptureLength.
        if (!creating) c.CaptureLength = c.BlockLength;
        c.SampleScale = std::ldexp(1.0, -15) / c.CaptureLength;
        c.BinWidth = c.SampleRateF / c.CaptureLength;
    });
    // The republish inside SetSampleRateGlobals ran before CaptureLength was changed above, so it
    // is repeated; when creating, that length was left alone.
    if (!creating) Capture().RepublishCaptureLengths();
    Capture().PeakSampleClearRequested.store(true, std::memory_order_release);

    Analysis().PublishBands(MakeBandTables(CurrentRate()->RateFactor));
}

} // namespace kel
