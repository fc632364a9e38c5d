/*
 * Feeds tone lists to the parser as text and checks that it either replaces the whole array or
 * leaves it alone and gives a reason with the line number where one line is at fault. A missing
 * file must fail in the same way.
 */
#include "io/ToneList.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {
namespace {

TEST(ToneList, TakesTheWholeListOrNothingAndSaysWhy) {
    const DataArray previous{1.0, 2.0};
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        DataArray freqs;
        std::string why = ""; // what a refusal says
    };
    // Reading a number stops at the blank after it, so "200 extra" is 200, and ".5e3" is 500.
    // Lines such as "# x" or "a" are skipped as comments, but ".x" begins like a number and is
    // refused. The long lines have 3 + 57 + 1 = 61 and 4 + 56 = 60 characters, one on either side
    // of the limit.
    const Case cases[] = {
        {"good, comments and blanks",
         "; tones\r\n  100.5\t\r\n\t200 extra\r\n# x\r\n.5e3\r\n",
         true,
         {100.5, 200.0, 500.0}},
        {"CR-only line ends", "100\r200\r", true, {100.0, 200.0}},
        {"one line", "100\r\n", false, {}, "a tone list has at least two lines"},
        {"no line", "", false, {}, "the file is empty"}, // as every curve reader says
        {"a 61-character line",
         "100\n" + std::string("200") + std::string(57, '0') + "1\n",
         false,
         {},
         "line 2: longer than 60 characters"},
        {"a 60-character line",
         "100\n" + std::string("200.") + std::string(56, '0') + "\n",
         true,
         {100.0, 200.0}},
        {"not rising",
         "100\n300\n200\n",
         false,
         {},
         "line 3: 200 Hz is not above the tone before it (300 Hz)"},
        {"third equal to second",
         "100\n200\n200\n",
         false,
         {},
         "line 3: 200 Hz is not above the tone before it (200 Hz)"},
        {"first not above 0", "0\n200\n", false, {}, "line 1: 0 Hz is not above 0"},
        {"a number that does not parse", "100\n.x\n", false, {}, "line 2: does not start with a number"},
        {"only comments", "a\nb\n", false, {}, "no line holds a tone"},
    };
    for (const Case& c : cases) {
        // Starts from known values, so a partly filled array would show after a refusal.
        DataArray freqs = previous;
        std::string why = "untouched";
        EXPECT_EQ(ParseToneList(c.text, freqs, &why), c.ok) << c.what;
        EXPECT_EQ(freqs, c.ok ? c.freqs : previous) << c.what;
        if (!c.ok) {
            EXPECT_EQ(why, c.why) << c.what;
        }
    }
}

TEST(ToneList, AMissingFileFails) {
    DataArray freqs{5.0};
    std::string why;
    EXPECT_FALSE(LoadToneList("/nonexistent/kel/none.fli", freqs, &why));
    EXPECT_EQ(freqs, DataArray{5.0});
    EXPECT_FALSE(why.empty());
}

} // namespace
} // namespace kel
