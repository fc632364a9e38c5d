/*
 * Holds the edits of the six equalizer sections and turns them into a target, summed responses and
 * exports. The setters limit a value, store it and mark the manual sections as changed.
 * PrepareEqData builds the grid, the average on it, the target and the boost limits, and has to
 * run before the responses over EqGrid mean anything. The curve, response and coefficient calls
 * first redesign SectionBiquads through DesignWorkingBiquads, so they follow the current edits and
 * rate. The covered span, set along with the target, limits the correction to frequencies that
 * have data.
 */
#include "curves/EqDesign.h"

#include "curves/AverageCurve.h"
#include "dsp/DataMath.h"
#include "dsp/FreqAxis.h"
#include "dsp/Spline.h"

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

bool ValidSection(int n) {
    return n >= 0 && n < EqSectionCount;
}

} // namespace

std::uint8_t EqKindOfIndex(int index) {
    switch (index) {
    case 1:
        return kBiquadHighShelf;
    case 2:
        return kBiquadLowShelf;
    default:
        return kBiquadPeaking;
    }
}

EqDesigner::EqDesigner() {
    for (int n = 0; n < EqSectionCount; ++n) {
        InitBiquad(SectionBiquads[n]);
        InitBiquad(TrialBiquads[n]);
        // The biquads start with the values of the default edits, so they agree before the first
        // design; a bypassed section is not designed and keeps what it has.
        SectionBiquads[n].FilterType = kBiquadPeaking;
        SectionBiquads[n].Freq = Edits[n].Freq;
        SectionBiquads[n].Q = Edits[n].Q;
        SectionBiquads[n].GainDB = Edits[n].GainDB;
    }
}

// ---- edits ----

double EqDesigner::ClampFreq(double f) const {
    // The upper limit moves with the rate: 20000 Hz at 48000, 40000 Hz at 96000.
    return std::clamp(f, FreqMin, MaxFrequency());
}
double EqDesigner::ClampQ(double q) {
    return std::clamp(q, EqQMin, EqQMax);
}
double EqDesigner::ClampGain(double g) {
    return std::clamp(g, -GainLimit, GainLimit);
}

bool EqDesigner::SetBiquadRate(double Rate) {
    if (Rate != 48000.0 && Rate != 96000.0 && Rate != 192000.0) return false;
    // The rate is stored before the loop because MaxFrequency reads it. Going down to 48000, a
    // section at 30000 Hz drops to 20000 Hz and its range is centred anew; sections within the
    // limit keep their range.
    rate_ = Rate;
    for (int n = 0; n < EqSectionCount; ++n) {
        if (Edits[n].Freq > MaxFrequency()) {
            Edits[n].Freq = MaxFrequency();
            CentreRange(n);
        }
    }
    // The manual sections' responses depend on the rate.
    EqManualDirty = true;
    return true;
}

// A section at 1000 Hz may move between about 812 and 1231 Hz. The ends themselves are not held to
// the frequency limits.
void EqDesigner::CentreRange(int n) {
    Sections[n].FreqLow = ShiftOctaves(Edits[n].Freq, -RangeOctaves);
    Sections[n].FreqHigh = ShiftOctaves(Edits[n].Freq, RangeOctaves);
}

void EqDesigner::SetKind(int n, int KindIndex) {
    if (!ValidSection(n)) return;
    Edits[n].KindIndex = std::clamp(KindIndex, 0, 2);
    EqManualDirty = true;
}

void EqDesigner::SetMode(int n, EqMode Mode) {
    if (!ValidSection(n)) return;
    Edits[n].Mode = Mode;
    // An Auto section gets its range centred on its frequency at the next evaluation.
    if (Mode == EqMode::Auto) Sections[n].FreqLow = -1.0;
    EqManualDirty = true;
}

void EqDesigner::SetAllModes(EqMode Mode) {
    for (int n = 0; n < EqSectionCount; ++n) SetMode(n, Mode);
}

