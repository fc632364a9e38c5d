#include "widgets/ChartTicks.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kel {

namespace {

// Guards against an endless or huge tick list when a caller hands in a pathological range.
constexpr std::size_t MaxTicks = 2000;
// Relative slack for values that should be whole multiples but carry rounding noise.
constexpr double Slack = 1e-9;

} // namespace

double NiceStepAtLeast(double x) {
    if (!(x > 0) || !std::isfinite(x)) return 1;
    const double decade = std::pow(10.0, std::floor(std::log10(x)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * decade >= x * (1 - Slack)) return m * decade;
    }
    return 10 * decade;
}

int DecimalsForStep(double step) {
    step = std::fabs(step);
    if (!(step > 0) || !std::isfinite(step)) return 0;
    for (int d = 0; d < 10; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::nearbyint(scaled)) <= Slack * std::max(1.0, scaled)) return d;
    }
    return 10;
}

std::string FormatAxisValue(double value, int decimals) {
    char buf[64];
    std::to_chars_result r;
    if (decimals < 0) {
        // Round to 12 significant digits first so that k * 0.1 style noise does not show.
        if (value != 0 && std::isfinite(value)) {
            const double mag = std::pow(10.0, 11 - std::floor(std::log10(std::fabs(value))));
            if (std::isfinite(mag) && mag > 0) value = std::nearbyint(value * mag) / mag;
        }
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        if (r.ec != std::errc{}) r = std::to_chars(buf, buf + sizeof buf, value);
    } else {
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::min(decimals, 20));
        if (r.ec != std::errc{}) r = std::to_chars(buf, buf + sizeof buf, value);
    }
    std::string s(buf, r.ptr);
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

AxisTicks LinearTicks(double min, double max, double increment, double pixelSpan, double minSpacingPx) {
    AxisTicks out;
    const double span = max - min;
    if (!std::isfinite(min) || !std::isfinite(max) || !(span > 0) || !(pixelSpan >= 1)) return out;
    const double minStep = span * std::max(minSpacingPx, 1.0) / pixelSpan;
    double step;
    if (increment > 0 && std::isfinite(increment)) {
        step = increment;
        // 1, 2, 5, 10, 20, ... times the increment.
        static constexpr double factors[] = {2.0, 2.5, 2.0};
        int i = 0;
        while (step < minStep * (1 - Slack)) step *= factors[i++ % 3];
    } else {
        step = NiceStepAtLeast(minStep);
    }
    // A step that is still below the resolution of doubles at this magnitude cannot be shown.
    if (span / step > double(MaxTicks)) return out;
    out.step = step;
    out.decimals = DecimalsForStep(step);
    const double first = std::ceil(min / step - Slack);
    const double last = std::floor(max / step + Slack);
    for (double k = first; k <= last && out.ticks.size() < MaxTicks; k += 1) {
        double v = k * step;
        if (std::fabs(v) < step * Slack) v = 0;
        out.ticks.push_back({v, true});
    }
    return out;
}

AxisTicks LogTicks(double min, double max, double pixelSpan, double minSpacingPx) {
    AxisTicks out;
    out.decimals = -1;
    if (!(min > 0) || !std::isfinite(min) || !std::isfinite(max) || !(max > min) || !(pixelSpan >= 1))
        return out;
    const double lmin = std::log10(min), lmax = std::log10(max);
    const double pxPerDecade = pixelSpan / (lmax - lmin);
    const double spacing = std::max(minSpacingPx, 1.0);
    // Digit sets per decade, densest last; the smallest log gap of each set decides whether it fits.
    static const std::vector<double> sets[] = {{1}, {1, 2, 5}, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
    static constexpr double smallestGap[] = {1.0, 0.30103, 0.045757};
    int chosen = 0;
    for (int s = 2; s > 0; --s) {
        if (smallestGap[s] * pxPerDecade >= spacing) {
            chosen = s;
            break;
        }
    }
    // Decades may themselves be too close: label every n-th one.
    int decadeStride = 1;
    if (chosen == 0) decadeStride = std::max(1, int(std::ceil(spacing / pxPerDecade)));
    const int d0 = int(std::floor(lmin + Slack)) - 1;
    const int d1 = int(std::ceil(lmax - Slack));
    if (d1 - d0 > 700) return out;
    for (int d = d0; d <= d1 && out.ticks.size() < MaxTicks; ++d) {
        const double decade = std::pow(10.0, d);
        for (double digit : sets[chosen]) {
            const double v = digit * decade;
            if (v < min * (1 - Slack) || v > max * (1 + Slack)) continue;
            const bool isDecade = digit == 1;
            if (isDecade && decadeStride > 1 && (d % decadeStride) != 0) continue;
            out.ticks.push_back({v, isDecade});
        }
    }
    return out;
}

} // namespace kel
