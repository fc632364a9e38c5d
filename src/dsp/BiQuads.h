#pragma once
// Second-order filter sections in extended precision: notch, peaking and shelving designs by the
// audio-EQ formulas, a stability test, magnitude responses, and the octave band-pass bank of the
// speech-transmission analysis.
//
// Every operation takes its rate as a value (or the BiquadRate of the caller's rate snapshot), so designs at
// different rates can run on different threads without touching shared state.

#include "dsp/DataArray.h"
#include "dsp/RateConfig.h"

#include <cstdint>

namespace kel {

inline constexpr std::uint8_t kBiquadNotch = 4;
inline constexpr std::uint8_t kBiquadPeaking = 5;
inline constexpr std::uint8_t kBiquadLowShelf = 6;
inline constexpr std::uint8_t kBiquadHighShelf = 7;

// y[n] = B0*x[n] + B1*x[n-1] + B2*x[n-2] + A1n*y[n-1] + A2n*y[n-2]
struct TBiquadExt {
    long double A0 = 1.0L;     // 1 after a design (normalised)
    long double A1n = 0.0L;    // -a1/a0
    long double A2n = 0.0L;    // -a2/a0
    long double B0 = 1.0L;     // b0/a0
    long double B1 = 0.0L;     // b1/a0
    long double B2 = 0.0L;     // b2/a0
    long double GainA = 0.0L;  // 10^(GainDB/40); 1 for a notch
    long double Omega0 = 0.0L; // 2*pi*Freq/rate
    long double Alpha = 0.0L;  // sin(Omega0)/(2*Q)
    long double Norm = 1.0L;   // the un-normalised a0
    bool Stable = false;       // result of the last design
    bool Active = false;       // takes part in summed responses
    double Freq = 0.0;         // centre or corner frequency, Hz
    double Q = 0.0;
    double GainDB = 1.0;
    std::uint8_t FilterType = kBiquadPeaking; // 4 notch, 5 peaking, 6 low shelf, 7 high shelf
};

// A pass-through section: A0, B0 and Norm 1, all else 0, both flags False, GainDB 1, peaking.
void InitBiquad(TBiquadExt& Rec);

// Designs Rec from FilterType, Freq, Q and GainDB at the BiquadRate of rc; returns (and stores in Stable and
// Active) whether both poles lie inside the unit circle. Types outside 4..7 return False and leave
// Rec unchanged. A design that cannot be computed (Q <= 0, Freq outside 0 < Freq < rate/2, values
// that are not finite) returns False, clears Stable and Active and keeps the old coefficients.
bool DesignBiquad(TBiquadExt& Rec, const RateConfig& rc);
// As DesignBiquad at the given rate.
bool DesignBiquadAtRate(TBiquadExt& Rec, double Rate);

// The stability triangle for z^2 + a1*z + a2 with both coefficients first rounded by RoundTo15Digits:
// True when both roots lie strictly inside the unit circle.
bool BiquadIsStable(long double a1, long double a2);

// Power ratio |H|^2 of the section at Freq for sample rate Rate.
double BiquadResponseAt(const TBiquadExt& Rec, double Rate, double Freq);
// Adds the section's response in dB at each frequency (at Rate) to DB. False when the arrays differ in
// length or the section is not stable; an inactive section changes nothing.
bool AddBiquadResponse(const TBiquadExt& Rec, const DataArray& Freqs, DataArray& DB, double Rate);

// The octave band-pass section of Band 1..7 (centre 125 * 2^(Band-1) Hz, Q 1, 0 dB peak) for the
// given rate, each coefficient rounded to 15 significant digits. Band outside 1..7 throws
// std::out_of_range.
TBiquadExt OctaveBandSection(int Band, double Rate);
// Filters X in place with the band's section at sample rate Rate, starting at rest (input and output
// history 0): X is taken to be silent before its first sample.
void ApplyBandFilter(DataArray& X, int Band, double Rate);

// X printed in fixed notation with 15 significant digits and at most 14 decimals, and read back.
long double RoundTo15Digits(long double X);

} // namespace kel
