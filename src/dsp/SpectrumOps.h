#pragma once
// Small operations on spectra held as (real, imaginary) pairs of N bins (bin j at index j, negative
// frequencies above N/2) and on curves over a regular frequency axis.

#include "dsp/DataArray.h"

namespace kel {

// X := X * H bin by bin (complex product in long double) with a linear fade-in over bins 0..j-1
// (j = max(1, lowBins)), a linear fade-out to 0 from bin L = min(limit, N/2) to E = min(3L, N/2), zeros
// above E, bin 0 cleared, and the upper half rebuilt as the conjugate mirror of the lower half (the
// spectrum of a real signal). Each bin is multiplied by H exactly once. Returns false and changes
// nothing when xIm differs in length from xRe or H holds fewer than E + 1 bins.
bool ComplexMultiplySpectra(DataArray& xRe, DataArray& xIm, const DataArray& hRe, const DataArray& hIm,
                            int lowBins, int limit);

// For i < n (n = 0: the length of a): b[i] = atan2(b[i], a[i]) in radians, a[i] = sqrt(a^2 + b^2).
// Throws std::out_of_range when n exceeds either array.
void ComplexToPolar(DataArray& a, DataArray& b, int n);

// For i < n (n = 0: the length of db): magnitude DBToAmplitude(db[i]) and phase[i] in degrees become
// the real part (in db) and the imaginary part (in phase). Throws std::out_of_range when n exceeds
// either array.
void PolarDBToComplex(DataArray& db, DataArray& phase, int n);

// The curve's value at frequency f on a regular axis: linear from 0 Hz (freqs[0] <= 0.001, spacing
// freqs[1]) or geometric. Interpolates between the two axis points around f (linearly in f, or in ln f
// on a geometric axis); below the first point it extrapolates along the first segment, above the last
// it holds the last value. Degenerate axes (one point, zero spacing or ratio) and f <= 0 on a
// geometric axis give values[0]; an empty curve gives 0.
double CurveValueAt(double f, const DataArray& freqs, const DataArray& values);

} // namespace kel
