#pragma once
// The one rounding rule of the program: "round" is half to even, "trunc" cuts toward zero.

#include <cmath>
#include <cstdint>

namespace kel {

// Round half to even in the default rounding mode (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
inline double RoundHalfEven(double x) {
    return std::nearbyint(x);
}

// RoundHalfEven as an integer; the caller keeps x within the 64-bit range. Below 2^51 in magnitude,
// adding and taking away 1.5 * 2^52 rounds exactly as nearbyint does in the default rounding mode (the
// sum's last bit is a unit, and the even shift keeps ties even), without the library call that would
// dominate the per-pixel loops that use it.
inline std::int64_t RoundToInt(double x) {
    constexpr double kShift = 6755399441055744.0; // 1.5 * 2^52
    if (std::fabs(x) < 2251799813685248.0) return static_cast<std::int64_t>((x + kShift) - kShift);
    return static_cast<std::int64_t>(std::nearbyint(x));
}

inline double Trunc(double x) {
    return std::trunc(x);
}
inline std::int64_t TruncToInt(double x) {
    return static_cast<std::int64_t>(std::trunc(x));
}

} // namespace kel
