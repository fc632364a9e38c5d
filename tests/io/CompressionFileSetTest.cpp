/*
 * Checks that a compression measurement saved as numbered .frd text files loads back as the same
 * set. A set is a list of arrays: the frequencies, then the drive reference followed by the
 * levels, then a magnitude and a phase array for each member. Saving takes a path prefix ending in
 * "_" and a header line. Loading takes the path of one member, finds the others through the base
 * name and checks them against one another before it hands over a result. Further tests pin down
 * which file names belong to a set, since listing, deleting and saving again depend on it.
 */
#include "io/CompressionFileSet.h"

#include "io/IoTestFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace kel {
namespace {
namespace fs = std::filesystem;

// A set of Levels.size() members on a 60-point axis from 20 Hz to 20 kHz; member n's magnitude is its
// level plus a slope, its phase a ramp.
TDAArray MakeSet(const std::vector<double>& Levels, double Top = 20000.0) {
    TDAArray set(2);
    // Dividing by 59 puts the last of the 60 points at Top, the value the filter rate cases depend
    // on.
    for (int i = 0; i < 60; ++i) set[0].push_back(20.0 * std::pow(Top / 20.0, i / 59.0));
    // The reference slot must be filled before the levels, since member n's level is read from
    // set[1][n]. Here -1 stands for no reference; the one a loaded set gets comes from the header
    // line.
    set[1].push_back(-1.0);
    for (double level : Levels) {
        set[1].push_back(level);
        DataArray mag, phase;
        for (std::size_t i = 0; i < set[0].size(); ++i) {
            mag.push_back(80.0 + level + 0.1234 * static_cast<double>(i));
            // The ramp ends at -170 + 59 * 5.678 = 165.002 degrees, so it stays within +/-180 and
            // can be compared without regard to wrapping.
            phase.push_back(-170.0 + 5.678 * static_cast<double>(i));
        }
        set.push_back(mag);
        set.push_back(phase);
    }
    return set;
}

std::vector<std::string> Names(const fs::path& Dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename().string());
    // A directory iterator gives its entries in no specified order, so the names are sorted before
    // they are compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CompressionFileSet, WrittenSetReadsBackEqualWithItsHeader) {
    test::IoTestFolder dir;
    const TDAArray set = MakeSet({-4.0, -2.0, 0.0});
    const std::string prefix = (dir.Path() / "woofer_").string();
    // With the full band flag true, the edges 50 and 3000 are not written: the header holds -1 for
    // both, as the check of the second line shows.
    ASSERT_TRUE(SaveCompressionFileSet(set, prefix, CompressionHeaderLine(4.0, true, 50.0, 3000.0)));
    EXPECT_EQ(Names(dir.Path()),
              (std::vector<std::string>{"woofer_001_.frd", "woofer_002_.frd", "woofer_003_.frd"}));
    const std::string first = test::IoTestFolder::Read(prefix + "002_.frd");
    // The inner find locates the end of the first line and the outer one the end of the second, so
    // the text compared is the first two lines. Member 2 carries its own level, -2, and below it
    // the header of the whole set.
    EXPECT_EQ(first.substr(0, first.find("\r\n", first.find("\r\n") + 2)), "! -2\r\n! 4 -1 -1");

    CompressionFileSet got;
    std::string message;
    // Any member names the set.
    ASSERT_TRUE(LoadCompressionFileSet(prefix + "002_.frd", got, message)) << message;
    EXPECT_EQ(got.BaseName, "woofer");
    ASSERT_EQ(got.Set.size(), set.size());
    // The tolerance is relative because the frequencies pass through text and span three decades:
    // 1e-5 allows 0.0002 Hz at 20 Hz and 0.2 Hz at 20 kHz.
    for (std::size_t i = 0; i < set[0].size(); ++i) EXPECT_NEAR(got.Set[0][i], set[0][i], 1e-5 * set[0][i]);
    // The reference is 4 * 10^(0/20) = 4, since the last member plays at 0 dB. The -1 that MakeSet
    // put in this slot is not what comes back.
    EXPECT_EQ(got.Set[1], (DataArray{4.0, -4.0, -2.0, 0.0})) << "[1][0] the reference at the last level";
    // Magnitudes and phases may move by half of a hundredth in the text, and 0.0051 leaves a
    // little room above that for the arithmetic.
    for (std::size_t a = 2; a < set.size(); ++a)
        for (std::size_t i = 0; i < set[a].size(); ++i) EXPECT_NEAR(got.Set[a][i], set[a][i], 0.0051);
    EXPECT_TRUE(got.FullBand);
    EXPECT_TRUE(got.PlotVsDrive);
    EXPECT_DOUBLE_EQ(got.PowerRef, 4.0);
    EXPECT_EQ(got.FilterRate, 48000);
}

