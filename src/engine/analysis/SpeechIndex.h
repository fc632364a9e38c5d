#pragma once
// Speech transmission index of a measured impulse response by the indirect method: the modulation
// transfer of each octave band is the normalised spectrum of the squared band-filtered response, and
// each modulation depth m is turned into an apparent signal-to-noise ratio 10 log10(m / (1 - m)) dB,
// clipped to +-15 dB.
//
// Both forms work at the SampleRate of rc (the band filters are designed for it) and take the response
// with its peak as the first sample, 262144 * RateFactor samples long. Neither changes its input.

#include "dsp/DataArray.h"
#include "dsp/RateConfig.h"

namespace kel {

// Full index: seven octave bands 125 Hz .. 8 kHz, 14 modulation frequencies 0.63 .. 12.5 Hz each.
// Returns -1.0 when the response cannot be transformed (wrong length, program closing).
double CalcSTI(const DataArray& IR, const RateConfig& rc);

// Rapid form: 500 Hz at 1, 2, 4, 8 Hz and 2 kHz at 0.7 .. 11.2 Hz. -1.0 as for CalcSTI.
double CalcRASTI(const DataArray& IR, const RateConfig& rc);

// The apparent signal-to-noise ratio of one modulation depth, in dB within -15 .. 15. A depth of 1 or
// more (a noise-free band) gives 15, a depth of 0 or less (or not a number) -15.
double ModulationSNR(double m);

} // namespace kel
