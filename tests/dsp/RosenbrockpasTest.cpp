/*
 * Exercises a Rosenbrock direct search one step at a time, then runs it as a whole on the classic
 * two-variable test function. The caller drives the loop: form a trial point along one direction,
 * evaluate it, and report success or failure. Once all directions have seen both outcomes, it
 * rotates them and clears the flags for the next stage. Parameters and direction components count
 * from 1, so element 0 of the set and of each Dir is padding.
 */
#include "dsp/Rosenbrockpas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace kel {
namespace {

// The number of parameters of a set made by MakeSet.
int N(const tRosenSet& set) {
    return static_cast<int>(set.size()) - 1;
}

// A set of n parameters with identity directions, started in the given step mode.
tRosenSet MakeSet(const DataArray& values, int stepMode) {
    const int n = static_cast<int>(values.size());
    tRosenSet set(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        set[i].Value = values[static_cast<std::size_t>(i) - 1];
        set[i].StepMode = stepMode;
        set[i].Index = i;
        // Value, StepMode and Index must be set first, because the starting trial, step and
        // direction come from them.
        RosenbrockInit(set[i], n);
    }
    return set;
}

double Dot(const tRosenSet& set, int r, int s) {
    double sum = 0.0;
    for (int j = 1; j <= N(set); ++j) sum += set[r].Dir[j] * set[s].Dir[j];
    return sum;
}

void ExpectOrthonormal(const tRosenSet& set, double tol) {
    for (int r = 1; r <= N(set); ++r)
        for (int s = 1; s <= N(set); ++s)
            EXPECT_NEAR(Dot(set, r, s), r == s ? 1.0 : 0.0, tol) << r << "," << s;
}

TEST(Rosenbrock, InitStepsAndFlags) {
    struct Case {
        int mode;
        // Mode 0 takes a thirtieth of the value with its sign, so 6 gives 0.2 and 0 gives no step
        // at all. Modes 1 and 2 use fixed steps, and the unlisted mode 7 leaves the preset 42
        // untouched.
        double value, step;
    } cases[] = {{0, 6.0, 0.2}, {0, -3.0, -0.1}, {0, 0.0, 0.0}, {1, 5.0, 1.0}, {2, 5.0, 0.1}, {7, 5.0, 42.0}};
    for (const Case& c : cases) {
        RosenPar p;
        p.Value = c.value;
        p.StepMode = c.mode;
        p.Index = 2;
        p.Step = 42.0;
        p.Succeeded = p.Failed = true;
        RosenbrockInit(p, 3);
        EXPECT_EQ(p.Dir, DataArray({0, 0, 1, 0}));
        EXPECT_EQ(p.Trial, c.value);
        EXPECT_DOUBLE_EQ(p.Step, c.step) << c.mode;
        EXPECT_FALSE(p.Succeeded || p.Failed);
    }
    RosenPar bad;
    bad.Index = 4;
    EXPECT_THROW(RosenbrockInit(bad, 3), std::out_of_range);
    bad.Index = 0;
    EXPECT_THROW(RosenbrockInit(bad, 3), std::out_of_range);
}

TEST(Rosenbrock, SuccessFailureAndStageEnd) {
    tRosenSet set = MakeSet({1.0, 2.0}, 2);
    RosenbrockTrialPoint(set, N(set), 1);
    EXPECT_DOUBLE_EQ(set[1].Trial, 1.1);
    EXPECT_DOUBLE_EQ(set[2].Trial, 2.0);
    // Success moves Value to the trial point and doubles the step, from 0.1 to 0.2.
    RosenbrockSuccess(set, N(set), 1);
    EXPECT_DOUBLE_EQ(set[1].Value, 1.1);
    EXPECT_DOUBLE_EQ(set[1].Step, 0.2);
    EXPECT_FALSE(RosenbrockAllTried(set, N(set)));

    // Two failures in a row leave a quarter of the step, with the same sign.
    RosenbrockTrialPoint(set, N(set), 2);
    RosenbrockFailure(set, N(set), 2);
    RosenbrockTrialPoint(set, N(set), 2);
    RosenbrockFailure(set, N(set), 2);
    // A failure halves the step and turns it round: 0.1 becomes -0.05, then 0.025. The trial also
    // returns to the last accepted value.
    EXPECT_DOUBLE_EQ(set[2].Step, 0.025);
    EXPECT_DOUBLE_EQ(set[2].Trial, 2.0);
    EXPECT_DOUBLE_EQ(set[2].Value, 2.0);
    EXPECT_FALSE(RosenbrockAllTried(set, N(set)));
    RosenbrockTrialPoint(set, N(set), 1);
    RosenbrockFailure(set, N(set), 1);
    RosenbrockTrialPoint(set, N(set), 2);
    RosenbrockSuccess(set, N(set), 2);
    // A stage ends when both parameters have had a success and a failure, in either order: row 1
    // succeeded first, row 2 failed first.
    EXPECT_TRUE(RosenbrockAllTried(set, N(set)));

    EXPECT_THROW(RosenbrockTrialPoint(set, N(set), 3), std::out_of_range);
    EXPECT_THROW(RosenbrockSuccess(set, N(set), 0), std::out_of_range);
    EXPECT_THROW(RosenbrockRotate(set, 3), std::out_of_range); // more parameters than the set holds
}

TEST(Rosenbrock, RotationPointsAlongTheMoveAndStaysOrthonormal) {
    // Steps 0.3 and 0.4 along the axes: the combined move (0.3, 0.4) becomes the first direction.
    tRosenSet set = MakeSet({0.0, 0.0}, 1);
    set[1].Step = 0.3;
    set[2].Step = 0.4;
    RosenbrockRotate(set, N(set));
    EXPECT_NEAR(set[1].Dir[1], 0.6, 1e-15);
    EXPECT_NEAR(set[1].Dir[2], 0.8, 1e-15);
    // Taking the part along (0.6, 0.8) out of the remaining move (0, 0.4) leaves (-0.192, 0.144),
    // whose length is 0.24; dividing by that gives (-0.8, 0.6).
    EXPECT_NEAR(set[2].Dir[1], -0.8, 1e-15);
    EXPECT_NEAR(set[2].Dir[2], 0.6, 1e-15);

    // One parameter: only the sign can change.
    set = MakeSet({1.0}, 1);
    set[1].Step = -0.7;
    RosenbrockRotate(set, N(set));
    EXPECT_EQ(set[1].Dir, DataArray({0.0, -1.0}));

    // No step at all: the directions stay as they were instead of turning into 0/0.
    set = MakeSet({0.0, 0.0, 0.0}, 0);
    RosenbrockRotate(set, N(set));
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(set[i].Dir[i], 1.0);
    ExpectOrthonormal(set, 0.0);

    // Random steps, some of them 0, over many rotations in 2 to 6 dimensions.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> step(-2.0, 2.0);
    for (int n = 2; n <= 6; ++n) {
        set = MakeSet(DataArray(static_cast<std::size_t>(n), 1.0), 1);
        for (int round = 0; round < 200; ++round) {
            DataArray move(static_cast<std::size_t>(n) + 1, 0.0);
            for (int i = 1; i <= n; ++i) {
                set[i].Step = (rng() % 4 == 0) ? 0.0 : step(rng);
                // The move has to be summed before the rotation, while Dir still holds the
                // directions the steps refer to.
                for (int j = 1; j <= n; ++j) move[j] += set[i].Step * set[i].Dir[j];
            }
            RosenbrockRotate(set, N(set));
            // The set is carried from round to round, so this tolerance also catches rounding
            // errors that build up over 200 rotations.
            ExpectOrthonormal(set, 1e-12);
            // The first direction is the move's direction whenever there was a move.
            double norm = 0.0;
            for (int j = 1; j <= n; ++j) norm += move[j] * move[j];
            norm = std::sqrt(norm);
            // A move of nearly zero length has no usable direction, and dividing by its norm would
            // compare against noise.
            if (norm > 1e-12) {
                for (int j = 1; j <= n; ++j) EXPECT_NEAR(set[1].Dir[j], move[j] / norm, 1e-12);
            }
            // Stops at the first bad round, since later rounds start from the same damaged
            // directions and would repeat the failure.
            if (HasFailure()) return;
        }
    }
}

TEST(Rosenbrock, MinimisesRosenbrocksFunction) {
    auto f = [](double x, double y) { return (1.0 - x) * (1.0 - x) + 100.0 * (y - x * x) * (y - x * x); };
    // The start value is f(-1.2, 1) = 4.84 + 19.36 = 24.2; the minimum is 0 at (1, 1), along a
    // narrow curved valley that the fixed axes follow badly.
    tRosenSet set = MakeSet({-1.2, 1.0}, 2);
    double best = f(set[1].Value, set[2].Value);
    int evaluations = 0;
    // Failures halve the steps, so their sum falls below the limit once no direction improves; the
    // evaluation cap ends the loop if that takes too long.
    while (evaluations < 20000 && std::fabs(set[1].Step) + std::fabs(set[2].Step) > 1e-12) {
        for (int row = 1; row <= 2; ++row) {
            RosenbrockTrialPoint(set, N(set), row);
            // Both trial coordinates are needed, because after a rotation a step along one row can
            // change x and y together.
            const double e = f(set[1].Trial, set[2].Trial);
            ++evaluations;
            // An equal result counts as a failure, so steps shrink on a plateau instead of
            // growing.
            if (e < best) {
                best = e;
                RosenbrockSuccess(set, N(set), row);
            } else {
                RosenbrockFailure(set, N(set), row);
            }
        }
        if (RosenbrockAllTried(set, N(set))) {
            RosenbrockRotate(set, N(set));
            // RosenbrockAllTried reads these flags, so a new stage must begin with both cleared or
            // it could end before its directions were tried again.
            for (int i = 1; i <= 2; ++i) set[i].Succeeded = set[i].Failed = false;
        }
    }
    EXPECT_NEAR(set[1].Value, 1.0, 1e-4);
    EXPECT_NEAR(set[2].Value, 1.0, 1e-4);
    EXPECT_LT(best, 1e-8);
    RecordProperty("evaluations", evaluations);
}

} // namespace
} // namespace kel
