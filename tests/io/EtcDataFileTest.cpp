#include "io/EtcDataFile.h"

#include "io/IoTestFolder.h"
#include "io/TextFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kel {
namespace {

TEST(EtcDataFile, WritesTheHeaderAndOneLinePerPoint) {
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
        DataArray time;
    } cases[] = {
        // Files the program writes for traces of one to three points are read back.
        {"one point", head + "0\t-1\r\n", true, {0}},
        {"three points", head + "0\t0\r\n1\t-1\r\n2\t-2\r\n", true, {0, 1, 2}},
        {"comment after the numbers, text between",
         head + "0.5 -1 peak\r\nnoise\r\n1,-2\r\n",
         true,
         {0.5, 1}},
        {"the header is never data", "1 1\n2 2\n3 3\n4 4\n5 5\n", true, {5}},
        {"a first time of -0.5 ms", head + "-0.5\t0\r\n1\t-1\r\n", false, {}},
        {"header only", head, false, {}},
        {"only text after the header", head + "x\r\ny\r\n", false, {}},
        {"decimal commas", head + "0,5\t-1,5\r\n1,5\t-2,5\r\n", false, {}},
        {"empty", "", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataArray t{9}, db{9};
        std::string why;
        EXPECT_EQ(ParseEtcDataText(c.text, t, db, why), c.ok) << why;
        EXPECT_EQ(t, c.time);
        EXPECT_EQ(db.size(), t.size());
        EXPECT_EQ(why.empty(), c.ok);
    }
}

TEST(EtcDataFile, HostileFilesAreRefusedCleanly) {
    test::IoTestFolder dir;
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
    const std::string head = "a\nb\nc\nd\n";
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
        EXPECT_NEAR(rt[i], t[i], 5e-6 + 1e-6 * t[i]);
        EXPECT_NEAR(rdb[i], db[i], 5e-4 + 1e-6 * std::fabs(db[i]));
    }
    EXPECT_FALSE(SaveEtcDataFile(path, 0.001, "a", "b", {1, 2}, {1}));
    EXPECT_FALSE(ReadEtcDataFile(dir.Path().string(), rt, rdb, why));
    EXPECT_TRUE(rt.empty());
}

} // namespace
} // namespace kel
