#pragma once
// Phase arrays: unwrapping and folding, the minimum phase that belongs to a magnitude response (real
// cepstrum), and the phase restored for a magnitude error curve given only over a band.

#include "dsp/DataArray.h"
#include "dsp/RateConfig.h"

namespace kel {

// Removes jumps of more than half a turn between neighbours: each element moves by whole turns until
// it lies within 180 degrees (pi) of its already unwrapped predecessor. Non-finite elements, and
// elements after one, are left as they are; arrays shorter than 2 are unchanged.
void UnwrapPhaseDeg(DataArray& P);
void UnwrapPhaseRad(DataArray& P);

// Folds one phase in degrees into (-180, 180]: the half-open range in which every angle has exactly one
// value, so -180 and 180 read as the same 180. Non-finite (or unfoldably large) input gives 0. Curves that
// users compare, save and reload fold with this one function.
double WrapDeg(double p);

// Folds every element into -180..180 degrees; an element that cannot be folded (not finite, or too
// large for a 64-bit whole number) becomes 0.
void WrapPhaseArrayDeg(DataArray& P);

// Mag: linear magnitudes of bins 0..n at equal spacing from DC; n must give a transform of
// 262144 * RateFactor points (Mag holding 131072k to 262144k - 1 bins). On success Mag holds ln|H| and
// Phase the minimum phase in radians, both 262144k long. Any other length returns false and leaves
// both arrays unchanged (as does a transform cancelled while the program closes, with the arrays
// then undefined).
bool MinimumPhaseFromMagnitude(DataArray& Mag, DataArray& Phase, const RateConfig& rc);

// Phase (degrees, -180..180, one per element of Freqs) of the minimum-phase system whose magnitude is
// the error curve ErrDB (dB at Freqs), extended below LowFreq and above HighFreq with the given slopes
// (dB per octave, used as absolute values). LowFreq 0 means the first frequency, HighFreq 0 the last.
// Needs at least three finite, positive, non-decreasing frequencies (a first one below 0.01 Hz is
// replaced by half the second), as many finite levels, a LowFreq not above every frequency and a
// HighFreq not below the third; otherwise "error-phase restore aborted!" is reported, Phase is left
// unchanged and false returned.
// The work runs on the long transform of rc.
bool RestoreErrorPhase(const DataArray& Freqs, const DataArray& ErrDB, DataArray& Phase, double LowFreq,
                       double HighFreq, double SlopeLow, double SlopeHigh, const RateConfig& rc);

} // namespace kel