TEST(CompressionFileSet, HeaderDecidesBandReferenceAndFilterRate) {
    struct Case {
        std::string header;
        double top;
        bool fullBand;
        double low, high, ref;
        bool plotVsDrive;
        int rate;
    };
    // The last member plays at -6 dB: the reference scales by 10^(-6/20).
    const double k = std::pow(10.0, -6.0 / 20.0);
    // For "! 2 50 3000" the reference becomes 2 * 0.5012 = 1.0024. The marks 0 and -1 for a
    // missing reference are not scaled. A negative drive also voids the band edges behind it: "!
    // -2.5e300 50 3000" loads as full band with both edges 0. The filter rate follows the top
    // frequency: 25000 Hz still gives 48000, and 25000.1 Hz gives 96000.
    const std::vector<Case> cases = {
        {"! 2 50 3000", 20000.0, false, 50.0, 3000.0, 2.0 * k, true, 48000},
        {"! 2 -1 -1", 25000.0, true, 0.0, 0.0, 2.0 * k, true, 48000},
        {"! 2 -1 -1", 25000.1, true, 0.0, 0.0, 2.0 * k, true, 96000},
        // No header: no reference for the map (0).
        {"", 20000.0, true, 0.0, 0.0, 0.0, false, 48000},
        // Numbers that cannot be read mean no reference, whatever was loaded before.
        {"! x y", 20000.0, true, 0.0, 0.0, -1.0, false, 48000},
        // A drive near the largest the power set-up gives (10000 W into 8 ohms) is taken.
        {"! 282.75 -1 -1", 20000.0, true, 0.0, 0.0, 282.75 * k, true, 48000},
        // A negative drive is how the program writes "none", also one beyond a 32-bit number.
        {"! -1 -1 -1", 20000.0, true, 0.0, 0.0, -1.0, false, 48000},
        {"! -2.5e300 50 3000", 20000.0, true, 0.0, 0.0, -1.0, false, 48000},
    };
    for (const Case& c : cases) {
        test::IoTestFolder dir;
        const std::string prefix = (dir.Path() / "s_").string();
        ASSERT_TRUE(SaveCompressionFileSet(MakeSet({-8.0, -6.0}, c.top), prefix, c.header));
        CompressionFileSet got;
        // A value left from an earlier load must be overwritten in each case, also where the
        // header gives no reference.
        got.PowerRef = 123.0;
        std::string message;
        ASSERT_TRUE(LoadCompressionFileSet(prefix + "001_.frd", got, message)) << c.header << message;
        EXPECT_EQ(got.FullBand, c.fullBand) << c.header;
        EXPECT_NEAR(got.BandLow, c.low, 1e-3) << c.header;
        EXPECT_NEAR(got.BandHigh, c.high, 1e-3) << c.header;
        EXPECT_NEAR(got.PowerRef, c.ref, 1e-6) << c.header;
        // The reference is kept in two places, PowerRef and the first entry of the level array,
        // and the two must be equal.
        EXPECT_EQ(got.Set[1][0], got.PowerRef);
        EXPECT_EQ(got.PlotVsDrive, c.plotVsDrive) << c.header;
        EXPECT_EQ(got.FilterRate, c.rate) << c.header << " top " << c.top;
    }
}

// Numbers are padded to at least three digits and never cut, so 1234 keeps all four. Reading is
// looser than writing: "s_7_.FRD" counts as member 7, without padding and with the extension in
// capitals. Anything else gives -1, including a longer base such as "st", a name without digits,
// or text after the extension.
TEST(CompressionFileSet, MemberNamesAndTheirNumbers) {
    EXPECT_EQ(CompressionMemberName("/d/s_", 1), "/d/s_001_.frd");
    EXPECT_EQ(CompressionMemberName("/d/s_", 12), "/d/s_012_.frd");
    EXPECT_EQ(CompressionMemberName("/d/s_", 1234), "/d/s_1234_.frd");
    EXPECT_EQ(CompressionMemberNumber("s_012_.frd", "s"), 12);
    EXPECT_EQ(CompressionMemberNumber("s_7_.FRD", "s"), 7);
    for (const char* other :
         {"s_012_.txt", "s_012.frd", "s_x1_.frd", "s__.frd", "st_001_.frd", "s_001_.frd.part"})
        EXPECT_EQ(CompressionMemberNumber(other, "s"), -1) << other;
}

