/*
 * Locates the main peak of a circular impulse response and rejects it when the signal shortly
 * before it is too strong. FindImpulsePeak takes a candidate by mode or by magnitude, may move a
 * magnitude candidate to a later pulse at a fixed spacing, and finally compares its power with
 * MeanSquareBefore. Indices past either end wrap around.
 */
#include "dsp/PeakSearch.h"

#include "dsp/Rounding.h"

#include <cmath>

namespace kel {

namespace {

// Spacings of the photo-sync pulse train in samples (the pulses do not scale with the rate).
constexpr int kTrainFrom = 3420;
constexpr int kTrainTo = 3446;
constexpr int kWideFrom = 5430;
constexpr int kWideTo = 5450;

} // namespace

int IndexByPeakMode(const DataArray& a, int PeakSearchMode) {
    if (a.empty()) return 0;
    const int mode = PeakSearchMode;
    if (mode == 0) return IndexOfMaxAbs(a, 0, 0);
    int index = 0;
    if (mode == 2) {
        // The strict comparison keeps the first of equal minima and passes over NaN samples.
        double best = 1e100;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] < best) {
                best = a[i];
                index = static_cast<int>(i);
            }
    } else {
        double best = -1e100;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] > best) {
                best = a[i];
                index = static_cast<int>(i);
            }
    }
    return index;
}

int IndexOfMaxAbsWrapped(const DataArray& a, int from, int to, double& peak) {
    peak = 0.0;
    const long long l = static_cast<long long>(a.size());
    if (l == 0 || from > to) return -1;
    // Starting below zero lets a silent stretch still yield its first index.
    double best = -1.0;
    int index = -1;
    for (long long i = from; i <= to; ++i) {
        const long long k = ((i % l) + l) % l;
        const double v = std::fabs(a[k]);
        if (v > best) {
            best = v;
            index = static_cast<int>(k);
        }
    }
    peak = best;
    return index;
}

double MeanSquareBefore(const DataArray& a, int index, double ms, int SampleRate) {
    const long long l = static_cast<long long>(a.size());
    const long long b = RoundToInt(SampleRate * ms / 1000.0);
    if (l == 0 || b < 1) return 0.0;
    // At 48000 Hz and 4 ms, b is 192: the mean covers index-384 to index-193, leaving out the 192
    // samples just before the peak.
    long long k = ((index - 2 * b) % l + l) % l;
    double sum = 0.0;
    for (long long n = 0; n < b; ++n) {
        sum += a[k] * a[k];
        if (++k == l) k = 0;
    }
    return sum / static_cast<double>(b);
}

int FindImpulsePeak(const DataArray& ir, bool byMode, bool noSync, const PeakSearchSettings& settings) {
    if (ir.empty()) return -1;
    int peak;
    if (byMode) {
        peak = IndexByPeakMode(ir, settings.PeakSearchMode);
    } else {
        const int a = IndexOfMaxAbs(ir, 0, 0);
        peak = a;
        if (settings.PhotosyncActive && !noSync) {
            const double level = std::fabs(ir[a]) / 10;
            double p2 = 0.0;
            const int i2 = IndexOfMaxAbsWrapped(ir, a + kTrainFrom, a + kTrainTo, p2);
            if (std::fabs(p2) > level) {
                double p3 = 0.0;
                // The third pulse is measured against the second, not the first. With 1.0 at 1000
                // and 0.8 at 4433, it is sought in 7853..7879 and must exceed 0.08.
                const int i3 = IndexOfMaxAbsWrapped(ir, i2 + kTrainFrom, i2 + kTrainTo, p3);
                peak = std::fabs(p3) > std::fabs(ir[i2]) / 10 ? i3 : i2;
            } else {
                // The wide spacing is tried only when the train spacing shows no pulse; if it
                // fails too, the first peak stays.
                double p5 = 0.0;
                const int i5 = IndexOfMaxAbsWrapped(ir, a + kWideFrom, a + kWideTo, p5);
                if (std::fabs(p5) > level) peak = i5;
            }
        }
    }
    // A factor of 100 in power is 20 dB. An all-zero response gives 0 >= 0 and is rejected too.
    const double p = ir[peak] * ir[peak];
    if (100.0 * MeanSquareBefore(ir, peak, 4.0, settings.SampleRate) >= p) return -1;
    return peak;
}

} // namespace kel
