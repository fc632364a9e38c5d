#pragma once
// The analysis of the "H.Distortion" page: the long sweep's capture is deconvolved into one circular
// response in which each harmonic's impulse lies ahead of the linear one; the harmonic separation then
// gives the fundamental, the total distortion and harmonics 2 to 5.

#include "dsp/DataArray.h"
#include "dsp/Harmonics.h"
#include "dsp/RateConfig.h"

namespace kel {

struct DisplayGrid;

// Input scale of the capture.
inline constexpr double DistortionScale48k = 0.28184;
inline constexpr double DistortionScale96k = 0.14289;

// "Ultra-Long Sweep" is not offered: the page always captures and analyses the long sweep of
// 262144 * RateFactor samples. A doubled capture would need a doubled stimulus with its own inverse, a
// transform size the transform tables do not serve, and harmonic offsets for another sweep duration;
// playing the normal sweep into a doubled capture gives no result at all.
inline constexpr bool UltraLongSweepAvailable = false;
// Capture length of the distortion page (the choice above is ignored).
int DistortionCaptureLength();

struct TDistortionSettings {
    bool Is96k = false;
    double SmoothOctaves = 0.0; // the worker's smoothing width; > 0 smooths on the display axis
    bool CalStationHF = false;  // the calibration station shows its "UUT measure HF" page
};

struct TDistortionResult {
    DataArray TimeTrace; // the deconvolved response, peak at 10 ms
    int SyncPos = 0;     // index of the peak before the rotation
    double SweepPeakValue = 0.0;
    bool ImpulseFound = false;
    double PhotoLevel = -1.0; // second channel's peak (calibration station only)
    DataArray FundamentalSpectrum;
    DataArray DistortionSpectrum;
    HarmonicTraces Harmonics; // 2nd, 3rd, 4th, 5th, dB
};

// One pass over the capture (and the second channel on the calibration station) with the long sweep's
// deconvolution spectrum. False (early end) when a capture does not have 262144 * RateFactor samples,
// the second channel is needed but shorter than 30000 samples, or a transform cannot run; nothing but
// TimeTrace is written then. The whole pass works at the rate of rc and, when smoothing, on the display
// axis and smoother of Grid; the unsmoothed traces on that axis are published as the SmoothKernels of
// the grid record while it still holds that axis.
bool DistortionPass(const DataArray& Capture, const DataArray& Capture2, const FDomArray& Inverse,
                    const TDistortionSettings& S, TDistortionResult& R, const RateConfig& rc,
                    const DisplayGrid& Grid);

} // namespace kel
