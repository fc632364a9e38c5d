/*
 * Checks number-to-text and text-to-number conversion against tables of exact results. The tables
 * sit in four plain Check functions rather than in the tests, because each is run twice: once by a
 * test of its own and once by the last test, while CommaLocale is in force. The same expectations
 * must hold both times, so the conversions may not depend on the global C or C++ locale.
 */
#include "io/DataMathText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <string>

namespace kel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string General(double x) {
    std::string s;
    FloatToStrDot(s, x);
    return s;
}

void CheckGeneralTexts() {
    struct Case {
        double x;
        const char* want;
    };
    // The exponent form starts where 15 digits no longer hold the integer part: 123456789012345
    // stays plain, 1e15 does not. For small values the change lies between 0.0001 and 0.00001.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0 / 3.0, "0.333333333333333"}, // 15 significant digits, not the 17 of a round trip
        {2.0 / 3.0, "0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {-2.5, "-2.5"},
        {40000, "40000"},
        {123456789012345, "123456789012345"},
        {1e15, "1E15"},
        {9007199254740993.0, "9.00719925474099E15"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {-1.5e-7, "-1.5E-7"},
        {1e300, "1E300"},
        {19998.535156, "19998.535156"},
        {kNaN, "NAN"},
        {-kInf, "-INF"},
    };
    for (const Case& c : cases) EXPECT_EQ(General(c.x), c.want) << c.x;

    struct FCase {
        FloatFormat format;
        int precision;
        // Means decimals for Fixed, but the least number of exponent digits for Exponent and
        // General: 2 gives E+03 or E06, while 0 gives E-4.
        int digits;
        double x;
        const char* want;
    };
    const FCase fcases[] = {
        {FloatFormat::Exponent, 4, 2, 1234.5, "1.235E+03"}, // a decimal tie rounds away from zero
        {FloatFormat::Exponent, 3, 0, -0.000123, "-1.23E-4"},
        {FloatFormat::Exponent, 3, 3, 0.0, "0.00E+000"},
        {FloatFormat::Fixed, 8, 2, 0.125, "0.13"},
        {FloatFormat::Fixed, 8, 0, 2.5, "3"},
        {FloatFormat::Fixed, 8, 2, 0.006, "0.01"},
        {FloatFormat::Fixed, 8, 2, -0.0001, "0.00"},     // no "-0.00"
        {FloatFormat::Fixed, 3, 2, 12345.678, "1.23E4"}, // the integer part exceeds the precision
        {FloatFormat::General, 6, 0, 1234567, "1.23457E6"},
        {FloatFormat::General, 6, 2, 1234567, "1.23457E06"},
        {FloatFormat::General, 3, 0, 999.99, "1E3"},
    };
    for (const FCase& c : fcases) {
        std::string s;
        FloatToStrFDot(c.format, c.precision, c.digits, s, c.x);
        EXPECT_EQ(s, c.want) << c.x;
    }
}

void CheckFixedTexts() {
    struct Case {
        int digits;
        double x;
        const char* fixed;
        // The fixed text without trailing zeros and without a bare point: "100.000" becomes "100",
        // while the zero of an integer such as "120" stays.
        const char* trimmed;
    };
    const Case cases[] = {
        {5, 19998.535156, "19998.53500", "19998.535"}, // 8 significant digits, then zeros
        {3, 1.2, "1.200", "1.2"},
        {3, 100, "100.000", "100"},
        {3, 2.5, "2.500", "2.5"},
        {3, 3.0, "3.000", "3"},
        {3, 0.0, "0.000", "0"},
        {0, 120, "120", "120"},
        {2, -0.0001, "0.00", "0"},
        {2, -7.25, "-7.25", "-7.25"},
        {2, 0.000123456789, "0.00", "0"},
        {10, 0.000123456789, "0.0001234568", "0.0001234568"},
        {2, 1.5e10, "1.5E10", "1.5E10"}, // beyond the 8-digit budget: exponent text keeps its zero
        {2, kNaN, "NAN", "NAN"},
    };
    for (const Case& c : cases) {
        std::string s;
        FloatToStrFixedDot(c.digits, s, c.x);
        EXPECT_EQ(s, c.fixed) << c.x;
        FloatToStrTrimmed(c.digits, s, c.x);
        EXPECT_EQ(s, c.trimmed) << c.x;
    }
}

void CheckSITexts() {
    struct Case {
        int digits;
        double x;
        const char* want;
    };
    // The value is scaled by thousands to its prefix and rounded: 0.0012346 is 1.2346 milli, which
    // four digits make "1.235m". Not-a-number and infinity give "0" here, unlike the NAN and -INF
    // of the general form.
    const Case cases[] = {
        {4, 0.0012346, "1.235m"},
        {4, -47000, "-47k"},
        {4, 1e-16, "0"},
        {4, -1e-16, "0"},
        {4, 1, "1"},
        {4, 0.5, "500m"},
        {4, 2.2e9, "2.2G"},
        {4, 1e-13, "100f"},
        {4, 3.3e-11, "33p"},
        {4, 4.7e-7, "470n"},
        {4, 2.2e-5, "22u"},
        {3, 999.99, "1k"}, // rounding carries into the next prefix
        {4, 999999, "1M"},
        {3, 0.00099999, "1m"},
        {4, 999.96e9, "1E12"}, // no prefix beyond G: exponent text
        {4, 1.5e12, "1.5E12"},
        {4, -1.23456e13, "-1.235E13"},
        {5, 12.3456, "12.35"}, // "12.346" is too wide: rounded to 5 characters, not cut to "12.34"
        {5, 123.456, "123.5"},
        {5, 1.23459, "1.235"},
        {5, 20000, "20k"},
        {4, kNaN, "0"},
        {4, kInf, "0"},
    };
    for (const Case& c : cases) {
        std::string s;
        FormatSI(c.digits, s, c.x);
        EXPECT_EQ(s, c.want) << c.digits << " " << c.x;
    }
    std::string s;
    FormatSI4(s, 0.0012346);
    EXPECT_EQ(s, "1.235m");
}

void CheckParsing() {
    struct Case {
        const char* line;
        bool two;
        float a, b;
    };
    const Case cases[] = {
        {"  20.5\t-3.25", true, 20.5f, -3.25f},
        {"100, 85.0", true, 100, 85},
        {"1e3;2", true, 1000, 2},
        {"+5 \t 6 extra", true, 5, 6},
        {"1,5", true, 1, 5}, // "," separates numbers, it is never a decimal comma
        {"; 1 2", false, 0, 0},
        {", 1 2", false, 0, 0},
        {"\t1 2", false, 0, 0},    // a leading tab marks a text line
        {"   \t1 2", false, 0, 0}, // also after blanks
        {"42", false, 0, 0},
        {"", false, 0, 0},
        {"Freq SPL", false, 0, 0},
        {"20 x", false, 0, 0},
        {"1e39 1", false, 0, 0}, // beyond single precision
        {"inf 1", false, 0, 0},
        {"++1 2", false, 0, 0},
    };
    for (const Case& c : cases) {
        // No table line contains -99, so a write to the outputs on a refused line would show.
        float a = -99, b = -99;
        EXPECT_EQ(ParseTwoFloats(c.line, a, b), c.two) << c.line;
        if (c.two) {
            EXPECT_EQ(a, c.a) << c.line;
            EXPECT_EQ(b, c.b) << c.line;
        } else {
            EXPECT_EQ(a, -99) << c.line; // outputs untouched on failure
        }
    }

    // c starts at 9 to show that a missing third number is set to 0 rather than left alone. The
    // line with "; comment" checks the same after c held -120.25.
    float a = 0, b = 0, c = 9;
    EXPECT_TRUE(ParseFloatPair3("100, 85.0", a, b, c));
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 85);
    EXPECT_EQ(c, 0);
    EXPECT_TRUE(ParseFloatPair3("20\t85.5\t-120.25", a, b, c));
    EXPECT_EQ(c, -120.25f);
    EXPECT_TRUE(ParseFloatPair3("20 85.5 ; comment", a, b, c));
    EXPECT_EQ(c, 0);
    EXPECT_FALSE(ParseFloatPair3("20", a, b, c));
    // Single precision keeps about 7 digits of a frequency column.
    EXPECT_TRUE(ParseFloatPair3("19998.53516 1", a, b, c));
    // Floats of this size are 1/512 apart, so 19998.53516 and 19998.535 both become
    // 19998.53515625.
    EXPECT_EQ(a, 19998.535f);

    double d = 0;
    EXPECT_TRUE(ParseFirstFloat("  19998.53515625 x", d));
    EXPECT_EQ(d, 19998.53515625);
    // This parser gives a double, so 1e39 passes here although ParseTwoFloats refuses it.
    EXPECT_TRUE(ParseFirstFloat("1e39", d));
    EXPECT_EQ(d, 1e39);
    EXPECT_TRUE(ParseFirstFloat(".5", d));
    EXPECT_EQ(d, 0.5);
    // An x after a blank was accepted above, but one joined to the digits makes the whole number
    // invalid instead of ending it at 3.25.
    EXPECT_FALSE(ParseFirstFloat("3.25xyz", d));
    EXPECT_FALSE(ParseFirstFloat(";3", d));
    EXPECT_FALSE(ParseFirstFloat("  ", d));
    EXPECT_FALSE(ParseFirstFloat("nan", d));
}

