/*
 * Turns a long-sweep capture into an impulse response with its peak at index 0, then derives the
 * display curve and, when asked, a speech index. TimeTrace keeps the response itself, while its
 * copy EnvelopeWork becomes the envelope, the squares or the integrated decay.
 */
#include "engine/analysis/EnergyTimePass.h"

#include "dsp/Envelope.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "engine/analysis/LongSweepResponse.h"
#include "engine/analysis/PassNoiseTest.h"
#include "engine/analysis/SpeechIndex.h"

#include <cmath>

namespace kel {

int EtcBandBin(double Freq, const RateConfig& rc) {
    const double n = 262144.0 * rc.RateFactor;
    // Limited as a double before the cast. At 48000 Hz, 1000 Hz gives 5461.33 and so bin 5461; a
    // NaN gives 0.
    const double b = RoundHalfEven(Freq / rc.SampleRate * n);
    if (!(b > 0.0)) return 0;
    return b >= n ? static_cast<int>(n) : static_cast<int>(b);
}

bool EnergyTimePass(const DataArray& Capture, const FDomArray& Inverse, const TEnergyTimeSettings& S,
                    TEnergyTimeResult& R, const RateConfig& rc) {
    // Reset before the first return, so a failed pass does not keep the previous index.
    R.STIValue = -1.0;
    R.RASTIValue = -1.0;
    R.TimeTrace = Capture;
    const int n = 262144 * rc.RateFactor;
    if (static_cast<int>(R.TimeTrace.size()) != n) return false;

    DataArray ir = Capture;
    const bool ok = S.EtcFullBand ? DeconvolveLongSweep(ir, Inverse, 0, NoBinLimit, rc)
                                  : DeconvolveLongSweep(ir, Inverse, EtcBandBin(S.BandLowFreq, rc),
                                                        EtcBandBin(S.BandHighFreq, rc), rc);
    if (!ok) return false;

    R.TimeTrace = std::move(ir);
    R.SyncPos = IndexOfMaxAbs(R.TimeTrace, 0, n - 1);
    // Read before the rotation, while SyncPos still points at the peak.
    R.SweepPeakValue = std::fabs(R.TimeTrace[R.SyncPos]);
    RotateArray(R.TimeTrace, R.SyncPos);

    // The noise stretch is the last second after the rotation, from sample 214144 at 48000 Hz.
    R.ImpulseFound =
        ImpulseClearOfNoise(R.TimeTrace, n - rc.SampleRate, 2000 * rc.RateFactor, R.SweepPeakValue);

    // A capture without the sweep (the sound off, another signal) has no impulse response to rate: its
    // "index" would be that of the noise, so none is given.
    if (R.ImpulseFound && S.STIKind != 0 && S.EtcFullBand && S.EnvelopeMode) {
        if (S.STIKind == 1)
            R.STIValue = CalcSTI(R.TimeTrace, rc);
        else if (S.STIKind == 2)
            R.RASTIValue = CalcRASTI(R.TimeTrace, rc);
    }

    R.EnvelopeWork = R.TimeTrace;
    // These defaults stand for the envelope and squared curves; only the integration replaces
    // them.
    R.TailTooShort = false;
    R.DecayLongerThanExpected = false;
    R.IntegratedRT60 = S.ExpectedRT60;
    if (S.EnvelopeMode)
        AnalyticEnvelope(R.EnvelopeWork, 0, rc, S.EnvelopeSmoother.get());
    else if (S.SquaredMode)
        SquareArray(R.EnvelopeWork, rc);
    else {
        const DecayIntegration d = IntegrateDecay(R.EnvelopeWork, rc.SweepSampleRate, S.ExpectedRT60);
        R.TailTooShort = d.TailTooShort;
        R.DecayLongerThanExpected = d.LongerThanExpected;
        R.IntegratedRT60 = d.IntegratedRT60;
    }
    return true;
}

} // namespace kel
