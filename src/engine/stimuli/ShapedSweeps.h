#pragma once
// Sweeps shaped before they are played: band-limited by up to four filters (play-level window), set to
// a level and band-limited by up to three (calibration station), or flattened by the inverse of a
// stored response. All share the full-band logarithmic sweep of GenerateLogSweep.

#include "dsp/DataArray.h"
#include "engine/stimuli/SweepFilter.h"

#include <string>

namespace kel {

// The sweep of N samples (Tail silent) at Rate; then F1 and F3 filter it when both lie below
// 0.45 * Rate, then F4 and F2 when both lie below 0.45 * Rate. The filters run at SampleRate. A row that
// gives no filter (see DesignSweepFilter) is left out.
void MakeBandLimitedSweep(DataArray& Out, int N, const TSweepFilterRow& F1, int Tail, int Rate,
                          const TSweepFilterRow& F2, const TSweepFilterRow& F3, const TSweepFilterRow& F4);

// The play-level window's level sweep for the band Start..Stop (Hz): low shelves of -100 dB at
// Start / 22.31027 and high shelves of -6 dB at Stop * 1.3476 (Q 0.707). On the frequency-response
// page it is the block sweep (BlockLength, 9600 x RateFactor silent) published as StimulusBufB;
// otherwise the long one (8 x BlockLength, 19200 x RateFactor silent) published as SweepStimulusAlt.
void PublishLevelSweep(double Start, double Stop, bool FrequencyResponsePage);

// The sweep times 10^(LevelDB/20), filtered by each of F1, F2, F3 that lies below 0.45 * Rate.
void MakeCalSweep(DataArray& Out, int N, const TSweepFilterRow& F1, int Tail, int Rate, double LevelDB,
                  const TSweepFilterRow& F2, const TSweepFilterRow& F3);

// The calibration station's sweep: the long sweep (262144 x RateFactor samples, the long sweep's
// silence, so that the long sweep's inverse deconvolves it) at -6 dB, shaped by a high shelf of +3 dB at
// 31112.7 Hz, a peak of +2 dB at 3000 Hz and a low shelf of +5 dB at 89.1905 Hz (Q 0.8, at the current
// rate), published as CalStationSweep.
void PublishCalStationSweep();
// Installs PublishCalStationSweep as the builder that the output path runs whenever the station's sweep
// does not fit the current rate, and builds it now (window thread).
void InstallCalStationSweep();

// The sweep whose spectrum between FLow and FHigh is divided by the response stored in FileName (a
// frequency-response file), joined to the unchanged spectrum at FLow, and scaled to a peak of exactly
// 1.0. When the file cannot be read, holds no point, or N is not a power of two, Out is the plain
// sweep.
void MakeFlattenedSweep(DataArray& Out, int N, int Rate, int Tail, const std::string& FileName, double FLow,
                        double FHigh);

} // namespace kel