TEST(DataMathText, GeneralAndFormattedTexts) {
    CheckGeneralTexts();
}
TEST(DataMathText, FixedAndTrimmedTexts) {
    CheckFixedTexts();
}
TEST(DataMathText, SIPrefixTexts) {
    CheckSITexts();
}
TEST(DataMathText, ParsingDataLines) {
    CheckParsing();
}

// Switches the C and C++ global locales to a comma-decimal locale for one scope.
class CommaLocale {
public:
    // setlocale returns a pointer to storage that later calls may overwrite, so the name is copied
    // before the change. An unknown locale name makes std::locale throw; active_ then stays false
    // and the test can report it.
    CommaLocale() : oldC_(std::setlocale(LC_ALL, nullptr)) {
        try {
            oldCpp_ = std::locale::global(std::locale("de_DE.UTF-8"));
            std::setlocale(LC_ALL, "de_DE.UTF-8");
            active_ = true;
        } catch (const std::runtime_error&) {
        }
    }
    ~CommaLocale() {
        if (active_) std::locale::global(oldCpp_);
        // Comes after the C++ restore, because std::locale::global also sets the C locale when its
        // locale has a name. This way the saved C name has the last word.
        std::setlocale(LC_ALL, oldC_.c_str());
    }
    bool active() const { return active_; }

private:
    std::string oldC_;
    std::locale oldCpp_;
    bool active_ = false;
};

TEST(DataMathText, EverythingUnderACommaLocale) {
    {
        CommaLocale comma;
        ASSERT_TRUE(comma.active())
            << "the de_DE.UTF-8 locale is missing; scripts/install-deps.sh generates it";
        // Proves that C formatting really uses a comma now; otherwise the checks below could pass
        // under an unchanged locale and show nothing.
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        ASSERT_STREQ(buf, "1,5") << "the locale did not take effect";

        CheckGeneralTexts();
        CheckFixedTexts();
        CheckSITexts();
        CheckParsing();
    }
    // comma went out of scope above, so its destructor has already put the locales back.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1.5") << "the locale was not restored";
}

} // namespace
} // namespace kel
