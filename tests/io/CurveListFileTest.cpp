/*
 * Checks the text format that stores a list of curves, from the lines written to the curve files
 * found again on disk. The first tests work on lines in memory: one compares written lines with
 * fixed text, two feed tables of lines to the parser and check the entries it returns or keeps at
 * a fault. The later ones use files in a test folder, where reading also sets the path at which a
 * curve was found. Writing gives version 5, while parsing is tried with older headers, a higher
 * one and none.
 */
#include "io/CurveListFile.h"

#include "io/IoTestFolder.h"
#include "io/TextFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kel {
namespace {
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Sets only path and colour, so the other fields keep the defaults of CurveListEntry. The expected
// text for entry a relies on them: shown, then 0;0;1;40000;0;0;0.
CurveListEntry Entry(const std::string& path, std::int32_t color) {
    CurveListEntry e;
    e.Path = path;
    e.Color = color;
    return e;
}

TEST(CurveListFile, WritesVersion5) {
    CurveListEntry a = Entry("/m/a.frd", 255);
    CurveListEntry b = Entry("/m/b.frd", -1); // a system colour stays as stored
    b.Shown = false;
    b.Offset = -2.5;
    b.Angle = 30;
    b.MinFreq = 200;
    b.MaxFreq = 20000;
    b.ShowPhase = true;
    b.Delay = 0.001;
    b.Inverted = true;
    CurveListEntry c = Entry("/m/c d.frd", 16711680);
    c.Offset = 1.0 / 3.0;
    // The header carries the list's own path, then an entry takes four lines: path, colour, shown
    // flag and settings. The settings are offset, angle, lower and upper frequency, phase flag,
    // delay and inversion flag; entry b moves all seven away from their defaults, which pins their
    // order.
    const Lines expected{"*v5 /m/list.fil",
                         "/m/a.frd",
                         "255",
                         "1",
                         "0;0;1;40000;0;0;0",
                         "/m/b.frd",
                         "-1",
                         "0",
                         "-2.5;30;200;20000;1;0.001;1",
                         "/m/c d.frd",
                         "16711680",
                         "1",
                         "0.333333333333333;0;1;40000;0;0;0"};
    EXPECT_EQ(CurveListLines("/m/list.fil", {a, b, c}), expected);
    EXPECT_EQ(CurveListLines("/m/list.fil", {}), Lines{"*v5 /m/list.fil"});
}

// The defaults are what the parser must supply for settings a line lacks, so a case names just the
// leading ones: {1.5, -45} sets offset and angle and leaves the range at 1 to 40000.
// Initialization goes by position, so the member order must stay that of the settings line.
struct Expect {
    double offset = 0, angle = 0, lo = 1, hi = 40000;
    bool phase = false;
    double delay = 0;
    bool inverted = false;
};

TEST(CurveListFile, ReadsEveryVersion) {
    const struct {
        const char* what;
        Lines lines;
        int version;
        // The base comes from the header text for versions 3 and up, from the opened path for "*v2
        // old" and "*x", and stays empty without a header and for a bare "*v2".
        std::string base;
        // In the case with bad fields, "x;1,5;;abc;2;nan;01" gives offset 0, angle 0, range 1 to
        // 40000, phase off, delay 0 and inversion on: 2 does not switch a flag on, whereas 01
        // counts as 1.
        std::vector<std::pair<std::string, Expect>> entries; // path and settings
        std::vector<std::int32_t> colors;
        std::vector<bool> shown;
    } cases[] = {
        {"v1: no header, three lines per entry",
         {"/a/x.frd", "255", "1", "/a/y.frd", "-1", "0"},
         1,
         "",
         {{"/a/x.frd", {}}, {"/a/y.frd", {}}},
         {255, -1},
         {true, false}},
        {"v2: exactly *v2, offset and angle",
         {"*v2", " /a/x.frd\t", " 12 ", "1", "1.5;-45"},
         2,
         "",
         {{"/a/x.frd", {1.5, -45}}},
         {12},
         {true}},
        {"v2 digit with more text: the base is where the list was opened",
         {"*v2 old", "/a/x.frd", "1", "1", "3"},
         2,
         "/open/list.fil",
         {{"/a/x.frd", {3}}},
         {1},
         {true}},
        {"v3: base from the fifth character up to a ';'",
         {"*v3 /old/list.fil;extra", "/old/x.frd", "1", "0", "0;15"},
         3,
         "/old/list.fil",
         {{"/old/x.frd", {0, 15}}},
         {1},
         {false}},
        {"v4: range and phase",
         {"*v4?/old/l.fil", "/old/x.frd", "1", "1", "0;30;200;20000;1"},
         4,
         "/old/l.fil",
         {{"/old/x.frd", {0, 30, 200, 20000, true}}},
         {1},
         {true}},
        {"v5: every field",
         {"*v5 /old/l.fil", "/old/x.frd", "7", "1", "2.5;0;1;40000;0;0.001;1"},
         5,
         "/old/l.fil",
         {{"/old/x.frd", {2.5, 0, 1, 40000, false, 0.001, true}}},
         {7},
         {true}},
        {"v5 without the delay fields",
         {"*v5 /l.fil", "/x.frd", "7", "1", "1;2;3;4;1"},
         5,
         "/l.fil",
         {{"/x.frd", {1, 2, 3, 4, true}}},
         {7},
         {true}},
        {"v7 reads as v5",
         {"*v7 /l.fil", "/x.frd", "7", "1", "0;0;1;40000;0;0.5;1"},
         7,
         "/l.fil",
         {{"/x.frd", {0, 0, 1, 40000, false, 0.5, true}}},
         {7},
         {true}},
        {"fields that are not numbers take their defaults; flags are on only for 1",
         {"*v5 /l.fil", "/x.frd", "7", "yes", "x;1,5;;abc;2;nan;01"},
         5,
         "/l.fil",
         {{"/x.frd", {0, 0, 1, 40000, false, 0, true}}},
         {7},
         {false}},
        {"a '*' line of version 0 is a header, not a path",
         {"*x", "/x.frd", "3", "1", "/y.frd", "4", "0"},
         0,
         "/open/list.fil",
         {{"/x.frd", {}}, {"/y.frd", {}}},
         {3, 4},
         {true, false}},
        {"blank lines at the end are no entry",
         {"*v5 /l.fil", "/x.frd", "7", "1", "0;0;1;40000;0;0;0", "", "  "},
         5,
         "/l.fil",
         {{"/x.frd", {}}},
         {7},
         {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CurveList list;
        std::string why;
        // The opened path differs from the bases stored in the headers, so a mix-up of the two
        // sources would show in StoredBase.
        ASSERT_TRUE(ParseCurveList(c.lines, "/open/list.fil", list, why)) << why;
        EXPECT_EQ(list.Version, c.version);
        EXPECT_EQ(list.StoredBase, c.base);
        // Has to end the test on a mismatch, since the loop below indexes list.Entries by the
        // expected count.
        ASSERT_EQ(list.Entries.size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const CurveListEntry& e = list.Entries[i];
            const Expect& x = c.entries[i].second;
            EXPECT_EQ(e.Path, c.entries[i].first);
            EXPECT_EQ(e.Color, c.colors[i]);
            EXPECT_EQ(e.Shown, c.shown[i]);
            EXPECT_EQ(e.Offset, x.offset);
            EXPECT_EQ(e.Angle, x.angle);
            EXPECT_EQ(e.MinFreq, x.lo);
            EXPECT_EQ(e.MaxFreq, x.hi);
            EXPECT_EQ(e.ShowPhase, x.phase);
            EXPECT_EQ(e.Delay, x.delay);
            EXPECT_EQ(e.Inverted, x.inverted);
        }
    }
}

// The parser must return false, give a reason and leave the entries read before the fault in the
// list. Settings lines that stop after three, four or six fields are faults, while
// ReadsEveryVersion accepts one, two, five and seven.
TEST(CurveListFile, FaultsStopTheLoadAndKeepTheEntriesBefore) {
    const struct {
        const char* what;
        Lines lines;
        // Counts whole entries ahead of the fault. In the cut v5 list the header and four lines
        // give the first entry, and the two lines left over cannot make a second, so 1 is kept.
        std::size_t entriesKept;
    } cases[] = {
        {"fewer than 3 lines", {"/x.frd", "1"}, 0},
        {"v2 with 3 lines", {"*v2", "/x.frd", "1"}, 0},
        {"entry cut short", {"*v5 /l.fil", "/x.frd", "1", "1", "0;0;1;40000;0;0;0", "/y.frd", "2"}, 1},
        {"v1 entry cut short", {"/x.frd", "1", "1", "/y.frd"}, 1},
        {"colour not an integer", {"*v3 /l", "/x.frd", "1", "1", "0;0", "/y.frd", "red", "1", "0;0"}, 1},
        {"colour beyond 32 bits", {"*v3 /l", "/x.frd", "4294967296", "1", "0;0"}, 0},
        {"v4 stops after the lower frequency", {"*v4 /l", "/x.frd", "1", "1", "0;30;200"}, 0},
        {"v4 stops after the upper frequency", {"*v4 /l", "/x.frd", "1", "1", "0;30;200;20000"}, 0},
        {"v5 stops after the delay", {"*v5 /l", "/x.frd", "1", "1", "0;30;200;20000;1;0.1"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CurveList list;
        std::string why;
        EXPECT_FALSE(ParseCurveList(c.lines, "/l.fil", list, why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(list.Entries.size(), c.entriesKept);
    }
}

TEST(CurveListFile, HostileListsAreRefusedCleanly) {
    test::IoTestFolder dir;
    std::string garbage;
    // The multiplier is odd, so 256 steps in a row yield each byte value once, and 4096 bytes hold
    // 16 such rounds. The content is the same on every run.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
    const struct {
        const char* what;
        // The NUL case needs its explicit length, because a string built from the bare literal
        // would end after 15 characters, within the colour line.
        std::string path;
    } cases[] = {
        {"binary garbage", dir.Write("g.fil", garbage)},
        {"a 1 MB colour", dir.Write("c.fil", "*v5 /l\n/x.frd\n" + std::string(1 << 20, '9') + "\n1\n0\n")},
        {"a NUL in the colour", dir.Write("n.fil", std::string("*v5 /l\n/x.frd\n1\0\n1\n0\n", 22))},
        {"empty", dir.Write("e.fil", "")},
        {"folder", dir.Path().string()},
        {"missing", (dir.Path() / "none.fil").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CurveList list;
        std::string why;
        EXPECT_FALSE(ReadCurveListFile(c.path, list, why));
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(list.Entries.empty());
    }
    // A very long path line is only a path that does not exist.
    CurveList list;
    std::string why;
    ASSERT_TRUE(ReadCurveListFile(dir.Write("p.fil", "*v5 /l\n/" + std::string(1 << 20, 'p') + "\n1\n1\n0\n"),
                                  list, why))
        << why;
    ASSERT_EQ(list.Entries.size(), 1u);
    // An empty resolved path marks a curve that was not found; the load still succeeds and the
    // entry stays in the list.
    EXPECT_EQ(list.Entries[0].ResolvedPath, "");
}

TEST(CurveListFile, WrittenListsReadBack) {
    test::IoTestFolder dir;
    const std::string listPath = dir.File("set.fil");
    std::vector<CurveListEntry> entries;
    for (int i = 0; i < 41; ++i) {
        CurveListEntry e =
            Entry(dir.Write("c" + std::to_string(i) + ".frd", "h\n100 1\n200 2\n"), i * 1000 - 7);
        // The three flags repeat after 2, 3 and 5 entries, so all eight combinations occur within
        // 30 entries and swapped flags could not pass.
        e.Shown = i % 2 == 0;
        e.Offset = -0.1 * i;
        e.Angle = i * 7.5 - 150;
        e.MinFreq = 1 + i;
        e.MaxFreq = 40000 - 1.25 * i;
        e.ShowPhase = i % 3 == 0;
        e.Delay = i * 1.7e-5;
        e.Inverted = i % 5 == 0;
        entries.push_back(e);
    }
    ASSERT_TRUE(SaveCurveListFile(listPath, entries));
    EXPECT_EQ(SplitTextLines(test::IoTestFolder::Read(listPath)).size(), 1u + 41 * 4);
    CurveList list;
    std::string why;
    ASSERT_TRUE(ReadCurveListFile(listPath, list, why)) << why;
    EXPECT_EQ(list.Version, 5);
    EXPECT_EQ(list.StoredBase, listPath);
    ASSERT_EQ(list.Entries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CurveListEntry& a = entries[i];
        const CurveListEntry& b = list.Entries[i];
        EXPECT_EQ(b.Path, a.Path);
        EXPECT_EQ(b.ResolvedPath, a.Path);
        EXPECT_EQ(b.Color, a.Color);
        EXPECT_EQ(b.Shown, a.Shown);
        // Text with 15 digits need not restore the last bit: -0.1 * 3 is -0.30000000000000004, is
        // written as -0.3 and comes back one step away. EXPECT_DOUBLE_EQ allows four steps.
        EXPECT_DOUBLE_EQ(b.Offset, a.Offset);
        EXPECT_DOUBLE_EQ(b.Angle, a.Angle);
        EXPECT_DOUBLE_EQ(b.MinFreq, a.MinFreq);
        EXPECT_DOUBLE_EQ(b.MaxFreq, a.MaxFreq);
        EXPECT_EQ(b.ShowPhase, a.ShowPhase);
        EXPECT_DOUBLE_EQ(b.Delay, a.Delay);
        EXPECT_EQ(b.Inverted, a.Inverted);
    }
}

TEST(CurveListFile, ListedPathsFollowAMovedList) {
    test::IoTestFolder dir;
    // The tree as it is now: the list and its curves were moved from /old/meas/ to <dir>/new/meas/.
    const std::string moved = dir.Write("new/meas/curves/a.frd", "h\n1 1\n2 2\n");
    const std::string beside = dir.Write("new/meas/b.frd", "h\n1 1\n2 2\n");
    const std::string relative = dir.Write("new/meas/sub/r.frd", "h\n1 1\n2 2\n");
    // The CRLF ends must not become part of a path, and backslashes have to work as separators:
    // sub\r.frd must lead to sub/r.frd below the list's folder.
    const std::string listPath =
        dir.Write("new/meas/list.fil", "*v5 /old/meas/list.fil\r\n"
                                       "/old/meas/curves/a.frd\r\n1\r\n1\r\n0;0;1;40000;0;0;0\r\n"
                                       "C:\\Data\\b.frd\r\n2\r\n1\r\n0;0;1;40000;0;0;0\r\n"
                                       "sub\\r.frd\r\n3\r\n1\r\n0;0;1;40000;0;0;0\r\n"
                                       "/old/meas/gone.frd\r\n4\r\n1\r\n0;0;1;40000;0;0;0\r\n"
                                       "sub\r\n5\r\n1\r\n0;0;1;40000;0;0;0\r\n");
    CurveList list;
    std::string why;
    ASSERT_TRUE(ReadCurveListFile(listPath, list, why)) << why;
    ASSERT_EQ(list.Entries.size(), 5u);
    // With the stored base /old/meas/list.fil, the part curves/a.frd below the old folder is
    // expected below the new one. Comparing as fs::path goes element by element, so a doubled
    // separator would make no difference.
    EXPECT_EQ(fs::path(list.Entries[0].ResolvedPath), fs::path(moved)) << "moved with the list";
    EXPECT_EQ(fs::path(list.Entries[1].ResolvedPath), fs::path(beside))
        << "a foreign path: the name beside the list";
    EXPECT_EQ(fs::path(list.Entries[2].ResolvedPath), fs::path(relative))
        << "relative to the list, not to the cwd";
    EXPECT_EQ(list.Entries[3].ResolvedPath, "") << "a missing curve is skipped";
    // The name sub does exist beside the list, so existence alone must not be enough to resolve an
    // entry.
    EXPECT_EQ(list.Entries[4].ResolvedPath, "") << "a folder is no curve";

    EXPECT_FALSE(ReadCurveListFile(dir.File("none.fil"), list, why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(ReadCurveListFile(dir.Path().string(), list, why));
    // The list held five entries after the good read, so this shows that a failed read empties it.
    EXPECT_TRUE(list.Entries.empty());
}

} // namespace
} // namespace kel
