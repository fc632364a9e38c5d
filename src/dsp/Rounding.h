#pragma once
// The one rounding rule of the program: "round" is half to even, "trunc" cuts toward zero.

#include <cmath>
#include <cstdint>

namespace kel {

// Round half to even in the default rounding mode (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
inline double RoundHalfEven(double x) {
    return std::nearbyint(x);
}

// RoundHalfEven as an integer; the caller keeps x within the 64-bit range.
inline std::int64_t RoundToInt(double x) {
    return static_cast<std::int64_t>(std::nearbyint(x));
}

inline double Trunc(double x) {
    return std::trunc(x);
}
inline std::int64_t TruncToInt(double x) {
    return static_cast<std::int64_t>(std::trunc(x));
}

} // namespace kel
