/*
 * Fits equalizer sections so that the averaged curve comes close to its target, by a Rosenbrock
 * search over the frequency, gain and Q of the Auto sections. Start computes the deviation, seeds
 * the sections if asked and loads the parameters; OptimizerStep is then called repeatedly, and
 * EvaluateSections scores each trial. When progress stalls, sections with little gain move to the
 * largest remaining deviations and the search restarts. RosenPars and params_ share a numbering
 * from 1, and EqErrorCode carries the reason of a failed start to StartMessage.
 */
#include "curves/EqDesign.h"

#include "dsp/DataMath.h"
#include "dsp/FreqAxis.h"
#include "io/DataMathText.h"

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

// An error this small is a curve already on its target: nothing is left to search for.
constexpr double kConvergedError = 1e-6;
// Initial steps: a frequency moves by a thirtieth of itself, a gain by 1 dB, a Q by 0.05.
constexpr double kGainStep = 1.0;
constexpr double kQStep = 0.05;
constexpr int kKeepStep = 9; // a step mode the optimiser leaves alone (the Q step is set here)

} // namespace

// Stores the deviation from the target as an amplitude ratio: 1.0 is on target, and a curve 6 dB
// too high gives about 2.0. Arrays that do not match the grid leave every ratio at 1.0.
void EqDesigner::ComputeEqRatio() {
    // Beyond the data the curve counts as on its target: the search keeps the equalizer flat there.
    EqRatio.assign(EqGrid.size(), 1.0);
    if (EqAvgDB.size() != EqGrid.size() || EqTargetDB.size() != EqGrid.size()) return;
    const IndexSpan data = Covered();
    for (std::size_t k = data.First; k < data.Last && k < EqGrid.size(); ++k)
        EqRatio[k] = DBToAmplitude(EqAvgDB[k] - EqTargetDB[k]);
}

// Finds the inclusive index range of the EQ band, narrowed to the measured data. With fully
// covered points at 10, 20, 40 and 80 Hz and a band of 15 to 50 Hz, lo is 1 and hi is 2.
void EqDesigner::GridBand(std::size_t& lo, std::size_t& hi) const {
    const std::size_t n = EqGrid.size();
    lo = 0;
    while (lo < n && EqGrid[lo] < EqBandStart) ++lo;
    if (lo == n) lo = 0;
    hi = n == 0 ? 0 : n - 1;
    for (std::size_t k = lo; k < n; ++k) {
        if (EqGrid[k] > EqBandStop) {
            hi = k == 0 ? 0 : k - 1;
            break;
        }
    }
    // Sections are placed only where there is data.
    const IndexSpan data = Covered();
    if (!data.empty()) {
        lo = std::max(lo, data.First);
        hi = std::min(hi, data.Last - 1);
    }
}

// Gives every Auto section an equal share of the band's points and a gain that cancels the
// deviation in the middle of that share. It reads EqRatio, so ComputeEqRatio must run first.
void EqDesigner::SeedAutoSections() {
    if (EqGrid.empty() || EqRatio.size() != EqGrid.size() || Covered().empty()) return;
    DataArray W = EqRatio;
    DataArray manual;
    if (ManualResponse(manual))
        for (std::size_t k = 0; k < W.size(); ++k) W[k] *= DBToAmplitude(manual[k]);
    std::size_t lo = 0, hi = 0;
    GridBand(lo, hi);
    int count = 0;
    for (const EqSectionEdits& e : Edits) count += e.Mode == EqMode::Auto ? 1 : 0;
    const double share = count > 0 ? static_cast<double>(hi - lo + 1) / count : 0.0;
    // Consecutive shares of the band: each section starts where the one before ended.
    std::size_t start = lo;
    for (int n = 0; n < EqSectionCount; ++n) {
        if (Edits[n].Mode != EqMode::Auto) {
            // A limit of -1 means no range yet: EvaluateSections sets one around the trial
            // frequency if the section is searched later.
            Sections[n].FreqLow = Sections[n].FreqHigh = -1.0;
            continue;
        }
        // With lo 0, hi 99 and four sections the share is 25 points, giving 0-25, 25-50, 50-75 and
        // 75-99; the min keeps the last one inside the band.
        const std::size_t end = std::min(hi, start + static_cast<std::size_t>(std::nearbyint(share)));
        const auto mid = static_cast<std::size_t>(std::nearbyint((start + end) * 0.5));
        Edits[n].Freq = ClampFreq(std::sqrt(EqGrid[start] * EqGrid[end]));
        Edits[n].GainDB = ClampGain(-AmplitudeToDB(W[mid]));
        Edits[n].Q = 2.0;
        Sections[n].FreqLow = EqGrid[start];
        Sections[n].FreqHigh = EqGrid[end];
        start = end;
    }
}

