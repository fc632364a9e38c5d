/*
 * Checks how a calibration station's files are named, written and read: partial calibrations whose
 * file names carry flags, the station settings, and the text lines of a calibration curve. The
 * partial tests go from name to flags and back, then send a whole partial through a file and
 * compare every column. Tests that touch the disk each create their own IoTestFolder and take
 * their paths from it.
 */
#include "io/CalStationFiles.h"

#include "IoTestFolder.h"
#include "io/IniFile.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

// Each flag has its own place, H first, L second and S third, with "-" where it is absent. One
// character that does not fit voids the whole group: "HX-" gives 0, not PartialHF. The part before
// the "_" may have another length, as "AB12" shows.
TEST(CalStationFilesTest, PartialFlagsReadOnlyTheThreeFlagCharacters) {
    const struct {
        const char* path;
        int flags;
    } cases[] = {
        {"/w/1234567_H-S.kvp", PartialHF | PartialSens},
        {"/w/1234567_HLS.kvp", PartialAll},
        {"/w/1234567_---.kvp", 0},
        {"/w/1234567_-L-.kvp", PartialLF},
        {"/w/1234567_HX-.kvp", 0},
        {"/w/1234567_HLS_old.kvp", 0}, // more than three characters after the first "_"
        {"/w/1234567_HL.kvp", 0},
        {"/w/1234567HLS.kvp", 0},
        {"a_HLS", 0}, // 8 characters or fewer
        {"/w/AB12_HLS.kvp", PartialAll},
    };
    for (const auto& c : cases) EXPECT_EQ(PartialFlags(c.path), c.flags) << c.path;
}

// The folder is accepted with or without its closing slash, and both forms give a single slash in
// the name.
TEST(CalStationFilesTest, PartialNamesCarryTheFlagsAndGiveBackTheSerial) {
    EXPECT_EQ(PartialFileName("/w/", "1234567", PartialHF | PartialSens), "/w/1234567_H-S.kvp");
    EXPECT_EQ(PartialFileName("/w", "1234567", PartialLF), "/w/1234567_-L-.kvp");
    // Each combination from 1 to PartialAll must survive being written into a name and read out
    // again, so the writer and the reader have to agree on places and letters.
    for (int f = 1; f <= PartialAll; ++f) EXPECT_EQ(PartialFlags(PartialFileName("/w", "1234567", f)), f);
    EXPECT_EQ(PartialSerial("/w/1234567_H-S.kvp"), "1234567");
}

TEST(CalStationFilesTest, PartialFileRoundTripsHeaderAndBothColumns) {
    test::IoTestFolder dir;
    const std::string path = dir.File("1234567_HLS.kvp");
    PartialCal p;
    // The values have few decimals, so they come back from text exactly and the columns can be
    // compared with EXPECT_EQ.
    p.Freqs = {20.0, 100.0, 1000.0, 10000.0};
    p.HF = {0.0, 0.5, -1.25, 2.0};
    p.LF = {-3.0, -0.5, 0.0, 0.0};
    p.Header = "\"Sens Factor = -1.234dB, SERNO: 1234567\"";
    std::string why;
    ASSERT_TRUE(WritePartialFile(path, p, why)) << why;
    PartialCal back;
    ASSERT_TRUE(ReadPartialFile(path, back, why)) << why;
    EXPECT_EQ(back.Freqs, p.Freqs);
    EXPECT_EQ(back.HF, p.HF);
    EXPECT_EQ(back.LF, p.LF);
    EXPECT_EQ(back.Header, p.Header);

    // Without a sensitivity the header is a single blank, and it stays one when read back.
    p.Header = "";
    ASSERT_TRUE(WritePartialFile(path, p, why));
    EXPECT_EQ(test::IoTestFolder::Read(path).substr(0, 3), " \r\n");
    ASSERT_TRUE(ReadPartialFile(path, back, why));
    EXPECT_EQ(back.Header, " ");

    // A file that begins with a point, blanks before it or not, has no header: the point is no header
    // and is not written twice.
    for (const char* text : {"20\t1\t0\r\n100\t2\t0\r\n", " \t20\t1\t0\r\n100\t2\t0\r\n"}) {
        dir.Write("1234567_H--.kvp", text);
        ASSERT_TRUE(ReadPartialFile(dir.File("1234567_H--.kvp"), back, why)) << why;
        EXPECT_EQ(back.Header, " ") << text;
        EXPECT_EQ(back.Freqs, (DataArray{20.0, 100.0})) << text;
    }

    // The sensitivity taken first: a file of its header alone.
    const std::string sens = "\"Sens Factor = -1.234dB, SERNO: 1234567\"";
    // A header without points is a valid partial: the read succeeds and leaves the columns empty,
    // although back still held two points from the loop above.
    dir.Write("1234567_--S.kvp", sens + "\r\n");
    ASSERT_TRUE(ReadPartialFile(dir.File("1234567_--S.kvp"), back, why)) << why;
    EXPECT_EQ(back.Header, sens);
    EXPECT_TRUE(back.Freqs.empty());
}

