/*
 * Checks how curve text files are read, refused and written. The same text is judged under three
 * sets of rules: ParseFrdText takes it from memory and ReadFrdCurve from a path, and both return
 * the reason for a failure in a string. LoadFRDFile and LoadFRDCurve report through the error
 * reporter instead. They are not handed one, so a RecordingReporter has to be alive before they
 * are called for a test to see their messages. The writers are compared byte for byte and then
 * read back, which ties their rounding and header marks to what the readers accept.
 */
#include "io/FrdFile.h"
#include "support/RecordingReporter.h"

#include "dsp/ErrorReporter.h"
#include "io/IoTestFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace kel {
namespace {
namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so the arrays and the recorded messages
// start empty there, but they carry over between several loads inside one test.
class FrdFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder,
        // which TearDown deletes with its contents.
        dir_ = fs::temp_directory_path() / ("kelvora_frd_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Each call overwrites the same curve.frd, which is why the messages below name "curve".
    // Binary mode keeps the CR and LF bytes as given, and the temporary stream is closed at the
    // end of its statement, so the text is on disk before the path is returned.
    std::string Write(const std::string& text) {
        const std::string path = (dir_ / "curve.frd").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path dir_;
    test::RecordingReporter reporter_;
    DataArray f_, m_, p_;
    std::string first_, second_;
};

TEST_F(FrdFileTest, ReadsDataLinesAndReturnsTheFirstTwoLines) {
    // A numeric first line is data and still the first line; "," separates; the phase may be missing;
    // frequency 0 is dropped; order is kept; CR, LF and CR LF all end lines; text lines are skipped.
    const std::string path = Write("100\t1.5\t-10\r\n* comment\n20,85.1\r0\t3\t3\n.5 -2 7 99\n"
                                   "\"quoted\"\n-5 1 1\n");
    ASSERT_TRUE(LoadFRDFile(f_, m_, p_, path, first_, second_));
    EXPECT_EQ(first_, "100\t1.5\t-10");
    EXPECT_EQ(second_, "* comment");
    // The three values come from lines ended by CR LF, by a lone CR and by LF. The 0 Hz point is
    // dropped, and the line that starts with -5 counts as text for this reader.
    EXPECT_EQ(f_, (DataArray{100.0, 20.0, 0.5}));
    // Values pass through 32-bit floats on reading. 85.1 has no exact float, so comparing with the
    // double 85.1 would fail.
    EXPECT_EQ(m_, (DataArray{1.5, static_cast<double>(85.1f), -2.0}));
    // The missing phase of the 20 Hz point reads as 0, which keeps the three arrays equally long.
    // The fourth number, 99, is ignored.
    EXPECT_EQ(p_, (DataArray{-10.0, 0.0, 7.0}));
    EXPECT_TRUE(reporter_.messages.empty());
}

TEST_F(FrdFileTest, ParseErrorsFailTheWholeFileWithTheMessage) {
    // Four digits, a tab, "1.", fifty zeros, a tab and "1.0" make 4 + 1 + 2 + 50 + 1 + 3 = 61
    // characters, one over the limit for a data line.
    const std::string long61 = "1000\t1." + std::string(50, '0') + "\t1.0"; // 61 characters
    ASSERT_EQ(long61.size(), 61u);
    const struct {
        const char* what;
        std::string text;
        const char* why; // the reason the box gives under the file's name
    } cases[] = {
        {"repeated frequency", "header\n20 1 0\n20 2 0\n", "line 3: the frequency repeats"},
        {"0 then 0.0 repeats the dropped frequency", "0 1\n0.0 2\n", "line 2: the frequency repeats"},
        {"61-character data line", "h\n" + long61 + "\n", "line 2: a data line longer than 60 characters"},
        {"one number", "h\n1000\n", "line 2: not two numbers"},
        {"not a number", "h\n1000 abc\n", "line 2: not two numbers"},
        {"decimal commas", "h\n1000,5\t-3,2\n", "line 2: decimal commas"},
        {"empty file", "", "the file is empty"},
        {"failure after good points", "h\n10 1 5\n20 2 6\n20 3 7\n", "line 4: the frequency repeats"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reporter_.messages.clear();
        EXPECT_FALSE(LoadFRDFile(f_, m_, p_, Write(c.text), first_, second_));
        // Nothing half-loaded: the phase goes with the others, so the arrays never differ in length.
        EXPECT_TRUE(f_.empty());
        EXPECT_TRUE(m_.empty());
        EXPECT_TRUE(p_.empty());
        ASSERT_EQ(reporter_.messages.size(), 1u);
        // rfind with position 0 can match only at the start, so this tests a prefix and leaves
        // free whatever follows the reason.
        EXPECT_EQ(reporter_.messages[0].rfind(std::string("file load error! -- curve\r\n") + c.why, 0), 0u)
            << reporter_.messages[0];
    }
    // A long text line is not data and does no harm; a data line of 60 characters is read.
    const std::string line60 = "100\t1." + std::string(50, '0') + "\t1.0";
    // One digit less in the frequency brings the line to exactly 60 characters, the longest that
    // is still read.
    ASSERT_EQ(line60.size(), 60u);
    EXPECT_TRUE(LoadFRDFile(f_, m_, p_, Write(std::string(61, 'x') + "\n" + line60 + "\n"), first_, second_));
    EXPECT_EQ(f_, DataArray{100.0});
}

TEST_F(FrdFileTest, AFileThatCannotBeOpenedRaises) {
    // Unlike a parse error, which returns false, a file that can't be opened throws. The message
    // is recorded as well, so a caller that catches the exception need not report it again.
    EXPECT_THROW(LoadFRDFile(f_, m_, p_, (dir_ / "missing.frd").string(), first_, second_), FileOpenError);
    ASSERT_EQ(reporter_.messages.size(), 1u);
    EXPECT_EQ(reporter_.messages[0].rfind("file load error! -- missing\r\ncannot open", 0), 0u)
        << reporter_.messages[0];
    // A folder is no file either.
    fs::create_directories(dir_ / "folder.frd");
    // On Linux a folder can be opened for reading and fails only when it is read, so it needs a
    // case of its own.
    EXPECT_THROW(LoadFRDFile(f_, m_, p_, (dir_ / "folder.frd").string(), first_, second_), FileOpenError);
    // The messages were not cleared after the first failure, so the newest one is at the back.
    EXPECT_EQ(reporter_.messages.back().rfind("file load error! -- folder\r\n", 0), 0u);
}

TEST(FrdFile, SortCurvePointsKeepsPointsTogether) {
    // Two points share 100 Hz to show that equal frequencies keep their order: (1, 10) stays ahead
    // of (4, 40) in all three arrays.
    DataArray f{300, 100, 200, 100}, m{3, 1, 2, 4}, p{30, 10, 20, 40};
    SortCurvePoints(f, m, p);
    EXPECT_EQ(f, (DataArray{100, 100, 200, 300}));
    EXPECT_EQ(m, (DataArray{1, 4, 2, 3}));
    EXPECT_EQ(p, (DataArray{10, 40, 20, 30}));
    // An empty phase array is allowed: frequency and level are still sorted together and the phase
    // stays empty.
    DataArray g{2, 1}, n{20, 10}, none;
    SortCurvePoints(g, n, none);
    EXPECT_EQ(n, (DataArray{10, 20}));
    EXPECT_TRUE(none.empty());
}

// ---- The four dialects side by side -------------------------------------------------------------------

constexpr FrdDialect kDialects[] = {FrdDialect::FrdFile, FrdDialect::AddedCurve, FrdDialect::AverageCurve};
const char* DialectName(FrdDialect d) {
    switch (d) {
    case FrdDialect::FrdFile:
        return "FrdFile";
    case FrdDialect::AddedCurve:
        return "AddedCurve";
    case FrdDialect::AverageCurve:
        return "AverageCurve";
    }
    return "?";
}

using Result = std::optional<DataArray>; // the frequencies read, or nothing for a failed file
// A failed read differs from a successful read without points, which is an empty DataArray. The
// general reader gives the latter for a file with header lines only.
const Result kFails = std::nullopt;

// The general reader refuses repeated frequencies but accepts falling ones. The other two need
// rising ones, and a dropped 0 Hz point still takes part in that check: in 50, 0, 10 the step from
// 50 to 0 fails them, while the general reader returns 50 and 10. A sign at the start of a line
// makes it text, except for the average reader, which reads +50 as a point and fails on -5.
TEST(FrdDialects, EachReaderKeepsItsOwnRules) {
    // The overlay reader serves the add, curve lists and every recomputation alike: it takes a curve
    // only when all of them can use it (two points or more, rising frequencies).
    const struct {
        const char* what;
        std::string text;
        Result frd, added, average; // in the order of kDialects
    } cases[] = {
        {"header and two points", "h\n100 1 10\n200 2 20\n", DataArray{100, 200}, DataArray{100, 200},
         DataArray{100, 200}},
        {"one numeric line", "100 1 10", DataArray{100}, kFails, kFails},
        {"comma separates", "h\n20,85.1\n", DataArray{20}, kFails, DataArray{20}},
        {"comma separates, two points", "h\n20,85.1\n30;85.2\n", DataArray{20, 30}, DataArray{20, 30},
         DataArray{20, 30}},
        {"repeated frequency", "h\n20 1\n20 2\n", kFails, kFails, kFails},
        {"falling frequency", "h\n200 1\n100 2\n", DataArray{200, 100}, kFails, kFails},
        {"0 then 0.0", "h\n0 1\n0.0 2\n", kFails, kFails, kFails},
        {"0 Hz dropped", "h\n0 1\n100 2\n200 2\n", DataArray{100, 200}, DataArray{100, 200},
         DataArray{100, 200}},
        {"0 Hz dropped leaves one point", "0 1\n100 2\n", DataArray{100}, kFails, DataArray{100}},
        {"dropped point still orders", "h\n50 1\n0 1\n10 2\n", DataArray{50, 10}, kFails, kFails},
        {"comment sign line", "h\n# note\n100 1\n200 2\n", DataArray{100, 200}, DataArray{100, 200},
         DataArray{100, 200}},
        {"a reference's rate line", "* taken at 96000 Hz\r\n100\t1\t0\r\n200\t2\t0\r\n", DataArray{100, 200},
         DataArray{100, 200}, DataArray{100, 200}},
        {"other comment signs", "; a\n// b\n' c\n! d\n100 1\n200 2\n", DataArray{100, 200},
         DataArray{100, 200}, DataArray{100, 200}},
        {"a plus sign is text, or a point", "h\n+50 1\n100 1\n200 1\n", DataArray{100, 200},
         DataArray{100, 200}, DataArray{50, 100, 200}},
        {"quote and letter lines", "\"q\ntext\n100 1 5\n200 2 6\n", DataArray{100, 200}, DataArray{100, 200},
         DataArray{100, 200}},
        {"header lines only", "h1\nh2\n", DataArray{}, kFails, kFails},
        {"leading minus is text, or a first point below 0", "h\n-5 1\n100 1\n200 1\n", DataArray{100, 200},
         DataArray{100, 200}, kFails},
        {"a minus after the first point falls", "h\n100 1\n-5 1\n200 1\n", DataArray{100, 200},
         DataArray{100, 200}, kFails},
        {"blank lines and tabs around", "\n\t 100\t1 \t\n   \n200 2\n", DataArray{100, 200},
         DataArray{100, 200}, DataArray{100, 200}},
    };
    for (const auto& c : cases) {
        // Must stay in the order of kDialects, since one index picks both the reader and its
        // expected result.
        const Result* expected[] = {&c.frd, &c.added, &c.average};
        for (int d = 0; d < 3; ++d) {
            SCOPED_TRACE(std::string(c.what) + " / " + DialectName(kDialects[d]));
            FrdCurve curve;
            std::string why;
            const bool ok = ParseFrdText(c.text, kDialects[d], curve, why);
            // This has to be an assertion that stops the test: the double dereference below is
            // valid only when the expected result holds a value.
            ASSERT_EQ(ok, expected[d]->has_value()) << why;
            if (ok) {
                EXPECT_EQ(curve.Freq, **expected[d]);
                EXPECT_EQ(curve.Mag.size(), curve.Freq.size());
                // The average reader ignores the phase column.
                EXPECT_EQ(curve.Phase.size(),
                          kDialects[d] == FrdDialect::AverageCurve ? 0u : curve.Freq.size());
            } else {
                // A refusal comes with a reason and leaves no partial curve.
                EXPECT_FALSE(why.empty());
                EXPECT_TRUE(curve.Freq.empty() && curve.Mag.empty() && curve.Phase.empty());
            }
        }
    }
}

TEST(FrdDialects, TheAddedCurveKeepsItsFirstTextLineAsNote) {
    FrdCurve c;
    std::string why;
    ASSERT_TRUE(ParseFrdText("  Woofer, 1 m  \r\n100 1 2\r\n200 1 2\r\n", FrdDialect::AddedCurve, c, why));
    // The note keeps its surrounding blanks and loses only the line ending.
    EXPECT_EQ(c.Note, "  Woofer, 1 m  ");
    EXPECT_EQ(c.FirstLine, "  Woofer, 1 m  ");
    // The second line is returned as it stands even when it is a data line.
    EXPECT_EQ(c.SecondLine, "100 1 2");
    // Only a text line ahead of the points becomes the note. The curve object is used again, so
    // this also shows that the note of the previous parse is cleared.
    ASSERT_TRUE(ParseFrdText("100 1 2\nlater text\n200 1 2\n", FrdDialect::AddedCurve, c, why));
    EXPECT_EQ(c.Note, "");
    EXPECT_EQ(c.Phase, (DataArray{2, 2}));
    ASSERT_TRUE(ParseFrdText("  Woofer\n100 1 2\n", FrdDialect::FrdFile, c, why));
    EXPECT_EQ(c.Note, "") << "only the overlay add takes a note";
}

// ---- Hostile files --------------------------------------------------------------------------------------

TEST(FrdHostileFiles, EveryReaderRefusesThemCleanly) {
    test::IoTestFolder dir;
    test::RecordingReporter reporter;
    std::string garbage;
    // 7919 is odd, so its multiples run through all 256 byte values before repeating. The 4096
    // bytes hold each value 16 times, among them NUL, CR and LF, and are the same on every run.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
    // Which readers take the file: the general reader's lenient rules read a file without data lines
    // as no point and keep descending frequencies; the average reader ignores the phase column.
    enum : unsigned { kNone = 0, kGeneral = 1, kAverage = 2 };
    // The files are written while this table is built, so the folder and the reporter have to
    // exist before it.
    const struct {
        const char* what;
        std::string path;
        unsigned acceptedBy;
    } cases[] = {
        {"binary garbage", dir.Write("garbage.frd", garbage), kGeneral},
        {"binary garbage in data lines", dir.Write("junk.frd", "h\n100 1 0\n7\xff\xfe\x01 2\n"), kNone},
        {"decimal commas", dir.Write("comma.frd", "Freq\tdB\n1000,5\t-3,2\t12,0\n1001,5\t-3,1\t12,0\n"),
         kNone},
        {"decimal commas with semicolons", dir.Write("semi.frd", "h\n1000;-3,2\n2000;-4,5\n"), kNone},
        {"not-a-number level", dir.Write("nan.frd", "h\n100 nan 0\n200 1 0\n"), kNone},
        {"infinite level", dir.Write("inf.frd", "h\n100 -INF 0\n200 1 0\n"), kNone},
        {"infinite phase", dir.Write("infp.frd", "h\n100 1 inf\n200 1 0\n"), kAverage},
        {"beyond 32-bit range", dir.Write("big.frd", "h\n100 1e39 0\n200 1 0\n"), kNone},
        {"a 1 MB data line", dir.Write("long.frd", "h\n1" + std::string(1 << 20, '0') + " 1\n200 1\n"),
         kNone},
        {"descending frequencies", dir.Write("desc.frd", "h\n300 1\n200 1\n100 1\n"), kGeneral},
        {"empty file", dir.Write("empty.frd", ""), kNone},
        {"folder", (dir.Path() / "folder.frd").string(), kNone},
        {"missing file", (dir.Path() / "missing.frd").string(), kNone},
    };
    // The table only names this folder. It has to be created before the loop, or the case would
    // merely repeat the missing file.
    fs::create_directories(dir.Path() / "folder.frd");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The overlay reader carries the flag 0, so the test below never skips it: it has to
        // refuse each of these files. The average reader is skipped where the table says it
        // accepts the file.
        const std::pair<FrdDialect, unsigned> readers[] = {{FrdDialect::AddedCurve, kNone},
                                                           {FrdDialect::AverageCurve, kAverage}};
        for (const auto& [d, flag] : readers) {
            if (c.acceptedBy & flag) continue;
            SCOPED_TRACE(DialectName(d));
            FrdCurve curve;
            curve.Freq = {1, 2, 3}; // stale content must not survive
            std::string why;
            EXPECT_FALSE(ReadFrdCurve(c.path, d, curve, why));
            EXPECT_FALSE(why.empty());
            EXPECT_TRUE(curve.Freq.empty() && curve.Mag.empty() && curve.Phase.empty());
        }
        // The loader for curve consumers fails with the message and never throws.
        reporter.messages.clear();
        // Filled with one point each, so that the emptiness checked below has to come from the
        // failed load.
        DataArray f{1}, m{1}, p{1};
        std::string l1, l2;
        EXPECT_FALSE(LoadFRDCurve(f, m, p, c.path, l1, l2));
        EXPECT_TRUE(f.empty() && m.empty() && p.empty());
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_EQ(reporter.messages[0].rfind("file load error! -- ", 0), 0u);

        reporter.messages.clear();
        // The folder and the missing path are no regular files and must throw. The empty file can
        // be opened, so it has to fail by returning false.
        const bool opens = fs::is_regular_file(c.path);
        if (!opens) {
            EXPECT_THROW(LoadFRDFile(f, m, p, c.path, l1, l2), FileOpenError);
        } else {
            EXPECT_EQ(LoadFRDFile(f, m, p, c.path, l1, l2), (c.acceptedBy & kGeneral) != 0);
            // Holds for accepted and refused files alike: a caller can index the three arrays
            // together whatever the result was.
            EXPECT_EQ(f.size(), m.size());
            EXPECT_EQ(f.size(), p.size());
        }
    }
}

TEST(FrdHostileFiles, AMillionPointsAndAMegabyteOfTextStillRead) {
    test::IoTestFolder dir;
    std::string text = std::string(1 << 20, 'x') + "\n";
    const int n = 1000000;
    // The longest line, such as "999999\t-99\t39\n" or "1000000\t-0\t100\n", has at most 15
    // characters, so 16 for each point avoids copying the growing text again and again.
    text.reserve(text.size() + static_cast<std::size_t>(n) * 16);
    for (int i = 1; i <= n; ++i)
        text += std::to_string(i) + "\t-" + std::to_string(i % 100) + "\t" + std::to_string(i % 180) + "\n";
    const std::string path = dir.Write("million.frd", text);
    DataArray f, m, p;
    std::string l1, l2;
    ASSERT_TRUE(LoadFRDCurve(f, m, p, path, l1, l2));
    ASSERT_EQ(f.size(), static_cast<std::size_t>(n));
    // Whole numbers up to 2^24 = 16777216 are exact in a 32-bit float, so these comparisons need
    // no tolerance.
    EXPECT_EQ(f.back(), 1000000.0);
    // Index 41 is the point written for i = 42, with level -(42 % 100). Index 178 below is i =
    // 179, with phase 179 % 180.
    EXPECT_EQ(m[41], -42.0);
    EXPECT_EQ(p[178], 179.0);
    // The limit of 60 characters is for data lines. A text line of a megabyte comes back whole.
    EXPECT_EQ(l1.size(), std::size_t{1} << 20);
    FrdCurve curve;
    std::string why;
    ASSERT_TRUE(ReadFrdCurve(path, FrdDialect::AverageCurve, curve, why)) << why;
    EXPECT_EQ(curve.Freq.size(), static_cast<std::size_t>(n));
}

TEST(FrdUsableCurve, NeedsTwoRisingPoints) {
    EXPECT_TRUE(IsUsableCurve({10, 20}));
    EXPECT_FALSE(IsUsableCurve({}));
    EXPECT_FALSE(IsUsableCurve({10}));
    // Equal neighbours are refused, so the frequencies must rise strictly.
    EXPECT_FALSE(IsUsableCurve({10, 10}));
    EXPECT_FALSE(IsUsableCurve({10, 30, 20}));
    // A template target file with only its header line reads as no curve, not as a flat one.
    test::IoTestFolder dir;
    test::RecordingReporter reporter;
    DataArray f, m, p;
    std::string l1, l2;
    EXPECT_FALSE(
        LoadFRDCurve(f, m, p, dir.Write("Target.frd", "// Frequency[Hz]   Magnitude[dB]\r\n"), l1, l2));
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0], "file load error! -- Target\r\nthe file holds no data point");
    // A failed load hands back no header line either, although the file's only line is text.
    EXPECT_EQ(l1, "");
}

