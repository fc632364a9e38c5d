#pragma once
// The rules behind the controls of the "Reverb/ETC" and "Bass Decay" pages: the analysis band set with
// two track bars in third-octave steps (free, or locked to its width and shifted as a whole), the
// reverberation time read from a slope clicked into the decay, the energy-time smoothing items and
// which curve the pass computes for each view. Plain values, no widgets.
//
// Window thread only.

#include <QString>

namespace kel {

// A band edge of a track-bar position: third-octave steps, 1000 Hz at position 17.5.
double BandEdgeHz(int position);

struct ReverbBand {
    static constexpr int kLowMax = 31;  // the low bar refuses 32 and above
    static constexpr int kHighMax = 31; // the top edge stays below half the lowest sample rate
    int Low = 15;                       // tbLFLimit
    int High = 18;                      // tbHFLimit
    int LowBandPos = 15;                // the last accepted positions
    int HighBandPos = 18;
    bool Locked = false; // OctaveLock
    double Octaves() const;
    double LowHz() const { return BandEdgeHz(Low); }
    double HighHz() const { return BandEdgeHz(High); }
};

// A track bar moved to a position: the other bar follows as the lock says; a refused move puts the bar
// back to its last accepted position. True when the band changed.
bool MoveLowBar(ReverbBand& b, int position);
bool MoveHighBar(ReverbBand& b, int position);
// The octave buttons: lock the width and move the band up or down by its width; at the end of the
// range the band starts again at the bottom (low bar 6) or at the top (high bar 7).
void ShiftBand(ReverbBand& b, bool up);

// The captions: an edge or the centre ("841.8Hz"), the width ("1.00 octaves").
QString BandHzText(double hz);
QString BandSpanText(double octaves);
double BandCentreHz(const ReverbBand& b); // the arithmetic mean of the edges

// A click into the decay at t ms and level dB (negative): "RT60 = 600 msec", or empty when the click
// lies less than 1 dB below the start.
QString RT60ReadoutText(double tMs, double levelDb);

// The energy-time smoothing items "none" .. "5msec" in seconds.
double EtcSmoothingSeconds(int item);

// Which curve the energy-time pass computes for a view (0 decay, 1 energy-time, 2 logarithmic impulse
// response) and whether it uses the full band.
struct EtcPassChoice {
    bool EnvelopeMode = false;
    bool SquaredMode = false;
    bool FullBand = false;
};
EtcPassChoice EtcPassFor(int view, bool fullBandwidthBox);

} // namespace kel
