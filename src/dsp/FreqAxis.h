#pragma once
// Frequency axes on which curves are drawn and analysed, and the mapping of a linear FFT spectrum onto
// such an axis by averaging the bins of each axis point's band.
//
// The display grid and its edge ratios are fields of the published DisplayGrid (DisplayGrid.h); a
// mapping reads them from the one snapshot its caller took (through an AxisMapContext).

#include "dsp/DataArray.h"

#include <memory>

namespace kel {

struct DisplayGrid;
struct RateConfig;

using SharedArray = std::shared_ptr<const DataArray>;

// Marks an axis point that a mapping left empty.
inline constexpr double EmptyAxisValue = -9999999.0;

// Upper limit on the size of a fractional-octave grid (a tiny fraction would otherwise allocate without
// bound).
inline constexpr int MaxGridPoints = 1 << 20;

// N points in geometric progression from FLow to FHigh, the last exactly FHigh. Needs N >= 2 and
// 0 < FLow < FHigh (finite); otherwise Axis is left unchanged and false is returned.
bool MakeLogAxis(int N, DataArray& Axis, double FLow, double FHigh);

// Rebuilds the grid of G (OctaveFreqs, GridStepRatio, GridStepRoot, GridOctaveFraction): anchored at
// the top (highest point FHigh / sqrt(2^fraction)), stepping down by 2^fraction until at or below
// FLow / sqrt(2^fraction). Fraction <= 0 builds 1/24 octave and keeps GridOctaveFraction. Limits
// outside 0 < FLow < FHigh, a non-finite value or a grid of more than MaxGridPoints points leave G
// unchanged and return false. Publishes nothing (for a caller that designs more into the same record).
bool BuildOctaveBands(DisplayGrid& G, double FHigh, double FLow, double Fraction);

// BuildOctaveBands on the published record, published as one new record when it succeeds.
bool MakeOctaveBands(double FHigh, double FLow, double Fraction);

// As MakeOctaveBands but into Axis (the grid and its ratios stay; GridOctaveFraction is published);
// Fraction <= 0 gives the linear bin axis of the live traces at Rate (LiveMaxIndex + 1 points at
// SampleRate / BlockLength, publishing LiveMaxIndex).
bool MakeFreqAxis(DataArray& Axis, double FHigh, double FLow, double Fraction, const RateConfig& Rate);

// What a spectrum mapping reads, taken once per pass.
struct AxisMapContext {
    SharedArray Grid;         // OctaveFreqs (the display axis)
    double SampleRateF = 0.0; // rate of the transform the spectrum came from
    double BandEdgeRatio = 1.0;
    bool ShowsTones = false; // SpectrumShowsTones on the SPL/Spectrum page
};
// The grid and edge ratio of G at the SampleRateF of Rate; ShowsTones is false (the caller that maps
// for the SPL/Spectrum page sets it from the page's "Tones" choice).
AxisMapContext AxisMapContextOf(const DisplayGrid& G, const RateConfig& Rate);

// Band averages of a spectrum (bin i at i * SampleRateF / (2 * NearestPowerOf2(length))) on Axis
// (SpectrumToAxisWF) or on the grid (the display variants). Out must hold at least the axis's length
// (std::out_of_range otherwise); only its first elements are written. Points whose band holds no bin
// take the value of the first filled point above; points with no filled point above stay
// EmptyAxisValue. Axis points below the first band of five or more bins come from the spline through
// the low bins.
void SpectrumToAxisWF(const DataArray& Spectrum, DataArray& Out, const DataArray& Axis,
                      const AxisMapContext& Ctx);
// Floor 1e-20; with the "Tones" choice every point shows its band total divided by BandBinCount.
void SpectrumToDisplayAxis(const DataArray& Spectrum, DataArray& Out, const AxisMapContext& Ctx);
// No floor, no "Tones" rule.
void SpectrumToDisplayAxisRaw(const DataArray& Spectrum, DataArray& Out, const AxisMapContext& Ctx);

// Number of bins in the band of the grid point near 1 kHz (the first point from index 1 at or above
// 999.9 Hz); 0 when the band is empty or the grid does not reach 999.9 Hz.
double BandBinCount(const DataArray& Spectrum, const AxisMapContext& Ctx);

} // namespace kel
