#pragma once
// The equalizer designer's model: six biquad sections placed against the average curve so that it
// follows a target, and the automatic placement by a rotating-coordinate direct search over the Auto
// sections' frequency, gain and Q. No Qt: the window (BiQuadControls) mirrors the edits and draws what
// this computes; tests drive it directly and tick the search by hand. The edits, target, responses and
// exports are in EqDesign.cpp, the search in EqDesignSearch.cpp.
//
// The designer owns its DSP rate: a rate set-up of the engine never changes it, so what is drawn and what
// is exported are designed at the rate the user chose.
//
// Window thread only.

#include "curves/CurvePoints.h"
#include "dsp/BiQuads.h"
#include "dsp/Rosenbrockpas.h"
#include "io/EqTextFiles.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kel {

inline constexpr int EqSectionCount = 6;
inline constexpr int EqGridPoints = 250;

// The section modes of the radio groups "Man", "Byp", "Auto".
enum class EqMode { Man = 0, Byp = 1, Auto = 2 };

// The kind box items "PEQ", "High Shelf", "Low Shelf" and their biquad kinds.
std::uint8_t EqKindOfIndex(int index);

// What a section's controls show.
struct EqSectionEdits {
    int KindIndex = 0; // 0 "PEQ", 1 "High Shelf", 2 "Low Shelf"
    EqMode Mode = EqMode::Man;
    double Freq = 1000.0; // Hz
    double Q = 1.0;
    double GainDB = 0.0;
};

// The search's bookkeeping of one section.
struct TEqSection {
    std::uint8_t Kind = kBiquadPeaking;
    double Freq = 0.0, Gain = 0.0, Q = 0.0; // the edits when the search was (re)started
    double FreqLow = -1.0, FreqHigh = -1.0; // the range the frequency must stay in; FreqLow <= 0: not set
    int FirstParam = 0;
};

struct EqZone {
    double FreqStart = 0.0, FreqEnd = 0.0, FreqPeak = 0.0;
    double Area = 0.0;
    double GainDB = 0.0;
    int Section = -1;
};

struct EqWeakSection {
    int Section = 0;
    bool Used = false;
    double AbsGain = 0.0;
};

// Reasons of an evaluation failure.
enum EqErrorCodes : int {
    EqErrNone = -1,
    EqErrFrequency = 0,
    EqErrBoost = 1,
    EqErrUnstable = 2,
    EqErrNoSections = 3,
    EqErrQ = 4,
    EqErrNoData = 5, // the band holds no measured point
};

class EqDesigner {
public:
    // Limits of the edits.
    static constexpr double FreqMin = 5.0;
    static constexpr double GainLimit = 25.0;
    static constexpr double EqQMin = 0.1;
    static constexpr double EqQMax = 20.0;
    static constexpr double BandStartMax = 19000.0;
    static constexpr double BandStopMin = 6.0;
    // Half a section's frequency range in octaves around its frequency.
    static constexpr double RangeOctaves = 0.3;

    EqDesigner();

    // ---- the edits (index 0..5 for sections 1..6) ----
    std::array<EqSectionEdits, EqSectionCount> Edits;
    // The working biquads: designed from the edits at the DSP rate; what is drawn and exported.
    std::array<TBiquadExt, EqSectionCount> SectionBiquads;
    // The search's trial biquads, apart from the working ones.
    std::array<TBiquadExt, EqSectionCount> TrialBiquads;
    std::array<TEqSection, EqSectionCount> Sections;

    double EqBandStart = 20.0, EqBandStop = 700.0;
    double EqTargetSlope = 0.0, EqTargetOffset = 0.0, EqLockedOffset = 0.0;
    bool LockTarget = false;
    bool TargetFromFile = false; // "Define Target Curve": "FRD file" (else "Slope")
    bool BoostFromFile = false;  // "Gain Boost Limits": "FRD file" (else "Fixed")
    double EqMaxPerFilter = 7.0, EqMaxCombined = 7.0;

    DataArray EqGrid, EqAvgDB, EqTargetDB, EqRatio, EqBoostLimit;
    DataArray EqTargetFreqs, EqTargetFileDB, EqBoostFreqs, EqBoostFileDB;

    // ---- the DSP rate ----
    double BiquadRate() const { return rate_; }
    double MaxFrequency() const { return rate_ / 2.4; }
    // 48000, 96000 or 192000 for the items 0, 1, 2 of "DSP rate=..."; other values are refused. Section
    // frequencies above the new limit are lowered to it (and their ranges follow).
    bool SetBiquadRate(double Rate);

    // ---- user edits (each sets the manual-sections-changed flag) ----
    void SetKind(int n, int KindIndex);
    void SetMode(int n, EqMode Mode);
    void SetAllModes(EqMode Mode);
    // Edited values are taken within the edit's limits; a frequency edit also centres the section's
    // range (2^-0.3 .. 2^0.3 times the frequency) on it.
    void SetFreq(int n, double Freq);
    void SetQ(int n, double Q);
    void SetGain(int n, double GainDB);
    bool AnyAuto() const;
    // A value taken within its edit's limits (the edits never show anything outside).
    double ClampFreq(double f) const;
    static double ClampQ(double q);
    static double ClampGain(double g);

