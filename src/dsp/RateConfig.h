#pragma once
// Every value that scales with the sample rate (48000 or 96000 Hz), as one immutable object.
//
// The engine builds a new RateConfig when the rate class or the page's capture length changes and
// publishes it whole; a reader takes one snapshot (CurrentRate) for a buffer, a pass or a view update and
// uses it throughout, so it never pairs a new SampleRate with an old BlockLength. Writers are serialised;
// readers on any thread never block on a writer for longer than a pointer copy.

#include <array>
#include <functional>
#include <memory>

namespace kel {

// Length and frequencies of the stimulus sweep as SetSweepLength derives them (Len 0 until then).
struct TSweepLength {
    int Len = 0;
    long double F0 = 0.0L;
    long double F1 = 0.0L;
};

struct RateConfig {
    int SampleRate = 48000;
    double SampleRateF = 48000.0; // the rate of the response being analysed (lower while decimated)
    double SamplePeriod = 1.0 / 48000.0;
    bool Is96k = false;
    int RateFactor = 1;      // SampleRate div 48000, at least 1
    int BlockLength = 32768; // 32768 * RateFactor
    double BinWidth = 48000.0 / 32768.0;
    double BiquadRate = 48000.0;
    int OutBufferLast = 5;
    int InBufferLast = 5;
    int BlockLength8 = 8 * 32768;
    int BlockThird = 32768 / 3;
    int CaptureLength = 32768; // the page's capture set; BinWidth and SampleScale follow it
    double SampleScale = 1.0 / 32768.0 / 32768.0;
    int Samples4096 = 4096;
    int MaxCurveFreq = 40000;
    double WFMaxFreq = 40000.0;
    double MaxFreqB = 40000.0;
    int SweepSegLength = 16384;
    int Samples256 = 256;
    int Samples100ms = 4800;
    int LiveMaxIndex = 13654;
    // The sweep the stimuli were generated for, stored together by the stimulus set-up and kept across
    // rate changes: its rate; its duration T in seconds (242944 * RateFactor / SweepSampleRate, the same
    // duration at either rate; element 0 is the one in use); whether the set-up has completed; and the
    // length and frequencies SetSweepLength derived from them.
    double SweepSampleRate = 48000.0;
    std::array<double, 1> SweepTimeScale{242944.0 / 48000.0};
    bool StimuliLoaded = false;
    TSweepLength SweepLength;
};

using RateSnapshot = std::shared_ptr<const RateConfig>;

// Every value for sampleRate (the values table of the engine's rate set-up). Rates other than 48000 and
// 96000 are taken as they come; RateFactor is SampleRate div 48000, at least 1. The sweep's values are
// left at their defaults.
RateConfig MakeRateConfig(int sampleRate);

// The published configuration; never null (48000 Hz until the first publication).
RateSnapshot CurrentRate();

// Publishes MakeRateConfig(sampleRate), keeping the sweep's values of the current configuration.
void PublishSampleRate(int sampleRate);

// Publishes a copy of the current configuration changed by `change` (one writer at a time, so two
// changes never lose each other).
void UpdateRate(const std::function<void(RateConfig&)>& change);

// Set when the main window begins to close and never cleared; long loops return early once it is set.
bool IsClosing();
void SetClosing(bool closing = true);

} // namespace kel
