#include "io/FrdFile.h"
#include "support/RecordingReporter.h"

#include "dsp/ErrorReporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kel {
namespace {
namespace fs = std::filesystem;

class FrdFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kelvora_frd_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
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
    EXPECT_EQ(f_, (DataArray{100.0, 20.0, 0.5}));
    EXPECT_EQ(m_, (DataArray{1.5, static_cast<double>(85.1f), -2.0}));
    EXPECT_EQ(p_, (DataArray{-10.0, 0.0, 7.0}));
    EXPECT_TRUE(reporter_.messages.empty());
}

TEST_F(FrdFileTest, ParseErrorsFailTheWholeFileWithTheMessage) {
    const std::string long61 = "1000\t1." + std::string(50, '0') + "\t1.0"; // 61 characters
    ASSERT_EQ(long61.size(), 61u);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"repeated frequency", "header\n20 1 0\n20 2 0\n"},
        {"0 then 0.0 repeats the dropped frequency", "0 1\n0.0 2\n"},
        {"61-character data line", "h\n" + long61 + "\n"},
        {"one number", "h\n1000\n"},
        {"not a number", "h\n1000 abc\n"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reporter_.messages.clear();
        EXPECT_FALSE(LoadFRDFile(f_, m_, p_, Write(c.text), first_, second_));
        EXPECT_TRUE(f_.empty());
        EXPECT_TRUE(m_.empty());
        ASSERT_EQ(reporter_.messages.size(), 1u);
        EXPECT_EQ(reporter_.messages[0], "file load error! -- curve");
    }
    // A long text line is not data and does no harm; a data line of 60 characters is read.
    const std::string line60 = "100\t1." + std::string(50, '0') + "\t1.0";
    ASSERT_EQ(line60.size(), 60u);
    EXPECT_TRUE(LoadFRDFile(f_, m_, p_, Write(std::string(61, 'x') + "\n" + line60 + "\n"), first_, second_));
    EXPECT_EQ(f_, DataArray{100.0});
}

TEST_F(FrdFileTest, AFileThatCannotBeOpenedRaises) {
    EXPECT_THROW(LoadFRDFile(f_, m_, p_, (dir_ / "missing.frd").string(), first_, second_), FileOpenError);
    ASSERT_EQ(reporter_.messages.size(), 1u);
    EXPECT_EQ(reporter_.messages[0], "file load error! -- missing");
}

TEST(FrdFile, SortCurvePointsKeepsPointsTogether) {
    DataArray f{300, 100, 200, 100}, m{3, 1, 2, 4}, p{30, 10, 20, 40};
    SortCurvePoints(f, m, p);
    EXPECT_EQ(f, (DataArray{100, 100, 200, 300}));
    EXPECT_EQ(m, (DataArray{1, 4, 2, 3}));
    EXPECT_EQ(p, (DataArray{10, 40, 20, 30}));
    DataArray g{2, 1}, n{20, 10}, none;
    SortCurvePoints(g, n, none);
    EXPECT_EQ(n, (DataArray{10, 20}));
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace kel
