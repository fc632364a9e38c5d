#include "engine/stimuli/Generator.h"

#include <cmath>

namespace kel {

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

double GeneratorSample(const GeneratorSettings& s, long long n, double omega, int rateFactor) {
    const double t = static_cast<double>(n);
    double v = s.Tone2On ? s.Tone2Gain * std::sin(s.Tone2Freq * omega * t) : 0.0;
    if (!s.Tone1On) return v;
    if (s.Tone1Type != 1) return v + std::sin(s.Tone1Freq * omega * t);
    const double top = 20000.0 * rateFactor;
    double a = 1.0;
    for (int h = 1; h < 16 && h * s.Tone1Freq <= top; h += 2) {
        if (h > 9) a *= 0.85;
        v += std::sin(h * s.Tone1Freq * omega * t) * a / h;
    }
    return v;
}

} // namespace kel
