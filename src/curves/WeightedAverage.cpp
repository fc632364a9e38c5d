/*
 * Averages several curve files as weighted powers on one shared frequency grid. LoadRow resamples
 * a file onto the grid and keeps its powers in the row; loading, reweighting or clearing a row
 * then runs ComputeWeightedAverage, which sums the rows and hands the result to the HoldAverage. A
 * row counts only while its powers are as long as the grid.
 */
#include "curves/WeightedAverage.h"

#include "dsp/DataMath.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "dsp/Spline.h"
#include "io/Paths.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kel {

DataArray WeightedAverageGrid(double SmoothOctaves) {
    // The grid step is an eighth of the smoothing width: 1/3 gives 1/24. Without smoothing it is
    // 1/96.
    const double fraction = SmoothOctaves > 0.0 ? SmoothOctaves / 8.0 : 1.0 / 96.0;
    DataArray axis;
    MakeFreqAxis(axis, 40000.0, 5.0, fraction, *CurrentRate());
    return axis;
}

bool WeightedAverage::AnyFile() const {
    for (const WeightedRow& r : Rows)
        if (r.InUse()) return true;
    return false;
}

void WeightedAverage::LoadRow(int Row, const std::string& Path, const std::optional<CurvePoints>& Curve,
                              double SmoothOctaves, HoldAverage& Hold, const AveragePageInputs& In) {
    if (Row < 0 || Row >= WeightedRowCount) return;
    // A cancelled file dialog keeps what the row already holds.
    if (Path.empty()) return;
    WeightedRow& r = Rows[static_cast<std::size_t>(Row)];
    // A file that gave no points empties the whole row, weight included, and the average is
    // recomputed from the others.
    if (!Curve || Curve->size() < 1) {
        r = WeightedRow{};
        LastLoadedPath.clear();
        ComputeWeightedAverage(Hold, In);
        return;
    }
    r.Path = Path;
    r.Weight = LoadedRowWeight;
    ExtractFileNameNoExt(Path, r.Name);
    LastLoadedPath = Path;
    // This replaces the grid for every row. Rows loaded at another smoothing keep their old powers
    // and drop out of the sum if the length no longer matches.
    Grid = WeightedAverageGrid(SmoothOctaves);
    DataArray mag;
    SplineOnLogAxis(Curve->Freq, Curve->Mag, Grid, mag);
    // Only where the file has data: beyond its ends the spline would invent levels.
    const auto [low, high] = std::minmax_element(Curve->Freq.begin(), Curve->Freq.end());
    r.Power.resize(mag.size());
    for (std::size_t i = 0; i < mag.size(); ++i)
        r.Power[i] = Grid[i] >= *low && Grid[i] <= *high ? DBToPower(mag[i] - WeightedReferenceDB)
                                                         : std::numeric_limits<double>::quiet_NaN();
    Hold.HoldCount = -1;
    ComputeWeightedAverage(Hold, In);
}

void WeightedAverage::SetWeight(int Row, double Weight, HoldAverage& Hold, const AveragePageInputs& In) {
    if (Row < 0 || Row >= WeightedRowCount) return;
    WeightedRow& r = Rows[static_cast<std::size_t>(Row)];
    if (r.InUse()) {
        // An infinite weight would pass the minimum test in ComputeWeightedAverage and spoil the
        // sum, so it becomes 0, as NaN does.
        r.Weight = std::isfinite(Weight) ? Weight : 0.0;
    } else {
        r.Weight = 0.0;
        r.Name.clear();
    }
    ComputeWeightedAverage(Hold, In);
}

void WeightedAverage::ClearRow(int Row, HoldAverage& Hold, const AveragePageInputs& In) {
    if (Row < 0 || Row >= WeightedRowCount) return;
    WeightedRow& r = Rows[static_cast<std::size_t>(Row)];
    r.Path.clear();
    r.Name.clear();
    r.Weight = 0.0;
    ComputeWeightedAverage(Hold, In);
}

void WeightedAverage::ClearAll(HoldAverage& Hold, const AveragePageInputs& In) {
    for (WeightedRow& r : Rows) {
        r.Path.clear();
        r.Name.clear();
        r.Weight = 0.0;
    }
    // The controls are updated directly here, with a count of 0, instead of through
    // ComputeWeightedAverage.
    Hold.HoldCount = 0;
    Hold.UpdateAverageControls(In);
}

bool WeightedAverage::ComputeWeightedAverage(HoldAverage& Hold, const AveragePageInputs& In) const {
    // With no file in use, Hold is left untouched.
    if (!AnyFile()) return false;
    Hold.HoldCount = -1;
    Hold.UpdateAverageControls(In);
    DataArray sum(Grid.size(), 0.0);
    double w = 0.0;
    for (const WeightedRow& r : Rows) {
        // The negated comparison also skips a NaN weight.
        if (!r.InUse() || !(r.Weight >= MinRowWeight) || r.Power.size() != Grid.size()) continue;
        w += r.Weight;
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += r.Weight * r.Power[i];
    }
    // This guards the division by w below. Hold's count and controls have already been updated by
    // then.
    if (w <= 0.0 || Grid.empty()) return false;
    // The average covers the frequencies every counted file covers (a sum with a row outside its data
    // is not a number).
    CurvePoints avg;
    for (std::size_t i = 0; i < Grid.size(); ++i) {
        if (std::isnan(sum[i])) continue;
        avg.Freq.push_back(Grid[i]);
        // Weights 1 and 3 with powers 4 and 2 give (4 + 6) / 4 = 2.5. The reference level taken
        // off in LoadRow is added back after the conversion to dB.
        avg.Mag.push_back(PowerToDB(sum[i] / w) + WeightedReferenceDB);
    }
    return Hold.SetWeightedAverage(avg, In);
}

} // namespace kel