// Moves the sections listed in EqWeakSections to where the curve is still furthest off, taking
// zones of one-sided deviation by largest area first. The list must be filled beforehand; sections
// left without a zone keep their settings.
void EqDesigner::ReseedWeakSections() {
    EqZones.clear();
    if (EqGrid.empty() || EqRatio.size() != EqGrid.size() || Covered().empty()) return;
    DataArray W = EqRatio;
    DataArray active;
    if (ActiveResponse(active))
        for (std::size_t k = 0; k < W.size(); ++k) W[k] *= DBToAmplitude(active[k]);
    std::size_t lo = 0, hi = 0;
    GridBand(lo, hi);

    // Runs of points on one side of the target; each zone's peak is its point of largest deviation.
    auto close = [&](std::size_t s, std::size_t e, std::size_t peak, double area) {
        EqZone z;
        z.FreqStart = EqGrid[s];
        z.FreqEnd = EqGrid[e];
        z.FreqPeak = EqGrid[peak];
        z.Area = area;
        z.GainDB = -AmplitudeToDB(W[peak]);
        EqZones.push_back(z);
    };
    std::size_t zs = lo, peak = lo;
    bool above = W[lo] >= 1.0;
    double area = 0.0;
    for (std::size_t k = lo + 1; k <= hi; ++k) {
        const bool side = W[k] >= 1.0;
        if (side != above) {
            // Point k opens the next zone, but its own deviation is not added to the area. A zone
            // of one point therefore has area 0 and is never picked below.
            close(zs, k - 1, peak, area);
            zs = peak = k;
            above = side;
            area = 0.0;
            continue;
        }
        area += std::fabs(W[k] - 1.0);
        if (std::fabs(W[k] - 1.0) > std::fabs(W[peak] - 1.0)) peak = k;
    }
    close(zs, hi, peak, area); // the zone still open at the band's end takes part too

    for (;;) {
        // Sections without any gain go first, then the one with the smallest gain, so little of
        // the present correction is given up.
        EqWeakSection* weak = nullptr;
        for (EqWeakSection& w : EqWeakSections)
            if (!w.Used && w.AbsGain == 0.0) {
                weak = &w;
                break;
            }
        if (weak == nullptr) {
            double smallest = 1e20;
            for (EqWeakSection& w : EqWeakSections)
                if (!w.Used && w.AbsGain < smallest) {
                    smallest = w.AbsGain;
                    weak = &w;
                }
        }
        EqZone* zone = nullptr;
        double largest = 0.0;
        for (EqZone& z : EqZones)
            if (z.Section < 0 && z.Area > largest) {
                largest = z.Area;
                zone = &z;
            }
        if (weak == nullptr || zone == nullptr) break;
        const int n = weak->Section;
        zone->Section = n;
        Edits[n].Freq = ClampFreq(zone->FreqPeak);
        Edits[n].GainDB = ClampGain(std::min(EqMaxPerFilter, zone->GainDB));
        Edits[n].Q = 2.0;
        // The zone's edges become the frequency limits of the section, which keeps the search from
        // drifting into a neighbouring zone.
        Sections[n].FreqLow = zone->FreqStart;
        Sections[n].FreqHigh = zone->FreqEnd;
        weak->Used = true;
    }
}

