#pragma once
// The signal generator's settings (written by its window) and its waveform, which the output path
// evaluates sample by sample on the spectrum and oscilloscope pages.

#include <atomic>

namespace kel {

// One consistent reading of the settings, taken once per output buffer.
struct GeneratorSettings {
    bool Tone1On = false;
    int Tone1Type = 0;
    double Tone1Freq = 55.0;
    bool Tone2On = false;
    double Tone2Freq = 440.0;
    double Tone2Gain = 1.0;
};

// The generator of a session (StimulusState::generator). The window thread writes every member; the
// output path only reads them, once per buffer, through CurrentSettings.
struct SignalGenerator {
    std::atomic<bool> GenTone1On{false};
    std::atomic<int> GenTone1Type{0}; // 0 sine, 1 band-limited square
    std::atomic<double> GenTone1Freq{55.0};
    std::atomic<bool> GenTone2On{false};
    std::atomic<double> GenTone2Freq{440.0};
    std::atomic<double> GenTone2Gain{1.0};
    // Upper limit of the two tone-frequency entries: 20000 Hz x RateFactor (set with the rate).
    std::atomic<double> GenToneFreqLimit{20000.0};

    GeneratorSettings CurrentSettings() const;
};

// The generator's value at sample n for omega = 2 pi / SampleRate; the square wave sums the odd
// harmonics up to 15 that stay at or below 20000 Hz x rateFactor, with a gentle taper above the 9th.
// Both tones off give 0.
double GeneratorSample(const GeneratorSettings& s, long long n, double omega, int rateFactor);

} // namespace kel
