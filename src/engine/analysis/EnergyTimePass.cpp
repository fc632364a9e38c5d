#include "engine/analysis/EnergyTimePass.h"

#include "dsp/Envelope.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "engine/analysis/LongSweepResponse.h"
#include "engine/analysis/PassNoiseTest.h"
#include "engine/analysis/SpeechIndex.h"

#include <cmath>

namespace kel {

int EtcBandBin(double Freq) {
    const RateSnapshot rc = CurrentRate();
    const double n = 262144.0 * rc->RateFactor;
    const double b = RoundHalfEven(Freq / rc->SampleRate * n);
    if (!(b > 0.0)) return 0;
    return b >= n ? static_cast<int>(n) : static_cast<int>(b);
}

bool EnergyTimePass(const DataArray& Capture, const FDomArray& Inverse, const TEnergyTimeSettings& S,
                    TEnergyTimeResult& R) {
    R.STIValue = -1.0;
    R.RASTIValue = -1.0;
    R.TimeTrace = Capture;
    const int n = 262144 * CurrentRate()->RateFactor;
    if (static_cast<int>(R.TimeTrace.size()) != n) return false;

    DataArray ir = Capture;
    const bool ok = S.EtcFullBand ? DeconvolveLongSweep(ir, Inverse, 0, NoBinLimit)
                                  : DeconvolveLongSweep(ir, Inverse, EtcBandBin(S.BandLowFreq),
                                                        EtcBandBin(S.BandHighFreq));
    if (!ok) return false;

    R.TimeTrace = std::move(ir);
    R.SyncPos = IndexOfMaxAbs(R.TimeTrace, 0, n - 1);
    R.SweepPeakValue = std::fabs(R.TimeTrace[R.SyncPos]);
    RotateArray(R.TimeTrace, R.SyncPos);

    if (S.STIKind != 0 && S.EtcFullBand && S.EnvelopeMode) {
        if (S.STIKind == 1)
            R.STIValue = CalcSTI(R.TimeTrace);
        else if (S.STIKind == 2)
            R.RASTIValue = CalcRASTI(R.TimeTrace);
    }

    R.ImpulseFound = ImpulseClearOfNoise(R.TimeTrace, n - CurrentRate()->SampleRate,
                                         2000 * CurrentRate()->RateFactor, R.SweepPeakValue);

    R.EnvelopeWork = R.TimeTrace;
    if (S.EnvelopeMode)
        AnalyticEnvelope(R.EnvelopeWork, 0);
    else if (S.SquaredMode)
        SquareArray(R.EnvelopeWork);
    else
        TailNoiseLevel(R.EnvelopeWork, 0);
    return true;
}

} // namespace kel