void EqDesigner::ResetStep(RosenPar& p, int kind) const {
    switch (kind) {
    case 0:
        p.Step = p.Value / 30.0;
        break;
    case 1:
        p.Step = kGainStep;
        break;
    default:
        p.Step = kQStep;
        break;
    }
}

bool EqDesigner::Start(bool Seed) {
    EqOptimizing = true;
    EqErrorCode = EqErrNone;
    RestartFailed = false;
    Ticks = 0;
    ComputeEqRatio();
    if (Seed) SeedAutoSections();
    EqFailures = 0;
    return InitAutoEQ();
}

bool EqDesigner::InitAutoEQ() {
    EqOptimizing = true;
    return StartSearch(false);
}

// Restarts from within a running search: unlike InitAutoEQ it does not set EqOptimizing, keeps any
// stop request and gets a shorter stall limit.
bool EqDesigner::StartOptimizer() {
    return StartSearch(true);
}

// Loads the sections into the optimiser and scores the starting point. Returns false, with
// EqOptimizing cleared, if there is no Auto section, no data in reach or a start value outside its
// limits.
bool EqDesigner::StartSearch(bool Restart) {
    // Element 0 is a filler, so parameters run from 1 to RosenCount in both arrays.
    RosenPars.assign(1, RosenPar{});
    params_.assign(1, ParamInfo{});
    RosenCount = 0;
    for (int n = 0; n < EqSectionCount; ++n) {
        EqSectionEdits& e = Edits[n];
        e.GainDB = std::min(EqMaxPerFilter, e.GainDB);
        e.Q = ClampQ(e.Q);
        TEqSection& s = Sections[n];
        s.Kind = EqKindOfIndex(e.KindIndex);
        s.Freq = e.Freq;
        s.Gain = e.GainDB;
        s.Q = e.Q;
        if (e.Mode != EqMode::Auto) continue;
        // Frequency, gain and Q take three places in a row: two Auto sections use 1 to 3 and 4 to
        // 6. EvaluateSections relies on this order.
        s.FirstParam = RosenCount + 1;
        const double values[3] = {s.Freq, s.Gain, s.Q};
        for (int kind = 0; kind < 3; ++kind) {
            RosenPar p;
            p.Value = values[kind];
            p.Index = ++RosenCount;
            p.StepMode = kind == 0 ? 0 : kind == 1 ? 1 : kKeepStep;
            if (kind == 2) p.Step = kQStep;
            RosenPars.push_back(p);
            params_.push_back({n, kind});
        }
    }
    for (int i = 1; i <= RosenCount; ++i) RosenbrockInit(RosenPars[i], RosenCount);
    for (int n = 0; n < EqSectionCount; ++n) {
        InitBiquad(TrialBiquads[n]);
        TrialBiquads[n].FilterType = Sections[n].Kind;
    }
    // The start may have lowered a manual section's gain or Q.
    EqManualDirty = true;
    // Nothing measured in the band: nothing to search for.
    if (RosenCount >= 1 && Covered().empty()) {
        EqErrorCode = EqErrNoData;
        EqOptimizing = false;
        return false;
    }
    if (RosenCount >= 1 && EvaluateSections()) {
        EqBestError = EqRefError = EqError;
        // Two Auto sections make six parameters, so 300 trials may fail after a first start, or
        // 180 after a restart, before progress is judged.
        EqStallLimit = RosenCount * (Restart ? 30 : 50);
        if (!Restart) EqStopRequest = false;
        // Already on the target: there is nothing to search for (and no ratio to test a stall by).
        if (EqError <= kConvergedError) EqOptimizing = false;
        return true;
    }
    if (RosenCount < 1) EqErrorCode = EqErrNoSections;
    EqOptimizing = false;
    return false;
}