// A point at 0 Hz, the first line of many exports, is left out by every reader and named: as the
// reason where too few points remain, else in a note of the loader of targets, references and
// averages (the commands that read with the dialects show the same note).
TEST(FrdUsableCurve, EveryReaderNamesAPointAt0Hz) {
    test::IoTestFolder dir;
    test::RecordingReporter reporter;
    // Shared by both outcomes below: it opens the reason for a refusal and, with another line
    // number, the note after a successful load.
    const std::string zeroHz =
        "line 1: a point at 0 Hz or below cannot be drawn on a logarithmic frequency axis";
    const std::string path = dir.Write("Target.frd", "0\t80\n100\t80\n");
    FrdCurve c;
    std::string why;
    EXPECT_FALSE(ReadFrdCurve(path, FrdDialect::AddedCurve, c, why));
    // The 0 Hz point is named first because it is what brought the count from two down to one.
    // Without it the user would see two points in the file and be told there is one.
    EXPECT_EQ(why, zeroHz + ", which leaves only one data point; a curve needs at least two");
    DataArray f, m, p;
    std::string l1, l2;
    EXPECT_FALSE(LoadFRDCurve(f, m, p, path, l1, l2));
    ASSERT_EQ(reporter.messages.size(), 1u);
    // The loader gives the reader's reason unchanged under the file's name without its extension.
    EXPECT_EQ(reporter.messages[0], "file load error! -- Target\r\n" + why);
    // File > Load needs one point only: it takes the file without the 0 Hz point.
    ASSERT_TRUE(ReadFrdCurve(path, FrdDialect::AverageCurve, c, why)) << why;
    EXPECT_EQ(c.Freq, DataArray{100});
    // Lines are counted from 1, which leaves 0 free to mean that no point was dropped.
    EXPECT_EQ(c.ZeroHzLine, 1u);

    // With enough points left every reader takes the file; the loader says what it left out.
    const std::string more = dir.Write("More.frd", "* taken at 48000 Hz\n0\t80\n100\t80\n200\t81\n");
    for (FrdDialect d : kDialects) {
        SCOPED_TRACE(DialectName(d));
        ASSERT_TRUE(ReadFrdCurve(more, d, c, why)) << why;
        EXPECT_EQ(c.Freq, (DataArray{100, 200}));
        // The count includes the comment line, so the number matches what a text editor shows.
        EXPECT_EQ(c.ZeroHzLine, 2u);
    }
    reporter.messages.clear();
    ASSERT_TRUE(LoadFRDCurve(f, m, p, more, l1, l2));
    EXPECT_EQ(f, (DataArray{100, 200}));
    // One message here does not mean failure: the load returned true and the message is a note.
    // Callers have to go by the return value.
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0], "file loaded -- More\r\nline 2: a point at 0 Hz or below cannot be drawn "
                                    "on a logarithmic frequency axis; the point was left out");
    EXPECT_EQ(CurveLoadNoteText(more, 0), "");
}

