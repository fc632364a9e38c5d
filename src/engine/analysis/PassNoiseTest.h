#pragma once
// The check shared by the sweep-based analysis passes: does the deconvolved impulse stand clear of the
// noise? The noise power is the mean square of a stretch near the end of the response, where only
// noise is left once the peak has been moved near the start.

#include "dsp/DataArray.h"

namespace kel {

// Peak power over noise power that a usable impulse must exceed.
inline constexpr double ImpulseNoiseRatio = 80.0;

// Sum of the squares of IR[Start .. Start + Count] (Count + 1 samples, those outside the array left
// out) divided by Count; 0 when Count is not positive.
double TailNoisePower(const DataArray& IR, int Start, int Count);

// True when Peak^2 exceeds ImpulseNoiseRatio times TailNoisePower(IR, Start, Count).
bool ImpulseClearOfNoise(const DataArray& IR, int Start, int Count, double Peak);

} // namespace kel