// An underscore separates the base from the member number, so it has a message of its own. The
// others are path separators, wildcard characters and the parent folder. A blank or a single dot
// inside the name is allowed, and an empty result means the name is accepted.
TEST(CompressionFileSet, BaseNamesThatWouldReachOtherFilesAreRefused) {
    for (const char* bad : {"a_b", "x/y", "x\\y", "*", "t?st", "[ab]", ".."})
        EXPECT_FALSE(ComprBaseNameProblem(bad).empty()) << bad;
    EXPECT_EQ(ComprBaseNameProblem("a_b"), ComprUnderscoreText);
    for (const char* good : {"woofer", "Test 2", "tw.1"}) EXPECT_EQ(ComprBaseNameProblem(good), "") << good;
}

TEST(CompressionFileSet, OnlyTheSetsOwnMembersAreListedAndDeleted) {
    test::IoTestFolder dir;
    // Three of these belong to the set "test". The others each miss by one thing: no number,
    // another extension, or a base that is longer or shorter. A plain match on names beginning
    // with "test" would take most of them and delete the user's notes.
    for (const char* f : {"test_001_.frd", "test_002_.FRD", "test_010_.frd", "testimonials.txt",
                          "test_notes.frd", "test2_001_.frd", "test_003_.txt", "tes_001_.frd"})
        dir.Write(f, "! 0\r\n100\t1\t0\r\n");
    const std::vector<std::string> listed = ListCompressionSetFiles(dir.Path().string(), "test");
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(fs::path(listed[2]).filename(), "test_010_.frd") << "in the order of their numbers";
    // The return value is the number of files deleted, the same three that were listed.
    EXPECT_EQ(DeleteCompressionSetFiles(dir.Path().string(), "test"), 3);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"tes_001_.frd", "test2_001_.frd", "test_003_.txt",
                                                           "test_notes.frd", "testimonials.txt"}));
}

// The shorter second run must remove members 3 to 5 of the first. Left in place, they would follow
// the new levels -2, 0 with -4, -2, 0, which do not rise, and the loader refuses such a set.
TEST(CompressionFileSet, ASecondRunLeavesNoMemberOfTheFirst) {
    test::IoTestFolder dir;
    const std::string prefix = (dir.Path() / "s_").string();
    ASSERT_TRUE(SaveCompressionFileSet(MakeSet({-8, -6, -4, -2, 0}), prefix, ""));
    ASSERT_TRUE(SaveCompressionFileSet(MakeSet({-2, 0}), prefix, ""));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"s_001_.frd", "s_002_.frd"}));
}

TEST(CompressionFileSet, AFailedWriteLeavesNoHalfSet) {
    test::IoTestFolder dir;
    const std::string prefix = (dir.Path() / "s_").string();
    // The second member's place is taken by a folder: the set is refused before any member takes its
    // place.
    fs::create_directories(dir.Path() / "s_002_.frd");
    EXPECT_FALSE(SaveCompressionFileSet(MakeSet({-2, 0}), prefix, ""));
    // Neither s_001_.frd nor a temporary file may remain beside the folder, although the first
    // member's own place was free.
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"s_002_.frd"}));
    EXPECT_FALSE(SaveCompressionFileSet(MakeSet({-2, 0}), (dir.Path() / "missing" / "s_").string(), ""));
    EXPECT_FALSE(SaveCompressionFileSet(MakeSet({}), prefix, "")) << "no member";
}

