#pragma once
// The weighted average of up to 22 stored frequency-response curves: each row holds a file and a weight,
// and the average (a power average on a common fractional-octave grid) becomes the page's average
// curve. The rows' window asks the questions and the file names; this model does the rest. No Qt.

#include "curves/AverageCurve.h"

#include <array>
#include <optional>
#include <string>

namespace kel {

inline constexpr int WeightedRowCount = 22;
// Rows' levels are kept as power ratios relative to this level, which keeps sums of loud curves small.
inline constexpr double WeightedReferenceDB = 70.0;
// Weights below this do not count.
inline constexpr double MinRowWeight = 1e-6;
// The weight a freshly loaded row gets.
inline constexpr double LoadedRowWeight = 10.0;

struct WeightedRow {
    std::string Path; // empty: the row is not in use
    std::string Name; // the file name without folder and extension
    double Weight = 0.0;
    DataArray Power; // the row's curve on the grid of its load, as 10^((dB - 70)/10); NaN beyond its data

    bool InUse() const { return !Path.empty(); }
};

// The common grid: SmoothOctaves/8 octave from 5 Hz to 40000 Hz. A smoothing of 0 ("none") gives
// 1/96 octave: the fraction 0 would build the live traces' linear bin axis, starting at 0 Hz.
DataArray WeightedAverageGrid(double SmoothOctaves);

class WeightedAverage {
public:
    std::array<WeightedRow, WeightedRowCount> Rows;
    DataArray Grid;
    std::string LastLoadedPath;

    bool AnyFile() const;
    // Loading the first file replaces a counted average, which the user confirms first.
    bool NeedsReplaceConfirmation(const HoldAverage& Hold) const { return Hold.HoldCount >= 1 && !AnyFile(); }

    // Row (0-based) after its file dialog. Path empty (cancelled): the row stays as it was. Otherwise the
    // row takes the file with weight 10; Curve is the file as read (nothing when it did not load, which
    // clears the row). The grid is rebuilt from SmoothOctaves on every load. Then the average is
    // recomputed.
    void LoadRow(int Row, const std::string& Path, const std::optional<CurvePoints>& Curve,
                 double SmoothOctaves, HoldAverage& Hold, const AveragePageInputs& In);
    // A weight typed into a row; a row without a file keeps weight 0. Recomputes.
    void SetWeight(int Row, double Weight, HoldAverage& Hold, const AveragePageInputs& In);
    // The row's clear button: file, name and weight cleared (its curve stays but no longer counts).
    void ClearRow(int Row, HoldAverage& Hold, const AveragePageInputs& In);
    // "Clear all" once confirmed: every row's file, name and weight cleared, no average count.
    void ClearAll(HoldAverage& Hold, const AveragePageInputs& In);

    // Puts the weighted power average of the counting rows into Hold (HoldCount -1). With no row holding
    // a file nothing happens; when no row counts (weights below 1e-6, curves of an older grid) the
    // average is left as it was. The average spans only the frequencies that every counting row's file
    // covers. True when an average was made.
    bool ComputeWeightedAverage(HoldAverage& Hold, const AveragePageInputs& In) const;
};

} // namespace kel
