#pragma once
// Filling of every playback buffer with the next stretch of what the sound card plays: the stimulus
// of the current page, or a window that takes the output over (calibration station, photo-sync board
// test, tone sets, the 55 Hz tone, the signal generator), scaled by the play gain and packed as 16-bit
// samples. The same step drives the compression test's level changes and feeds the stimulus recorder.
//
// Runs on the wave buffer handler thread (and on the window thread for the buffers primed at start,
// while the handler does not run); the play position and the tone counter belong to it.

#include "dsp/DataArray.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace kel {

struct PlayState;

// Output full scale: a source value of 1.0 at a play gain of 1.0 becomes this sample value.
inline constexpr double OutputFullScale = 24572.0;

// Where the output path stands in what it plays (StimulusState::output). The output path writes every
// member, except StimulusRestartRequested, which any thread sets and the output path clears.
struct OutputPosition {
    // Index of the next sample of the current array source, and whether it has just wrapped.
    std::atomic<int> StimulusPos{0};
    std::atomic<bool> StimulusWrapped{false};
    // Sample counter of the computed sources.
    std::atomic<long long> ToneSampleIndex{0};
    // Asks the output path to start its array source from the beginning at the next buffer.
    std::atomic<bool> StimulusRestartRequested{false};
    // The tone-set table being played (taken from ToneSetTable when a new set was chosen).
    std::shared_ptr<const DataArray> ToneSetStimulus;

    // StimulusPos := 0 and StimulusWrapped := True.
    void RestartStimulus();
};

// Fills OutBufferPairs 32-bit words of the current session's output: two consecutive samples per word,
// the earlier in the low half.
void FillOutputBlock(std::uint32_t* buffer);

// The compression test's level step, due when the play position reaches ComprStepAt while a level
// is awaited (ComprState 1) and the play gain is below full.
void ComprStepCheck(const OutputPosition& position, PlayState& play);

// One output word from two scaled values: each truncated toward zero and held within the 16-bit range.
std::uint32_t PackOutputPair(double x1, double x2);

// The frequency-response page's stimulus choice (0 pseudo noise, 1 sweep), read once per buffer. The
// page settings own it; they sit above the stimuli, so the settings module defines this reader.
int FRStimulusChoice();

} // namespace kel
