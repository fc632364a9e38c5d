#pragma once
// The tone-set window's state that the output path reads: whether a set is active and played, the
// selected set's sample table, and the multitone table that the synthesiser sums; the computer-generated
// multitone and the loading of the built-in sets. Tables are built aside and published whole; the
// output path takes one snapshot per buffer.

#include "dsp/DataArray.h"

#include "dsp/AtomicSharedPtr.h"
#include "engine/stimuli/Generator.h"

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kel {

struct MultitoneTone {
    double Omega = 0.0; // rad/s
    double Amplitude = 0.0;
    double Phase = 0.0; // rad
    // The tone's phase per sample at the set's SamplePeriod (kept in step by SetSamplePeriod).
    TonePhase Step;
};
struct MultitoneSet {
    std::vector<MultitoneTone> Tones;
    double Scale = 0.0;                  // 0.707 / peak of the unscaled sum
    double SamplePeriod = 1.0 / 48000.0; // 1 / fs, or the rate-aligned period

    // Sets SamplePeriod and each tone's Step for it.
    void SetSamplePeriod(double period);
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
    // The frequencies of the set in use (Hz, rising), which the spectrum leaves out, and the width of
    // the band left out around each (Hz).
    AtomicSharedPtr<const DataArray> ToneSetFreqs;
    std::atomic<double> ToneExclusionBW{12.5};
    // Asks the output path to restart its tone sample counter (done when a multitone table is built and
    // when the streams start); the output path clears it when it restarts the counter.
    std::atomic<bool> ToneSampleIndexResetRequested{false};
};

// One synthesiser value at sample index: Scale x the sum of amplitude x cos(index x omega x period +
// phase); 0 for a missing or empty table.
double MultitoneSample(const MultitoneSet* set, long long index);

// A uniform random phase in [-pi, pi).
double RandomPhase(std::mt19937& rng);

// What the generator controls ask for.
struct MultitoneRequest {
    int Tones = 40;
    double LowFreq = 100.0;    // Hz
    double HighFreq = 10000.0; // Hz
    bool Pink = true;          // -3.01 dB per octave; false: all tones at one level
};
// The samples searched for the peak of the sum at a rate.
int MultitonePeakLength(int sampleRate);

// Builds the tones of Request (log-spaced from LowFreq to HighFreq, the first at amplitude 1 and phase
// 0, the others at random phases), their frequencies in Freqs (Hz) and the scale that puts the peak of
// the sum over MultitonePeakLength samples at 0.707; returns the peak. Request is put right as the
// controls show it: the band's ends brought down to ToneFreqLimit of the rate, swapped when high is
// below low, and one tone when they are equal (or fewer than one is asked for).
double GenerateMultitone(MultitoneRequest& Request, int SampleRate, std::mt19937& rng, MultitoneSet& Set,
                         DataArray& Freqs);

// The built-in sets, in the order of their buttons.
inline constexpr const char* BuiltInToneSets[4] = {"100to10k40Pink", "100to10k40White", "30to15k20Pink",
                                                   "30to15k20White"};
inline constexpr const char* ToneSetMissingText = "Tone Set file(s) missing, cannot load";
// The message for a set file that is there but cannot be used: the file and what is wrong with it.
std::string ToneSetBrokenText(const std::string& File, const std::string& Problem);

// The files of set Name in Folder: its WAV at the rate (Name + "96.wav" at 96000 Hz, else Name + ".wav")
// and its tone list (Name + ".fli").
std::string ToneSetWavPath(const std::string& Folder, const std::string& Name, int SampleRate);
std::string ToneSetListPath(const std::string& Folder, const std::string& Name);

// Loads set Name from the program's data folder: both files must be there and read. On success the
// WAV's first channel becomes ToneSetTable (played from the table: ToneSetPlay), the list ToneSetFreqs;
// on failure the message is reported (a missing file, or the file that cannot be used and why) and the
// set in use stays. ToneSetLoaded := the result.
bool LoadToneSet(const std::string& Name);

} // namespace kel
