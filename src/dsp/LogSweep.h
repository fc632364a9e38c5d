#pragma once
// Exponential (logarithmic) sine sweeps: the phase step per sample grows by a constant ratio, so the
// instantaneous frequency rises exponentially from the start to the end frequency. The phase is
// accumulated in long double, never taken from a closed formula, because the inverse filters and the
// harmonic offsets are built for exactly these samples.

#include "dsp/DataArray.h"
#include "dsp/RateConfig.h"

namespace kel {

// Full-band sweep: SweepLen = TotalLen - Offset samples from Rate / SweepLen up to Rate/2 minus that,
// then silence up to TotalLen. At 96000 Hz the sweep is 514656 samples long (49769 when TotalLen is
// BlockLength), never longer than TotalLen.
void GenerateLogSweep(DataArray& Out, int TotalLen, int Rate, int Offset);

// Sweep from Rate / SweepLen up to FEnd. At 96000 Hz the offset is doubled and the sweep is 257344
// samples long (never longer than TotalLen).
void GenerateShortLogSweep(DataArray& Out, int TotalLen, int Rate, double FEnd, int Offset);

// The full-band sweep scaled by 1/(1+p) (p = Percent/100) plus a synthetic H-th harmonic of weight
// 1 - 1/(1+p), which stops for good once its accumulated phase (radians) reaches the number H * FE',
// FE' the sweep's end frequency: at 48000 Hz over 262144 samples after 91 % of the sweep, near an
// 8.24 kHz fundamental. Reserved is not read. A Percent of -100 or below, or not finite, is taken as 0.
void GenerateSweepWithHarmonic(DataArray& Out, int TotalLen, int Rate, int Offset, int H, double Percent,
                               double Reserved);

// Derives C.SweepLength from C.SweepSampleRate and C.SweepTimeScale[0]: Len = round(R * T), F0 = R / Len,
// F1 = R/2 - F0; at 96000 Hz Len = 514656 and F0 is the start frequency of the 48000 Hz sweep of the
// same duration. Nothing changes when the duration gives no samples.
void SetSweepLength(RateConfig& C);

} // namespace kel
