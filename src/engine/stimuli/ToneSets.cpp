#include "engine/stimuli/ToneSets.h"

#include <cmath>

namespace kel {

double MultitoneSample(const MultitoneSet* set, long long index) {
    if (set == nullptr || set->Tones.empty()) return 0.0;
    const double t = static_cast<double>(index) * set->SamplePeriod;
    double sum = 0.0;
    for (const MultitoneTone& tone : set->Tones)
        sum += tone.Amplitude * std::cos(t * tone.Omega + tone.Phase);
    return set->Scale * sum;
}

} // namespace kel