TEST(CalStationFilesTest, AFailedPartialWriteLeavesTheOldFile) {
    test::IoTestFolder dir;
    const std::string path = dir.Write("1234567_H--.kvp", "old");
    PartialCal bad;
    bad.Freqs = {1.0, 2.0};
    // One HF value for two frequencies makes the columns unequal, which the writer must refuse
    // before it touches the file already there.
    bad.HF = {0.0};
    bad.LF = {0.0, 0.0};
    std::string why;
    EXPECT_FALSE(WritePartialFile(path, bad, why));
    EXPECT_EQ(test::IoTestFolder::Read(path), "old");
}

TEST(CalStationFilesTest, SettingsDefaultsAndRoundTrip) {
    test::IoTestFolder dir;
    const std::string path = dir.File("QCRef.txt");
    // Nothing has been written at this path yet, so a missing file yields the defaults.
    const StationSettings d = ReadStationSettings(path);
    EXPECT_EQ(d.OutputFolder, "");
    EXPECT_EQ(d.WorkingFolder, "");
    EXPECT_EQ(d.RefMicFile, "");
    EXPECT_FALSE(d.UseDefaultLF);
    EXPECT_EQ(d.HFEdge, 1300.0);
    EXPECT_EQ(d.LFEdge, 800.0);
    EXPECT_EQ(d.PhotoThreshold, 52);
    EXPECT_EQ(d.SPLRefLevel, 102.0);

    // Values that do not convert read as the defaults; names match without regard to case.
    dir.Write("QCRef.txt",
              "[usableedges]\nhf=abc\nLF=250.5\n[PhotoTest]\nThreshold=x\n[SPL]\nreflevel=94,0\n");
    // "94,0" counts as not convertible as a whole: it gives the default 102, not 94. A bad value
    // affects its own key alone, so LF=250.5 beside hf=abc is still taken.
    const StationSettings m = ReadStationSettings(path);
    EXPECT_EQ(m.HFEdge, 1300.0);
    EXPECT_EQ(m.LFEdge, 250.5);
    EXPECT_EQ(m.PhotoThreshold, 52);
    EXPECT_EQ(m.SPLRefLevel, 102.0);

    // Each field differs from its default, so one that is not stored or not read shows up. The
    // file still holds the unreadable values from above, and the written ones must win over them,
    // also where the names differ in case.
    StationSettings s;
    s.OutputFolder = "/o";
    s.WorkingFolder = "/w";
    s.RefMicFile = "/r/ref.kvm";
    s.UseDefaultLF = true;
    s.HFEdge = 1100.0;
    s.LFEdge = 300.0;
    s.PhotoThreshold = 60;
    s.SPLRefLevel = 94.05;
    ASSERT_TRUE(WriteStationSettings(path, s));
    const StationSettings r = ReadStationSettings(path);
    EXPECT_EQ(r.OutputFolder, "/o");
    EXPECT_EQ(r.WorkingFolder, "/w");
    EXPECT_EQ(r.RefMicFile, "/r/ref.kvm");
    EXPECT_TRUE(r.UseDefaultLF);
    EXPECT_EQ(r.HFEdge, 1100.0);
    EXPECT_EQ(r.LFEdge, 300.0);
    EXPECT_EQ(r.PhotoThreshold, 60);
    EXPECT_EQ(r.SPLRefLevel, 94.05);
    EXPECT_EQ(IniFile(path).ReadString("LFcurve", "UseDefault", ""), "1");
}

TEST(CalStationFilesTest, KvmLinesTrimDecimals) {
    // Trailing zeros go, so 20.0 becomes "20". The last column keeps two decimals: 12.3456 becomes
    // 12.35, and -0.004 becomes a plain 0 without a minus sign.
    const auto lines = KvmFileLines("\"Sens Factor = -1.000dB, SERNO: 1\"", {20.0, 1000.5}, {-0.123456, 0.0},
                                    {12.3456, -0.004});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "20 -0.1235 12.35");
    EXPECT_EQ(lines[2], "1000.5 0 0");
    // A frequency without values in either column gives no lines at all.
    EXPECT_TRUE(KvmFileLines("", {1.0}, {}, {}).empty());
}

} // namespace
} // namespace kel
