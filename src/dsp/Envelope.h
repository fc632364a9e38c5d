#pragma once
// Whole-array operations on impulse responses for the energy-time and decay views: the energy envelope
// through the analytic signal, squaring onto the long transform length, and the noise-compensated
// backward (Schroeder) integration of a decay. All work in place on the caller's array.
//
// The rate is the SweepSampleRate of the caller's rate snapshot; the long transform length is
// 262144 * RateFactor points.

#include "dsp/DataArray.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/RateConfig.h"

namespace kel {

// X becomes |analytic signal|^2 of X[Skip .. L-2] zero-padded to the long transform length (the last
// sample is always dropped). The transforms are unscaled, so a sine of amplitude A gives about
// (N * A)^2, N the transform length. Smoothed forward and backward with Smoother unless it is null
// (the energy-time smoothing is off). Returns false and leaves X unchanged when Skip is negative or
// leaves no sample (Skip >= L - 1); false also when the transform is cancelled because the program is
// closing.
bool AnalyticEnvelope(DataArray& X, int Skip, const RateConfig& rc, const TFirstOrderFilter* Smoother);

// Every element squared, then the length set to the long transform length (zeros appended or cut).
void SquareArray(DataArray& X, const RateConfig& rc);

// Noise-compensated backward integration at SweepSampleRate, for a room expected to decay in
// ExpectedRT60 seconds (the main window's track bar). The response is cut to
// round(R * 2 ExpectedRT60) + round(0.15 R) + 2 round(0.1 R) samples when longer; the noise power per
// sample (variance) is taken over the 0.1 s window ending 0.15 s before its end; then IR becomes
// IR[Count .. start of that window - 1] with E[k] = x[k]^2 + E[k+1] - noise power and the last element
// set to the noise power: the energy still to come after each sample, less the noise.
// When the window does not fit, or Count leaves no sample before it (or is negative), IR is left
// unchanged and the result is false: the tail is too short.
bool TailNoiseLevel(DataArray& IR, int Count, double SweepSampleRate, double ExpectedRT60);

// How the decay of the reverberation view was integrated.
struct DecayIntegration {
    bool TailTooShort = false;       // no room for the noise window (IR left as it was)
    bool LongerThanExpected = false; // the expected time's noise window still lay on the decay
    double IntegratedRT60 = 0.0;     // s: the expected time the integration was run with
};

// The decay of the reverberation view: TailNoiseLevel (Count 0) with the expected time when its noise
// window lies on the noise after the decay. When it still lies on the decay (the median power of the
// window and the 0.2 s after it more than twice the median power of the response's late stretch, 2 s ..
// 1 s before the end, in 0.1 s blocks, and the window's power large enough to matter for a 35 dB decay), the
// window is moved later in 0.1 s steps of the expected time until it reaches the noise (at most until it ends
// 1 s before the response's end) and LongerThanExpected is set. Then the decay ends where the
// noise-compensated integral first reaches zero or below: an integral of energy still to come cannot rise
// again.
DecayIntegration IntegrateDecay(DataArray& IR, double SweepSampleRate, double ExpectedRT60);

} // namespace kel
