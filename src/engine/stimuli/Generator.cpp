/*
 * Turns the tone settings into samples in two stages. A reading of the settings becomes a plan of
 * sine partials, each with a phase step and a gain, and a sample is the gain-weighted sum of those
 * partials at index n. Nothing is carried from sample to sample here, so the caller owns the
 * running index and can rebuild the plan for each buffer without a phase jump while the
 * frequencies stay the same.
 */
#include "engine/stimuli/Generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kel {

double ToneFreqLimit(int sampleRate) {
    // The division is an integer one: 44100 gives 0, raised to 1 and so 20000 Hz, while 96000
    // gives 2 and so 40000 Hz.
    return 20000.0 * std::max(1, sampleRate / 48000);
}

GeneratorSettings SignalGenerator::CurrentSettings() const {
    GeneratorSettings s;
    s.Tone1On = GenTone1On.load();
    s.Tone1Type = GenTone1Type.load();
    s.Tone1Freq = GenTone1Freq.load();
    s.Tone2On = GenTone2On.load();
    s.Tone2Freq = GenTone2Freq.load();
    s.Tone2Gain = GenTone2Gain.load();
    return s;
}

TonePhase TonePhase::Of(long double Freq, long double SampleRate) {
    TonePhase p;
    // The negated comparison also turns away a NaN rate. The step then stays 0, so the sine stays
    // at phase 0 and the tone is silent.
    if (!(SampleRate > 0.0L) || !std::isfinite(Freq)) return p;
    long double cycles = Freq / SampleRate;
    cycles -= std::floor(cycles); // [0, 1)
    // 2^64 x cycles rounded; a value that rounds up to a whole cycle is no step at all.
    const long double scaled = std::nearbyint(std::ldexp(cycles, 64));
    p.Step = scaled >= std::ldexp(1.0L, 64) ? 0 : static_cast<std::uint64_t>(scaled);
    return p;
}

double TonePhase::Radians(std::uint64_t Acc) {
    // The top 53 bits carry all a double can hold; the product stays below 2 pi.
    return static_cast<double>(Acc >> 11) * (2.0 * std::numbers::pi / 9007199254740992.0);
}

double TonePhase::RadiansAt(long long n) const {
    // Unsigned multiplication wraps modulo 2^64 and so drops just the whole cycles: with Step
    // 2^62, a quarter cycle, n = 5 gives 2^62 again.
    return Radians(static_cast<std::uint64_t>(n) * Step);
}

GeneratorPlan MakeGeneratorPlan(const GeneratorSettings& s, int SampleRate, int rateFactor) {
    GeneratorPlan plan;
    const long double fs = SampleRate;
    if (s.Tone2On) plan.Partials[plan.Count++] = {TonePhase::Of(s.Tone2Freq, fs), s.Tone2Gain};
    if (!s.Tone1On) return plan;
    if (s.Tone1Type != 1) {
        plan.Partials[plan.Count++] = {TonePhase::Of(s.Tone1Freq, fs), 1.0};
        return plan;
    }
    const double top = 20000.0 * rateFactor;
    double a = 1.0;
    // For 3000 Hz at rateFactor 1 this keeps harmonics 1, 3 and 5 and ends at 7, as 21000 exceeds
    // 20000.
    for (int h = 1; h < 16 && h * s.Tone1Freq <= top; h += 2) {
        if (h > 9) a *= 0.85;
        plan.Partials[plan.Count++] = {TonePhase::Of(static_cast<long double>(h) * s.Tone1Freq, fs), a / h};
    }
    return plan;
}

double GeneratorSample(const GeneratorPlan& plan, long long n) {
    double v = 0.0;
    for (int i = 0; i < plan.Count; ++i)
        v += plan.Partials[i].Gain * std::sin(plan.Partials[i].Phase.RadiansAt(n));
    return v;
}

} // namespace kel
