/*
 * Deconvolves in place by forward transform, band-shaped spectral product and inverse transform,
 * stopping at the first step that fails, with the imaginary part kept locally.
 */
#include "engine/analysis/LongSweepResponse.h"

#include "dsp/FFT.h"
#include "dsp/SpectrumOps.h"

namespace kel {

bool DeconvolveLongSweep(DataArray& X, const FDomArray& Inverse, int LowBins, int Limit,
                         const RateConfig& rc) {
    DataArray im;
    if (!FFTReal(X, im, rc)) return false;
    if (!ComplexMultiplySpectra(X, im, Inverse.Re, Inverse.Im, LowBins, Limit)) return false;
    return FFTComplex(X, im, rc);
}

} // namespace kel