// Adds up the section responses in dB and sums the remaining deviation over the grid. EqErrorCode
// is set before each check, so an early return leaves its reason behind. EqError is then still 0,
// so callers must test the result before comparing errors.
bool EqDesigner::EvaluateSections() {
    EqError = 0.0;
    DataArray W;
    // The summed response of the manual sections is cached and reused until they are marked as
    // changed. If one of them fails, the flag stays set and the next call checks them again.
    if (EqManualDirty) {
        W.assign(EqGrid.size(), 0.0);
        for (int n = 0; n < EqSectionCount; ++n) {
            const EqSectionEdits& e = Edits[n];
            if (e.Mode != EqMode::Man) continue;
            TBiquadExt& b = TrialBiquads[n];
            b.FilterType = EqKindOfIndex(e.KindIndex);
            b.Freq = e.Freq;
            EqErrorCode = EqErrBoost;
            if (e.GainDB > EqMaxPerFilter || std::fabs(e.GainDB) > GainLimit) return false;
            b.GainDB = e.GainDB;
            EqErrorCode = EqErrQ;
            if (e.Q < EqQMin || e.Q > EqQMax) return false;
            b.Q = e.Q;
            EqErrorCode = EqErrUnstable;
            if (!DesignBiquadAtRate(b, rate_)) return false;
            AddBiquadResponse(b, EqGrid, W, rate_);
        }
        EqManualDirty = false;
        EqManualCache = W;
    } else {
        W = EqManualCache;
        W.resize(EqGrid.size(), 0.0);
    }
    for (int n = 0; n < EqSectionCount; ++n) {
        if (Edits[n].Mode != EqMode::Auto) continue;
        TEqSection& s = Sections[n];
        const int p = s.FirstParam;
        if (p < 1 || p + 2 > RosenCount) continue;
        const double f = RosenPars[p].Trial;
        // The range is set around the first trial frequency and then stays put, so later trials
        // cannot shift it step by step.
        if (s.FreqLow <= 0.0) {
            s.FreqLow = ShiftOctaves(f, -RangeOctaves);
            s.FreqHigh = ShiftOctaves(f, RangeOctaves);
        }
        EqErrorCode = EqErrFrequency;
        // Never past what the frequency edit can show, whatever the range.
        if (f < s.FreqLow || f > s.FreqHigh || f < FreqMin || f > MaxFrequency()) return false;
        const double gain = RosenPars[p + 1].Trial;
        EqErrorCode = EqErrBoost;
        // A cut deeper than the gain edit can show fails as a boost above the maximum does.
        if (gain > EqMaxPerFilter || gain < -GainLimit) return false;
        const double q = RosenPars[p + 2].Trial;
        EqErrorCode = EqErrQ;
        if (q < EqQMin || q > EqQMax) return false;
        TBiquadExt& b = TrialBiquads[n];
        b.FilterType = s.Kind;
        b.Freq = f;
        b.GainDB = gain;
        b.Q = q;
        EqErrorCode = EqErrUnstable;
        if (!DesignBiquadAtRate(b, rate_)) return false;
        AddBiquadResponse(b, EqGrid, W, rate_);
    }
    const std::size_t n = std::min(W.size(), EqRatio.size());
    // A ratio of 2.0 without correction adds 1.0, and a 6 dB cut brings that to almost 0. A dip to
    // 0.5 adds only 0.5, so peaks weigh more than dips of the same size in dB.
    for (std::size_t k = 0; k < n; ++k) EqError += std::fabs(DBToAmplitude(W[k]) * EqRatio[k] - 1.0);
    EqErrorCode = EqErrNone;
    return true;
}

