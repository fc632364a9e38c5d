#include "engine/analysis/PassNoiseTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kel {
namespace {

// The noise stretch holds Count + 1 samples but is divided by Count; the impulse must exceed 80 times
// its power; a stretch reaching past the end only counts the samples that exist.
TEST(PassNoiseTest, PeakMustStandEightyTimesAboveTheTail) {
    DataArray ir(100, 0.0);
    for (int i = 90; i < 100; ++i) ir[i] = 1.0; // 10 samples of unit power at the end
    EXPECT_DOUBLE_EQ(TailNoisePower(ir, 90, 9), 10.0 / 9.0);
    EXPECT_DOUBLE_EQ(TailNoisePower(ir, 90, 20), 10.0 / 20.0); // only the 10 that exist
    EXPECT_DOUBLE_EQ(TailNoisePower(ir, 90, 0), 0.0);

    const double power = 10.0 / 20.0;
    const double edge = std::sqrt(80.0 * power);
    EXPECT_TRUE(ImpulseClearOfNoise(ir, 90, 20, edge * 1.0001));
    EXPECT_FALSE(ImpulseClearOfNoise(ir, 90, 20, edge * 0.9999));
    EXPECT_TRUE(ImpulseClearOfNoise(DataArray(100, 0.0), 50, 10, 1e-30));
    EXPECT_FALSE(ImpulseClearOfNoise(DataArray(100, 0.0), 50, 10, 0.0));
}

} // namespace
} // namespace kel
