#pragma once
// The signal generator's settings (written by its window) and its waveform, which the output path
// evaluates sample by sample on the spectrum and oscilloscope pages.

#include <atomic>

namespace kel {

inline std::atomic<bool> GenTone1On{false};
inline std::atomic<int> GenTone1Type{0}; // 0 sine, 1 band-limited square
inline std::atomic<double> GenTone1Freq{55.0};
inline std::atomic<bool> GenTone2On{false};
inline std::atomic<double> GenTone2Freq{440.0};
inline std::atomic<double> GenTone2Gain{1.0};
// Upper limit of the two tone-frequency entries: 20000 Hz x RateFactor.
inline std::atomic<double> GenToneFreqLimit{20000.0};

// One consistent reading of the settings, taken once per output buffer.
struct GeneratorSettings {
    bool Tone1On = false;
    int Tone1Type = 0;
    double Tone1Freq = 55.0;
    bool Tone2On = false;
    double Tone2Freq = 440.0;
    double Tone2Gain = 1.0;
};
GeneratorSettings CurrentGeneratorSettings();

// The generator's value at sample n for omega = 2 pi / SampleRate; the square wave sums the odd
// harmonics up to 15 that stay at or below 20000 Hz x rateFactor, with a gentle taper above the 9th.
// Both tones off give 0.
double GeneratorSample(const GeneratorSettings& s, long long n, double omega, int rateFactor);

} // namespace kel