void EqDesigner::SetFreq(int n, double Freq) {
    if (!ValidSection(n)) return;
    Edits[n].Freq = ClampFreq(Freq);
    CentreRange(n);
    EqManualDirty = true;
}

void EqDesigner::SetQ(int n, double Q) {
    if (!ValidSection(n)) return;
    Edits[n].Q = ClampQ(Q);
    EqManualDirty = true;
}

void EqDesigner::SetGain(int n, double GainDB) {
    if (!ValidSection(n)) return;
    Edits[n].GainDB = ClampGain(GainDB);
    EqManualDirty = true;
}

bool EqDesigner::AnyAuto() const {
    return std::any_of(Edits.begin(), Edits.end(),
                       [](const EqSectionEdits& e) { return e.Mode == EqMode::Auto; });
}

// ---- band, limits, target ----

void EqDesigner::SetBandStart(double v) {
    EqBandStart = std::min(v, BandStartMax);
    // The stop is pushed along rather than the start refused: a start of 800 Hz against a stop of
    // 700 Hz makes the stop 801.
    if (EqBandStop < EqBandStart) EqBandStop = EqBandStart + 1.0;
}

void EqDesigner::SetBandStop(double v) {
    EqBandStop = std::max(v, BandStopMin);
    // The smallest stop, 6 Hz, pushes the start to 5 Hz at the lowest, which stays positive for
    // the logarithmic axis.
    if (EqBandStop < EqBandStart) EqBandStart = EqBandStop - 1.0;
}

void EqDesigner::SetMaxCombined(double v) {
    EqMaxCombined = v;
    // The value set last wins: lowering the combined limit to 5 dB pulls a per-filter limit of 7
    // down to 5. With limits from a file the two are left independent.
    if (!BoostFromFile && EqMaxPerFilter > EqMaxCombined) EqMaxPerFilter = EqMaxCombined;
}

void EqDesigner::SetMaxPerFilter(double v) {
    EqMaxPerFilter = v;
    if (!BoostFromFile && EqMaxPerFilter > EqMaxCombined) EqMaxCombined = EqMaxPerFilter;
}

void EqDesigner::SetAverage(const DataArray& Freq, const DataArray& DB) {
    // Surplus entries of the longer array are dropped, so both copies have equal length. Grid data
    // stay as they were until PrepareEqData runs again.
    const std::size_t n = std::min(Freq.size(), DB.size());
    avgFreq_.assign(Freq.begin(), Freq.begin() + static_cast<std::ptrdiff_t>(n));
    avgDB_.assign(DB.begin(), DB.begin() + static_cast<std::ptrdiff_t>(n));
}

bool EqDesigner::PrepareEqData() {
    if (!HasAverage()) return false;
    // A local grid keeps the earlier EqGrid intact when the axis cannot be made.
    DataArray grid;
    if (!MakeLogAxis(EqGridPoints, grid, EqBandStart, EqBandStop)) return false;
    EqGrid = std::move(grid);
    SplineOnLogAxis(avgFreq_, avgDB_, EqGrid, EqAvgDB);
    // The target comes after the average's resampling because its level is taken from EqAvgDB on
    // this same grid.
    ComputeEqTarget();
    if (BoostFromFile && EqBoostFreqs.size() >= 2)
        SplineOnLogAxis(EqBoostFreqs, EqBoostFileDB, EqGrid, EqBoostLimit);
    else
        EqBoostLimit.assign(EqGrid.size(), EqMaxCombined);
    return true;
}

std::size_t EqDesigner::TargetCentreIndex() const {
    const double centre = std::sqrt(EqBandStart * EqBandStop);
    std::size_t c = EqGrid.size() / 2;
    for (std::size_t k = 1; k < EqGrid.size(); ++k) {
        if (EqGrid[k] > centre) {
            // Nearness is judged by ratio, as fits a logarithmic axis: a band of 20..700 Hz has
            // its centre at 118.3, and between neighbours 116 and 120 the ratios 1.020 and 1.014
            // pick 120.
            c = centre / EqGrid[k - 1] < EqGrid[k] / centre ? k - 1 : k;
            break;
        }
    }
    // The level there places the target: a level the spline made up beyond the data would misplace it.
    if (!covered_.empty()) c = std::clamp(c, covered_.First, covered_.Last - 1);
    return c;
}

