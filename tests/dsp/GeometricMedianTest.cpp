/*
 * Checks a weighted median that narrows to one value or to a neighbouring pair, whose weighted
 * mean it returns, so a result need not be an input value. One test runs a table of value and
 * weight lists; the other covers empty, mismatched and out-of-range calls.
 */
#include "dsp/GeometricMedian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace kel {
namespace {

// Heavy high value: 40 and 50 with weights 1 and 100 give (40 + 5000) / 101 = 5040 / 101.
TEST(WeightedMedian, Table) {
    struct Case {
        const char* what;
        // Paired by index before any ordering: in {3, 1, 2} with {2, 1, 1}, the 3 holds half the
        // weight.
        DataArray values, weights;
        double expected;
    } cases[] = {
        {"one value, any weight", {7.5}, {0.0}, 7.5},
        {"two values: weighted mean", {1, 3}, {1, 3}, 2.5},
        {"two values given in reverse", {3, 1}, {1, 3}, 1.5},
        {"1, 2, 3 equally weighted", {1, 2, 3}, {1, 1, 1}, 1.5},
        {"unsorted input", {3, 1, 2}, {5, 5, 5}, 1.5},
        {"weights move with their values", {3, 1, 2}, {2, 1, 1}, 3.0},
        {"equal weight on both sides of Mid goes up", {1, 2, 3}, {1, 1, 2}, 3.0},
        {"heavy low value", {10, 20, 30, 40, 50}, {100, 1, 1, 1, 1}, 1020.0 / 101.0},
        {"heavy high value", {10, 20, 30, 40, 50}, {1, 1, 1, 1, 100}, 5040.0 / 101.0},
        {"weights need not be normalised", {1, 2, 3}, {1e-300, 1e-300, 1e-300}, 1.5},
        // Guards for inputs the halving cannot weigh.
        {"weights adding up to 0: every value counts the same", {1, 2, 3}, {0, 0, 0}, 1.5},
        {"negative total: every value counts the same", {1, 2, 3}, {-1, -1, -1}, 1.5},
        {"infinite weight: every value counts the same", {1, 2, 3}, {1, INFINITY, 1}, 1.5},
    };
    for (const Case& c : cases) {
        const double m = WeightedMedian(c.values, c.weights);
        EXPECT_TRUE(std::isfinite(m)) << c.what;
        EXPECT_DOUBLE_EQ(m, c.expected) << c.what;
    }
}

TEST(WeightedMedian, EmptyAndMismatchedInputs) {
    // NaN compares unequal even to itself, hence isnan.
    EXPECT_TRUE(std::isnan(WeightedMedian({}, {})));
    EXPECT_THROW(WeightedMedian({1, 2}, {1}), std::invalid_argument);
    // Both bounds are inclusive, so 2 is already past the end of two values.
    EXPECT_THROW(WeightedMedianRange({1, 2}, {0.5, 0.5}, 0, 2), std::out_of_range);
    EXPECT_THROW(WeightedMedianRange({1, 2}, {0.5, 0.5}, 1, 0), std::out_of_range);
    // The 3 lies outside the range despite its half of the weight: (0.25 + 0.5) / 0.5 = 1.5.
    EXPECT_DOUBLE_EQ(WeightedMedianRange({1, 2, 3}, {0.25, 0.25, 0.5}, 0, 1), 1.5);
    // A last pair without weight gives its plain mean instead of 0/0.
    EXPECT_DOUBLE_EQ(WeightedMedianRange({1, 2, 3}, {1, 0, 0}, 1, 2), 2.5);
}

} // namespace
} // namespace kel
