#pragma once
// Response tails with a derived phase, for a frequency-response curve whose phase is missing or not to
// be trusted: below a lower and above an upper frequency the magnitude is replaced by straight tails of
// chosen slopes, and the minimum phase of the tailed magnitude is derived, with an acoustic delay and a
// polarity inversion added. The window shows it; this model computes it. No Qt.

#include "curves/CurvePoints.h"

#include <optional>
#include <string>

namespace kel {

// The speed of sound the delay in inches is converted with (344.0 m/s).
inline constexpr double SoundInchesPerSecond = 13543.28;
// The lower tail runs down to this frequency; the upper one up to 200000 x RateFactor Hz.
inline constexpr double LowerTailEndFreq = 5.0;
inline constexpr double UpperTailEndFreq = 200000.0;

// A straight tail on the log-frequency axis: from the curve's edge (F1, M1) to the tail's end (F2, M2).
struct TailLine {
    double F1 = 0.0, M1 = 0.0;
    double F2 = 0.0, M2 = 0.0;
    // The tail's level at f (linear in ln f).
    double ValueAt(double f) const;
};

// The upper slope as typed (shown negative): 0 or more becomes 0, else its magnitude.
double UpperSlopeFromBox(double Value);
// The left axis centre for a curve whose largest level is MaxDB: 5 x round(max(-300, MaxDB)/5) - 25.
int VerticalCentreFor(double MaxDB);

class ResponseTails {
public:
    CurvePoints Curve; // frequency ascending, magnitude (dB), loaded phase (degrees)
    std::string FileName;
    double LowF = 0.0;        // lower limit (Hz)
    double HighF = 0.0;       // upper limit (Hz)
    double LowerSlope = 24.0; // dB per octave, as magnitudes
    double UpperSlope = 24.0;
    double DelayInches = 0.0;
    bool Invert = false;
    int RateFactor = 1;

    // Starts on a curve (as the window does when shown): limits at the curve's ends, no delay, no
    // inversion; slopes carry over. Computes tails and derived phase.
    void Start(const CurvePoints& C, const std::string& Name);

    // The tails; none for a curve of fewer than 2 points. Limits outside the data take the nearest
    // usable edge: the lower tail starts at the second point at the earliest and at the last point at
    // the latest, the upper one ends at the second last point at the latest and at the first at the
    // earliest.
    std::optional<TailLine> LowerTail() const;
    std::optional<TailLine> UpperTail() const;

    // Recomputes the minimum phase of the tailed magnitude (after a change of limits or slopes); false
    // (and no derived phase) when the curve cannot carry one (fewer than 3 points).
    bool RedrawTails();
    bool HasDerivedPhase() const { return !derived_.empty(); }
    const DataArray& DerivedPhase() const { return derived_; }

    // The derived phase as shown: inverted by 180 degrees when Invert is set, delayed by DelayInches,
    // folded into (-180, 180]. Empty without a derived phase.
    DataArray PlottedPhase() const;
    // The loaded phase as shown: folded, with the same inversion and delay as the derived phase when
    // asked; empty when its length differs from the magnitude's.
    DataArray LoadedPhase(bool Inverted, double DelayInchesLoaded) const;

    // "ok": the phase becomes the plotted derived phase; the magnitude at and below LowF follows the
    // lower tail and at and above HighF the upper one. False (curve unchanged) without a derived phase.
    bool Accept();

private:
    DataArray derived_;
};

} // namespace kel