// ---- Writers ---------------------------------------------------------------------------------------------

TEST(FrdWriters, SaveFRDFileWritesTheExactLines) {
    test::IoTestFolder dir;
    const std::string path = dir.File("out.frd");
    // Cut after the first point at or above 40 kHz; 8 significant digits at most; 80.00 is "80".
    const DataArray f{10, 123.456789012, 20000, 40000, 45000};
    // Level and phase are rounded to two decimals. -3.14159 becomes -3.14, and 0.004 becomes 0.
    const DataArray m{80.0, 20.5, -3.14159, 0.004, 1};
    // -0.004 has to be written as 0, without the sign that rounding would leave. The array is not
    // const because the writer fills in an empty phase.
    DataArray p{-179.999, 0, 12.345, -0.004, 9};
    ASSERT_TRUE(SaveFRDFile(f, m, p, path, {"Header one", "  second, as is"}));
    EXPECT_EQ(test::IoTestFolder::Read(path), "Header one\r\n  second, as is\r\n"
                                              "10\t80\t-180\r\n"
                                              "123.45679\t20.5\t0\r\n"
                                              "20000\t-3.14\t12.35\r\n"
                                              "40000\t0\t0\r\n");
    // An empty phase is written as 0 and filled in for the caller.
    DataArray none;
    ASSERT_TRUE(SaveFRDFile({10, 20, 30}, {1, 2, 3}, none, path));
    EXPECT_EQ(test::IoTestFolder::Read(path), "10\t1\t0\r\n20\t2\t0\r\n30\t3\t0\r\n");
    // The caller's array now has one zero for each point, so it can be used beside the other two
    // after the save.
    EXPECT_EQ(none, (DataArray{0, 0, 0}));
}