    // ---- band, boost limits and target ----
    // "EQ from": at most 19000; the stop moves above the start when it lay below.
    void SetBandStart(double v);
    // "to": at least 6; the start moves below the stop when it lay above.
    void SetBandStop(double v);
    // The coupled boost limits (with "Fixed" limits the per-filter maximum never exceeds the combined).
    void SetMaxCombined(double v);
    void SetMaxPerFilter(double v);

    // The average curve (frequencies ascending, dB). Fewer than 3 points: no data (everything below is
    // skipped silently).
    void SetAverage(const DataArray& Freq, const DataArray& DB);
    bool HasAverage() const { return avgFreq_.size() >= 3; }
    const DataArray& AverageFreq() const { return avgFreq_; }
    const DataArray& AverageDB() const { return avgDB_; }

    // Grid, average on the grid, target and boost limits. False (and nothing changed) without data.
    bool PrepareEqData();
    // EqTargetDB and the target curve.
    void ComputeEqTarget();
    // The grid index the target passes through the average at: the band's geometric centre, or the
    // grid point with data nearest to it.
    std::size_t TargetCentreIndex() const;
    // The target's points inside the band where there is data (what EQTargetCurve shows).
    const CurveSeries& TargetCurve() const { return targetCurve_; }
    // The grid points with data: within the average's own frequencies and, for a target file, the
    // file's. Nothing is corrected elsewhere: the curve counts as on its target there, and neither the
    // search nor the ideal response file reaches there. Set with the target.
    IndexSpan Covered() const { return covered_; }
    // What the designer says about the band and the data: empty when the data span the whole band.
    std::string CoverageNote() const;

    // Designs every Man and Auto section's working biquad from its edits. True when all are stable.
    bool DesignWorkingBiquads();
    // The equalized average (the average plus every stable working section's response). Empty when a
    // section does not design stable or there is no average.
    CurveSeries EqualizedCurve();
    // Summed dB responses over EqGrid of the Man (ManualResponse) or Man and Auto (ActiveResponse)
    // sections that design stable; true when a section of those modes exists.
    bool ManualResponse(DataArray& DB);
    bool ActiveResponse(DataArray& DB);

    // ---- exports ----
    // The sections for the coefficient listing (bypassed ones as pass-through). False when a Man or
    // Auto section does not design stable.
    bool ExportSections(std::vector<BiquadListSection>& Out);
    // The ideal correction file's lines; empty when there is no grid or the band is under three points.
    std::vector<std::string> IdealResponseLines();

    // ---- the search ----
    bool EqOptimizing = false;
    bool EqStopRequest = false;
    bool EqManualDirty = true;
    DataArray EqManualCache;
    double EqError = 0.0, EqBestError = 0.0, EqRefError = 0.0;
    int EqFailures = 0, EqStallLimit = 0;
    int EqErrorCode = EqErrNone;
    std::vector<EqZone> EqZones;
    std::vector<EqWeakSection> EqWeakSections;
    tRosenSet RosenPars;
    int RosenCount = 0;
    // Ticks run since the last start (for the readout and the measurements).
    int Ticks = 0;
    // A restart after a stall failed (the search stopped; StartMessage() says why).
    bool RestartFailed = false;

    void ComputeEqRatio();
    void SeedAutoSections();
    void ReseedWeakSections();
    // "Reset Auto Values and Opt" (Seed) and "Optimize from current values". True when the search runs
    // (or, with a start error of 0, has nothing to do); false with StartMessage() to show.
    bool Start(bool Seed);
    bool InitAutoEQ();
    bool StartOptimizer();
    bool EvaluateSections();
    // One pass over all search directions (one timer tick). Returns true when an accepted point changed
    // the edits (the window redraws). A search that has converged stops itself (EqOptimizing false).
    bool OptimizerStep();
    // "Stop Optimizing".
    void Stop();
    // The message for EqErrorCode.
    std::string StartMessage() const;

private:
    struct ParamInfo {
        int Section = 0; // 0..5
        int Kind = 0;    // 0 frequency, 1 gain, 2 Q
    };
    bool StartSearch(bool Restart);
    void ResetStep(RosenPar& p, int kind) const;
    void WriteParamsToControls();
    void CentreRange(int n);
    bool SummedResponse(bool IncludeAuto, DataArray& DB);
    void GridBand(std::size_t& lo, std::size_t& hi) const;

    void UpdateCoverage();

    double rate_ = 48000.0;
    DataArray avgFreq_, avgDB_;
    CurveSeries targetCurve_;
    IndexSpan covered_;
    std::vector<ParamInfo> params_; // index 1..RosenCount
};

} // namespace kel
