#pragma once
// The analysis of the "Reverb/ETC" page: the long sweep's capture is deconvolved (over the full band or
// the page's band), the response is turned so that its peak is the first sample, the speech
// transmission index is computed on request, and the energy-time curve is prepared from it.

#include "dsp/DataArray.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/RateConfig.h"

#include <memory>

namespace kel {

struct TEnergyTimeSettings {
    bool EtcFullBand = true;
    double BandLowFreq = 100.0;   // Hz, lower edge of the band when not full band
    double BandHighFreq = 1000.0; // Hz, upper edge
    int STIKind = 0;              // 0 none, 1 STI, 2 RASTI
    bool EnvelopeMode = false;    // the curve is the energy envelope
    bool SquaredMode = false;     // the curve is the squared response
    double ExpectedRT60 = 0.4;    // s: bounds the decay integration
    std::shared_ptr<const TFirstOrderFilter> EnvelopeSmoother; // null: the envelope is not smoothed
};

struct TEnergyTimeResult {
    DataArray TimeTrace; // the deconvolved response, peak first
    DataArray EnvelopeWork;
    int SyncPos = 0;
    double SweepPeakValue = 0.0;
    bool ImpulseFound = false;
    double STIValue = -1.0;
    double RASTIValue = -1.0;
    bool TailTooShort = false; // the decay integration found no room for its noise window
    // The decay outlasted the expected reverberation time: its noise window lay on the decay, so the
    // integration ran with the longer IntegratedRT60 (s) whose window reaches the noise.
    bool DecayLongerThanExpected = false;
    double IntegratedRT60 = 0.4;
};

// The bin of Freq on the 262144 * RateFactor point transform at SampleRate (round(Freq / SampleRate * N)),
// within 0 .. N: the band's lower edge gives the end of the fade-in, its upper edge the start of the
// fade-out.
int EtcBandBin(double Freq, const RateConfig& rc);

// One pass with the long sweep's deconvolution spectrum. False (early end) when the capture is not
// 262144 * RateFactor samples long or a transform cannot run; only TimeTrace (the capture) and the two
// index values (-1.0) are written then.
bool EnergyTimePass(const DataArray& Capture, const FDomArray& Inverse, const TEnergyTimeSettings& S,
                    TEnergyTimeResult& R, const RateConfig& rc);

} // namespace kel
