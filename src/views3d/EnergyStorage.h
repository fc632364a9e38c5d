#pragma once
// Toneburst energy storage: for each frequency of a 1/12-octave grid, the energy envelope of the
// response to a Hann-shaped tone burst at that frequency, on a time axis counted in its cycles. Plain
// numerics: it reads only its arguments and touches no shared smoother or axis.

#include "engine/analysis/WaterfallLink.h"

namespace kel {

// Reference frequency of the 1/f option, Hz.
inline constexpr double ESInverseFRef = 200.0;

// The spectrum at frequency Fi of a Hann-shaped burst of n cycles at F, centred on time 0: a sine-ratio
// term at F and two of half weight and opposite sign at F1 = (1 - 1/n)·F and F2 = (1 + 1/n)·F. Written as
// sin(u)/u terms, so a bin lying exactly on F, F1 or F2 takes the limit there (±1 at F, ±1/2 at F1 and
// F2). Needs n >= 1 and F > 0.
double ToneburstFactor(double Fi, double F, int n);

// Multiplies the spectrum Re + i·Im (all M bins of an M-point transform at SampleRate) by the burst
// spectrum at F for bins up to min(0.98·Nyquist, 1.56·F) and zeroes the rest. False (nothing changed)
// for n < 1, F <= 0 or arrays of different or odd length.
bool ToneburstResponse(DataArray& Re, DataArray& Im, double F, int n, double SampleRate);

// Transform length for a response of Length samples: the power of two above 1.5·Length, within
// 256·RateFactor .. BlockLength.
int EnergyStorageLength(int Length, const RateConfig& Rate);

// The energy-storage picture of IR (the response cut at the window's end and windowed, peak at
// SampleRate/1000), S.Cycles being the cycle limit of every curve and S.BurstCycles the burst's length;
// the grid runs from S.FreqMin to min(19000·RateFactor, S.FreqMax). Null when the response is shorter
// than 4 samples or longer than BlockLength, holds a non-finite sample, or a setting is out of range
// (fewer than 1 burst cycle among them).
WaterfallResultPtr computeEnergyStorage(const DataArray& IR, const WaterfallSettings& S);

} // namespace kel
