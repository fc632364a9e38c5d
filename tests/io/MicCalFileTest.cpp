#include "io/MicCalFile.h"

#include "IoTestFolder.h"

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
