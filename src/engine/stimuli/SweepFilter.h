#pragma once
// One second-order section in double precision with its own state, for shaping a sweep before it is
// played: notch, peaking and shelving designs by the audio-EQ formulas.

#include "dsp/DataArray.h"

#include <cstdint>

namespace kel {

// y = b0*x + b1*x1 + b2*x2 + a1*y1 + a2*y2 (a1 and a2 carry the sign of the recursion).
struct TBiquadD {
    double a1 = 0.0, a2 = 0.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double x1 = 0.0, x2 = 0.0;
    double y1 = 0.0, y2 = 0.0;
    long double A = 1.0L;     // gain factor
    long double omega = 0.0L; // 2 pi Freq / Rate
    long double alpha = 0.0L; // sin(omega) / (2 Q)
    long double a0 = 1.0L;    // normaliser
    double Freq = 0.0;        // Hz
    double Q = 0.0;
    double GainDB = 0.0;
    double Rate = 0.0;     // Hz
    std::uint8_t Kind = 6; // 4 notch, 5 peaking, 6 low shelf, 7 high shelf
};

// One filter row of the windows that shape sweeps: the design values the builders copy into a fresh
// TBiquadD.
struct TSweepFilterRow {
    double Freq = 0.0;
    double Q = 0.0;
    double GainDB = 0.0;
    std::uint8_t Kind = 0;
};

// Kind 6, b0 1, every other coefficient and state 0, gain factor 1.
void InitSweepFilter(TBiquadD& F);

// Computes the coefficients from Freq, Q, GainDB, Rate and Kind and sets the session's BQOmegaScale
// (for any Rate above 0). Returns False and leaves the coefficients as they were for a Kind outside
// 4..7 and for parameters that give no filter (Q, Freq or Rate not above 0, Freq not below Rate/2, values
// that are not finite).
bool DesignSweepFilter(TBiquadD& F);

// Filters X[Start..Stop] in place (Stop limited to the last index), keeping the states in F, so a run
// split in two gives the same samples as one run. Nothing happens for arrays of 2 samples or fewer or
// when Stop < Start.
void RunSweepFilter(DataArray& X, TBiquadD& F, int Start, int Stop);

} // namespace kel
