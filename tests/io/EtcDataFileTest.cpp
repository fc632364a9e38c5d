/*
 * Checks a text file that holds level over time: four header lines, then a time and a level on
 * each line. The writer is compared with fixed lines, the reader is tried on text in memory and on
 * real files, and a last test sends data through both. Refusals are also compared word for word
 * with those of the response reader. A failed read must leave both arrays empty, which several
 * tests show by filling them beforehand.
 */
#include "io/EtcDataFile.h"

#include "io/FrdFile.h"
#include "io/IoTestFolder.h"
#include "io/TextFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kel {
namespace {

TEST(EtcDataFile, WritesTheHeaderAndOneLinePerPoint) {
    // The smoothing time is passed in seconds and printed in a unit that suits its size: 0.001
    // becomes 1msec, while 2.5 below stays 2.5sec.
    const auto lines = EtcDataFileLines(0.001, "200Hz", "8kHz", {0, 0.020833, 12.5}, {0, -3.14159, -60.25});
    const std::vector<std::string> expected{
        "Kelvora ETC data ver1.0", "Smoothing = 1msec", "200Hz to 8kHz", "Time[msec], dB", "0\t0",
        "0.02083\t-3.142",         "12.5\t-60.25"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(EtcDataFileLines(2.5, "a", "b", {}, {})[1], "Smoothing = 2.5sec");
}

TEST(EtcDataFile, ReaderTable) {
    const std::string head =
        "Kelvora ETC data ver1.0\r\nSmoothing = 1msec\r\n20Hz to 20kHz\r\nTime[msec], dB\r\n";
    const struct {
        const char* what;
        std::string text;
        bool ok;
        // Empty for a refused text. In the case of six numeric lines, the first four are skipped
        // as the header, which leaves the times 5 and 6.
        DataArray time;
        const char* why; // the start of the reason
    } cases[] = {
        // The response reader's rules and reasons: two points at least, and a data line that is not two
        // finite numbers fails the file rather than vanish.
        {"two points", head + "0\t0\r\n1\t-1\r\n", true, {0, 1}, ""},
        {"one point",
         head + "0\t-1\r\n",
         false,
         {},
         "the file holds only one data point; a curve needs at least two"},
        {"a line \"1 nan\"", head + "0\t0\r\n1 nan\r\n2\t-2\r\n", false, {}, "line 6: not two numbers"},
        {"an infinite level", head + "0\t0\r\n1\tinf\r\n", false, {}, "line 6: not two numbers"},
        {"comment after the numbers, text between",
         head + "0.5 -1 peak\r\nnoise\r\n1,-2\r\n",
         true,
         {0.5, 1},
         ""},
        {"the header is never data", "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n", true, {5, 6}, ""},
        {"a first time of -0.5 ms", head + "-0.5\t0\r\n1\t-1\r\n", false, {}, "the first time is below 0"},
        {"header only", head, false, {}, "the file has too few lines"},
        {"only text after the header", head + "x\r\ny\r\n", false, {}, "the file holds no data point"},
        {"decimal commas", head + "0,5\t-1,5\r\n1,5\t-2,5\r\n", false, {}, "line 5: decimal commas"},
        {"a 61-character data line",
         head + "0 0\r\n1 " + std::string(59, '1') + "\r\n",
         false,
         {},
         "line 6: a data line longer than 60 characters"},
        {"empty", "", false, {}, "the file is empty"}, // the response reader's words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects a 9, so values left over from before the call would show.
        DataArray t{9}, db{9};
        std::string why;
        EXPECT_EQ(ParseEtcDataText(c.text, t, db, why), c.ok) << why;
        EXPECT_EQ(t, c.time);
        EXPECT_EQ(db.size(), t.size());
        // This is a prefix match, which an empty expectation passes with any reason; the next
        // check therefore ties an empty reason to success.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        EXPECT_EQ(why.empty(), c.ok);
    }
}

// A body the response reader refuses is refused here too, with the very same words.
TEST(EtcDataFile, RefusesWhatTheResponseReaderRefusesInItsWords) {
    const std::string head = "a\nb\nc\nd\n";
    for (const std::string& body :
         std::vector<std::string>{"1\t-1\n", "1\t0\n2 nan\n3\t-2\n", "1 0\n2 -INF\n", "1,5\t-1,5\n2,5\t-2\n",
                                  "1 0\n2 " + std::string(59, '1') + "\n", "text\n"}) {
        SCOPED_TRACE(body);
        DataArray t, db;
        std::string etcWhy, frdWhy;
        FrdCurve c;
        // Both readers get the same whole text, header included, so the line numbers in their
        // reasons count from the same start.
        EXPECT_FALSE(ParseEtcDataText(head + body, t, db, etcWhy));
        EXPECT_FALSE(ParseFrdText(head + body, FrdDialect::AddedCurve, c, frdWhy));
        EXPECT_EQ(etcWhy, frdWhy);
    }
}

TEST(EtcDataFile, HostileFilesAreRefusedCleanly) {
    test::IoTestFolder dir;
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
    const std::string head = "a\nb\nc\nd\n";
    // The bytes after the header begin with a NUL, so their length of 5 is given; a string built
    // from the bare literal would be empty.
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"binary garbage", dir.Write("g.eto", garbage)},
        {"garbage after the header", dir.Write("h.eto", head + std::string("\x00\x01 \xff\n", 5))},
        {"a 1 MB line", dir.Write("l.eto", head + std::string(1 << 20, '7') + " 1\n")},
        {"not-a-number", dir.Write("n.eto", head + "nan 1\n1 inf\n")},
        {"empty", dir.Write("e.eto", "")},
        {"folder", dir.Path().string()},
        {"missing", (dir.Path() / "none.eto").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataArray t{1}, db{1};
        std::string why;
        EXPECT_FALSE(ReadEtcDataFile(c.path, t, db, why));
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(t.empty() && db.empty());
    }
}

TEST(EtcDataFile, WrittenFilesReadBack) {
    test::IoTestFolder dir;
    const std::string path = dir.File("etc.eto");
    DataArray t, db;
    for (int i = 0; i < 500; ++i) {
        t.push_back(i / 48.0);
        db.push_back(-0.123 * i);
    }
    ASSERT_TRUE(SaveEtcDataFile(path, 0.0005, "100Hz", "10kHz", t, db));
    DataArray rt, rdb;
    std::string why;
    ASSERT_TRUE(ReadEtcDataFile(path, rt, rdb, why)) << why;
    ASSERT_EQ(rt.size(), t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        // The fixed parts are half a unit of the fifth decimal for times and of the third for
        // levels, in line with 0.020833 being written as 0.02083 and -3.14159 as -3.142. The
        // relative part grows with the value.
        EXPECT_NEAR(rt[i], t[i], 5e-6 + 1e-6 * t[i]);
        EXPECT_NEAR(rdb[i], db[i], 5e-4 + 1e-6 * std::fabs(db[i]));
    }
    // Two times against one level cannot be paired, so the save has to report failure.
    EXPECT_FALSE(SaveEtcDataFile(path, 0.001, "a", "b", {1, 2}, {1}));
    EXPECT_FALSE(ReadEtcDataFile(dir.Path().string(), rt, rdb, why));
    // rt held 500 times from the good read, so the failed read of a folder must have cleared it.
    EXPECT_TRUE(rt.empty());
}

} // namespace
} // namespace kel
