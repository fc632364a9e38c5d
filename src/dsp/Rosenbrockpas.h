#pragma once
// Building blocks of a rotating-coordinate direct search (no derivatives) over N real parameters.
// The caller owns the loop: it makes a trial point along one search direction, judges it with its own
// error, reports success or failure for that direction, and rotates the directions once every
// direction has seen both a success and a failure in the current stage.

#include "dsp/DataArray.h"

#include <vector>

namespace kel {

struct RosenPar {
    double Value = 0.0;     // current base value of the parameter
    double Trial = 0.0;     // value at the current trial point
    DataArray Dir;          // the search direction owned by this parameter, indices 1..N (0 unused)
    double Step = 0.0;      // signed step length along Dir
    bool Succeeded = false; // a success was seen on this direction in the current stage
    bool Failed = false;    // a failure was seen on this direction in the current stage
    int StepMode = 0;       // initial step: 0 Value/30, 1 1.0, 2 0.1
    int Index = 0;          // this parameter's number, 1..N
};

// Parameters 1..N; element 0 is not used.
using tRosenSet = std::vector<RosenPar>;

inline constexpr double kRosenExpansion = 2.0;
inline constexpr double kRosenContraction = 0.5;

// RosenCount is N, the number of parameters of the search, given by its user to every operation; the
// operations on a set throw std::out_of_range when the set or a direction holds fewer than N parameters
// or when Row lies outside 1..N.

// Own direction along this parameter's axis, trial at the value, step by StepMode (other modes keep
// the step), flags cleared. Index outside 1..RosenCount throws std::out_of_range.
void RosenbrockInit(RosenPar& Par, int RosenCount);
// Trial point one step along direction Row from the base values.
void RosenbrockTrialPoint(tRosenSet& Set, int RosenCount, int Row);
// The trial point becomes the base; the step along Row doubles.
void RosenbrockSuccess(tRosenSet& Set, int RosenCount, int Row);
// The trial point is dropped; the step along Row halves and turns round.
void RosenbrockFailure(tRosenSet& Set, int RosenCount, int Row);
// True when every direction has seen a success and a failure in this stage.
bool RosenbrockAllTried(const tRosenSet& Set, int RosenCount);
// Turns the directions so that the first one points along the steps' combined move, keeping them
// orthonormal. Does not clear the flags.
void RosenbrockRotate(tRosenSet& Set, int RosenCount);

} // namespace kel
