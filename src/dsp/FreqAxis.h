#pragma once
// Frequency axes on which curves are drawn and analysed, and the mapping of a linear FFT spectrum onto
// such an axis by averaging the bins of each axis point's band.
//
// The GUI thread rebuilds the grid while the analysis thread maps spectra onto it, so every array here
// is built aside and published whole; a reader takes one snapshot (or one AxisMapContext) per operation.

#include "dsp/AtomicSharedPtr.h"
#include "dsp/DataArray.h"

#include <atomic>
#include <memory>

namespace kel {

using SharedArray = std::shared_ptr<const DataArray>;

// Marks an axis point that a mapping left empty.
inline constexpr double EmptyAxisValue = -9999999.0;

// The fractional-octave display grid, ascending (null until the first MakeOctaveBands).
inline AtomicSharedPtr<const DataArray> OctaveFreqs;
// Spacing in octaves of the last grid built (1/24 until a positive fraction is given).
inline std::atomic<double> GridOctaveFraction{1.0 / 24.0};
// 2^fraction of the last MakeOctaveBands, and its square root.
inline std::atomic<double> GridStepRatio{0.0};
inline std::atomic<double> GridStepRoot{0.0};
// A grid point f averages the bins from f / BandEdgeRatio to f * BandEdgeRatio (set by
// DesignFirstOrderFilter together with the grid smoother).
inline std::atomic<double> BandEdgeRatio{1.0};
inline std::atomic<double> BandEdgeRatioInv{1.0};
// The 800-point ERB axis (built by MakeERBAxis).
inline AtomicSharedPtr<const DataArray> LogFreqs800;
// Per-point smoothing data of the live traces (the display axes themselves are the pages' own).
inline AtomicSharedPtr<const TDAArray> SmoothKernels;

// Upper limit on the size of a fractional-octave grid (a tiny fraction would otherwise allocate without
// bound).
inline constexpr int MaxGridPoints = 1 << 20;

// N points in geometric progression from FLow to FHigh, the last exactly FHigh. Needs N >= 2 and
// 0 < FLow < FHigh (finite); otherwise Axis is left unchanged and false is returned.
bool MakeLogAxis(int N, DataArray& Axis, double FLow, double FHigh);

// Rebuilds OctaveFreqs: anchored at the top (highest point FHigh / sqrt(2^fraction)), stepping down by
// 2^fraction until at or below FLow / sqrt(2^fraction). Fraction <= 0 builds 1/24 octave and keeps
// GridOctaveFraction. Limits outside 0 < FLow < FHigh, a non-finite value or a grid of more than
// MaxGridPoints points leave everything unchanged and return false.
bool MakeOctaveBands(double FHigh, double FLow, double Fraction);

// As MakeOctaveBands but into Axis (the grid ratios stay); Fraction <= 0 gives the linear bin axis of
// the live traces (LiveMaxIndex + 1 points at SampleRate / BlockLength, setting LiveMaxIndex).
bool MakeFreqAxis(DataArray& Axis, double FHigh, double FLow, double Fraction);

// What a spectrum mapping reads, taken once per call.
struct AxisMapContext {
    SharedArray Grid;         // OctaveFreqs (the display axis)
    double SampleRateF = 0.0; // rate of the transform the spectrum came from
    double BandEdgeRatio = 1.0;
    bool ShowsTones = false; // SpectrumShowsTones on the SPL/Spectrum page
};
// The published grid and edge ratio at the rate's SampleRateF; ShowsTones is false (the caller that
// maps for the SPL/Spectrum page sets it from the page's "Tones" choice).
AxisMapContext CurrentAxisMapContext();

// Band averages of a spectrum (bin i at i * SampleRateF / (2 * NearestPowerOf2(length))) on Axis
// (SpectrumToAxisWF) or on the grid (the display variants). Out must hold at least the axis's length
// (std::out_of_range otherwise); only its first elements are written. Points whose band holds no bin
// take the value of the first filled point above; points with no filled point above stay
// EmptyAxisValue. Axis points below the first band of five or more bins come from the spline through
// the low bins.
void SpectrumToAxisWF(const DataArray& Spectrum, DataArray& Out, const DataArray& Axis);
void SpectrumToAxisWF(const DataArray& Spectrum, DataArray& Out, const DataArray& Axis,
                      const AxisMapContext& Ctx);
// Floor 1e-20; with the "Tones" choice every point shows its band total divided by BandBinCount.
void SpectrumToDisplayAxis(const DataArray& Spectrum, DataArray& Out);
void SpectrumToDisplayAxis(const DataArray& Spectrum, DataArray& Out, const AxisMapContext& Ctx);
// No floor, no "Tones" rule.
void SpectrumToDisplayAxisRaw(const DataArray& Spectrum, DataArray& Out);
void SpectrumToDisplayAxisRaw(const DataArray& Spectrum, DataArray& Out, const AxisMapContext& Ctx);

// Number of bins in the band of the grid point near 1 kHz (the first point from index 1 at or above
// 999.9 Hz); 0 when the band is empty or the grid does not reach 999.9 Hz.
double BandBinCount(const DataArray& Spectrum);
double BandBinCount(const DataArray& Spectrum, const AxisMapContext& Ctx);

} // namespace kel
