#include "io/MicCalFile.h"

#include "IoTestFolder.h"
#include "support/BadCalFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel {
namespace {

// What the reader hands the engine: the status, the header's parts and the points. The grammar's
// finer cases are exercised through the engine's loader (MicCalibrationTest).
TEST(MicCalFile, StatusAndHeaderOfARead) {
    test::IoTestFolder dir;
    struct Case {
        const char* what;
        std::string text;
        MicCalFileStatus status;
        bool hasHeader;
        bool hasNumber;
        double value;
        std::size_t points;
    };
    const std::vector<Case> cases = {
        {"header with a number", "\"Sens Factor = -3.2dB\"\n20 1.5\n1000 0\n", MicCalFileStatus::Ok, true,
         true, -3.2, 2},
        {"header without DB", "\"Serial 2\"\n1000 0\n", MicCalFileStatus::Ok, true, false, 0.0, 1},
        {"no header", "100 1\n1000 0\n", MicCalFileStatus::Ok, false, false, 0.0, 2},
        {"DB without a digit", "\"Sens dB\"\n1000 0\n", MicCalFileStatus::Malformed, true, false, 0.0, 0},
        {"falling frequencies", "\"x\"\n100 1\n50 2\n", MicCalFileStatus::Malformed, true, false, 0.0, 0},
        {"one line", "\"x\"\n", MicCalFileStatus::Malformed, false, false, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MicCalFile file;
        ASSERT_EQ(ReadMicCalFile(dir.Write("1234567.kvm", c.text), file), c.status);
        if (c.status != MicCalFileStatus::Ok) continue;
        EXPECT_EQ(file.HasHeader, c.hasHeader);
        EXPECT_EQ(file.HeaderHasNumber, c.hasNumber);
        EXPECT_NEAR(file.HeaderValue, c.value, 1e-6);
        EXPECT_EQ(file.Points.Freqs.size(), c.points);
        EXPECT_EQ(file.Points.DB.size(), c.points);
    }

    // Missing, a folder, or far too large to be a calibration.
    MicCalFile file;
    EXPECT_EQ(ReadMicCalFile(dir.File("missing.kvm"), file), MicCalFileStatus::Unreadable);
    EXPECT_EQ(ReadMicCalFile(dir.Path().string(), file), MicCalFileStatus::Unreadable);
    EXPECT_EQ(ReadMicCalFile(dir.Write("big.kvm", std::string(2u << 20, '1')), file),
              MicCalFileStatus::Malformed);
    // An empty file in the words of every curve reader.
    EXPECT_EQ(ReadMicCalFile(dir.Write("empty.kvm", ""), file), MicCalFileStatus::Malformed);
    EXPECT_EQ(file.Why, "the file is empty");
}

// Files that would be half-read or are far outside any microphone's range are refused whole, with
// a reason that says where and what.
TEST(MicCalFile, DecimalCommasAndImplausibleValuesAreRefusedWithTheirReason) {
    test::IoTestFolder dir;
    for (const test::BadCalFile& c : test::BadCalFiles()) {
        SCOPED_TRACE(c.what);
        MicCalFile file;
        EXPECT_EQ(ReadMicCalFile(dir.Write("1234567.kvm", c.text), file), MicCalFileStatus::Malformed);
        EXPECT_NE(file.Why.find(c.why), std::string::npos) << file.Why;
    }
    // A comma that only separates the header's parts is no decimal comma.
    MicCalFile listed;
    ASSERT_EQ(ReadMicCalFile(dir.Write("listed.kvm", "\"SERNO 1234567,-28.4dB\"\n1000 0\n"), listed),
              MicCalFileStatus::Ok);
    EXPECT_NEAR(listed.HeaderValue, -28.4, 1e-9);
    // The edges of the range still load.
    MicCalFile edge;
    ASSERT_EQ(ReadMicCalFile(dir.Write("edge.kvm", "\"Sens = -100dB\"\n0.1 -100\n200000 100\n"), edge),
              MicCalFileStatus::Ok);
    EXPECT_EQ(edge.HeaderValue, -100.0);
    EXPECT_EQ(edge.Points.Freqs.size(), 2u);
}

// Every line end of the program's text files gives the same calibration, a CR-only file too.
TEST(MicCalFile, LineEndsOfAnyKindGiveTheSamePoints) {
    test::IoTestFolder dir;
    MicCalFile lf;
    ASSERT_EQ(
        ReadMicCalFile(dir.Write("lf.kvm", test::ThirdOctaveKvm("\"Sens Factor = -28.4dB\"", "\n")), lf),
        MicCalFileStatus::Ok);
    EXPECT_EQ(lf.Points.Freqs.size(), 32u);
    EXPECT_NEAR(lf.HeaderValue, -28.4, 1e-9);
    for (const char* eol : {"\r\n", "\r"}) {
        MicCalFile other;
        ASSERT_EQ(
            ReadMicCalFile(dir.Write("x.kvm", test::ThirdOctaveKvm("\"Sens Factor = -28.4dB\"", eol)), other),
            MicCalFileStatus::Ok)
            << other.Why;
        EXPECT_EQ(other.Points.Freqs, lf.Points.Freqs);
        EXPECT_EQ(other.Points.DB, lf.Points.DB);
        EXPECT_EQ(other.HeaderValue, lf.HeaderValue);
    }
}

TEST(MicCalFile, NamesOfTheFile) {
    EXPECT_TRUE(IsCalFileOffset18(""));
    EXPECT_TRUE(IsCalFileOffset18("/a/b/"));
    EXPECT_TRUE(IsCalFileOffset18("/x/1/7000001.kvm"));
    EXPECT_FALSE(IsCalFileOffset18("/x/9/3000001.kvm"));
    EXPECT_FALSE(IsCalFileOffset18("flat96k0dB.kvm"));

    EXPECT_EQ(MicSerialFromFileName("/p/1234567.kvm"), "1234567");
    EXPECT_EQ(MicSerialFromFileName("/p/1234567_.kvm"), "1234567");
    EXPECT_EQ(MicSerialFromFileName("/p/12_34567_.kvm"), "12");
    EXPECT_EQ(MicSerialFromFileName("/p/12_34567.kvm"), "12_34567");
    EXPECT_EQ(MicSerialFromFileName("/p.d/flat96k0dB.kvm"), "flat96k0dB");
}

} // namespace
} // namespace kel
