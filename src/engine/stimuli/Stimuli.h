#pragma once
// The played stimulus arrays (values about +-1). Each is built aside and published whole; the output
// path takes one snapshot per buffer, so a rebuild never changes an array that is being played.

#include "dsp/DataArray.h"

#include "dsp/AtomicSharedPtr.h"

#include <atomic>
#include <memory>

namespace kel {

using SharedStimulus = std::shared_ptr<const DataArray>;

inline AtomicSharedPtr<const DataArray> SweepStimulus;      // long sweep, full band
inline AtomicSharedPtr<const DataArray> SweepStimulusAlt;   // long sweep, alternative
inline AtomicSharedPtr<const DataArray> ShortSweepStimulus; // bass-decay sweep
inline AtomicSharedPtr<const DataArray> StimulusBufA;       // block sweep
inline AtomicSharedPtr<const DataArray> StimulusBufB;       // band-limited block sweep
inline AtomicSharedPtr<const DataArray> NoiseStimulus;      // pseudo noise of the frequency-response page

// Builders of the long and the short sweep, installed by the stimulus module; the output path runs
// them (on its own thread) when the array it needs has the wrong length. Null while none is installed.
inline std::atomic<void (*)()> SweepStimulusBuilder{nullptr};
inline std::atomic<void (*)()> ShortSweepStimulusBuilder{nullptr};

inline std::size_t StimulusLength(const SharedStimulus& s) {
    return s ? s->size() : 0;
}

} // namespace kel
