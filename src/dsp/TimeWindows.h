#pragma once
// Time windows that cut impulse responses and sweep segments out of longer records, the
// frequency-dependent window of the frequency-response analysis and the power spectrum of a windowed
// segment. All operations work in place on DataArrays.
//
// Window kinds: 0 = none; 1 and 5 = 4-term Nuttall; 3 = 4-term flat-top. Any other kind has no
// coefficients and is treated as no window. Window weight at position i of a W-point window:
// w = a0 - a1 cos(x) + a2 cos(2x) - a3 cos(3x), x = 2 pi i / W, evaluated in long double.
//
// Spans: every operation first clamps Start to 0..L-4 and Stop to Start+3..L-1 (L = the array's
// length, at least 4); W = Stop - Start + 1 and the middle is Start + W div 2.

#include "dsp/DataArray.h"

#include "dsp/RateConfig.h"

#include <cstdint>

namespace kel {

// Periods of the split frequency that fill the frequency-dependent window, and how fast the low part's
// smoothing widens beyond the window (both 5 unless the experimental menu changes them).
struct TWindowCycles {
    double SplitCycles = 5.0;
    double LowPassCycles = 5.0;
};

// Fills a0..a3 for kinds 1, 3 and 5 and returns true; leaves them unchanged and returns false for any
// other kind.
bool WindowCoefficients(double& a0, double& a1, double& a2, double& a3, std::uint8_t kind);

// Weight of the window `kind` at position i of a w-point window (kinds without coefficients: 1.0).
double WindowWeight(std::uint8_t kind, long long i, long long w);

// Keeps x from Start to the middle, multiplies the falling half (positions W div 2 .. W-1) by the
// window, zeroes x after Stop and, with zeroLead, before Start. The flat-top's falling half is
// normalised to start at 1.0 so that the kept half and the window meet without a step. With
// keptWindow, *keptWindow is replaced by Start + W weights (1.0 up to the middle): the weights the live
// views draw as the window.
void ApplyTimeWindow(DataArray& x, int start, int stop, std::uint8_t kind, bool zeroLead,
                     DataArray* keptWindow = nullptr);

// Weights x[0], x[1], ... with the window at positions T0 - Start .. Stop - Start (T0 = Start, for
// kind 5 the middle, so kind 5 applies only the falling half) and zeroes every element after them.
// Positions count from Start.
void ApplyWindowRange(DataArray& x, int start, int stop, std::uint8_t kind);

// The weight ApplyWindowRange(x, 0, stop, kind) gives position `pos` of an array of `length` samples,
// for a fractional position too (a peak between samples); 1.0 for kinds without a window, 0.0 outside
// the weighted span.
double WindowRangeWeight(std::size_t length, int stop, std::uint8_t kind, double pos);

// Weights x[0 .. count-1] with a rising raised-cosine half window, 0.5 - 0.5 cos(pi (i + 0.5) / count),
// so that a segment starts from 0 without a step; x from count on is kept (count is clamped to x's size).
void FadeIn(DataArray& x, int count);

// win gets Stop' + 1 weights: 1.0 up to the middle, then the falling half of the Nuttall window
// (Start' = max(0, start), Stop' = max(Start' + 3, stop)).
void MakeNuttallFadeOut(DataArray& win, int start, int stop);

// Zero-phase one-pole smoothing: forward y[i] = (1-p) y[i] + p y[i-1], then backward likewise.
void SmoothZeroPhase(DataArray& y, double p);

// One-pole smoothing whose cut-off falls beyond sample r: coefficient exp(-2 pi fc / rc.SampleRate)
// before r and exp(-2 pi cycles / (i - r + w + 1)) from r on, forward then backward from the end down
// to r. (The constant-coefficient backward pass below r is not run: its values are always replaced by
// the frequency-dependent window that calls this.)
void SmoothTailProgressive(DataArray& y, int r, int w, double fc, double cycles, const RateConfig& rc);

// Short window for the high frequencies, progressively longer smoothing for the low ones; ir keeps
// its length and its second half (from L div 2 - 1) becomes 0. With keptWindow, *keptWindow is replaced
// by Start + W weights of the high part's window (1.0 up to the middle).
void FrequencyDependentWindow(DataArray& ir, int start, int stop, bool zeroLead, const RateConfig& rc,
                              DataArray* keptWindow = nullptr, const TWindowCycles& cycles = {});

// Power spectrum of x[start..stop] windowed by ApplyWindowRange on a 16384 * RateFactor point
// transform; p gets the bins up to 20000 * RateFactor Hz (6828 values at 48000 Hz).
void SegmentPowerSpectrum(const DataArray& x, DataArray& p, int start, int stop, std::uint8_t kind,
                          const RateConfig& rc);

} // namespace kel
