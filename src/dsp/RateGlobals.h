#pragma once
// Module-level values that scale with the sample rate (48000 or 96000 Hz). The engine recomputes them
// from SampleRate when the rate class changes (SetSampleRateGlobals), only while the analysis worker is
// idle; every reader on any thread sees whole values because each one is atomic.

#include <atomic>

namespace kel {

inline std::atomic<int> SampleRate{48000};
inline std::atomic<double> SampleRateF{48000.0};
inline std::atomic<double> SamplePeriod{1.0 / 48000.0};
inline std::atomic<bool> Is96k{false};
inline std::atomic<int> RateFactor{1};      // SampleRate div 48000
inline std::atomic<int> BlockLength{32768}; // 32768 * RateFactor
inline std::atomic<double> BinWidth{48000.0 / 32768.0};
inline std::atomic<double> BiquadRate{48000.0};
inline std::atomic<int> OutBufferLast{5};
inline std::atomic<int> InBufferLast{5};
inline std::atomic<int> BlockLength8{8 * 32768};
inline std::atomic<int> BlockThird{32768 / 3};
inline std::atomic<int> CaptureLength{32768};
inline std::atomic<double> SampleScale{1.0 / 32768.0 / 32768.0};
inline std::atomic<int> Samples4096{4096};
inline std::atomic<int> MaxCurveFreq{40000};
inline std::atomic<double> WFMaxFreq{40000.0};
inline std::atomic<double> MaxFreqB{40000.0};
inline std::atomic<int> SweepSegLength{16384};
inline std::atomic<int> Samples256{256};
inline std::atomic<int> Samples100ms{4800};
inline std::atomic<int> LiveMaxIndex{13654};
// The rate the sweep was generated for (set with the stimuli).
inline std::atomic<double> SweepSampleRate{48000.0};

// Set when the main window begins to close and never cleared; long loops return early once it is set.
inline std::atomic<bool> IsClosing{false};

} // namespace kel

namespace kel {

// Sets SampleRate and derives every value above from it (the values table of the engine's rate set-up).
// Rates other than 48000 and 96000 are taken as they come; RateFactor is SampleRate div 48000, at least 1.
void ApplySampleRateGlobals(int sampleRate);

} // namespace kel
