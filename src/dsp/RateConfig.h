#pragma once
// Every value that scales with the sample rate (48000 or 96000 Hz), as one immutable object.
//
// The engine builds a new RateConfig when the rate class or the page's capture length changes and
// publishes it whole; a reader takes one snapshot (CurrentRate) for a buffer, a pass or a view update and
// uses it throughout, so it never pairs a new SampleRate with an old BlockLength. Writers are serialised;
// readers on any thread never block on a writer for longer than a pointer copy.

#include <functional>
#include <memory>

namespace kel {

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
    // The rate the sweep stimuli were generated for (set with the stimuli, kept across rate changes).
    double SweepSampleRate = 48000.0;
};

using RateSnapshot = std::shared_ptr<const RateConfig>;

// Every value for sampleRate (the values table of the engine's rate set-up). Rates other than 48000 and
// 96000 are taken as they come; RateFactor is SampleRate div 48000, at least 1. SweepSampleRate is
// left at its default.
RateConfig MakeRateConfig(int sampleRate);

// The published configuration; never null (48000 Hz until the first publication).
RateSnapshot CurrentRate();

// Publishes MakeRateConfig(sampleRate), keeping the SweepSampleRate of the current configuration.
void PublishSampleRate(int sampleRate);

// Publishes a copy of the current configuration changed by `change` (one writer at a time, so two
// changes never lose each other).
void UpdateRate(const std::function<void(RateConfig&)>& change);

// Set when the main window begins to close and never cleared; long loops return early once it is set.
bool IsClosing();
void SetClosing(bool closing = true);

} // namespace kel
