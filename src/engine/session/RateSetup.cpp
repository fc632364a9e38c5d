#include "engine/session/RateSetup.h"

#include "dsp/FFT.h"
#include "dsp/RateConfig.h"
#include "engine/capture/CaptureState.h"
#include "engine/stimuli/Generator.h"

#include <cmath>

namespace kel {

void SetSampleRateGlobals(int sampleRate) {
    PublishSampleRate(sampleRate);
    GenToneFreqLimit.store(20000.0 * CurrentRate()->RateFactor, std::memory_order_release);
    Capture().RepublishCaptureLengths();
}

void SetSampleRateGlobals() {
    SetSampleRateGlobals(CurrentRate()->SampleRate);
}

void ResetLiveTracesAndRates(bool creating) {
    SetSampleRateGlobals();
    BuildSineTables(*CurrentRate());
    if (!creating) RTABandStep.store(1.0 / 6.0);
    UpdateRate([creating](RateConfig& c) {
        if (!creating) c.CaptureLength = c.BlockLength;
        c.SampleScale = std::ldexp(1.0, -15) / c.CaptureLength;
        c.BinWidth = c.SampleRateF / c.CaptureLength;
    });
    if (!creating) Capture().RepublishCaptureLengths();
    Capture().PeakSampleClearRequested.store(true, std::memory_order_release);

    // 1/6-octave bands around 1000 Hz: down while above 13 Hz, up until 23000 Hz x RateFactor is passed.
    const double step = std::pow(2.0, 1.0 / 6.0);
    DataArray below;
    for (double f = 1000.0 / step; f > 13.0; f /= step) below.push_back(f);
    auto bands = std::make_shared<DataArray>(below.rbegin(), below.rend());
    const double top = 23000.0 * CurrentRate()->RateFactor;
    for (double f = 1000.0;; f *= step) {
        bands->push_back(f);
        if (f >= top) break;
    }
    RTABandsBelow1k.store(static_cast<int>(below.size()));
    RTABandCount.store(static_cast<int>(bands->size()) - 1);
    RTABandFreqs.store(std::move(bands));

    auto decay = std::make_shared<DataArray>();
    const double decayStep = std::pow(2.0, 1.0 / 24.0);
    for (double f = 10.0; f < 540.0; f *= decayStep) decay->push_back(f);
    DecayLastIndex.store(static_cast<int>(decay->size()) - 1);
    DecayFreqs.store(std::move(decay));
}

} // namespace kel