void EqDesigner::WriteParamsToControls() {
    for (int i = 1; i <= RosenCount; ++i) {
        EqSectionEdits& e = Edits[params_[i].Section];
        const double v = RosenPars[i].Value;
        switch (params_[i].Kind) {
        case 0:
            e.Freq = ClampFreq(v);
            break;
        case 1:
            e.GainDB = ClampGain(v);
            break;
        default:
            e.Q = ClampQ(v);
            break;
        }
    }
}

// Runs one sweep with at most one trial per parameter, keeping only trials that lower the best
// error. Returns true when the section settings may have changed.
bool EqDesigner::OptimizerStep() {
    if (!EqOptimizing || RosenCount < 1) return false;
    ++Ticks;
    bool changed = false;
    for (int i = 1; i <= RosenCount; ++i) {
        RosenbrockTrialPoint(RosenPars, RosenCount, i);
        const bool ok = EvaluateSections();
        if (ok && EqError < EqBestError) {
            RosenbrockSuccess(RosenPars, RosenCount, i);
            WriteParamsToControls();
            EqBestError = EqError;
            changed = true;
            continue;
        }
        RosenbrockFailure(RosenPars, RosenCount, i);
        // A success does not reset this count: failures add up until the limit is passed.
        if (++EqFailures <= EqStallLimit) continue;
        if (EqRefError <= kConvergedError || EqBestError <= kConvergedError) {
            EqOptimizing = false;
            return changed;
        }
        // Less than 5 percent gained since the last check counts as a stall. From a reference of
        // 40, an error of 39 gives 0.975 and leads to a reseed if a section is weak; 30 gives 0.75
        // and becomes the new reference.
        if (ok && EqError / EqRefError > 0.95) {
            EqWeakSections.clear();
            for (int n = 0; n < EqSectionCount; ++n)
                if (Edits[n].Mode == EqMode::Auto && std::fabs(Edits[n].GainDB) < 1.5)
                    EqWeakSections.push_back({n, false, std::fabs(Edits[n].GainDB)});
            if (!EqWeakSections.empty()) {
                ReseedWeakSections();
                EqRefError = EqError;
                EqFailures = 0;
                RestartFailed = !StartOptimizer(); // the window shows StartMessage()
                // StartOptimizer has rebuilt RosenPars, so the sweep ends here instead of going on
                // with the old state.
                return true;
            }
        }
        EqFailures = 0;
        // After a failed evaluation EqError is partial: the last accepted error stands for it.
        EqRefError = std::max(ok ? EqError : EqBestError, 1.0);
    }
    // Once the directions are turned, steps and marks belonging to the old ones no longer apply
    // and are set afresh from the present values.
    if (RosenbrockAllTried(RosenPars, RosenCount)) {
        RosenbrockRotate(RosenPars, RosenCount);
        for (int i = 1; i <= RosenCount; ++i) {
            ResetStep(RosenPars[i], params_[i].Kind);
            RosenPars[i].Succeeded = RosenPars[i].Failed = false;
        }
    }
    if (EqBestError <= kConvergedError) EqOptimizing = false;
    return changed;
}

void EqDesigner::Stop() {
    EqOptimizing = false;
    EqStopRequest = true;
}

// Puts the code left by a failed start into words. After a successful evaluation the code is
// EqErrNone, which gives the default text.
std::string EqDesigner::StartMessage() const {
    switch (EqErrorCode) {
    case EqErrFrequency:
        return "Initial frequency out of range";
    case EqErrBoost: {
        std::string s;
        FloatToStrTrimmed(1, s, EqMaxPerFilter);
        return "Starting section settings violate maximum specified boost of " + s + "dB !";
    }
    case EqErrUnstable:
        return "Initial filter settings are unstable!";
    case EqErrNoSections:
        return "No sections selected for optimization!";
    case EqErrQ:
        return "Q for section is out of allowed range";
    case EqErrNoData:
        return "No measured data within the EQ band!";
    default:
        return "unknown initial error";
    }
}

} // namespace kel
