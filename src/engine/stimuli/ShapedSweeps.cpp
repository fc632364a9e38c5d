/*
 * Builds sweeps that are altered before playback, starting each time from the plain logarithmic
 * sweep. Two of the makers run filters over the samples in time order; the third works on the
 * spectrum, multiplying it by the inverse of a measured response and transforming back. The
 * publishing functions choose the parameters from the current rate, build into a local array and
 * store it whole in the session's stimulus state, where the output path picks it up.
 */
#include "engine/stimuli/ShapedSweeps.h"

#include "dsp/DataMath.h"
#include "dsp/FFT.h"
#include "dsp/LogSweep.h"
#include "dsp/RateConfig.h"
#include "dsp/SpectrumOps.h"
#include "dsp/Spline.h"
#include "engine/stimuli/StimulusState.h"
#include "io/FrdFile.h"

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

// Runs a fresh filter built from Row at FilterRate over the whole of X; a row that gives no filter
// leaves X alone.
void FilterWhole(DataArray& X, const TSweepFilterRow& Row, double FilterRate) {
    TBiquadD f;
    InitSweepFilter(f);
    f.Freq = Row.Freq;
    f.Q = Row.Q;
    f.GainDB = Row.GainDB;
    f.Kind = Row.Kind;
    f.Rate = FilterRate;
    if (!DesignSweepFilter(f)) return;
    RunSweepFilter(X, f, 0, static_cast<int>(X.size()) - 1);
}

bool IsPowerOfTwo(int n) {
    // Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
    // Values below 4 are refused.
    return n >= 4 && (n & (n - 1)) == 0;
}

// The correction per bin (0..N/2) that flattens the response (Freq, DB) between FLow and FHigh and is
// 1.0 outside; False when the response gives none.
bool FlatteningCorrection(const DataArray& freq, const DataArray& db, int n, int rate, double fLow,
                          double fHigh, DataArray& corr) {
    if (freq.empty()) return false;
    // Sorting works on copies, so the caller's curve keeps its order.
    DataArray f = freq, d = db, unused;
    SortCurvePoints(f, d, unused);
    const int bins = n / 2 + 1;
    DataArray axis(bins);
    // With n = 8 at 48000 Hz, bin 1 lies at 6000 Hz and bin 4, the last, at 24000 Hz.
    for (int i = 0; i < bins; ++i) axis[i] = static_cast<double>(i) * rate / n;
    DataArray level;
    SplineOnLogAxis(f, d, axis, level);

    corr.assign(bins, 1.0);
    int first = -1;
    for (int i = 0; i < bins; ++i) {
        if (axis[i] < fLow || axis[i] > fHigh) continue;
        corr[i] = 1.0 / DBToAmplitude(level[i]);
        if (first < 0) first = i;
    }
    // The band joins the unity parts at FLow: divide by the band's first (positive) value, never by a
    // negative stand-in that would flip the band's polarity.
    if (first >= 0 && corr[first] > 0.0 && std::isfinite(corr[first])) {
        // The divisor is copied first because the loop starts at this very bin and sets it to 1.
        // Corrections of 0.5 and 0.25 become 1 and 0.5.
        const double ref = corr[first];
        for (int i = first; i < bins; ++i)
            if (axis[i] <= fHigh) corr[i] /= ref;
    }
    return true;
}

} // namespace

void MakeBandLimitedSweep(DataArray& Out, int N, const TSweepFilterRow& F1, int Tail, int Rate,
                          const TSweepFilterRow& F2, const TSweepFilterRow& F3, const TSweepFilterRow& F4) {
    GenerateLogSweep(Out, N, Rate, Tail);
    const double limit = 0.45 * Rate;
    const double filterRate = CurrentRate()->SampleRate;
    // The filters go in pairs: one row at or above the limit, 21600 Hz at a Rate of 48000, drops
    // its partner as well.
    if (limit > F1.Freq && limit > F3.Freq) {
        FilterWhole(Out, F1, filterRate);
        FilterWhole(Out, F3, filterRate);
    }
    if (limit > F4.Freq && limit > F2.Freq) {
        FilterWhole(Out, F4, filterRate);
        FilterWhole(Out, F2, filterRate);
    }
}

