#pragma once
// The level meter's fixed filter records: the "A", "B" and "C" weighting sets (three first-order
// sections each), the DC high-pass and the second high-pass of the 96000 Hz path (both second order),
// the 10 Hz high-pass of the scope and the calibration path's first-order section.
//
// The records carry their history from one capture buffer to the next. The window thread (start-up,
// microphone detection, restart, calibration) loads a fresh set; the capture thread owns the working
// copy and takes a newly published set at the start of its next buffer, so the history then starts
// from zero and no record is ever written by two threads.

#include "dsp/DataArray.h"
#include "dsp/FirstOrderFilter.h"

namespace kel {

struct TLevelFilterSet {
    TFirstOrderFilter A[3];
    TFirstOrderFilter B[3];
    TFirstOrderFilter C[3];
    TFirstOrderFilter DCHighPass;  // second order
    TFirstOrderFilter HighPass96k; // second order; by its coefficients a 20 kHz low-pass, run at 96000 Hz
    TFirstOrderFilter ScopeHighPass10;
    TFirstOrderFilter CalPathFilter;
    // The constant gain of each weighting set (A, B, C) that puts its response at 0 dB at 1 kHz, as
    // every weighting curve is by definition; the records keep their stored coefficients and shapes.
    double WeightingGain[3] = {1.0, 1.0, 1.0};
};

// The magnitude of a cascade of three first-order records at Freq (Hz) for a sample rate.
double CascadeGain(const TFirstOrderFilter (&Set)[3], double Freq, int sampleRate);

// The records for a sample rate: the 48000 Hz tables for 48000, the other tables for any other rate;
// the scope high-pass is designed for the rate itself. Every history field is zero. The weighting
// gains are those of the loaded sets at that rate.
TLevelFilterSet MakeLevelFilterSet(int sampleRate);

// The upper edge (-3 dB, Hz) of the meter's level path at a sample rate: 20000 Hz at 96000 Hz, where the
// path runs HighPass96k after the DC high-pass; 0 at any other rate, where only the rate ends the band.
// A tone above the edge reads lower on the meter than its level in the spectrum.
double MeterBandEdge(int sampleRate);

// Loads all filter records for the current SampleRate and publishes them to the current session's
// capture (CaptureState::LevelFilterSet; window thread).
void InitLevelFilters();

// Filters samples[first..last] in place with record R: mode 1 first order (b0, b1, a1), mode 2 second
// order (all five coefficients); the record's history supplies the samples before `first` and holds
// the last ones afterwards, so consecutive stretches join seamlessly. Nothing happens for another
// mode, for last < first, first < 0, last beyond the array or an array of two values or fewer.
void RunIIRFilter(DataArray& samples, TFirstOrderFilter& R, int mode, int last, int first);

} // namespace kel