TEST(CompressionFileSet, ReaderFailuresLeaveThePreviousSetAndSayWhy) {
    // The base case the others depart from: level -2 dB, a drive of 2 V over the full band, and
    // three points. The text in points has the same three without the lines above them, so a case
    // can supply its own level and header.
    const std::string good = "! -2\r\n! 2 -1 -1\r\n100\t80\t0\r\n200\t81\t1\r\n400\t82\t2\r\n";
    const std::string points = "100\t80\t0\r\n200\t81\t1\r\n400\t82\t2\r\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string message; // a prefix of it
        std::string where;   // the file and line it names
    };
    const std::vector<Case> cases = {
        {"one member", {{"s_001_.frd", good}}, ComprTooFewFilesText, ""},
        {"another count",
         {{"s_001_.frd", good}, {"s_002_.frd", "! 0\r\n100\t80\t0\r\n200\t81\t1\r\n"}},
         ComprPointCountText,
         "s_002_.frd\" holds 2, "},
        {"other frequencies",
         {{"s_001_.frd", good}, {"s_002_.frd", "! 0\r\n100\t80\t0\r\n250\t81\t1\r\n400\t82\t2\r\n"}},
         ComprPointsDifferText,
         "s_002_.frd\" line 3: 250 Hz where"},
        {"broken level line",
         {{"s_001_.frd", good}, {"s_002_.frd", "level 0\r\n" + points}},
         "invalid parameter in file name \"",
         "s_002_.frd\"\r\nline 1: "},
        {"unreadable member",
         {{"s_001_.frd", good}, {"s_002_.frd", "! 0\r\n100\tx\r\n"}},
         "Read error from file: \"",
         "s_002_.frd\"\r\nline 2: "},
        {"unreadable first member",
         {{"s_001_.frd", "! 0\r\n100\tx\r\n"}, {"s_002_.frd", good}},
         "Read error in file: ",
         "s_001_.frd\r\nline 2: "},
        // What no run can play: levels above full scale or below the lowest play level, levels that do
        // not rise, a drive reference beyond the power set-up's largest or no number at all.
        {"a level of 5000 dB",
         {{"s_001_.frd", good}, {"s_002_.frd", "! 5000\r\n! 2 -1 -1\r\n" + points}},
         ComprLevelRangeText,
         "s_002_.frd\" line 1: the level 5000 dB"},
        {"a level above full scale, no header",
         {{"s_001_.frd", "! -2\r\n" + points}, {"s_002_.frd", "! 0.5\r\n" + points}},
         ComprLevelRangeText,
         "s_002_.frd\" line 1: the level 0.5 dB"},
        {"a level below the lowest",
         {{"s_001_.frd", "! -150\r\n" + points}, {"s_002_.frd", good}},
         ComprLevelRangeText,
         "s_001_.frd\" line 1: the level -150 dB"},
        {"levels out of order",
         {{"s_001_.frd", good}, {"s_002_.frd", "! -6\r\n! 2 -1 -1\r\n" + points}},
         ComprLevelsRiseText,
         "s_002_.frd\" line 1: the level -6 dB is not above the -2 dB of \""},
        {"a level repeated",
         {{"s_001_.frd", good}, {"s_002_.frd", good}},
         ComprLevelsRiseText,
         "s_002_.frd\" line 1: the level -2 dB"},
        {"a drive reference of 1e30 V",
         {{"s_001_.frd", good}, {"s_002_.frd", "! 0\r\n! 1e30 -1 -1\r\n" + points}},
         ComprDriveRangeText,
         "s_002_.frd\" line 2: the drive reference 1e30 V"},
        {"a drive reference just beyond the largest",
         {{"s_001_.frd", good}, {"s_002_.frd", "! 0\r\n! 282.851 50 3000\r\n" + points}},
         ComprDriveRangeText,
         "s_002_.frd\" line 2: the drive reference 282.851 V"},
        {"an infinite drive reference",
         {{"s_001_.frd", good}, {"s_002_.frd", "! 0\r\n! inf\r\n" + points}},
         ComprDriveNumberText,
         "s_002_.frd\" line 2: the drive reference inf V"},
        // Numbers no double holds are refused whichever way they lie, as written in the file.
        {"a drive reference beyond a double",
         {{"s_001_.frd", good}, {"s_002_.frd", "! 0\r\n! 1e400 -1 -1\r\n" + points}},
         ComprDriveNumberText,
         "s_002_.frd\" line 2: the drive reference 1e400 V"},
        {"a drive reference below the smallest double",
         {{"s_001_.frd", good}, {"s_002_.frd", "! 0\r\n! 1e-400 -1 -1\r\n" + points}},
         ComprDriveNumberText,
         "s_002_.frd\" line 2: the drive reference 1e-400 V"},
        {"a negative infinite drive reference",
         {{"s_001_.frd", good}, {"s_002_.frd", "! 0\r\n! -Inf 50 3000\r\n" + points}},
         ComprDriveNumberText,
         "s_002_.frd\" line 2: the drive reference -Inf V"},
        {"an undefined drive reference",
         {{"s_001_.frd", good}, {"s_002_.frd", "! 0\r\n! +NaN -1 -1\r\n" + points}},
         ComprDriveNumberText,
         "s_002_.frd\" line 2: the drive reference +NaN V"},
        {"a level as written",
         {{"s_001_.frd", good}, {"s_002_.frd", "! 5E-1\r\n" + points}},
         ComprLevelRangeText,
         "s_002_.frd\" line 1: the level 5E-1 dB"},
        {"frequencies as written",
         {{"s_001_.frd", good}, {"s_002_.frd", "! 0\r\n100\t80\t0\r\n200.1\t81\t1\r\n400\t82\t2\r\n"}},
         ComprPointsDifferText,
         "s_002_.frd\" line 3: 200.1 Hz where \""},
        {"members without a data point",
         {{"s_001_.frd", "! -2\r\n! 2 -1 -1\r\n"}, {"s_002_.frd", "! 0\r\n! 2 -1 -1\r\n"}},
         "Read error in file: ",
         "s_001_.frd\r\nline 2: the file ends without a data point"},
    };
    for (const Case& c : cases) {
        test::IoTestFolder dir;
        for (const auto& [name, text] : c.files) dir.Write(name, text);
        // The result object is filled beforehand, so a load that writes into it before all checks
        // have passed is noticed.
        CompressionFileSet previous;
        previous.BaseName = "kept";
        previous.Set = {{1.0}, {2.0}};
        previous.PowerRef = 7.0;
        std::string message;
        EXPECT_FALSE(LoadCompressionFileSet((dir.Path() / "s_001_.frd").string(), previous, message))
            << c.what;
        // rfind with position 0 can match at the start alone, so this tests that the message
        // begins with the expected text. An empty where is found in any message and so checks
        // nothing.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
        EXPECT_NE(message.find(c.where), std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(previous.BaseName, "kept") << c.what;
        EXPECT_EQ(previous.Set, (TDAArray{{1.0}, {2.0}})) << c.what;
        EXPECT_EQ(previous.PowerRef, 7.0) << c.what;
    }
}

