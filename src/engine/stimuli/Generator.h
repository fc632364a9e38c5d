#pragma once
// The signal generator's settings (written by its window) and its waveform, which the output path
// evaluates sample by sample on the spectrum and oscilloscope pages.

#include <atomic>
#include <cstdint>

namespace kel {

// The highest tone the stimuli play at a rate: 20000 Hz x RateFactor (RateFactor = rate div 48000, at
// least 1), safely below half the rate, where a tone would play as its alias.
double ToneFreqLimit(int sampleRate);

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

// The phase of a tone as a fraction of a cycle in 64-bit fixed point: the phase at sample n is
// n x Step modulo 2^64, which is exactly what adding Step once per sample and wrapping gives. It stays
// within [0, 2 pi) and as precise after a week of samples as after one (a sine of frequency x n would
// lose its phase as n grows).
struct TonePhase {
    std::uint64_t Step = 0; // cycles per sample x 2^64

    // The tone of Freq Hz at SampleRate Hz (any frequency; whole cycles per sample drop out).
    static TonePhase Of(long double Freq, long double SampleRate);
    // The phase at sample n in radians, in [0, 2 pi).
    double RadiansAt(long long n) const;
    // The same for the fixed-point phase Acc (a running accumulator).
    static double Radians(std::uint64_t Acc);
};

// The generator's tones for one sample rate, worked out once per buffer: the square wave's harmonics
// are the odd ones up to 15 that stay at or below 20000 Hz x rateFactor, with a gentle taper above
// the 9th.
struct GeneratorPlan {
    struct Partial {
        TonePhase Phase;
        double Gain = 0.0;
    };
    Partial Partials[9]; // tone 2, then up to 8 harmonics of tone 1
    int Count = 0;
};
GeneratorPlan MakeGeneratorPlan(const GeneratorSettings& s, int SampleRate, int rateFactor);

// The generator's value at sample n; both tones off give 0.
double GeneratorSample(const GeneratorPlan& plan, long long n);

} // namespace kel
