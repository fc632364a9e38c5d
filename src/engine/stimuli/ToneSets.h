#pragma once
// The tone-set window's state that the output path reads: whether a set is active and played, the
// selected set's sample table, and the multitone table that the synthesiser sums. Tables are built
// aside and published whole; the output path takes one snapshot per buffer.

#include "dsp/DataArray.h"

#include "dsp/AtomicSharedPtr.h"

#include <atomic>
#include <memory>
#include <vector>

namespace kel {

struct MultitoneTone {
    double Omega = 0.0; // rad/s
    double Amplitude = 0.0;
    double Phase = 0.0; // rad
};
struct MultitoneSet {
    std::vector<MultitoneTone> Tones;
    double Scale = 0.0;                  // 0.707 / peak of the unscaled sum
    double SamplePeriod = 1.0 / 48000.0; // 1 / fs, or the rate-aligned period
};

// The tone sets of a session (StimulusState::toneSets). The window thread writes every member, except
// where a member says otherwise.
struct ToneSetState {
    std::atomic<bool> ToneSetActive{false}; // the tone-set window is in use
    std::atomic<bool> ToneSetPlay{false};   // its set is played from the table
    // A new set was chosen; the output path clears it when it takes the table.
    std::atomic<bool> ToneSetLoaded{false};
    // The selected set's sample table.
    AtomicSharedPtr<const DataArray> ToneSetTable;
    AtomicSharedPtr<const MultitoneSet> Multitone;
    // Asks the output path to restart its tone sample counter (done when a multitone table is built and
    // when the streams start); the output path clears it when it restarts the counter.
    std::atomic<bool> ToneSampleIndexResetRequested{false};
};

// One synthesiser value at sample index: Scale x the sum of amplitude x cos(index x omega x period +
// phase); 0 for a missing or empty table.
double MultitoneSample(const MultitoneSet* set, long long index);

} // namespace kel