TEST(FrdWriters, InvalidInputWritesNothingAndKeepsTheOldFile) {
    test::IoTestFolder dir;
    const std::string path = dir.Write("keep.frd", "old");
    // p2 is one value short for three points. A phase that is neither empty nor of full length is
    // refused, not padded.
    DataArray p2{0, 0}, p3{0, 0, 0};
    EXPECT_FALSE(SaveFRDFile({1, 2, 3}, {1, 2}, p3, path));
    EXPECT_FALSE(SaveFRDFile({1, 2, 3}, {1, 2, 3}, p2, path));
    EXPECT_FALSE(SaveFRDFile({1, 2, 3}, {1, 2, 3}, p3, ""));
    // The lengths agree here, so it is the curve of only two points that the grid writer refuses.
    EXPECT_FALSE(SaveFRDFileOnGrid({1, 2}, {1, 2}, {1, 2}, {}, path, {1.5}, false));
    EXPECT_FALSE(SaveFRDFileOnGrid({1, 2, 3}, {1, 2, 3}, {1, 2}, {}, path, {1.5}, false));
    EXPECT_FALSE(SaveFRDFile({1, 2, 3}, {1, 2, 3}, p3, dir.Path().string())) << "a folder is no file";
    // A missing folder is not created on the way.
    EXPECT_FALSE(SaveFRDFile({1, 2, 3}, {1, 2, 3}, p3, (dir.Path() / "no" / "such.frd").string()));
    EXPECT_EQ(test::IoTestFolder::Read(path), "old");
    // One entry means that neither a partial nor a temporary file stayed behind after the
    // refusals.
    EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(FrdWriters, TheGridWriterResamplesBetweenTheCurvesOwnEnds) {
    const DataArray grid{10, 50, 100, 200, 400, 800}; // 800 is the table's own last point: never taken
    const DataArray f{20, 100, 1000};
    const DataArray m{1, 2, 3};
    const DataArray p{10, 20, 30};
    const auto lines = FRDFileOnGridLines(f, m, p, {"note"}, grid, false);
    // The note, the curve's own ends at 20 and 1000 Hz, and the grid points 50, 100, 200 and 400
    // between them make seven lines. The grid's 10 Hz lies below the curve and is left out.
    ASSERT_EQ(lines.size(), 7u);
    // With the last argument false each header line gets this mark in front. With true, as further
    // down, it is written as it is.
    EXPECT_EQ(lines[0], "\"| note");
    EXPECT_EQ(lines[1], "20\t1\t10");
    EXPECT_EQ(lines[2].substr(0, 3), "50\t");
    EXPECT_EQ(lines[3], "100\t2\t20"); // a grid point on a curve point keeps its values
    EXPECT_EQ(lines[4].substr(0, 4), "200\t");
    EXPECT_EQ(lines[5].substr(0, 4), "400\t");
    EXPECT_EQ(lines[6], "1000\t3\t30");
    EXPECT_EQ(FRDFileOnGridLines(f, m, p, {"note"}, grid, true)[0], "note");

    // Across a wrap from +170 to -170 degrees the phase between is near 180, not near 0.
    const auto wrapped =
        FRDFileOnGridLines({100, 200, 400}, {0, 0, 0}, {170, -170, -150}, {}, {141.4213562, 1000}, true);
    // The rows are 100, 141.42 and 400 Hz. The curve's inner point at 200 Hz is not on the grid,
    // so it shapes the interpolation but gets no row.
    ASSERT_EQ(wrapped.size(), 3u);
    // 141.42 is the square root of 100 * 200, halfway on a logarithmic axis. Going on from 170
    // through 180 to 190, which is -170, gives about 180 there, while a plain mean of 170 and -170
    // would give 0. The sign may be either, hence the absolute value.
    const double mid = std::stod(wrapped[1].substr(wrapped[1].rfind('\t') + 1));
    EXPECT_GT(std::fabs(mid), 170.0) << wrapped[1];
}

TEST(FrdWriters, WrittenFilesReadBack) {
    test::IoTestFolder dir;
    const std::string path = dir.File("trip.frd");
    DataArray f, m, p;
    // Two hundred points spaced evenly on a logarithmic axis from 20 Hz to 20 kHz, below the 40
    // kHz cut, so none is lost in writing.
    for (int i = 0; i < 200; ++i) {
        f.push_back(20.0 * std::pow(1000.0, i / 199.0));
        m.push_back(85.0 + 6.0 * std::sin(i * 0.1));
        p.push_back(179.0 * std::cos(i * 0.37));
    }
    ASSERT_TRUE(SaveFRDFile(f, m, p, path, {"Kelvora test curve", "second header"}));
    DataArray rf, rm, rp;
    std::string l1, l2;
    ASSERT_TRUE(LoadFRDCurve(rf, rm, rp, path, l1, l2));
    EXPECT_EQ(l1, "Kelvora test curve");
    EXPECT_EQ(l2, "second header");
    ASSERT_EQ(rf.size(), f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
        EXPECT_NEAR(rf[i], f[i], 1e-5 * f[i]) << i;
        // 0.005 is half a step of the second decimal. The small extra leaves room for reading the
        // value as a 32-bit float.
        EXPECT_NEAR(rm[i], m[i], 0.005 + 1e-5) << i;
        EXPECT_NEAR(rp[i], p[i], 0.005 + 1e-4) << i;
    }
    // The grid form reads back too, and its header lines stay text.
    ASSERT_TRUE(SaveFRDFileOnGrid(f, m, p, {"1st", "2nd"}, path, {25, 50, 100, 200, 400, 800, 50000}, false));
    ASSERT_TRUE(LoadFRDCurve(rf, rm, rp, path, l1, l2));
    // "1st" starts with a digit. The quote mark in front makes the reader take the line as text.
    EXPECT_EQ(l1, "\"| 1st");
    // The curve's own ends frame the grid points. 50000 is the last of the grid and lies beyond
    // the curve, so it gives no row.
    EXPECT_EQ(rf, (DataArray{20, 25, 50, 100, 200, 400, 800, 20000}));
}

TEST(FrdSeries, SeriesToArraysCopiesInPointOrder) {
    DataArray x{9}, y;
    SeriesToArrays(x, y, {1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(x, (DataArray{1, 2, 3}));
    EXPECT_EQ(y, (DataArray{4, 5, 6}));
    // With unequal lengths only the pairs that are complete are copied, and the three values left
    // from the call before are gone.
    SeriesToArrays(x, y, {1, 2, 3}, {4});
    EXPECT_EQ(x, DataArray{1});
    EXPECT_EQ(y, DataArray{4});
}

} // namespace
} // namespace kel
