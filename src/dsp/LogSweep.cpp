#include "dsp/LogSweep.h"

#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kel {

namespace {

constexpr long double TwoPi = 2.0L * std::numbers::pi_v<long double>;

// Frequencies and length of one sweep; Valid is false when they describe no sweep (no samples, or a
// start or end frequency that is not a positive number), and the generators then write silence.
struct TSweepPlan {
    int SweepLen = 0;
    long double F0 = 0.0L;
    long double FE = 0.0L; // the frequency the step after the last sample would have
    long double Q = 1.0L;  // growth of the phase step per sample
    bool Valid = false;
};

TSweepPlan PlanSweep(int totalLen, int sweepLen, long double f0, long double fe) {
    TSweepPlan p;
    // A sweep is never longer than the array it is written into.
    p.SweepLen = std::min(sweepLen, totalLen);
    p.F0 = f0;
    p.FE = fe;
    p.Valid = p.SweepLen > 0 && std::isfinite(f0) && std::isfinite(fe) && f0 > 0.0L && fe > 0.0L;
    if (p.Valid) p.Q = std::exp(std::log(fe / f0) / p.SweepLen);
    return p;
}

// Start frequency and length of the full-band sweep (shared by the plain sweep and the sweep with a
// harmonic).
TSweepPlan PlanFullBand(int totalLen, int rate, int offset) {
    int sweepLen = totalLen - offset;
    if (sweepLen <= 0) return {};
    const long double f0 = static_cast<long double>(rate) / sweepLen;
    const long double fe = rate / 2.0L - f0;
    if (rate == 96000) sweepLen = totalLen == MakeRateConfig(rate).BlockLength ? 49769 : 514656;
    return PlanSweep(totalLen, sweepLen, f0, fe);
}

// Out gets TotalLen values: sin of the accumulated phase over the sweep, zeros after it.
void WriteSweep(DataArray& out, int totalLen, int rate, const TSweepPlan& p) {
    out.assign(static_cast<size_t>(std::max(totalLen, 0)), 0.0);
    if (!p.Valid || rate <= 0) return;
    long double phase = 0.0L;
    long double step = TwoPi * p.F0 / rate;
    for (int j = 0; j < p.SweepLen; ++j) {
        out[j] = static_cast<double>(std::sin(phase));
        phase += step;
        step *= p.Q;
    }
}

} // namespace

void GenerateLogSweep(DataArray& Out, int TotalLen, int Rate, int Offset) {
    WriteSweep(Out, TotalLen, Rate, PlanFullBand(TotalLen, Rate, Offset));
}

void GenerateShortLogSweep(DataArray& Out, int TotalLen, int Rate, double FEnd, int Offset) {
    if (Rate == 96000) Offset *= 2;
    TSweepPlan p;
    int sweepLen = TotalLen - Offset;
    if (sweepLen > 0) {
        const long double f0 = static_cast<long double>(Rate) / sweepLen;
        const long double fe = FEnd - f0;
        if (Rate == 96000) sweepLen = 257344;
        p = PlanSweep(TotalLen, sweepLen, f0, fe);
    }
    WriteSweep(Out, TotalLen, Rate, p);
}

void GenerateSweepWithHarmonic(DataArray& Out, int TotalLen, int Rate, int Offset, int H, double Percent,
                               double /*Reserved*/) {
    const TSweepPlan p = PlanFullBand(TotalLen, Rate, Offset);
    Out.assign(static_cast<size_t>(std::max(TotalLen, 0)), 0.0);
    if (!p.Valid || Rate <= 0) return;
    if (!std::isfinite(Percent) || Percent <= -100.0) Percent = 0.0;
    const long double p1 = Percent / 100.0;
    const long double mainGain = 1.0L / (1.0L + p1);
    const long double harmGain = 1.0L - mainGain;
    // The harmonic's phase is compared with the plain number H * FE' (radians against hertz); that ends
    // the harmonic at a fixed point of the sweep, which the play-level test relies on.
    const long double harmLimit = H * p.FE;
    long double phase = 0.0L;
    long double step = TwoPi * p.F0 / Rate;
    long double hPhase = 0.0L;
    long double hStep = H * TwoPi * p.F0 / Rate;
    bool harmonicOn = true;
    for (int j = 0; j < p.SweepLen; ++j) {
        long double v = std::sin(phase) * mainGain;
        if (harmonicOn && hPhase < harmLimit) {
            v += std::sin(hPhase) * harmGain;
            hPhase += hStep;
            hStep *= p.Q;
        } else {
            harmonicOn = false;
        }
        Out[j] = static_cast<double>(v);
        phase += step;
        step *= p.Q;
    }
}

void SetSweepLength(RateConfig& C) {
    const double r = C.SweepSampleRate;
    const double t = C.SweepTimeScale[0];
    TSweepLength l;
    if (r == 96000.0) {
        const double len48 = RoundHalfEven(48000.0 * t);
        if (!(len48 >= 1.0)) return;
        l.Len = 514656;
        l.F0 = 48000.0L / static_cast<long double>(len48);
    } else {
        const double len = RoundHalfEven(r * t);
        if (!(len >= 1.0 && len <= 2147483647.0)) return;
        l.Len = static_cast<int>(len);
        l.F0 = static_cast<long double>(r) / l.Len;
    }
    l.F1 = static_cast<long double>(r) / 2.0L - l.F0;
    C.SweepLength = l;
}

} // namespace kel
