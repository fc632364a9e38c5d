#pragma once
// Harmonic analysis of a deconvolved exponential sweep. Deconvolution puts the response of the N-th
// harmonic a fixed time before the linear one (ln N times the sweep's time per e-fold of frequency);
// these operations cut each harmonic's response out of the circular impulse response, turn it into a
// power spectrum placed on its fundamental's frequency axis and sum the harmonics into the total
// distortion.
//
// Rates and lengths: R = SweepSampleRate, T = SweepTimeScale[0], segment length SweepSegLength, all of
// rc, the rate snapshot of the caller's pass.

#include "dsp/DataArray.h"
#include "dsp/RateConfig.h"

#include <array>

#include "dsp/AtomicSharedPtr.h"

#include <cstdint>
#include <memory>

namespace kel {

// Window kind SegmentPowerSpectrum applies to a harmonic's segment unless the caller gives another (5:
// the falling half of a Nuttall window).
inline constexpr std::uint8_t HarmonicWindowKind = 5;

// Level given to bins without a usable value, in dB.
inline constexpr double HarmonicFloorDB = -240.0;

// The harmonic bin axis: SweepSegLength/2 + 1 frequencies i * R / SweepSegLength. Returns the published
// axis, building it first when there is none for the current segment length and rate.
std::shared_ptr<const DataArray> HarmonicBinAxis(const RateConfig& rc);

// N for 2 <= N <= 50, else 1.
double HarmonicOrder(int N);

// Seconds by which the N-th harmonic's response precedes the linear one, less a guard that keeps the
// start of the linear response (10 * RateFactor samples before its peak, compressed N times in the
// harmonic) inside the harmonic's cut. 0 for order 1.
double HarmonicAdvance(int N, const RateConfig& rc);

// Longest usable segment for harmonic N in seconds: the gap to the next lower harmonic (ln 2 for the
// 2nd); Limit for |N| <= 1. Before the stimuli are loaded the result is at most Limit.
double HarmonicWindow(int N, double Limit, const RateConfig& rc);

// min(0.485 * Rate, 0.485 * Rate / Decimation).
double UsableBandEdge(int Decimation, int Rate);

// Places the N-th harmonic's spectrum at its fundamental's frequency: P[i] := P[N*i] for
// i < M = round(20000 * RateFactor / N / R * SweepSegLength), 0 from M on and where N*i lies beyond P.
// N < 1 leaves P unchanged.
void DecimateSpectrum(DataArray& P, int N, const RateConfig& rc);

// The N-th harmonic's power spectrum on its fundamental's axis. Offset is the harmonic's advance in
// samples (round(R * HarmonicAdvance(N))); Start and Stop delimit the fundamental's window. The segment
// runs from -Offset for HarmonicWindow(N, (Stop - Start) / R) seconds, wrapped around the circular
// response, at most SweepSegLength samples. Peak, when not negative, is the index of the fundamental's
// peak in IR: the spectrum is then divided by the window's power weight where the harmonic's own peak
// falls in the cut (its exact advance before Peak), so the level does not depend on the cut's length,
// and a lead-in of more than 5 ms before that peak fades in (FadeIn) up to 2.5 ms before it, so that
// no step at the cut's start (the response's constant offset, the tail of the harmonic before) spreads
// over the harmonic's spectrum.
// WindowKind is the window of the segment.
void CutHarmonicSpectrum(const DataArray& IR, DataArray& P, int Start, int Stop, int N, int Offset,
                         const RateConfig& rc, int Peak = -1, std::uint8_t WindowKind = HarmonicWindowKind);

// The harmonic traces: 2nd, 3rd, 4th and 5th-or-highest harmonic, in dB on the harmonic bin axis.
using HarmonicTraces = std::array<DataArray, 4>;

// Fundamental (IR[Start..Stop]) and harmonics 2 .. Count (at most 50): each harmonic's spectrum in dB
// into Traces[0] (2nd), [1] (3rd), [2] (4th) and [3] (5th and higher: the highest order is left there;
// a trace of no harmonic computed stays as it was);
// Total is the sum of the harmonics' powers over their usable bands. Each spectrum is divided by its
// window's power weight at its peak (the fundamental's peak is the largest sample of IR[Start..Stop],
// each harmonic's lies its advance before it; each harmonic's lead-in fades in as CutHarmonicSpectrum
// says). Every output has the length of the
// bin axis, in dB with HarmonicFloorDB for bin 0, bins without data and powers at or below 1e-15
// (traces) or 1e-12 (Fundamental and Total).
void HarmonicSpectra(int Count, int Start, int Stop, const DataArray& IR, DataArray& Fundamental,
                     DataArray& Total, HarmonicTraces& Traces, const RateConfig& rc);

} // namespace kel
