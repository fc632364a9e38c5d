/*
 * Turns a record level into decibels, from a three-entry table with clamped index at 96 kHz and
 * from a linear amplitude ramp otherwise.
 */
#include "engine/devices/InputGain.h"

#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"

#include <algorithm>
#include <cmath>

namespace kel {

double RecLevelToDB(int level) {
    if (CurrentRate()->Is96k) {
        static constexpr double table[3] = {0.0, 8.0, 16.0};
        return table[std::clamp(level, 0, 2)];
    }
    const double a = std::pow(10.0, -1.575);
    const double b = std::pow(10.0, 1.225);
    return RoundHalfEven(20.0 * std::log10(a + level * (b - a) / 65536.0));
}

} // namespace kel
