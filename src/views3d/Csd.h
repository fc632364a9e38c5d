#pragma once
// Cumulative spectral decay: spectra of ever later-starting segments of an impulse response, all ending
// at the same sample, on a fractional-octave axis, in dB. Plain numerics: it reads only its arguments
// and touches no shared smoother or axis.

#include "engine/analysis/WaterfallLink.h"

namespace kel {

// The sample positions of the slices for a response at Rate.
struct CsdGeometry {
    int Offset = 0;    // the impulse peak, SampleRate/1000
    int End = 0;       // end of the response window
    int Start = 0;     // first slice's start, 5·RateFactor samples before the peak
    int Last = 0;      // every segment ends here (inclusive)
    int Span = 0;      // slices start below Start + Span
    double Step = 1.0; // samples between slice starts
};
CsdGeometry CsdGeometryFor(const WaterfallSettings& S, int IRLength);

// The decay picture of IR (BlockLength samples of the response at S.Rate, peak at SampleRate/1000):
// null when the response has another length or holds a non-finite sample, or when a setting is out of
// range. Points a slice does not resolve (fewer than three periods in its segment, or a band above the
// Nyquist frequency holding no bin) read kUnresolvedDB.
WaterfallResultPtr computeCsd(const DataArray& IR, const WaterfallSettings& S);

} // namespace kel
