/*
 * Shapes a sweep with one second-order filter section whose coefficients and running state share a
 * TBiquadD. The order is InitSweepFilter, then the design values, then DesignSweepFilter, then
 * RunSweepFilter over the samples. Designing leaves the running state alone, so a new sweep needs
 * a freshly initialised section.
 */
#include "engine/stimuli/SweepFilter.h"

#include "dsp/DataMath.h"
#include "engine/stimuli/StimulusState.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kel {

void InitSweepFilter(TBiquadD& F) {
    // Kind is reset too, while Freq, Q, GainDB and Rate keep their values, so a caller sets its
    // Kind after this call. The coefficients set here pass the input through unchanged.
    F.Kind = 6;
    F.a1 = F.a2 = 0.0;
    F.b0 = 1.0;
    F.b1 = F.b2 = 0.0;
    F.x1 = F.x2 = F.y1 = F.y2 = 0.0;
    F.A = 1.0L;
    F.omega = 0.0L;
    F.alpha = 0.0L;
    F.a0 = 1.0L;
}

bool DesignSweepFilter(TBiquadD& F) {
    // Rows typed into a window can hold anything; a zero Q or frequency would give infinite or NaN
    // coefficients and turn the whole sweep into NaN.
    if (!std::isfinite(F.Rate) || !(F.Rate > 0.0)) return false;
    Stimulus().BQOmegaScale.store(std::numbers::pi / F.Rate);
    if (F.Kind < 4 || F.Kind > 7) return false;
    if (!std::isfinite(F.Q) || !(F.Q > 0.0)) return false;
    if (!std::isfinite(F.Freq) || !(F.Freq > 0.0) || !(F.Freq < F.Rate / 2.0)) return false;
    // The notch does not use GainDB, so its value does not matter there.
    if (F.Kind != 4 && !std::isfinite(F.GainDB)) return false;

    // Half the decibels, because the peaking and shelving formulas reach a gain of A squared: 12
    // dB gives A of about 2 and a peak of about 4.
    const long double A = F.Kind == 4 ? 1.0L : static_cast<long double>(DBToAmplitude(F.GainDB / 2.0));
    const long double w = 2.0L * std::numbers::pi_v<long double> * F.Freq / F.Rate;
    const long double alpha = std::sin(w) / (2.0L * F.Q);
    const long double c = std::cos(w);
    const long double r = std::sqrt(A);

    long double a0, a1, a2, b0, b1, b2;
    // a1 and a2 have the opposite sign to the usual audio-EQ formulas, because RunSweepFilter adds
    // the feedback terms. A notch at 12000 Hz, Rate 48000 and Q 0.5 has c = 0 and alpha = 1, which
    // gives b0 = b2 = 0.5 and, apart from rounding, b1, a1 and a2 of 0.
    switch (F.Kind) {
    case 4:
        a0 = 1 + alpha;
        a1 = 2 * c;
        a2 = -(1 - alpha);
        b0 = 1;
        b1 = -2 * c;
        b2 = 1;
        break;
    case 5:
        a0 = 1 + alpha / A;
        a1 = 2 * c;
        a2 = -(1 - alpha / A);
        b0 = 1 + alpha * A;
        b1 = -2 * c;
        b2 = 1 - alpha * A;
        break;
    case 6:
        a0 = (A + 1) + (A - 1) * c + 2 * r * alpha;
        a1 = 2 * ((A - 1) + (A + 1) * c);
        a2 = -((A + 1) + (A - 1) * c - 2 * r * alpha);
        b0 = A * ((A + 1) - (A - 1) * c + 2 * r * alpha);
        b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - 2 * r * alpha);
        break;
    default: // 7
        a0 = (A + 1) - (A - 1) * c + 2 * r * alpha;
        a1 = -2 * ((A - 1) - (A + 1) * c);
        a2 = -((A + 1) - (A - 1) * c - 2 * r * alpha);
        b0 = A * ((A + 1) + (A - 1) * c + 2 * r * alpha);
        b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - 2 * r * alpha);
        break;
    }
    F.A = A;
    F.omega = w;
    F.alpha = alpha;
    F.a0 = a0;
    F.a1 = static_cast<double>(a1 / a0);
    F.a2 = static_cast<double>(a2 / a0);
    F.b0 = static_cast<double>(b0 / a0);
    F.b1 = static_cast<double>(b1 / a0);
    F.b2 = static_cast<double>(b2 / a0);
    return true;
}

void RunSweepFilter(DataArray& X, TBiquadD& F, int Start, int Stop) {
    if (X.size() <= 2) return;
    Stop = std::min(Stop, static_cast<int>(X.size()) - 1);
    Start = std::max(Start, 0);
    if (Stop < Start) return;
    for (int i = Start; i <= Stop; ++i) {
        // The input is kept aside because X[i] is overwritten, while the next two steps still need
        // the unfiltered value.
        const double x = X[i];
        const double y = F.b0 * x + F.b1 * F.x1 + F.b2 * F.x2 + F.a1 * F.y1 + F.a2 * F.y2;
        F.x2 = F.x1;
        F.x1 = x;
        F.y2 = F.y1;
        F.y1 = y;
        X[i] = y;
    }
}

} // namespace kel
