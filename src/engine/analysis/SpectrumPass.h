#pragma once
// The analysis of the "SPL/Spectrum" page: the windowed power spectrum of one captured block, either
// smoothed onto the display axis or kept on the bin axis, and the band levels of the real-time analyser.

#include "dsp/DataArray.h"

namespace kel {

struct DisplayGrid;

// What one spectrum pass reads, taken at the hand-off.
struct TSpectrumSettings {
    double SmoothOctaves = 0.0;       // the worker's copy of the smoothing width
    bool SpectrumSmoothingOn = false; // spectrum smoothing chosen on the page
    bool ToneSetActive = false;       // a multitone set is playing
    bool ToneSetUsesWindow = false;   // the playing set asks for a window
    double SpectrumBandFactor = 0.0;  // stored by the page's display preparation
    bool Is96k = false;
    bool ShowsTones = false; // "Tones" chosen: each point shows its band total over the 1 kHz band's bins
};

// Level factors of the spectrum.
inline constexpr double SpectrumLevel48k = 0.955;
inline constexpr double SpectrumLevel96k = 0.5;
inline constexpr double SmoothedSpectrumFactor = 1.0604;
inline constexpr double UnsmoothedFactorSmoothingOn = 6.34417;
inline constexpr double UnsmoothedFactorSmoothingOff = 1.2249;
inline constexpr double MultitoneLevelFactor = 0.3556313;

// One pass: LiveResultB becomes the windowed, scaled capture's power spectrum (BlockLength/2 + 1 bins).
// With smoothing (SmoothOctaves > 0, SpectrumSmoothingOn, no multitone) DispPower gets it on the display
// axis (the OctaveFreqs of Grid), smoothed by Grid's smoother; without SpectrumSmoothingOn, LiveResultC
// gets the band levels of BandFreqs. False, with nothing but LiveResultB written, when the capture is not
// BlockLength long.
bool SpectrumPass(const DataArray& Capture, const TSpectrumSettings& S, DataArray& LiveResultB,
                  DataArray& DispPower, const DataArray& BandFreqs, int BandCount, DataArray& LiveResultC,
                  const DisplayGrid& Grid);

// Band levels of a power spectrum on a bin axis of width BinWidth: BandFreqs holds the band centres
// (BandCount + 1 values at least; fewer limit the count); a band runs from the geometric mean with its
// lower neighbour to that with its upper one (the first from half a band step below its centre). Each
// level is sqrt(mean power of the band's bins * centre); a band without bins is 0. Levels gets BandCount
// values.
void RTABandLevels(const DataArray& Power, double BinWidth, const DataArray& BandFreqs, int BandCount,
                   DataArray& Levels);

} // namespace kel
