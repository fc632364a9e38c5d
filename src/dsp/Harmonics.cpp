#include "dsp/Harmonics.h"

#include "dsp/DataMath.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "dsp/TimeWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kel {

namespace {

AtomicSharedPtr<const DataArray> BinAxis;

// Start frequency of the sweep the harmonic offsets are measured on (48000 / 242844 Hz), and its end.
constexpr long double AdvanceF0 = 0.19765775559618520532L;
constexpr long double AdvanceF1 = 24000.0L - AdvanceF0;

constexpr double TraceThreshold = 1e-15;
constexpr double SumThreshold = 1e-12;
constexpr int MaxHarmonic = 50;
// Below this window weight at a peak, the peak is not where the cut expects it, and no correction is
// made rather than one that would lift noise.
constexpr double kMinPeakWeight = 0.25;
// The stretch of a harmonic cut's lead-in just before the harmonic's peak that is kept at full weight.
constexpr double kLeadInFlatSeconds = 0.0025;

// Power spectrum p in dB over `bins` bins: HarmonicFloorDB for bins 0 .. lowBins, for bins beyond p and
// for powers at or below threshold.
DataArray ToDB(const DataArray& p, size_t bins, long long lowBins, double threshold) {
    DataArray out(bins, HarmonicFloorDB);
    const size_t n = std::min(bins, p.size());
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<long long>(i) <= lowBins || !(p[i] > threshold)) continue;
        out[i] = PowerToDB(p[i]);
    }
    return out;
}

} // namespace

std::shared_ptr<const DataArray> HarmonicBinAxis(const RateConfig& rc) {
    const int segLen = rc.SweepSegLength;
    const double rate = rc.SweepSampleRate;
    const size_t bins = static_cast<size_t>(std::max(segLen, 0) / 2 + 1);
    auto axis = BinAxis.load();
    // Built once per segment length and rate: a rate change replaces the axis whole.
    if (axis && axis->size() == bins && (bins < 2 || (*axis)[1] == rate / segLen)) return axis;
    auto fresh = std::make_shared<DataArray>(bins);
    for (size_t i = 0; i < bins; ++i) (*fresh)[i] = segLen > 0 ? static_cast<double>(i) * rate / segLen : 0.0;
    axis = std::move(fresh);
    BinAxis.store(axis);
    return axis;
}

double HarmonicOrder(int N) {
    return N >= 2 && N <= MaxHarmonic ? static_cast<double>(N) : 1.0;
}

double HarmonicAdvance(int N, const RateConfig& rc) {
    const double n = HarmonicOrder(N);
    if (n == 1.0) return 0.0;
    const long double t = rc.SweepTimeScale[0];
    long double a = t / std::log(AdvanceF1 / AdvanceF0) * std::log(static_cast<long double>(n));
    if (a > 0.0L) {
        const double g = 10.0 * rc.RateFactor;
        a -= (g - g / n) / rc.SweepSampleRate;
    }
    return static_cast<double>(a);
}

double HarmonicWindow(int N, double Limit, const RateConfig& rc) {
    const int an = std::abs(N);
    if (an <= 1) return Limit;
    const double r = rc.SweepSampleRate;
    const double t = rc.SweepTimeScale[0];
    const double len = RoundHalfEven(r * t);
    if (!(len >= 1.0)) return Limit;
    const double f0 = r / len;
    const double l = std::log((r / 2.0 - f0) / f0);
    const double span = an == 2 ? t / l * std::log(2.0) : t / l * (std::log(an) - std::log(an - 1.0));
    return rc.StimuliLoaded ? span : std::min(Limit, span);
}

double UsableBandEdge(int Decimation, int Rate) {
    return std::min(0.485 * Rate, 0.485 * Rate / Decimation);
}

void DecimateSpectrum(DataArray& P, int N, const RateConfig& rc) {
    if (N < 1) return;
    const double m = RoundHalfEven(20000.0 * rc.RateFactor / N / rc.SweepSampleRate * rc.SweepSegLength);
    const size_t len = P.size();
    const size_t keep = m > 0.0 ? static_cast<size_t>(std::min(m, static_cast<double>(len))) : 0;
    for (size_t i = 0; i < keep; ++i) {
        const size_t from = static_cast<size_t>(N) * i;
        P[i] = from < len ? P[from] : 0.0;
    }
    for (size_t i = keep; i < len; ++i) P[i] = 0.0;
}

