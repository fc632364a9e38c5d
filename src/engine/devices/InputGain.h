#pragma once
// The record gain and the factors that turn a captured 16-bit sample into the analysis unit, as far as
// the capture processing reads them, and the automatic gain step it proposes.
//
// The window thread is the only writer of GainPos and GainTarget: the capture thread proposes a new
// position through GainStepRequest and the window applies it with ApplyGainStepRequest.

#include <atomic>

namespace kel {

// Sample-to-unit factors of the main and the other capture channel (SampleScale x 1000000 at start).
inline std::atomic<double> InScale{1000000.0 / 32768.0 / 32768.0};
inline std::atomic<double> InScale2{1000000.0 / 32768.0 / 32768.0};
// The record level is in its upper range (20 dB added); it also makes the first channel of each frame
// the main one. Always set for the 96 kHz model.
inline std::atomic<bool> Plus20Range{true};
// Record level in mixer units (48 kHz model) or the gain position (96 kHz model).
inline std::atomic<int> RecLevelPos{0};
// The record-level control's position and the two positions the live view moves towards (0..44).
inline std::atomic<int> GainPos{0};
inline std::atomic<int> GainTarget[2] = {0, 0};
// Automatic gain is switched on (48 kHz model only).
inline std::atomic<bool> AutoGain{false};
// A position proposed by the capture thread's automatic step, -1 when none is waiting.
inline std::atomic<int> GainStepRequest{-1};

// Record level to decibels: at the 96 kHz rate the gain table by position (0, 8, 16 dB); otherwise
// round(20 log10(a + level (b - a) / 65536)) with a = 10^-1.575 and b = 10^1.225.
double RecLevelToDB(int level);

// Window side of the automatic step: both GainTarget values move by the proposed position minus
// GainPos (each kept within 0..44) and GainPos takes the proposal. Returns whether one was waiting.
bool ApplyGainStepRequest();

} // namespace kel
