#pragma once
// Estimators that the frequency-response pass runs on the start of an impulse response: band-limited
// upsampling, the sub-sample position of the peak, and the arrival time of the first wave front.

#include "dsp/DataArray.h"

namespace kel {

// Band-limited interpolation by Factor: X is cut or zero-filled to N samples, transformed, the upper half
// of the spectrum is moved to the top of an N * Factor spectrum and the whole transformed back. X then
// holds N * Factor samples (unscaled transforms: the signal times N). N must be a power of two and
// N * Factor one as well; otherwise X is left at N samples and the result is False.
bool UpsampleByFFT(DataArray& X, int N, int Factor);

// Upsamples X by Factor, then climbs from the nominal peak position round(IRShift * SampleRate / 1000)
// * Factor to the neighbouring extremum of the same sign (forwards first, backwards when it did not
// move, indices wrapping). Returns the distance of that extremum from the nominal position in seconds;
// Index gets the final index. IRShift is the peak position of the rotated response in milliseconds.
double EstimateSyncFraction(DataArray& X, int N, int Factor, int IRShift, int& Index);
double EstimatePeakFraction(DataArray& X, int N, int Factor, int IRShift);

// The arrival time of the response X (upsampled by Factor) in milliseconds, counted from 1 ms after its
// start: the first local maximum above 10 % of the largest magnitude within the 5 ms before it. 0 for an
// empty response or one whose onset lies within the first millisecond.
double EstimateArrivalMs(const DataArray& X, int Factor);

} // namespace kel
