/*
 * Filters spectra, converts bins between rectangular and polar form, and reads curves at arbitrary
 * frequencies. The spectrum operations work in place, overwriting their input arrays, and check
 * lengths before the first write. The two polar conversions are not inverses: one yields linear
 * magnitude and radians, the other expects dB and degrees.
 */
#include "dsp/SpectrumOps.h"

#include "dsp/DataMath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kel {

namespace {

// x := x * h for bin k, the product formed in long double.
inline void MultiplyBin(DataArray& xRe, DataArray& xIm, const DataArray& hRe, const DataArray& hIm, int k) {
    // All four factors are copied first, because xRe[k] is overwritten before the imaginary part
    // is formed from its old value.
    const long double a = xRe[k], b = xIm[k], c = hRe[k], d = hIm[k];
    xRe[k] = static_cast<double>(a * c - b * d);
    xIm[k] = static_cast<double>(a * d + b * c);
}

int CheckedCount(const DataArray& a, const DataArray& b, int n, const char* what) {
    // The default length comes from a alone, so a shorter b still throws.
    if (n == 0) n = static_cast<int>(a.size());
    if (n < 0 || static_cast<std::size_t>(n) > a.size() || static_cast<std::size_t>(n) > b.size())
        throw std::out_of_range(what);
    return n;
}

} // namespace

bool ComplexMultiplySpectra(DataArray& xRe, DataArray& xIm, const DataArray& hRe, const DataArray& hIm,
                            int lowBins, int limit) {
    const int n = static_cast<int>(xRe.size());
    const int half = n / 2;
    if (n < 2 || xIm.size() != xRe.size()) return false;
    const int l = std::clamp(limit, 0, half);
    const int e = std::min(3 * l, half);
    // The fade-in ends at the pass band's top at the latest, so no bin gets both fades.
    const int j = std::min({std::max(1, lowBins), l + 1, half});
    if (hRe.size() < static_cast<std::size_t>(e + 1) || hIm.size() < static_cast<std::size_t>(e + 1))
        return false;

    // The gain rises as k / j: with j = 4, bins 0 to 3 get 0, 0.25, 0.5 and 0.75, and bin 4 passes
    // at full level.
    for (int k = 0; k < j; ++k) {
        MultiplyBin(xRe, xIm, hRe, hIm, k);
        const double f = static_cast<double>(k) / j;
        xRe[k] *= f;
        xIm[k] *= f;
    }
    // Cleared explicitly because a zero gain would leave NaN if the product were infinite or NaN.
    xRe[0] = 0.0;
    xIm[0] = 0.0;
    for (int k = j; k <= l; ++k) MultiplyBin(xRe, xIm, hRe, hIm, k);
    int zeroFrom = l + 1;
    // With e = l + 1 the fade's divisor would be 0, so that bin is zeroed below instead. For l =
    // 100 and e = 300 the gain runs from 199/199 at bin 101 to 0 at bin 300.
    if (e > l + 1) {
        // Linear fade-out that reaches 0 at bin e.
        for (int k = l + 1; k <= e; ++k) {
            MultiplyBin(xRe, xIm, hRe, hIm, k);
            const double f = static_cast<double>(e - k) / (e - l - 1);
            xRe[k] *= f;
            xIm[k] *= f;
        }
        zeroFrom = e + 1;
    }
    for (int k = std::max(zeroFrom, 1); k <= half; ++k) {
        xRe[k] = 0.0;
        xIm[k] = 0.0;
    }
    for (int m = half + 1; m < n; ++m) {
        xRe[m] = xRe[n - m];
        xIm[m] = -xIm[n - m];
    }
    // For even n this bin is its own mirror, so a real signal requires its imaginary part to be 0.
    xIm[half] = 0.0;
    return true;
}

void ComplexToPolar(DataArray& a, DataArray& b, int n) {
    n = CheckedCount(a, b, n, "ComplexToPolar: count beyond the arrays");
    for (int i = 0; i < n; ++i) {
        const double re = a[i], im = b[i];
        b[i] = std::atan2(im, re);
        a[i] = std::sqrt(re * re + im * im);
    }
}

void PolarDBToComplex(DataArray& db, DataArray& phase, int n) {
    n = CheckedCount(db, phase, n, "PolarDBToComplex: count beyond the arrays");
    for (int i = 0; i < n; ++i) {
        const double m = DBToAmplitude(db[i]);
        const double phi = phase[i] * RadPerDeg;
        db[i] = m * std::cos(phi);
        phase[i] = m * std::sin(phi);
    }
}

double CurveValueAt(double f, const DataArray& freqs, const DataArray& values) {
    const int len = static_cast<int>(std::min(freqs.size(), values.size()));
    if (len == 0) return 0.0;
    if (len < 2) return values[0];
    const bool linear = freqs[0] <= 0.001;
    double pos;
    if (linear) {
        if (!(freqs[1] > 0.0)) return values[0];
        pos = std::trunc(f / freqs[1]);
    } else {
        // Mean step in ln f, which locates the segment without a search. On an axis of 10, 100,
        // 1000 Hz, f = 300 gives ln 30 / ln 10 = 1.48, so the segment starts at index 1.
        const double r = std::log(freqs[len - 1] / freqs[0]) / (len - 1);
        if (r == 0.0 || !std::isfinite(r)) return values[0];
        pos = f > 0.0 ? std::trunc(std::log(f / freqs[0]) / r) : 0.0;
    }
    // Clamped as a double first, so that no value is out of the integer range (NaN gives 0).
    const int i0 = pos >= len - 1 ? len - 1 : (pos > 0.0 ? static_cast<int>(pos) : 0);
    // From the last point upwards both indices name that point; below the first, the pair stays 0
    // and 1.
    const int i1 = std::min(i0 + 1, len - 1);
    if (linear) return InterpolateLinear(f, freqs[i0], values[i0], freqs[i1], values[i1]);
    return InterpolateLogX(f, freqs[i0], values[i0], freqs[i1], values[i1]);
}

} // namespace kel