void EqDesigner::UpdateCoverage() {
    // Resetting first means that each early exit, and a file sharing no range with the average,
    // leaves the span empty. An average of 30..500 Hz with a target file of 50..1000 Hz gives
    // 50..500.
    covered_ = {};
    if (EqGrid.empty() || avgFreq_.empty()) return;
    double lo = avgFreq_.front(), hi = avgFreq_.back();
    if (TargetFromFile && EqTargetFreqs.size() >= 2) {
        lo = std::max(lo, EqTargetFreqs.front());
        hi = std::min(hi, EqTargetFreqs.back());
    }
    if (lo <= hi) covered_ = SpanWithin(EqGrid, lo, hi);
}

// Relies on the span from the last ComputeEqTarget, while the frequencies in the text are worked
// out afresh; after a change of data the target must be computed first.
std::string EqDesigner::CoverageNote() const {
    if (EqGrid.empty() || avgFreq_.empty()) return {};
    if (covered_.size() == EqGrid.size()) return {};
    const bool file = TargetFromFile && EqTargetFreqs.size() >= 2;
    std::string data = file ? "the measured curve and the target file" : "the measured curve";
    double lo = avgFreq_.front(), hi = avgFreq_.back();
    if (file) {
        lo = std::max(lo, EqTargetFreqs.front());
        hi = std::min(hi, EqTargetFreqs.back());
    }
    if (covered_.empty())
        return "The band lies outside " + data + " (" +
               (lo <= hi ? FrequencyText(lo) + " to " + FrequencyText(hi) : std::string("no common range")) +
               "): nothing to correct.";
    std::string where;
    if (covered_.First > 0) where = "below " + FrequencyText(lo);
    if (covered_.Last < EqGrid.size())
        where += (where.empty() ? "" : " and ") + ("above " + FrequencyText(hi));
    return "The band reaches beyond " + data + " (" + FrequencyText(lo) + " to " + FrequencyText(hi) +
           "): nothing is corrected " + where + ".";
}

void EqDesigner::ComputeEqTarget() {
    targetCurve_.Clear();
    UpdateCoverage();
    if (EqGrid.empty() || EqAvgDB.size() != EqGrid.size()) return;
    if (TargetFromFile && EqTargetFreqs.size() >= 2) {
        SplineOnLogAxis(EqTargetFreqs, EqTargetFileDB, EqGrid, EqTargetDB);
    } else {
        EqTargetDB.assign(EqGrid.size(), 0.0);
        // The slope counts octaves from the first grid point, which keeps 0 dB. Only the shape
        // matters here, as the offset below sets the level.
        for (std::size_t i = 1; i < EqGrid.size(); ++i)
            EqTargetDB[i] = EqTargetSlope * OctavesBetween(EqGrid[i], EqGrid[0]);
    }
    // Without data in the band there is nothing to place the target against.
    if (covered_.empty()) return;
    const std::size_t c = TargetCentreIndex();
    double offset = EqLockedOffset;
    if (!LockTarget) {
        // With the target at -3 dB and the average at 82 dB at the centre, an EqTargetOffset of 2
        // gives 87, which puts the target at 84, 2 dB above the average. The offset is remembered
        // so that locking holds this level when the average or band changes.
        offset = EqTargetOffset - EqTargetDB[c] + EqAvgDB[c];
        EqLockedOffset = offset;
    }
    for (double& v : EqTargetDB) v += offset;
    for (std::size_t i = covered_.First; i < covered_.Last; ++i)
        if (EqGrid[i] >= EqBandStart && EqGrid[i] <= EqBandStop) targetCurve_.Add(EqGrid[i], EqTargetDB[i]);
    targetCurve_.Active = true;
}

