#include "io/ToneList.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {
namespace {

TEST(ToneList, TakesTheWholeListOrNothing) {
    const DataArray previous{1.0, 2.0};
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        DataArray freqs;
    };
    const Case cases[] = {
        {"good, comments and blanks",
         "; tones\r\n  100.5\t\r\n\t200 extra\r\n# x\r\n.5e3\r\n",
         true,
         {100.5, 200.0, 500.0}},
        {"CR-only line ends", "100\r200\r", true, {100.0, 200.0}},
        {"one line", "100\r\n", false, {}},
        {"no line", "", false, {}},
        {"a 61-character line", "100\n" + std::string("200") + std::string(57, '0') + "1\n", false, {}},
        {"a 60-character line",
         "100\n" + std::string("200.") + std::string(56, '0') + "\n",
         true,
         {100.0, 200.0}},
        {"not rising", "100\n300\n200\n", false, {}},
        {"third equal to second", "100\n200\n200\n", false, {}},
        {"first not above 0", "0\n200\n", false, {}},
        {"a number that does not parse", "100\n.x\n", false, {}},
        {"only comments", "a\nb\n", false, {}},
    };
    for (const Case& c : cases) {
        DataArray freqs = previous;
        EXPECT_EQ(ParseToneList(c.text, freqs), c.ok) << c.what;
        EXPECT_EQ(freqs, c.ok ? c.freqs : previous) << c.what;
    }
}

TEST(ToneList, AMissingFileFails) {
    DataArray freqs{5.0};
    EXPECT_FALSE(LoadToneList("/nonexistent/kel/none.fli", freqs));
    EXPECT_EQ(freqs, DataArray{5.0});
}

} // namespace
} // namespace kel
