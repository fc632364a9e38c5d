// The rainbow colour scale: table anchors, clamping, byte orders and the two index maps.
#include "views3d/ColorScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kel {
namespace {

// Checks one colour scale through its two forms, the filled table and the functions that compute a
// colour from a position between 0 and 1. The tests compare the two with each other and with fixed
// channel values, so a change to the colour model shows up as a wrong channel at a named index.
struct Rgb {
    int r, g, b;
};
// Drops the top byte, so opaque table entries and plain RGB values split alike: 0xFF0039FF gives
// {0, 57, 255}.
Rgb Channels(std::uint32_t v) {
    return {static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF)};
}

TEST(ColorScale, TableHoldsTheSpectrumAtItsAnchors) {
    FillColorTable();
    struct Anchor {
        int index;
        Rgb rgb;
    };
    // Worked out from the wavelength model: violet end dimmed, blue at 447.6 nm, red end pure.
    const Anchor anchors[] = {{0, {97, 0, 97}},     {50, {129, 0, 208}},  {100, {40, 0, 255}},
                              {125, {0, 57, 255}},  {150, {0, 128, 255}}, {200, {0, 248, 255}},
                              {250, {32, 255, 0}},  {300, {137, 255, 0}}, {350, {224, 255, 0}},
                              {400, {255, 202, 0}}, {450, {255, 105, 0}}, {499, {255, 0, 0}}};
    for (const Anchor& a : anchors) {
        SCOPED_TRACE(a.index);
        const std::uint32_t v = ColorTable()[static_cast<std::size_t>(a.index)];
        EXPECT_EQ(v >> 24, 0xFFu) << "opaque for 32-bit bitmaps";
        const Rgb c = Channels(v);
        EXPECT_EQ(c.r, a.rgb.r);
        EXPECT_EQ(c.g, a.rgb.g);
        EXPECT_EQ(c.b, a.rgb.b);
        // Index 499 is position 1.0, hence the division by 499.0; the computed colour has a zero
        // top byte, so the table's opaque byte is masked off first.
        EXPECT_EQ(v & 0xFFFFFFu, SpectrumColorRGB(a.index / 499.0));
    }
}

TEST(ColorScale, LookUpsClampRoundToEvenAndSurviveNaN) {
    FillColorTable();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ColorTableAt(0.5), ColorTable()[250]); // 249.5 rounds to even
    EXPECT_EQ(ColorTableAt(-3.0), ColorTable()[0]);
    EXPECT_EQ(ColorTableAt(1.0), ColorTable()[499]);
    EXPECT_EQ(ColorTableAt(7.0), ColorTable()[499]);
    EXPECT_EQ(ColorTableAt(nan), ColorTable()[0]);
    // This map uses only the upper part of the table: 0 lands on entry 125 and 1 on entry 499, and
    // NaN falls to the low end, 125.
    EXPECT_EQ(CompressionMapColor(0.0), ColorTable()[125]);
    EXPECT_EQ(CompressionMapColor(-1.0), ColorTable()[125]);
    EXPECT_EQ(CompressionMapColor(1.0), ColorTable()[499]);
    EXPECT_EQ(CompressionMapColor(nan), ColorTable()[125]);
    EXPECT_EQ(SpectrumColorRGB(-0.5), SpectrumColorRGB(0.0));
    EXPECT_EQ(SpectrumColorRGB(2.0), 0xFF0000u);
    EXPECT_EQ(SpectrumColorRGB(nan), SpectrumColorRGB(0.0));
}

TEST(ColorScale, PenColoursSwapRedAndBlue) {
    for (double x : {0.0, 0.13, 0.25, 0.5, 0.77, 1.0}) {
        const std::uint32_t rgb = SpectrumColorRGB(x);
        const std::uint32_t pen = SpectrumColor(x);
        EXPECT_EQ(pen & 0xFF, rgb >> 16 & 0xFF) << x;
        EXPECT_EQ(pen >> 8 & 0xFF, rgb >> 8 & 0xFF) << x;
        EXPECT_EQ(pen >> 16 & 0xFF, rgb & 0xFF) << x;
    }
    // Pure red, 0xFF0000 as RGB, has its red in the lowest byte of a pen colour.
    EXPECT_EQ(SpectrumColor(1.0), 0x0000FFu);
}

} // namespace
} // namespace kel
