/*
 * Replaces the ends of a response with straight lines on a log-frequency axis and derives a phase
 * to match. Start copies the curve and sets the limits to its ends, RedrawTails stores the derived
 * phase, and Accept writes phase and tails back into the curve. The tail lines are worked out from
 * the current limits and slopes at each call, but the derived phase is not, so RedrawTails has to
 * run after such a change and before Accept.
 */
#include "curves/ResponseTails.h"

#include "dsp/DataMath.h"
#include "dsp/Phase.h"

#include <algorithm>
#include <cmath>

namespace kel {

double TailLine::ValueAt(double f) const {
    return InterpolateLogX(f, F1, M1, F2, M2);
}

double UpperSlopeFromBox(double Value) {
    // The sign is dropped: -24 gives 24. NaN and infinities give 0.
    if (!std::isfinite(Value) || Value >= 0.0) return 0.0;
    return std::fabs(Value);
}

int VerticalCentreFor(double MaxDB) {
    const double top = std::isfinite(MaxDB) ? std::max(-300.0, MaxDB) : -300.0;
    // For 92 dB, 92 / 5 = 18.4 rounds to 18, so the centre is 90 - 25 = 65. The default rounding
    // mode takes ties to the even number.
    return 5 * static_cast<int>(std::nearbyint(top / 5.0)) - 25;
}

void ResponseTails::Start(const CurvePoints& C, const std::string& Name) {
    Curve = C;
    FileName = Name;
    LowF = Curve.empty() ? 0.0 : Curve.Freq.front();
    HighF = Curve.empty() ? 0.0 : Curve.Freq.back();
    DelayInches = 0.0;
    Invert = false;
    RedrawTails();
}

std::optional<TailLine> ResponseTails::LowerTail() const {
    const std::size_t n = std::min(Curve.Freq.size(), Curve.Mag.size());
    if (n < 2) return std::nullopt;
    // The first point above the limit, but never the first point (the tail is anchored one below it)
    // and never past the last.
    std::size_t i = 0;
    while (i < n && !(Curve.Freq[i] > LowF)) ++i;
    // With 3 points and LowF on the first, the loop stops at 1. With LowF beyond the last it runs
    // to 3 and is clamped to 2.
    i = std::clamp<std::size_t>(i, 1, n - 1);
    TailLine t;
    t.F1 = Curve.Freq[i];
    t.M1 = Curve.Mag[i - 1];
    t.F2 = LowerTailEndFreq;
    t.M2 = t.M1 + LowerSlope * OctavesBetween(LowerTailEndFreq, t.F1);
    return t;
}

std::optional<TailLine> ResponseTails::UpperTail() const {
    const std::size_t n = std::min(Curve.Freq.size(), Curve.Mag.size());
    if (n < 2) return std::nullopt;
    // The last point below the limit, but never the last point and never before the first.
    std::size_t j = n;
    while (j > 0 && !(Curve.Freq[j - 1] < HighF)) --j;
    // The test for 0 matters because j is unsigned: 0 - 1 would wrap round and be clamped to n - 2
    // instead of 0.
    j = std::clamp<std::size_t>(j == 0 ? 0 : j - 1, 0, n - 2);
    // A RateFactor below 1 counts as 1; 2 takes the tail to 400000 Hz.
    const double end = UpperTailEndFreq * std::max(1, RateFactor);
    TailLine t;
    t.F1 = Curve.Freq[j];
    t.M1 = Curve.Mag[j + 1];
    t.F2 = end;
    t.M2 = t.M1 + UpperSlope * OctavesBetween(t.F1, end);
    return t;
}

bool ResponseTails::RedrawTails() {
    // Cleared first, so a failure below leaves no phase from earlier settings.
    derived_.clear();
    const std::size_t n = std::min(Curve.Freq.size(), Curve.Mag.size());
    if (n < 3) return false;
    // Limits beyond the data are read as the data's own edges, where the tails start anyway.
    const double low = std::clamp(LowF, Curve.Freq.front(), Curve.Freq[n - 1]);
    const double high = std::clamp(HighF, Curve.Freq[2], Curve.Freq[n - 1]);
    DataArray phase;
    if (!RestoreErrorPhase(Curve.Freq, Curve.Mag, phase, low, high, LowerSlope, UpperSlope, *CurrentRate()))
        return false;
    derived_ = std::move(phase);
    return true;
}

DataArray ResponseTails::PlottedPhase() const {
    DataArray out(derived_.size());
    const double turn = Invert ? 180.0 : 0.0;
    // One inch of delay at 1354.328 Hz is a tenth of a wavelength and takes off 36 degrees.
    for (std::size_t i = 0; i < derived_.size(); ++i)
        out[i] = WrapDeg(turn + derived_[i] - DelayInches * Curve.Freq[i] * 360.0 / SoundInchesPerSecond);
    return out;
}

DataArray ResponseTails::LoadedPhase(bool Inverted, double DelayInchesLoaded) const {
    if (Curve.Phase.size() != Curve.Mag.size()) return {};
    DataArray out(Curve.Phase.size());
    const double turn = Inverted ? 180.0 : 0.0;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] =
            WrapDeg(turn + Curve.Phase[i] - DelayInchesLoaded * Curve.Freq[i] * 360.0 / SoundInchesPerSecond);
    return out;
}

bool ResponseTails::Accept() {
    if (derived_.empty() || derived_.size() != Curve.Freq.size()) return false;
    // Both tails are fixed before any magnitude is overwritten, because their anchor levels are
    // read from the curve.
    const std::optional<TailLine> lower = LowerTail();
    const std::optional<TailLine> upper = UpperTail();
    Curve.Phase = PlottedPhase();
    const std::size_t n = Curve.Freq.size();
    // Each loop walks inward from its end and stops at the first point inside the limit, which
    // needs ascending frequencies.
    for (std::size_t i = 0; lower && i < n && Curve.Freq[i] <= LowF; ++i)
        Curve.Mag[i] = lower->ValueAt(Curve.Freq[i]);
    for (std::size_t i = n; upper && i > 0 && Curve.Freq[i - 1] >= HighF; --i)
        Curve.Mag[i - 1] = upper->ValueAt(Curve.Freq[i - 1]);
    return true;
}

} // namespace kel
