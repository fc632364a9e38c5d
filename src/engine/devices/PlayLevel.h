#pragma once
// Play state of the play-level window that the output path reads, and the compression test's step
// state. The window thread writes the settings; the output path takes the state transitions it owns
// (1 -> 2 of ComprState) with a compare-and-swap so that no transition is lost.

#include <atomic>

namespace kel {

// Linear gain applied to the stimulus by the output stream.
inline std::atomic<double> PlayLevelGain{1.0};
// The 55 Hz test tone replaces the stimulus while the play-level window is visible.
inline std::atomic<bool> Tone55On{false};
inline std::atomic<bool> PlayLevelFormVisible{false};
// The polarity switch of the main menu: every played sample changes sign.
inline std::atomic<bool> InvertPlayLevel{false};
// The level sweep is full band (no band-limited stimulus).
inline std::atomic<bool> SweepFullBand{true};

// Compression test: 0 idle, 1 waiting for the next level, 2 playing a level, 3 capture may be taken.
inline std::atomic<int> ComprState{0};
// Stimulus position at which a level change is made.
inline std::atomic<int> ComprStepAt{0};
// Time stamp (days on the engine clock) of the current level.
inline std::atomic<double> ComprStepStart{1000000.0};
inline std::atomic<int> ComprStep{0};
inline std::atomic<double> ComprLevel{-16.0};
inline std::atomic<int> ComprLevelIndex{0};
inline std::atomic<double> ComprStepSize{2.0};
inline std::atomic<double> ComprStartLevel{-16.0};
// How long (days on the engine clock) a level plays before a capture counts, and the level that
// capture was taken at.
inline std::atomic<double> ComprStepTime{6.9444e-06};
inline std::atomic<double> ComprTakenLevel{0.0};

} // namespace kel
