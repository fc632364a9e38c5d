#pragma once
// The impulse response behind a captured long sweep: the capture's spectrum times the sweep's
// deconvolution spectrum, transformed back (unscaled). Shared by the distortion and energy-time passes.

#include "dsp/DataArray.h"
#include "dsp/RateConfig.h"

#include <climits>

namespace kel {

// Limit value that applies no upper band limit.
inline constexpr int NoBinLimit = INT_MAX;

// X (262144 * RateFactor samples) becomes the circular impulse response; LowBins and Limit shape the
// band as ComplexMultiplySpectra does. False, with X unusable, when X has another length, the inverse
// holds too few bins or the program is closing.
bool DeconvolveLongSweep(DataArray& X, const FDomArray& Inverse, int LowBins, int Limit,
                         const RateConfig& rc);

} // namespace kel
