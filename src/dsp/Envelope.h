#pragma once
// Whole-array operations on impulse responses for the energy-time and decay views: the energy envelope
// through the analytic signal, squaring onto the long transform length, and the noise-compensated
// backward (Schroeder) integration of a decay. All work in place on the caller's array.
//
// The rate is SweepSampleRate; the long transform length is 262144 * RateFactor points.

#include "dsp/DataArray.h"

#include <atomic>

namespace kel {

// Expected reverberation time in seconds (the main window's track bar); bounds the decay integration.
inline std::atomic<double> ExpectedRT60{0.4};

// True when the last decay integration found no room for its noise window (or was given nothing to
// integrate); false after a successful run.
inline std::atomic<bool> TailTooShort{false};

// X becomes |analytic signal|^2 of X[Skip .. L-2] zero-padded to the long transform length (the last
// sample is always dropped). The transforms are unscaled, so a sine of amplitude A gives about
// (N * A)^2, N the transform length. Smoothed forward and backward with EnvelopeSmoother when
// ETCSmoothing is at least 1e-5 s. Returns false and leaves X unchanged, with TailTooShort set, when
// Skip is negative or leaves no sample (Skip >= L - 1); false also when the transform is cancelled
// because the program is closing.
bool AnalyticEnvelope(DataArray& X, int Skip);

// Every element squared, then the length set to the long transform length (zeros appended or cut).
void SquareArray(DataArray& X);

// Noise-compensated backward integration. The response is cut to
// round(R * 2 ExpectedRT60) + round(0.15 R) + 2 round(0.1 R) samples when longer; the noise power per
// sample (variance) is taken over the 0.1 s window ending 0.15 s before its end; then IR becomes
// IR[Count .. start of that window - 1] with E[k] = x[k]^2 + E[k+1] - noise power and the last element
// set to the noise power: the energy still to come after each sample, less the noise.
// When the window does not fit, or Count leaves no sample before it (or is negative), TailTooShort is
// set, IR is left unchanged and the result is false.
bool TailNoiseLevel(DataArray& IR, int Count);

} // namespace kel
