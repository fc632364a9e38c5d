#pragma once
// The stimuli: the loaded test signals, their spectra, the generator, tone sets and the stimulus recorder.
// The members are owned by the measurement session (engine/session/MeasurementSession.h); each says
// which thread writes it.
//
// The arrays and spectra are built aside and published whole: a reader takes one snapshot and keeps
// it (the output path per buffer, a pass for the whole pass), so a rebuild never changes an array that
// is in use. Whichever thread builds one publishes it.

#include "dsp/AtomicSharedPtr.h"
#include "dsp/DataArray.h"
#include "engine/stimuli/Generator.h"
#include "engine/stimuli/OutputBlock.h"
#include "engine/stimuli/StimulusRecorder.h"
#include "engine/stimuli/ToneSets.h"

#include <atomic>

namespace kel {

struct StimulusState {
    // The played stimulus arrays (values about +-1). The window thread builds them at start, at a rate
    // change and at a page change; the output path rebuilds the long and short sweep through the
    // builders below when the array it needs has the wrong length, and the analysis worker the long
    // sweep with its inverse when a pass finds the inverse missing.
    AtomicSharedPtr<const DataArray> SweepStimulus;      // long sweep, full band
    AtomicSharedPtr<const DataArray> SweepStimulusAlt;   // long sweep, alternative
    AtomicSharedPtr<const DataArray> ShortSweepStimulus; // bass-decay sweep
    AtomicSharedPtr<const DataArray> CalStationSweep;    // long sweep, shaped for the calibration station
    AtomicSharedPtr<const DataArray> StimulusBufA;       // block sweep
    AtomicSharedPtr<const DataArray> StimulusBufB;       // band-limited block sweep
    AtomicSharedPtr<const DataArray> NoiseStimulus;      // pseudo noise of the frequency-response page
    // The pseudo-noise stimulus as read from its wave file (the array the output path plays).
    AtomicSharedPtr<const DataArray>& PinkNoiseSamples = NoiseStimulus;

    // Builders of the long and the short sweep, installed by LoadStimuli (window thread); the output
    // path runs them on its own thread. Null while none is installed.
    std::atomic<void (*)()> SweepStimulusBuilder{nullptr};
    std::atomic<void (*)()> ShortSweepStimulusBuilder{nullptr};
    // The calibration station's sweep, installed when the station first shows.
    std::atomic<void (*)()> CalStationSweepBuilder{nullptr};

    // Deconvolution spectra (Re, Im of bins 0..N/2; bin 0 is 0). The window thread builds them with the
    // stimuli (and divides A and B by the microphone correction); the analysis worker builds the two
    // sweep inverses when a pass finds them missing or of another length.
    AtomicSharedPtr<const FDomArray> StimSpectrumA;         // pseudo noise, BlockLength
    AtomicSharedPtr<const FDomArray> StimSpectrumB;         // block sweep, BlockLength
    AtomicSharedPtr<const FDomArray> RefInvSpectrum;        // block sweep for the reference channel
    AtomicSharedPtr<const FDomArray> InvSweepSpectrum;      // long sweep, 262144 * RateFactor
    AtomicSharedPtr<const FDomArray> InvShortSweepSpectrum; // short sweep, 131072 * RateFactor
    // RefInvSpectrum has been built (once per session, at 96000 Hz only); written with it.
    std::atomic<bool> RefCorrectionLoaded{false};
    // Frequency of each bin of the block, i * SampleRate / BlockLength for i < BlockLength/2 (window
    // thread, with the stimuli).
    AtomicSharedPtr<const DataArray> BinFreqs;
    // Replaces the microphone correction of the long (True) or short (False) sweep inverse, applied to
    // the arrays before they are published; while null, the calibration module's ApplyMicCorrection
    // runs. Set by the window thread (tests) while no pass runs.
    std::atomic<void (*)(FDomArray& Spectrum, bool LongSweep)> SweepInverseCorrection{nullptr};

    // Radians per hertz of the last sweep-filter design, pi / Rate; written by whichever thread designs
    // a sweep filter (the window thread, which builds the shaped sweeps).
    std::atomic<double> BQOmegaScale{3.141592653589793 / 48000.0};

    SignalGenerator generator; // the signal generator's settings
    ToneSetState toneSets;     // the tone sets and the multitone table
    StimulusRecorder recorder; // the recording of the played signal
    OutputPosition output;     // the output path's play position and tone counter
};

// The state of the current measurement session.
StimulusState& Stimulus();

} // namespace kel
