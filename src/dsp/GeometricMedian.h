#pragma once
// Weighted median of weighted samples: a representative value that the loudest outliers cannot drag.

#include "dsp/DataArray.h"

namespace kel {

// The weighted median of Values, each carried by the weight at the same index. Both arrays must have
// the same length (otherwise std::invalid_argument). An empty list gives NaN. When the weights do not
// add up to a positive number every value counts the same.
double WeightedMedian(DataArray Values, DataArray Weights);

// The halving step on values sorted ascending with weights that add up to 1: narrows Lo..Hi to the
// side that holds more of the total weight (ties go up) and averages the last pair by weight; a pair
// without weight gives its plain mean. Lo and Hi must index both arrays (otherwise std::out_of_range).
double WeightedMedianRange(const DataArray& Values, const DataArray& Weights, int Lo, int Hi);

} // namespace kel
