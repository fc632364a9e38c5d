/*
 * Rates speech transmission from an impulse response. Both indices send their octave bands through
 * one helper, which filters a copy, squares it, transforms it and averages the clipped
 * signal-to-noise ratios at the given modulation frequencies. They differ in bands, frequencies
 * and weights, then map the averaged -15 .. 15 dB linearly onto 0 .. 1.
 */
#include "engine/analysis/SpeechIndex.h"

#include "dsp/BiQuads.h"
#include "dsp/DataMath.h"
#include "dsp/FFT.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"

#include <array>
#include <cmath>
#include <vector>

namespace kel {

namespace {

constexpr double kSnrLimit = 15.0;

// Mean apparent SNR of one band over the given modulation frequencies, or nothing when the response
// cannot be transformed.
bool BandMeanSNR(const DataArray& IR, int Band, const std::vector<double>& Fm, double& Mean,
                 const RateConfig& rc) {
    const double rate = static_cast<double>(rc.SampleRate);
    const double n = static_cast<double>(IR.size());

    DataArray re = IR;
    ApplyBandFilter(re, Band, rate);
    double e = 0.0;
    for (double& v : re) {
        v *= v;
        e += v;
    }
    // A silent band carries no speech: its modulation is taken as fully masked.
    if (!(e > 0.0) || !std::isfinite(e)) {
        Mean = -kSnrLimit;
        return true;
    }
    // Makes the depth independent of level: a louder response raises the spectrum and this energy
    // by the same factor.
    const double k = 1.0 / e;

    DataArray im;
    if (!FFTReal(re, im, rc)) return false;

    const int top = static_cast<int>(RoundHalfEven(n * 13.0 / rate));
    double sum = 0.0;
    for (const double f : Fm) {
        // Nearest bin to f: 262144 samples at 48000 Hz put 12.6 Hz at bin 69, under the limit of
        // 71. A frequency beyond the limit keeps depth 0 and so counts as -15 dB.
        const int bin = static_cast<int>(RoundHalfEven(n * f / rate));
        double m = 0.0;
        if (bin >= 0 && bin <= top && bin < static_cast<int>(re.size()))
            m = std::sqrt(re[bin] * re[bin] + im[bin] * im[bin]) * k;
        sum += ModulationSNR(m);
    }
    Mean = sum / static_cast<double>(Fm.size());
    return true;
}

} // namespace

double ModulationSNR(double m) {
    if (!(m > 0.0)) return -kSnrLimit;
    // Tested before the division, which needs 1 - m above 0; m = 0.9 gives a ratio of 9, about 9.5
    // dB.
    if (m >= 1.0) return kSnrLimit;
    const double snr = 0.5 * AmplitudeToDB(m / (1.0 - m));
    if (snr > kSnrLimit) return kSnrLimit;
    if (snr < -kSnrLimit) return -kSnrLimit;
    return snr;
}

double CalcSTI(const DataArray& IR, const RateConfig& rc) {
    static constexpr std::array<double, 7> kWeights{0.13, 0.14, 0.11, 0.12, 0.19, 0.17, 0.14};
    std::vector<double> fm;
    double f = 0.625;
    for (int j = 0; j < 14; ++j) {
        fm.push_back(f);
        f = ShiftOctaves(f, 1.0 / 3.0);
    }
    double t = 0.0;
    for (int band = 1; band <= 7; ++band) {
        double s = 0.0;
        if (!BandMeanSNR(IR, band, fm, s, rc)) return -1.0;
        t += kWeights[band - 1] * s;
    }
    // The weights add up to 1, so t stays within +-15 and -1.0 remains distinct as the failure
    // value; t = 6 gives 21 / 30 = 0.7.
    return (t + kSnrLimit) / (2.0 * kSnrLimit);
}

double CalcRASTI(const DataArray& IR, const RateConfig& rc) {
    std::vector<double> fm500;
    for (double f = 1.0; f < 15.0; f *= 2.0) fm500.push_back(f);
    std::vector<double> fm2k;
    for (double f = 0.7; f < 15.0; f *= 2.0) fm2k.push_back(f);
    double s3 = 0.0;
    double s5 = 0.0;
    if (!BandMeanSNR(IR, 3, fm500, s3, rc) || !BandMeanSNR(IR, 5, fm2k, s5, rc)) return -1.0;
    return (0.5 * (s3 + s5) + kSnrLimit) / (2.0 * kSnrLimit);
}

} // namespace kel