void PublishLevelSweep(double Start, double Stop, bool FrequencyResponsePage) {
    const RateSnapshot rc = CurrentRate();
    const int k = std::max(1, rc->RateFactor);
    // Each shelf is passed twice below, low as F1 and F3 and high as F2 and F4, so its gain in dB
    // counts double. At 48000 Hz a Stop of 20000 puts the high shelf at 26952 Hz, above the limit,
    // and both of its passes are left out.
    const TSweepFilterRow low{Start / 22.31027, 0.707, -100.0, 6};
    const TSweepFilterRow high{Stop * 1.3476, 0.707, -6.0, 7};
    DataArray out;
    if (FrequencyResponsePage) {
        MakeBandLimitedSweep(out, rc->BlockLength, low, 9600 * k, rc->SampleRate, high, low, high);
        // A buffer being filled keeps the array it has already loaded; the new one is seen at the
        // next load.
        Stimulus().StimulusBufB.store(std::make_shared<const DataArray>(std::move(out)));
    } else {
        MakeBandLimitedSweep(out, 8 * rc->BlockLength, low, 19200 * k, rc->SampleRate, high, low, high);
        Stimulus().SweepStimulusAlt.store(std::make_shared<const DataArray>(std::move(out)));
    }
}

void MakeCalSweep(DataArray& Out, int N, const TSweepFilterRow& F1, int Tail, int Rate, double LevelDB,
                  const TSweepFilterRow& F2, const TSweepFilterRow& F3) {
    GenerateLogSweep(Out, N, Rate, Tail);
    const double gain = DBToAmplitude(LevelDB);
    for (double& v : Out) v *= gain;
    const double limit = 0.45 * Rate;
    // Each row is judged by itself here, not in pairs. The station's 31112.7 Hz shelf is therefore
    // left out at 48000 Hz, where the limit is 21600, and used at 96000 Hz, where it is 43200.
    for (const TSweepFilterRow* row : {&F1, &F2, &F3})
        if (row->Freq < limit) FilterWhole(Out, *row, Rate);
}

void PublishCalStationSweep() {
    const RateSnapshot rc = CurrentRate();
    const int k = std::max(1, rc->RateFactor);
    const TSweepFilterRow highShelf{31112.7, 0.8, 3.0, 7};
    const TSweepFilterRow peak{3000.0, 0.8, 2.0, 5};
    const TSweepFilterRow lowShelf{89.1905, 0.8, 5.0, 6};
    DataArray out;
    // The length must stay equal to the one FillOutputBlock expects, 262144 times the rate factor;
    // otherwise each buffer would trigger a rebuild and play silence.
    MakeCalSweep(out, 262144 * k, highShelf, 19200 * k, rc->SampleRate, -6.0, peak, lowShelf);
    Stimulus().CalStationSweep.store(std::make_shared<const DataArray>(std::move(out)));
}

void InstallCalStationSweep() {
    Stimulus().CalStationSweepBuilder.store(&PublishCalStationSweep);
    PublishCalStationSweep();
}

void MakeFlattenedSweep(DataArray& Out, int N, int Rate, int Tail, const std::string& FileName, double FLow,
                        double FHigh) {
    // The plain sweep is in place from here on, and Out is replaced only by the last statement, so
    // each early return leaves it usable.
    GenerateLogSweep(Out, N, Rate, Tail);
    if (!IsPowerOfTwo(N) || Rate <= 0) return;

    DataArray freq, db, phase;
    std::string h1, h2;
    try {
        if (!LoadFRDFile(freq, db, phase, FileName, h1, h2)) return;
    } catch (const FileOpenError&) {
        return;
    }
    DataArray corr;
    if (!FlatteningCorrection(freq, db, N, Rate, FLow, FHigh, corr)) return;

    const SineTablePtr table = MakeSineTable(N);
    DataArray re = Out, im(N, 0.0);
    FFTKernel(re.data(), im.data(), *table, true);
    // The correction is purely real, so positive factors change the amplitudes and leave the
    // phases, and with them the timing of the sweep, alone.
    const DataArray corrIm(corr.size(), 0.0);
    if (!ComplexMultiplySpectra(re, im, corr, corrIm, 1, N / 2)) return;
    FFTKernel(re.data(), im.data(), *table, false);

    double peak = 0.0;
    for (double v : re) peak = std::max(peak, std::fabs(v));
    // A peak of zero or infinity cannot be used as a divisor, so the plain sweep stays. Otherwise
    // any constant factor from the transforms cancels in the division: with a peak of 2.5, a
    // sample of -2.5 becomes -1.
    if (!(peak > 0.0) || !std::isfinite(peak)) return;
    for (double& v : re) v /= peak;
    Out = std::move(re);
}

} // namespace kel