void CutHarmonicSpectrum(const DataArray& IR, DataArray& P, int Start, int Stop, int N, int Offset,
                         const RateConfig& rc, int Peak, std::uint8_t WindowKind) {
    const double rate = rc.SweepSampleRate;
    const long long segLen = std::max(rc.SweepSegLength, 0);
    const long long len = static_cast<long long>(IR.size());
    DataArray seg(static_cast<size_t>(segLen), 0.0);
    long long copied = 0;

    const double window = HarmonicWindow(N, (Stop - Start) / rate, rc);
    const double count = Trunc(rate * window);
    if (len > 0 && count >= 1.0) {
        const auto place = [len](long long i) {
            if (i < 0)
                i += len;
            else if (i > len - 1)
                i -= len;
            return std::clamp(i, 0LL, len - 1);
        };
        const long long first = place(-static_cast<long long>(Offset));
        const long long last =
            place(-static_cast<long long>(Offset) + static_cast<long long>(std::min(count, 1e15)) - 1);
        // Both the straight and the wrapped cut stop when the segment is full.
        const auto copyRange = [&](long long from, long long to) {
            for (long long i = from; i <= to && copied < segLen; ++i) seg[copied++] = IR[i];
        };
        // first == last with a one-sample window is that one sample (the wrapped branch would take the
        // whole response).
        if (first < last || (first == last && count < 2.0)) {
            copyRange(first, last);
        } else {
            copyRange(first, len - 1);
            copyRange(0, last);
        }
    }
    const int segStop = static_cast<int>(std::max(copied - 1, 0LL));
    const std::uint8_t kind = WindowKind;

    // Where the harmonic's own response peaks in the cut: its exact advance before the fundamental's
    // peak, which lies some way into the falling window.
    double peakWeight = 0.0;
    if (Peak >= 0 && len > 0 && copied >= 4 && HarmonicOrder(N) != 1.0) {
        const double n = HarmonicOrder(N);
        const double guard = 10.0 * rc.RateFactor;
        const double advance = rate * HarmonicAdvance(N, rc) + (guard - guard / n);
        double pos = std::fmod(Peak - advance + static_cast<double>(Offset), static_cast<double>(len));
        if (pos < 0.0) pos += static_cast<double>(len);
        peakWeight = WindowRangeWeight(static_cast<std::size_t>(rc.SweepSegLength), segStop, kind, pos);
        // The cut would start at full weight, a step wherever the lead-in before the peak is not 0: the
        // response's constant offset (its mean, which the deconvolution cannot keep: some 110 dB below
        // the fundamental, only 40 to 50 dB below a 5th harmonic 60 dB down) or the tails of the harmonic
        // before. A step spreads over the spectrum falling as 1/f and rides on the harmonic as a ripple
        // of up to 1 dB at the low end. The lead-in fades in instead; its last stretch before the peak
        // stays at full weight for the response's own onset.
        if (peakWeight > kMinPeakWeight) {
            const double flat = kLeadInFlatSeconds * rate;
            if (pos > 2.0 * flat) FadeIn(seg, static_cast<int>(pos - flat));
        }
    }
    SegmentPowerSpectrum(seg, P, 0, segStop, kind, rc);
    DecimateSpectrum(P, static_cast<int>(HarmonicOrder(N)), rc);

    // Shorter cuts (the higher orders) weight the harmonic's peak further below 1. Divided out, so that
    // the level read is the harmonic's, not the cut's.
    if (peakWeight > kMinPeakWeight)
        for (double& v : P) v /= peakWeight * peakWeight;
}

void HarmonicSpectra(int Count, int Start, int Stop, const DataArray& IR, DataArray& Fundamental,
                     DataArray& Total, HarmonicTraces& Traces, const RateConfig& rc) {
    const auto axis = HarmonicBinAxis(rc);
    const size_t bins = axis->size();
    const double rate = rc.SweepSampleRate;
    const int segLen = rc.SweepSegLength;
    const long long lowBins = RoundToInt(segLen / rate);

    SegmentPowerSpectrum(IR, Fundamental, Start, Stop, 5, rc);
    // The fundamental's peak lies inside its falling window as well: its weight there is divided out as
    // for each harmonic.
    const int peak = IR.empty() ? -1
                                : IndexOfMaxAbs(IR, std::max(Start, 0),
                                                std::min<int>(Stop, static_cast<int>(IR.size()) - 1));
    if (peak >= Start) {
        const int fundStop = std::min(Start + segLen - 1, Stop) - Start;
        const double w = WindowRangeWeight(static_cast<std::size_t>(segLen), fundStop, 5, peak - Start);
        if (w > kMinPeakWeight)
            for (double& v : Fundamental) v /= w * w;
    }
    DataArray total(bins, 0.0);

    DataArray p;
    const int last = std::min(Count, MaxHarmonic);
    for (int n = 2; n <= last; ++n) {
        const int offset = static_cast<int>(RoundToInt(HarmonicAdvance(n, rc) * rate));
        CutHarmonicSpectrum(IR, p, Start, Stop, n, offset, rc, peak);
        const int edgeOrder = n == 2 ? 2 : n - 1;
        const double edge = UsableBandEdge(edgeOrder, static_cast<int>(rate));
        long long k = TruncToInt(segLen * edge / rate);
        if (n == 2) ++k;
        const long long top =
            std::min({k, static_cast<long long>(p.size()) - 1, static_cast<long long>(bins) - 1});
        for (long long i = 1; i <= top; ++i) total[i] += p[i];
        Traces[static_cast<std::size_t>(std::min(n, 5) - 2)] = ToDB(p, bins, lowBins, TraceThreshold);
    }

    Fundamental = ToDB(Fundamental, bins, lowBins, SumThreshold);
    Total = ToDB(total, bins, lowBins, SumThreshold);
}

} // namespace kel
