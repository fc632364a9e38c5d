/*
 * Maps a value from 0 to 1 onto spectrum colours running from violet to red, through wavelengths
 * of 380 to 650 nm. SpectrumBytes does the calculation, the two SpectrumColor functions differ
 * only in byte order, and the table holds ready-made colours for the lookup functions.
 */
#include "views3d/ColorScale.h"

#include "dsp/Rounding.h"

#include <cmath>

namespace kel {

namespace {

// NaN needs its own test: both comparisons below are false for it, and it would pass through into
// the integer conversions.
double Clamp01(double x) {
    if (std::isnan(x)) return 0.0;
    return x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x;
}

struct Rgb {
    std::uint32_t r, g, b;
};

// One channel: exactly 0 stays 0 without the power law.
std::uint32_t ChannelByte(double c, double f) {
    if (c == 0.0) return 0;
    const double v = std::nearbyint(255.0 * std::pow(c * f, 0.8));
    return static_cast<std::uint32_t>(v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v);
}

// For x = 0.5, l is 515, so r = 5/70, g = 1, b = 0 and f = 1, which gives the bytes 31, 255, 0. At
// x = 0 the factor f is 0.3 and the result is a dark violet of 97, 0, 97.
Rgb SpectrumBytes(double x) {
    const double l = Clamp01(x) * 270.0 + 380.0;
    const int w = static_cast<int>(l); // the branch follows the whole nanometre, the formulas l itself
    double r = 0.0, g = 0.0, b = 0.0;
    if (w >= 380 && w < 440) {
        r = -(l - 440.0) / 60.0;
        b = 1.0;
    } else if (w >= 440 && w < 490) {
        g = (l - 440.0) / 50.0;
        b = 1.0;
    } else if (w >= 490 && w < 510) {
        g = 1.0;
        b = -(l - 510.0) / 20.0;
    } else if (w >= 510 && w < 580) {
        r = (l - 510.0) / 70.0;
        g = 1.0;
    } else if (w >= 580 && w <= 644) {
        r = 1.0;
        g = -(l - 645.0) / 65.0;
    } else if (w >= 645 && w <= 780) {
        r = 1.0;
    }
    double f = 0.0;
    if (w >= 380 && w < 420)
        f = 0.3 + 0.7 * (l - 380.0) / 40.0;
    else if (w >= 420 && w <= 700)
        f = 1.0;
    else if (w > 700 && w <= 780)
        f = 0.3 + 0.7 * (780.0 - l) / 80.0;
    return {ChannelByte(r, f), ChannelByte(g, f), ChannelByte(b, f)};
}

int NearestIndex(double x, int span) {
    return static_cast<int>(RoundToInt(Clamp01(x) * span)); // ties to even
}

} // namespace

std::uint32_t SpectrumColorRGB(double x) {
    const Rgb c = SpectrumBytes(x);
    return c.r << 16 | c.g << 8 | c.b;
}

// Red sits in the lowest byte here, the reverse of SpectrumColorRGB.
std::uint32_t SpectrumColor(double x) {
    const Rgb c = SpectrumBytes(x);
    return c.b << 16 | c.g << 8 | c.r;
}

const std::array<std::uint32_t, ColorTableSize>& ColorTable() {
    // Built once on first use (thread-safe static initialisation) and never changed afterwards.
    static const std::array<std::uint32_t, ColorTableSize> table = [] {
        // Dividing by 499 puts x = 0 at entry 0 and x = 1 at entry 499, the same spacing
        // ColorTableAt uses. The top byte is set to 0xFF in every entry.
        std::array<std::uint32_t, ColorTableSize> t{};
        for (int i = 0; i < ColorTableSize; ++i)
            t[static_cast<std::size_t>(i)] = 0xFF000000u | SpectrumColorRGB(i / 499.0);
        return t;
    }();
    return table;
}

void FillColorTable() {
    (void)ColorTable();
}

std::uint32_t ColorTableAt(double x) {
    return ColorTable()[static_cast<std::size_t>(NearestIndex(x, 499))];
}

std::uint32_t CompressionMapColor(double x) {
    // Skips the violet start of the table: x = 0 gives entry 125, x = 0.5 entry 312 and x = 1
    // entry 499.
    return ColorTable()[static_cast<std::size_t>(125 + NearestIndex(x, 374))];
}

} // namespace kel
