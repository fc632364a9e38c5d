#pragma once
// The stimuli the measurements play and their deconvolution spectra: the inverse of each stimulus's
// spectrum, conj(X) / |X|^2 over the bins 0..N/2, which turns a captured spectrum back into the impulse
// response. Each spectrum is built aside and published whole into the current session's StimulusState;
// the analysis pass keeps the one it loaded for the whole pass.

#include "dsp/AtomicSharedPtr.h"
#include "dsp/DataArray.h"
#include "engine/stimuli/Stimuli.h"

#include <memory>

namespace kel {

using SharedSpectrum = std::shared_ptr<const FDomArray>;

// The long-sweep inverse is divided by this on top of |X|^2.
inline constexpr double LongSweepInverseDivisor = 2.051162;

// File names of the stimulus files in the program's data folder.
inline constexpr const char* PinkNoiseFile48k = "Pink32TD.wav";
inline constexpr const char* PinkNoiseFile96k = "Pink65_96k.wav";
inline constexpr const char* ReferenceCorrectionFile = "IPS.kvr";

// Reads the pseudo noise of the current rate, builds its inverse and the block sweep with its inverse,
// fills BinFreqs and sets the sweep generator's rate and duration (then StimuliLoaded). A noise file that
// is missing or not exactly BlockLength frames at SampleRate ends the program with "PPN Wav file is
// missing! Cannot start"; a missing "IPS.kvr" at 96000 Hz with "file IPS.kvr is missing". Returns False
// on either (nothing further is built).
bool LoadStimuli();

// The inverse of PinkNoiseSamples into StimSpectrumA (nothing when the noise is not BlockLength long).
void MakeInverseNoise();
// StimulusBufA := the block sweep (BlockLength samples, the last 9600 * RateFactor silent), its inverse
// into StimSpectrumB, and at 96000 Hz, once per run, RefInvSpectrum. False when "IPS.kvr" is missing.
bool MakeBlockSweepAndInverse();
// The long sweep (also copied into SweepStimulus) and its inverse into InvSweepSpectrum.
void MakeInverseSweep();
// The short sweep (start offset 2400, top 750 Hz) and its inverse into InvShortSweepSpectrum.
void MakeInverseShortSweep();
// The long sweep into SweepStimulus, or into SweepStimulusAlt on the distortion page (MeasMode 3) when
// the sweep is not full band.
void BuildSweepStimulus();
// The short sweep into ShortSweepStimulus.
void BuildShortSweepStimulus();

// conj(X) / (Divisor * |X|^2) for the bins 0..N/2 of the full spectrum (Re, Im), bin 0 set to 0. A bin
// with (almost) no energy, 140 dB or more below the strongest bin, gets 0 rather than a huge gain that
// would only amplify noise.
void InverseSpectrum(const DataArray& Re, const DataArray& Im, double Divisor, FDomArray& Out);

} // namespace kel