// ---- responses ----

bool EqDesigner::DesignWorkingBiquads() {
    bool allStable = true;
    for (int n = 0; n < EqSectionCount; ++n) {
        const EqSectionEdits& e = Edits[n];
        // A skipped section keeps its old design and Stable flag, so callers must check the mode
        // as well as the flag.
        if (e.Mode == EqMode::Byp) continue;
        TBiquadExt& b = SectionBiquads[n];
        b.FilterType = EqKindOfIndex(e.KindIndex);
        b.Freq = e.Freq;
        b.Q = e.Q;
        b.GainDB = e.GainDB;
        // The loop goes on after a failure, so the remaining sections are still designed and
        // SummedResponse can use them.
        if (!DesignBiquadAtRate(b, rate_)) allStable = false;
    }
    return allStable;
}

CurveSeries EqDesigner::EqualizedCurve() {
    CurveSeries out;
    out.Active = true;
    if (!HasAverage()) return out;
    // Works on the average's own frequencies, so no grid is needed. Responses in dB simply add up
    // for sections in series.
    DataArray db = avgDB_;
    const bool allStable = DesignWorkingBiquads();
    for (int n = 0; n < EqSectionCount; ++n)
        if (Edits[n].Mode != EqMode::Byp && SectionBiquads[n].Stable)
            AddBiquadResponse(SectionBiquads[n], avgFreq_, db, rate_);
    if (!allStable) return out;
    out.X = avgFreq_;
    out.Y = std::move(db);
    return out;
}

bool EqDesigner::SummedResponse(bool IncludeAuto, DataArray& DB) {
    DB.assign(EqGrid.size(), 0.0);
    DesignWorkingBiquads();
    bool any = false;
    for (int n = 0; n < EqSectionCount; ++n) {
        const EqMode m = Edits[n].Mode;
        if (m == EqMode::Man || (IncludeAuto && m == EqMode::Auto)) {
            // An unstable section still counts as present though it adds nothing, so true can come
            // with a DB of zeros.
            any = true;
            if (SectionBiquads[n].Stable) AddBiquadResponse(SectionBiquads[n], EqGrid, DB, rate_);
        }
    }
    return any;
}

bool EqDesigner::ManualResponse(DataArray& DB) {
    return SummedResponse(false, DB);
}

bool EqDesigner::ActiveResponse(DataArray& DB) {
    return SummedResponse(true, DB);
}

// ---- exports ----

bool EqDesigner::ExportSections(std::vector<BiquadListSection>& Out) {
    Out.clear();
    if (!DesignWorkingBiquads()) return false;
    for (int n = 0; n < EqSectionCount; ++n) {
        BiquadListSection s;
        // Bypassed sections keep their place in the list, so on success there are six entries and
        // the section numbers hold.
        s.Bypassed = Edits[n].Mode == EqMode::Byp;
        if (!s.Bypassed) s.Biquad = SectionBiquads[n];
        Out.push_back(s);
    }
    return true;
}

std::vector<std::string> EqDesigner::IdealResponseLines() {
    if (!PrepareEqData()) return {};
    std::size_t i = 0, j = 0;
    if (!EqResponseBand(EqGrid, EqBandStart, EqBandStop, i, j)) return {};
    if (EqAvgDB.size() != EqGrid.size() || EqTargetDB.size() != EqGrid.size()) return {};
    // Only where there is data: a correction beyond it would answer a level the spline made up.
    if (covered_.empty()) return {};
    // i and j are both inclusive while the span's Last is one past the end, hence the -1.
    i = std::max(i, covered_.First);
    j = std::min(j, covered_.Last - 1);
    // Three points are the least: i = 10 with j = 11 gives no lines, j = 12 does.
    if (i + 1 >= j) return {};
    return EqResponseFileLines(EqGrid, EqTargetDB, EqAvgDB, i, j);
}

} // namespace kel
