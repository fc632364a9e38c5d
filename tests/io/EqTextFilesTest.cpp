/*
 * Checks the text listing of biquad filter sections and the text of an equalizer response. For the
 * listing, one section is designed first and its printed coefficients are compared with a design
 * computed in the test, while the number format has a table of its own. For the response, a
 * frequency band is turned into grid indices, and the lines for such indices are built from a
 * target and an average.
 */
#include "io/EqTextFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace kel {
namespace {
using Lines = std::vector<std::string>;

TEST(BiquadListText, CoefficientText) {
    // Two limits apply, 16 significant digits and 16 decimals, and zeros then fill up the
    // decimals: 12.3456789012345678 is rounded to 12.34567890123457 and gets two zeros.
    const struct {
        long double value;
        const char* text;
    } cases[] = {
        {1.0L, "1.0000000000000000"},
        {0.0L, "0.0000000000000000"},
        {-0.0L, "0.0000000000000000"},
        {-1e-20L, "0.0000000000000000"},
        {1.98765432109876543L, "1.9876543210987650"},     // 16 significant digits, the rest zeros
        {-1.98765432109876563L, "-1.9876543210987660"},   // rounded, not cut
        {0.000123456789012345678L, "0.0001234567890123"}, // 16 decimals
        {12.3456789012345678L, "12.3456789012345700"},
        {9.99999999999999999L, "10.0000000000000000"},
        {0.5L, "0.5000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(BiquadCoefficientText(c.value), c.text);
}

TEST(BiquadListText, BypassedAndDesignedSections) {
    std::vector<BiquadListSection> sections(6);
    BiquadListSection& peak = sections[1];
    peak.Bypassed = false;
    peak.Biquad.FilterType = kBiquadPeaking;
    peak.Biquad.Freq = 1000;
    peak.Biquad.Q = 1.0;
    peak.Biquad.GainDB = 6.0;
    // The listing call takes no sample rate and prints stored coefficients, so the design has to
    // come first.
    ASSERT_TRUE(DesignBiquadAtRate(peak.Biquad, 48000.0));

    const Lines lines = BiquadListText(sections);
    ASSERT_EQ(lines.size(), 36u);
    const Lines bypassed{"biquad1,", "b0=1,", "b1=0,", "b2=0,", "a1=0,", "a2=0,"};
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 6), bypassed);
    EXPECT_EQ(lines[6], "biquad2,");
    EXPECT_EQ(lines[30], "biquad6,");

    // The audio-EQ peaking design, worked out here independently; the listing's a1 and a2 are the
    // feedback terms with the sign of y[n] = ... + a1 y[n-1] + a2 y[n-2].
    const long double A = std::pow(10.0L, 6.0L / 40.0L);
    const long double w0 = 2.0L * std::numbers::pi_v<long double> * 1000.0L / 48000.0L;
    const long double alpha = std::sin(w0) / 2.0L;
    const long double a0 = 1.0L + alpha / A;
    const long double expected[5] = {(1.0L + alpha * A) / a0, -2.0L * std::cos(w0) / a0,
                                     (1.0L - alpha * A) / a0, 2.0L * std::cos(w0) / a0,
                                     -(1.0L - alpha / A) / a0};
    const char* names[5] = {"b0=", "b1=", "b2=", "a1=", "a2="};
    for (int k = 0; k < 5; ++k) {
        const std::string& line = lines[7 + k];
        SCOPED_TRACE(line);
        ASSERT_EQ(line.rfind(names[k], 0), 0u);
        ASSERT_EQ(line.back(), ',');
        // Drops the three-character name and the closing comma, four characters in all, which the
        // two asserts before have confirmed.
        const std::string number = line.substr(3, line.size() - 4);
        EXPECT_EQ(number.size() - number.find('.') - 1, 16u);
        // A coefficient between 1 and 2 keeps 15 decimals when rounded to 16 digits, an error of
        // up to 5e-16, so the tolerance has to be wider than that.
        EXPECT_NEAR(std::stold(number), expected[k], 1e-15L);
    }
    EXPECT_EQ(lines[7], "b0=" + BiquadCoefficientText(peak.Biquad.B0) + ",");
}

TEST(EqResponseFile, BandAndLines) {
    const DataArray grid{10, 20, 50, 100, 200, 700, 1000};
    std::size_t i = 0, j = 0;
    // Both ends of the band are included: 20 and 700 are grid points and give the indices 1 and 5.
    ASSERT_TRUE(EqResponseBand(grid, 20, 700, i, j));
    EXPECT_EQ(i, 1u);
    EXPECT_EQ(j, 5u);
    ASSERT_TRUE(EqResponseBand(grid, 15, 5000, i, j));
    EXPECT_EQ(j, 6u) << "a stop beyond the grid ends at its last point";
    EXPECT_FALSE(EqResponseBand(grid, 200, 700, i, j)) << "fewer than three grid points";
    EXPECT_FALSE(EqResponseBand(grid, 2000, 3000, i, j));
    EXPECT_FALSE(EqResponseBand({}, 20, 700, i, j));

    const DataArray target{0, 1, 2, 3, 4, 5, 6};
    const DataArray avg{0, 0.5, 2.125, -1, 4, 5.5, 0};
    // The second column is target minus average, rounded to two decimals without trailing zeros:
    // at 50 Hz, 2 - 2.125 = -0.125 becomes -0.13.
    const Lines expected{"\" Kelvora generated EQ response setting file",
                         "\" Frequency[Hz]   Rel Magnitude[dB]",
                         "20\t0.5",
                         "50\t-0.13",
                         "100\t4",
                         "200\t0",
                         "700\t-0.5"};
    EXPECT_EQ(EqResponseFileLines(grid, target, avg, 1, 5), expected);
    // Arrays of unequal length, or an end index past the last point at 6, give no lines at all,
    // not even the header.
    EXPECT_TRUE(EqResponseFileLines(grid, target, {1, 2}, 1, 5).empty());
    EXPECT_TRUE(EqResponseFileLines(grid, target, avg, 1, 7).empty());
}

} // namespace
} // namespace kel
