#pragma once
// Date-times stored in files are days (with fraction) since 1899-12-30 00:00 UTC.

#include <chrono>
#include <cmath>

namespace kel {

using SystemTime = std::chrono::system_clock::time_point;

// Days between 1899-12-30 and the Unix epoch.
inline constexpr double kDaysTo1970 = 25569.0;

inline double DaysSince1899(SystemTime t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return kDaysTo1970 + static_cast<double>(ms) / 86400000.0;
}

inline SystemTime TimeFromDaysSince1899(double days) {
    const auto ms = static_cast<long long>(std::llround((days - kDaysTo1970) * 86400000.0));
    return SystemTime(std::chrono::milliseconds(ms));
}

inline double NowDaysSince1899() {
    return DaysSince1899(std::chrono::system_clock::now());
}

} // namespace kel
