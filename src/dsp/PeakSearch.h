#pragma once
// The main peak of a deconvolved impulse response, also when photo-sync reference pulses add a train
// of pulses to the record, and the check that the peak stands clearly out of the noise before it.

#include "dsp/DataArray.h"

namespace kel {

// What the peak search reads of the rest of the program, taken once per pass.
struct PeakSearchSettings {
    // Chosen in the live views: 0 = largest magnitude, 2 = most negative value, any other value = most
    // positive value.
    int PeakSearchMode = 0;
    // The photo-sync reference pulses are present in the capture.
    bool PhotosyncActive = false;
    int SampleRate = 48000;
};

// Index of the impulse peak, or -1 when the capture shows no clear peak (less than 20 dB above the
// mean square of the 4 ms that start 8 ms before it) or ir is empty. With byMode the peak follows
// PeakSearchMode; otherwise it is the largest magnitude and, while PhotosyncActive is set and noSync
// is false, the later pulse of a photo-sync train.
int FindImpulsePeak(const DataArray& ir, bool byMode, bool noSync, const PeakSearchSettings& settings);

// Index chosen by PeakSearchMode: 0 largest magnitude, 2 first smallest value, otherwise first
// largest value (0 for an empty array).
int IndexByPeakMode(const DataArray& a, int PeakSearchMode);

// First index of the largest |a[i]| for i = from..to, where an i at or beyond the length counts from
// the start again; peak = that magnitude. -1 (and peak 0) for an empty array or from > to.
int IndexOfMaxAbsWrapped(const DataArray& a, int from, int to, double& peak);

// Mean of a^2 over b = round(SampleRate * ms / 1000) samples starting 2b samples before index,
// circular in both directions; 0 when b < 1 or a is empty.
double MeanSquareBefore(const DataArray& a, int index, double ms, int SampleRate);

} // namespace kel
