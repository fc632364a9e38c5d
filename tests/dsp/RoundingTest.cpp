// The program's rounding: RoundToInt is nearbyint as an integer, ties to even, at every magnitude.
#include "dsp/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kel {
namespace {

// Compares RoundToInt with the standard library over a table of values, then with two literal
// results that don't depend on nearbyint.
TEST(Rounding, RoundToIntIsNearbyintAtEveryMagnitude) {
    // Doubles just below 2^51 still hold halves, so p51 - 0.5 is an exact tie and goes up to the
    // even 2^51; from 2^52 on, every double is whole.
    const double p51 = std::ldexp(1.0, 51), p52 = std::ldexp(1.0, 52);
    // 0.49999999999999994 is the largest double below 0.5: adding 0.5 and truncating would give 1,
    // not 0.
    const double values[] = {0.0,
                             -0.0,
                             0.3,
                             -0.3,
                             0.5,
                             -0.5,
                             1.5,
                             2.5,
                             -2.5,
                             -3.5,
                             1e-300,
                             0.49999999999999994,
                             -0.49999999999999994,
                             12345.5,
                             -12346.5,
                             499.0 * 0.999,
                             p51 - 0.5,
                             -(p51 - 0.5),
                             p51 - 1.5,
                             p51,
                             -p51,
                             p51 + 1.0,
                             p52 + 1.0,
                             -p52 - 2.0,
                             1e17,
                             -1e17};
    // nearbyint follows the current rounding mode, so ties go to even only under the default one.
    for (const double v : values) EXPECT_EQ(RoundToInt(v), static_cast<std::int64_t>(std::nearbyint(v))) << v;
    EXPECT_EQ(RoundToInt(2.5), 2);
    EXPECT_EQ(RoundToInt(-3.5), -4);
}

} // namespace
} // namespace kel
