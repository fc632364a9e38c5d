#pragma once
// The rules behind the level meter's and the spectrum's controls on the "SPL/Spectrum" page: the
// meter's time weighting as coefficients of its exponential average, the spectrum's averaging time, the
// sound exposure interval's text, and the smoothing items. Plain values, no widgets.
//
// Window thread only.

#include <QString>

namespace kel {

// The meter's exponential average for a damping item (0 slowest, 1 slow, 2 fast, 3 impulse) at fs Hz.
struct MeterDamping {
    double CoefA = 0.0, CoefB = 1.0; // the rise (every item)
    double Keep = 0.0, Gain = 1.0;   // the fall of the impulse item
};
MeterDamping MeterDampingFor(int item, double fs);

// The spectrum's averaging time (s) for "slowest", "slow", "fast", "fastest", "impulse"; impulse is set
// for the last one.
double SpectrumTauFor(int item, bool& impulse);

// The text of the sound exposure interval at its end: "10.0 sec,   Leq = 94.0 dB" for an integral and
// T seconds. Without a begun interval, or too short or silent a one, Leq reads "-----".
QString SoundExposureEndText(double integral, double seconds, bool begun);

// The smoothing width (octaves) of a smoothing box's item; 0 none.
double SmoothingOctavesOfItem(int item);

} // namespace kel