// The largest drive at full scale: the reference kept is the one checked against the limit (a 32-bit
// reading would keep 282.850006, beyond it).
TEST(CompressionFileSet, TheLargestDriveIsKeptAsWritten) {
    // The members are handed over as names and texts, without a folder. These texts use bare line
    // feeds and blanks between the columns, and unpadded numbers in the names, all of which the
    // parser takes. The last level is 0 dB, so the factor is 1 and the reference can be compared
    // exactly.
    const std::vector<CompressionMemberText> members = {
        {"f_1_.frd", "! -6\n! 282.85 -1 -1\n100 80 0\n200 81 0\n"},
        {"f_2_.frd", "! 0\n! 282.85 -1 -1\n100 82 0\n200 83 0\n"}};
    CompressionFileSet got;
    std::string message;
    ASSERT_TRUE(ParseCompressionFileSet("f", members, got, message)) << message;
    EXPECT_EQ(got.PowerRef, 282.85);
    EXPECT_LE(got.PowerRef, ComprMaxDriveVrms);
    EXPECT_EQ(got.Set[1][0], got.PowerRef);
}

// The base runs up to the underscore before the number, so "woofer_A_002_.frd" belongs to
// "woofer_A" and not to "woofer". The second set has three members and another top frequency, so
// mixing the two would fail on the points or change the size.
TEST(CompressionFileSet, ABaseWithAnUnderscoreFindsOnlyItsOwnSet) {
    test::IoTestFolder dir;
    ASSERT_TRUE(SaveCompressionFileSet(MakeSet({-2, 0}), (dir.Path() / "woofer_A_").string(), ""));
    ASSERT_TRUE(
        SaveCompressionFileSet(MakeSet({-4, -2, 0}, 10000.0), (dir.Path() / "woofer_B_").string(), ""));
    CompressionFileSet got;
    std::string message;
    ASSERT_TRUE(LoadCompressionFileSet((dir.Path() / "woofer_A_002_.frd").string(), got, message)) << message;
    EXPECT_EQ(got.BaseName, "woofer_A");
    // Two members give 2 + 2 * 2 = 6 arrays.
    EXPECT_EQ(got.Set.size(), 6u);
}

} // namespace
} // namespace kel
