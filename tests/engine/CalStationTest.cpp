/*
 * Exercises the calibration station from measured parts to finished file, using temporary folders
 * and synthetic curves. HF curve, LF curve and sensitivity are saved or combined into .kvp files
 * whose three name flags (H, L, S) tell which parts are inside, while files they replace move to a
 * Backups subfolder. StationPartial carries the working folder, the file in progress and the
 * combined header from one call to the next, so the order of saves matters. Shape check, curve
 * join and sensitivity verdict are calculations on arrays and numbers. The last tests write the
 * .kvm file and read it back.
 */
#include "engine/devices/CalStation.h"

#include "dsp/DataMath.h"
#include "dsp/RateConfig.h"
#include "io/MicCalFile.h"
#include "support/EngineState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kel {
namespace {

namespace fs = std::filesystem;

// A directory of its own for each instance, removed at the end of the scope, which includes a test
// that an ASSERT leaves early.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kel_station_XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs a writable buffer, not a literal. A
        // constructor cannot use ASSERT, and going on without the directory would put files
        // elsewhere, hence the abort.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        // With an error code remove_all reports failure without throwing, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Creates the subfolder if it is not there yet and returns its path without a closing slash,
    // so callers add "/" themselves.
    std::string Sub(const std::string& name) const {
        fs::create_directories(path_ / name);
        return (path_ / name).string();
    }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

std::string Slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points at 1/24 octave from 20 Hz up to 40 kHz.
DataArray Axis24(double from = 20.0, double to = 40000.0) {
    DataArray f;
    // The point is multiplied up step by step, so rounding can carry the last one slightly past
    // `to`; the factor 1.0001 keeps it. It admits no extra point, as one step is about 2.9 %.
    for (double x = from; x <= to * 1.0001; x *= std::pow(2.0, 1.0 / 24.0)) f.push_back(x);
    return f;
}

// Both columns are flat, which makes it easy to see later which file a part came from. The default
// header of one space is what a file without a sensitivity carries.
PartialCal Curve(const DataArray& f, double hf, double lf, const std::string& header = " ") {
    PartialCal p;
    p.Freqs = f;
    p.HF.assign(f.size(), hf);
    p.LF.assign(f.size(), lf);
    p.Header = header;
    return p;
}

void Put(const std::string& path, const PartialCal& p) {
    std::string why;
    // ASSERT returns from this helper alone; the calling test is marked as failed but goes on.
    ASSERT_TRUE(WritePartialFile(path, p, why)) << why;
}

// ---- Serials and folders ----------------------------------------------------------------------

TEST(CalStationTest, SerialsAreJudgedBeforeAnyFileIsLookedAt) {
    // Three outcomes: seven digits may be looked up on disk, shorter or lettered serials are
    // accepted without a lookup, and anything with separators, wildcards, spaces or non-ASCII
    // bytes is refused, because the serial becomes part of a file name.
    const struct {
        const char* serial;
        SerialCheck check;
    } cases[] = {
        {"1234567", SerialCheck::Valid},
        {"AB12345", SerialCheck::ValidNoLookup},
        {"123456", SerialCheck::ValidNoLookup},
        {"12-345", SerialCheck::Invalid},
        {"*", SerialCheck::Invalid},
        {"../x", SerialCheck::Invalid},
        {"", SerialCheck::Invalid},
        {"12 345", SerialCheck::Invalid},
        {"1234\xc3\xa9", SerialCheck::Invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckSerial(c.serial), c.check) << c.serial;

    TempDir d;
    const std::string w = d.Sub("w");
    // One match and three near misses: a longer serial that begins with the same seven digits,
    // another serial, and another extension.
    for (const char* n : {"1234567_H--.kvp", "12345678_H--.kvp", "7654321_HLS.kvp", "1234567_HLS.txt"})
        std::ofstream(w + "/" + n) << " \r\n";
    // Characters with a meaning in patterns or paths must find nothing, not match every file.
    EXPECT_TRUE(FindPartialFiles(w, "*").empty());
    EXPECT_TRUE(FindPartialFiles(w, "..").empty());
    EXPECT_TRUE(FindPartialFiles(w, "1234567?").empty());
    const auto mine = FindPartialFiles(w, "1234567");
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0], w + "/1234567_H--.kvp");
}

TEST(CalStationTest, FoldersFallBackToTheDefaultsAndNeverToTheRoot) {
    TempDir d;
    const std::string pub = d.Sub("pub");
    StationSettings s; // both empty, as after a deleted settings file
    // The result tells whether the settings were changed. The closing slash of the public folder
    // must not end up doubled in the derived paths.
    EXPECT_TRUE(ResolveStationFolders(pub + "/", s));
    EXPECT_EQ(s.WorkingFolder, pub + "/WorkingFolder");
    EXPECT_EQ(s.OutputFolder, pub + "/Completed_KVM_files");
    EXPECT_TRUE(fs::is_directory(s.WorkingFolder));
    EXPECT_TRUE(fs::is_directory(s.OutputFolder));
    EXPECT_FALSE(ResolveStationFolders(pub, s)); // nothing to change the second time

    // A chosen folder that exists is kept even while the defaults are missing.
    fs::remove_all(pub + "/WorkingFolder");
    s.WorkingFolder = d.Sub("mine");
    // This path is never created, so the output folder alone falls back to its default, and the
    // call reports a change for that.
    s.OutputFolder = d.str() + "/gone";
    EXPECT_TRUE(ResolveStationFolders(pub, s));
    EXPECT_EQ(s.WorkingFolder, d.str() + "/mine");
    EXPECT_EQ(s.OutputFolder, pub + "/Completed_KVM_files");
    EXPECT_FALSE(fs::exists(pub + "/WorkingFolder"));

    // Without a public data folder a missing folder stays empty, and the station refuses to write.
    StationSettings none;
    ResolveStationFolders("", none);
    EXPECT_TRUE(none.WorkingFolder.empty());
    StationPartial st;
    std::string out, why;
    // With an empty working folder, joining folder and name would give "/1234567_H--.kvp" in the
    // root directory. The save has to fail before that, and the next line looks for exactly that
    // file.
    EXPECT_FALSE(SavePartialFile(st, "1234567", "", {1000.0, 2000.0}, {0.0, 0.0}, {}, "", out, why));
    EXPECT_FALSE(fs::exists("/1234567_H--.kvp"));
}

TEST(CalStationTest, SameFolderSeesThroughSlashesAndLinks) {
    TempDir d;
    const std::string a = d.Sub("a");
    fs::create_directory_symlink(a, d.str() + "/link");
    EXPECT_TRUE(SameFolder(a, a + "/"));
    // The two paths differ as text, so comparing strings would miss that writing to one writes to
    // the other.
    EXPECT_TRUE(SameFolder(a, d.str() + "/link"));
    EXPECT_FALSE(SameFolder(a, d.Sub("b")));
}

// ---- Partial files ----------------------------------------------------------------------------

TEST(CalStationTest, SavingPartsKeepsWhatIsThereAndMovesTheOldFileToBackups) {
    TempDir d;
    StationPartial st;
    st.WorkingFolder = d.Sub("w");
    const DataArray f = Axis24();
    std::string path, why;

    // The empty argument after the serial names no old file, so the save goes by
    // st.CurrentPartialFile, which is empty at this point. With HF values alone the name gets the
    // flags "H--".
    ASSERT_TRUE(SavePartialFile(st, "1234567", "", f, DataArray(f.size(), 1.5), {}, "", path, why)) << why;
    EXPECT_EQ(path, st.WorkingFolder + "/1234567_H--.kvp");
    EXPECT_EQ(st.CurrentPartialFile, path);
    EXPECT_EQ(st.CombinedHeader, " ");

    const std::string sens = SensLine(-1.5, "1234567");
    // A sensitivity comes without an axis or curves. The HF part is taken over from the current
    // file, which turns "H--" into "H-S", and the old file moves away after that.
    ASSERT_TRUE(SavePartialFile(st, "1234567", "", {}, {}, {}, sens, path, why)) << why;
    EXPECT_EQ(path, st.WorkingFolder + "/1234567_H-S.kvp");
    EXPECT_FALSE(fs::exists(st.WorkingFolder + "/1234567_H--.kvp"));
    EXPECT_TRUE(fs::exists(st.WorkingFolder + "/Backups/1234567_H--.kvp"));

    // LF on another axis: the kept HF part is resampled onto it.
    const DataArray g = Axis24(16.0, 30000.0);
    ASSERT_TRUE(SavePartialFile(st, "1234567", "", g, {}, DataArray(g.size(), -2.0), "", path, why)) << why;
    EXPECT_EQ(path, st.WorkingFolder + "/1234567_HLS.kvp");
    PartialCal back;
    ASSERT_TRUE(ReadPartialFile(path, back, why));
    EXPECT_EQ(back.Header, sens);
    ASSERT_EQ(back.HF.size(), g.size());
    // The middle of the axis lies near 700 Hz, well inside both ranges, so the resampled value has
    // real neighbours on both sides.
    EXPECT_NEAR(back.HF[g.size() / 2], 1.5, 0.01);
    EXPECT_NEAR(back.LF[3], -2.0, 0.01);
}

TEST(CalStationTest, TheThreePartsEndInOneFileInAnyOrder) {
    const DataArray f = Axis24();
    const std::string sens = SensLine(-1.5, "1234567");
    for (const std::string order : {"SHL", "LSH", "HSL", "SLH"}) {
        TempDir d;
        StationPartial st;
        st.WorkingFolder = d.Sub("w");
        std::string path, why;
        const DataArray none, hf(f.size(), 1.5), lf(f.size(), -2.0);
        // Each pass hands over one part and leaves the others empty; the parts saved before come
        // from st.CurrentPartialFile, set by the previous pass. For "SHL" the names run "--S",
        // "H-S", "HLS".
        for (const char part : order)
            ASSERT_TRUE(SavePartialFile(st, "1234567", "", part == 'S' ? none : f, part == 'H' ? hf : none,
                                        part == 'L' ? lf : none, part == 'S' ? sens : "", path, why))
                << order << " " << part << ": " << why;
        EXPECT_EQ(path, st.WorkingFolder + "/1234567_HLS.kvp") << order;
        EXPECT_EQ(st.CombinedHeader, sens) << order;
        // The intermediate files have left the working folder, so a later search finds a single
        // candidate for the serial.
        EXPECT_EQ(FindPartialFiles(st.WorkingFolder, "1234567"), std::vector<std::string>{path}) << order;
        PartialCal back;
        ASSERT_TRUE(ReadPartialFile(path, back, why)) << order << ": " << why;
        EXPECT_EQ(back.Header, sens) << order;
        EXPECT_EQ(back.Freqs.size(), f.size()) << order;
        // Exact equality is possible because both curves use the same axis, so nothing is
        // resampled.
        EXPECT_EQ(back.HF, hf) << order;
        EXPECT_EQ(back.LF, lf) << order;
    }
}

TEST(CalStationTest, ASensitivityAloneCombinesWithACurveEitherWay) {
    const DataArray f = Axis24();
    const std::string sens = SensLine(0.25, "1234567");
    // The sensitivity file has no data lines and so no axis. Passing it first and then second
    // shows that the axis is taken from whichever file has a curve.
    for (const bool sensFirst : {true, false}) {
        TempDir d;
        StationPartial st;
        st.WorkingFolder = d.Sub("w");
        const std::string s = st.WorkingFolder + "/1234567_--S.kvp";
        const std::string h = st.WorkingFolder + "/1234567_H--.kvp";
        std::ofstream(s) << sens << "\r\n"; // the header line alone, as "SPL OK" writes it first
        Put(h, Curve(f, 3.0, 0.0));
        std::string out, why;
        ASSERT_TRUE(CombinePartials(st, sensFirst ? s : h, sensFirst ? h : s, true, out, why)) << why;
        EXPECT_EQ(out, st.WorkingFolder + "/1234567_H-S.kvp");
        EXPECT_EQ(st.CombinedHeader, sens);
        PartialCal r;
        ASSERT_TRUE(ReadPartialFile(out, r, why)) << why;
        EXPECT_EQ(r.Header, sens);
        EXPECT_EQ(r.HF, DataArray(f.size(), 3.0));
        EXPECT_TRUE(fs::exists(st.WorkingFolder + "/Backups/1234567_--S.kvp"));
        EXPECT_TRUE(fs::exists(st.WorkingFolder + "/Backups/1234567_H--.kvp"));
    }
}

TEST(CalStationTest, AnUnreadableCalibrationInProgressIsNeitherDroppedNorReplaced) {
    TempDir d;
    StationPartial st;
    st.WorkingFolder = d.Sub("w");
    const std::string broken = st.WorkingFolder + "/1234567_H--.kvp";
    std::ofstream(broken) << " \r\n1000\t1\t0\r\n500\t1\t0\r\n"; // falling frequencies
    const std::string before = Slurp(broken);
    // Makes the broken file the calibration in progress, so the next save must carry its parts
    // over and therefore has to read it.
    st.CurrentPartialFile = broken;
    std::string path, why;
    // Writing the sensitivity alone would silently lose the HF part, so the save is refused and
    // the message names the file that could not be read.
    EXPECT_FALSE(SavePartialFile(st, "1234567", "", {}, {}, {}, SensLine(1.0, "1234567"), path, why));
    EXPECT_NE(why.find("1234567_H--.kvp"), std::string::npos) << why;
    EXPECT_EQ(Slurp(broken), before);
    EXPECT_FALSE(fs::exists(st.WorkingFolder + "/1234567_H-S.kvp"));

    // Started afresh (the operator did not continue it): the new curve takes the name, the old file
    // goes to Backups.
    st.CurrentPartialFile.clear();
    const DataArray f = Axis24();
    ASSERT_TRUE(SavePartialFile(st, "1234567", "", f, DataArray(f.size(), 0.5), {}, "", path, why)) << why;
    // New and old file share one name here, so the old one must be moved before the new one takes
    // its place.
    EXPECT_EQ(path, broken);
    EXPECT_EQ(Slurp(st.WorkingFolder + "/Backups/1234567_H--.kvp"), before);
}

TEST(CalStationTest, PartsFarOffTheNewAxisAreRefusedAndNothingChanges) {
    TempDir d;
    StationPartial st;
    st.WorkingFolder = d.Sub("w");
    const std::string old = st.WorkingFolder + "/1234567_H--.kvp";
    // The kept HF part covers 1 to 20 kHz and the new axis 5 to 400 Hz. They have no frequency in
    // common, so resampling would have to invent the values.
    Put(old, Curve(Axis24(1000.0, 20000.0), 1.0, 0.0));
    const std::string before = Slurp(old);
    const DataArray g = Axis24(5.0, 400.0);
    std::string path, why;
    // The old file is passed by path here, while st.CurrentPartialFile stays empty.
    EXPECT_FALSE(SavePartialFile(st, "1234567", old, g, {}, DataArray(g.size(), 0.0), "", path, why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(Slurp(old), before);
    EXPECT_FALSE(fs::exists(st.WorkingFolder + "/1234567_HL-.kvp"));

    // A write that fails (the target name is taken by a folder) leaves the old file too.
    fs::create_directory(st.WorkingFolder + "/1234567_H-S.kvp");
    EXPECT_FALSE(SavePartialFile(st, "1234567", old, {}, {}, {}, SensLine(0.0, "1234567"), path, why));
    EXPECT_EQ(Slurp(old), before);
}

TEST(CalStationTest, CombiningHfAndLfSensGivesOneFileAndBothOldOnesInBackups) {
    TempDir d;
    StationPartial st;
    st.WorkingFolder = d.Sub("w");
    const DataArray f = Axis24();
    const std::string a = st.WorkingFolder + "/1234567_H--.kvp";
    const std::string b = st.WorkingFolder + "/1234567_-LS.kvp";
    const std::string sens = SensLine(2.0, "1234567");
    Put(a, Curve(f, 3.0, 0.0));
    // The file also holds HF values of 9.0 although its name has no H flag. The flags decide which
    // column counts, so the combined file must take 3.0 from the other one.
    Put(b, Curve(f, 9.0, -4.0, sens));
    std::string out, why;
    ASSERT_TRUE(CombinePartials(st, a, b, true, out, why)) << why;
    EXPECT_EQ(out, st.WorkingFolder + "/1234567_HLS.kvp");
    EXPECT_EQ(st.CurrentPartialFile, out);
    EXPECT_EQ(st.CombinedHeader, sens);
    EXPECT_TRUE(fs::exists(st.WorkingFolder + "/Backups/1234567_H--.kvp"));
    EXPECT_TRUE(fs::exists(st.WorkingFolder + "/Backups/1234567_-LS.kvp"));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    PartialCal r;
    ASSERT_TRUE(ReadPartialFile(out, r, why));
    EXPECT_EQ(r.HF.front(), 3.0); // HF from a, not b's
    EXPECT_EQ(r.LF.front(), -4.0);

    // A missing file combines nothing.
    EXPECT_FALSE(CombinePartials(st, out, st.WorkingFolder + "/1234567_--S.kvp", true, out, why));
    EXPECT_TRUE(fs::exists(st.WorkingFolder + "/1234567_HLS.kvp"));
}

TEST(CalStationTest, ContinuingMovesUnreadableNamesAsideAndNeverTouchesTheChosenFile) {
    TempDir d;
    StationPartial st;
    st.WorkingFolder = d.Sub("w");
    const DataArray f = Axis24();
    const std::string chosen = st.WorkingFolder + "/1234567_HLS_old.kvp"; // a renamed copy: no flags
    // "X" is not a flag, so the parts in this file cannot be told from its name.
    const std::string bad = st.WorkingFolder + "/1234567_HX-.kvp";
    const std::string other = st.WorkingFolder + "/1234567_--S.kvp";
    Put(chosen, Curve(f, 1.0, 1.0));
    Put(bad, Curve(f, 0.0, 0.0));
    Put(other, Curve(f, 0.0, 0.0, SensLine(1.0, "1234567")));
    std::vector<std::string> asked, reports;
    PartialScanQuestions q;
    q.Combine = [&](const std::string& n) {
        asked.push_back(n);
        // Declining to combine leads to the second question, whose answer of true sends the file
        // to Backups, as the report says; it is not erased.
        return false;
    };
    q.DeleteOther = [](const std::string&) { return true; };
    q.Report = [&](const std::string& t) { reports.push_back(t); };
    std::string serial;
    ASSERT_TRUE(ContinuePartial(st, chosen, q, serial));
    EXPECT_EQ(serial, "1234567");
    EXPECT_TRUE(fs::exists(chosen));
    EXPECT_EQ(st.CurrentPartialFile, chosen);
    EXPECT_TRUE(fs::exists(st.WorkingFolder + "/Backups/1234567_HX-.kvp"));
    EXPECT_TRUE(fs::exists(st.WorkingFolder + "/Backups/1234567_--S.kvp"));
    // One question for three files: the chosen file is left out, and the one with the unreadable
    // name is moved aside without asking.
    EXPECT_EQ(asked, std::vector<std::string>{"1234567_--S.kvp"});
    EXPECT_EQ(reports, std::vector<std::string>{"1234567_--S.kvp moved to backup"});

    // A path with a wildcard in place of the serial is refused, so the scan cannot spread to the
    // files of other units.
    EXPECT_FALSE(ContinuePartial(st, st.WorkingFolder + "/*_H--.kvp", q, serial));
}

TEST(CalStationTest, ContinuingCanCombineUntilOneFileIsLeft) {
    TempDir d;
    StationPartial st;
    st.WorkingFolder = d.Sub("w");
    const DataArray f = Axis24();
    Put(st.WorkingFolder + "/1234567_H--.kvp", Curve(f, 1.0, 0.0));
    Put(st.WorkingFolder + "/1234567_-L-.kvp", Curve(f, 0.0, 2.0));
    Put(st.WorkingFolder + "/1234567_--S.kvp", Curve(f, 0.0, 0.0, SensLine(1.0, "1234567")));
    PartialScanQuestions q;
    q.Combine = [](const std::string&) { return true; };
    std::string serial;
    // Two merges follow: the chosen HF file takes in the LF and sensitivity files, and the current
    // file moves on to each result. The final name does not depend on which comes first.
    ASSERT_TRUE(ContinuePartial(st, st.WorkingFolder + "/1234567_H--.kvp", q, serial));
    EXPECT_EQ(st.CurrentPartialFile, st.WorkingFolder + "/1234567_HLS.kvp");
    EXPECT_EQ(FindPartialFiles(st.WorkingFolder, "1234567").size(), 1u);
    EXPECT_EQ(st.CombinedHeader, SensLine(1.0, "1234567"));
}

TEST(CalStationTest, EmptyingTheFolderMovesEveryFileAndNamesTheOnesThatStayed) {
    TempDir d;
    const std::string w = d.Sub("w");
    std::ofstream(w + "/a.kvp") << "a";
    std::ofstream(w + "/b.txt") << "b";
    fs::create_directories(w + "/Backups");
    std::ofstream(w + "/Backups/a.kvp") << "older a";
    std::vector<std::string> failed;
    // True means that the backup folder could be used, not that every file moved. Files that
    // stayed are listed in `failed`, as the long name below shows.
    ASSERT_TRUE(EmptyWorkingFolder(w, failed));
    EXPECT_TRUE(failed.empty());
    // An earlier backup of the same name is kept: the newer file takes the next free name.
    EXPECT_EQ(Slurp(w + "/Backups/a.kvp"), "older a");
    // The number goes before the extension and starts at 2, then 3 for the next clash.
    EXPECT_EQ(Slurp(w + "/Backups/a_2_.kvp"), "a");
    EXPECT_TRUE(fs::exists(w + "/Backups/b.txt"));
    std::ofstream(w + "/a.kvp") << "newest a";
    ASSERT_TRUE(EmptyWorkingFolder(w, failed));
    EXPECT_EQ(Slurp(w + "/Backups/a_3_.kvp"), "newest a");
    EXPECT_EQ(Slurp(w + "/Backups/a.kvp"), "older a");

    // A file that cannot be moved (its numbered backup name would be too long) stays and is named.
    const std::string longName(254, 'c');
    std::ofstream(w + "/" + longName) << "c";
    std::ofstream(w + "/Backups/" + longName) << "older c";
    ASSERT_TRUE(EmptyWorkingFolder(w, failed));
    EXPECT_EQ(failed, std::vector<std::string>{longName});
    EXPECT_TRUE(fs::exists(w + "/" + longName));

    // No backup folder can be made where a file stands.
    const std::string v = d.Sub("v");
    std::ofstream(v + "/Backups") << "file";
    EXPECT_FALSE(EmptyWorkingFolder(v, failed));
}

// ---- Shape check ------------------------------------------------------------------------------

struct ShapeRig {
    DataArray f = Axis24(200.0, 40000.0);
    DataArray ref = DataArray(f.size(), 0.0);
    DataArray cal = DataArray(f.size(), 0.0);
    DataArray up, lo;
    ShapeRig() { ShapeLimitsOn(f, up, lo); }
    // Gives the first point at or above `hz`, which is rarely exactly that frequency: 1000 gives
    // about 1008 Hz and 5000 about 5080 Hz. The loop has no end check, so `hz` must not lie above
    // the last point, about 39.5 kHz.
    std::size_t IndexAt(double hz) const {
        std::size_t i = 0;
        while (f[i] < hz) ++i;
        return i;
    }
};

TEST(CalStationTest, ShapeLimitsAreInclusiveAndOnlyTheBandCounts) {
    ShapeRig r;
    const std::size_t i1k = r.IndexAt(1000.0);
    const std::size_t i5k = r.IndexAt(5000.0);
    DataArray live = r.ref;
    // The first argument selects the HF check and the second the rate step, where 2 stands for 96
    // kHz. A curve equal to the reference passes.
    EXPECT_TRUE(CheckUutShape(true, 2, r.f, live, r.f, r.ref, r.cal, r.up, r.lo).Pass);

    // Exactly on the upper limit at 5 kHz (relative to the 0 dB point at 1 kHz) passes; beyond fails.
    live[i5k] = r.ref[i5k] + r.up[i5k];
    auto s = CheckUutShape(true, 2, r.f, live, r.f, r.ref, r.cal, r.up, r.lo);
    EXPECT_TRUE(s.Pass);
    // The curve is levelled to 0 dB near 1 kHz before it meets the limits, so a mere difference in
    // sensitivity is not taken for a shape error.
    EXPECT_NEAR(s.UUT[i1k], 0.0, 1e-12);
    live[i5k] += 0.01;
    EXPECT_FALSE(CheckUutShape(true, 2, r.f, live, r.f, r.ref, r.cal, r.up, r.lo).Pass);

    // Far off below 1000 Hz never fails the HF shape.
    live = r.ref;
    // The loop stops before i1k, because moving that point would shift the level of the entire
    // curve.
    for (std::size_t i = 0; i < i1k; ++i) live[i] += 20.0;
    EXPECT_TRUE(CheckUutShape(true, 2, r.f, live, r.f, r.ref, r.cal, r.up, r.lo).Pass);
    // Above 20 kHz counts only at the 96 kHz rate.
    live = r.ref;
    live[r.IndexAt(30000.0)] += 15.0;
    EXPECT_TRUE(CheckUutShape(true, 1, r.f, live, r.f, r.ref, r.cal, r.up, r.lo).Pass);
    EXPECT_FALSE(CheckUutShape(true, 2, r.f, live, r.f, r.ref, r.cal, r.up, r.lo).Pass);

    // The reference microphone's own calibration adds in.
    live = r.ref;
    DataArray cal = r.cal;
    // The live curve is flat again, so these 10 dB alone must push the result past the limit. The
    // change is made on a copy to keep the rig flat.
    cal[i5k] = 10.0;
    EXPECT_FALSE(CheckUutShape(true, 2, r.f, live, r.f, r.ref, cal, r.up, r.lo).Pass);
}

TEST(CalStationTest, ShapeFailsInsteadOfReadingPastAnArray) {
    ShapeRig r;
    // Frequencies and levels lose the same last three points, so they agree with each other and
    // differ in length from the reference alone.
    DataArray shortLive(r.ref.begin(), r.ref.end() - 3), shortF(r.f.begin(), r.f.end() - 3);
    auto s = CheckUutShape(true, 2, shortF, shortLive, r.f, r.ref, r.cal, r.up, r.lo);
    EXPECT_FALSE(s.Pass);
    EXPECT_TRUE(s.AxisMismatch);
    DataArray shifted = r.f;
    // Same length, but each frequency is 1 % off, about a third of a step. Comparing sizes would
    // miss this, and levels of different frequencies would be subtracted.
    for (double& x : shifted) x *= 1.01;
    EXPECT_TRUE(CheckUutShape(true, 2, shifted, r.ref, r.f, r.ref, r.cal, r.up, r.lo).AxisMismatch);
    EXPECT_TRUE(CheckUutShape(true, 2, r.f, r.ref, r.f, r.ref, {}, r.up, r.lo).AxisMismatch);
    // Without limits the shape fails; without a point at or above 100 Hz the LF check fails.
    EXPECT_FALSE(CheckUutShape(true, 2, r.f, r.ref, r.f, r.ref, r.cal, {}, {}).Pass);
    // The top of this axis is 90 Hz, so the LF check finds no point to level the curve at and must
    // fail, not pass for want of anything to compare.
    const DataArray low = Axis24(5.0, 90.0);
    DataArray up, lo;
    ShapeLimitsOn(low, up, lo);
    const DataArray flat(low.size(), 80.0), zero(low.size(), 0.0);
    EXPECT_FALSE(CheckUutShape(false, 2, low, flat, low, flat, zero, up, lo).Pass);
}

// ---- Joined curve -----------------------------------------------------------------------------

TEST(CalStationTest, JoinBridgesAGapWithTheSlope) {
    const DataArray f = Axis24(5.0, 40000.0);
    DataArray hf(f.size()), lf(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
        // HF starts from a 2 dB offset and LF from -1 dB. The join has to remove that difference,
        // so the checks below look at steps between points and not at absolute levels.
        hf[i] = 2.0 + 0.5 * std::log2(f[i] / 1000.0);
        lf[i] = -1.0;
    }
    std::string why;
    // LF counts up to 300 Hz and HF from 1100 Hz, which leaves about 1.87 octaves without data. At
    // 0.13 dB per octave the bridge falls by about 0.24 dB across that gap.
    const CombinedCurve c = BuildCombinedCurve(f, hf, lf, 300.0, 1100.0, 0.13, why);
    ASSERT_TRUE(c.Ok) << why;
    EXPECT_TRUE(c.Gap);
    // iL is the last point at or below the LF edge and iH the last one below the HF edge. The
    // bridge fills the points after iL up to and including iH.
    EXPECT_LE(f[c.iL], 300.0);
    EXPECT_GT(f[c.iL + 1], 300.0);
    EXPECT_LT(f[c.iH], 1100.0);
    EXPECT_GE(f[c.iH + 1], 1100.0);
    // Each bridged step declines by the slope times its octaves (1/24), and so does the step to iH.
    for (int i = c.iL + 1; i <= c.iH; ++i) EXPECT_NEAR(c.DB[i] - c.DB[i - 1], -0.13 / 24.0, 1e-9) << i;
    // The HF part keeps its own shape above the edge.
    for (std::size_t i = c.iH + 1; i < f.size(); ++i)
        EXPECT_NEAR(c.DB[i] - c.DB[i - 1], hf[i] - hf[i - 1], 1e-9);
    // 0 dB just below the first frequency above 1000 Hz.
    std::size_t j = 0;
    while (f[j] <= 1000.0) ++j;
    // The zero point lies inside the gap, on the bridge, since 1000 Hz is below the HF edge of
    // 1100 Hz. Levelling therefore has to follow the bridging.
    EXPECT_NEAR(c.DB[j - 1], 0.0, 1e-12);
    EXPECT_EQ(c.HFUnused.size(), static_cast<std::size_t>(c.iH));
    EXPECT_EQ(c.LFUnused.size(), f.size() - c.iL - 1);
}

TEST(CalStationTest, JoinShiftsTheLfPartWhereTheEdgesOverlap) {
    const DataArray f = Axis24(5.0, 40000.0);
    const DataArray hf(f.size(), 3.0), lf(f.size(), -2.0);
    std::string why;
    // Here the LF edge of 800 Hz lies above the HF edge of 700 Hz, so nothing needs bridging. The
    // curves are 5 dB apart, and that step must vanish at the join.
    const CombinedCurve c = BuildCombinedCurve(f, hf, lf, 800.0, 700.0, 0.13, why);
    ASSERT_TRUE(c.Ok) << why;
    EXPECT_FALSE(c.Gap);
    for (double v : c.DB) EXPECT_NEAR(v, 0.0, 1e-12); // both flat: one flat line after the shift

    // Edges that leave nothing to join, or columns of another length, build nothing.
    EXPECT_FALSE(BuildCombinedCurve(f, hf, lf, 800.0, 4.0, 0.13, why).Ok);
    EXPECT_FALSE(BuildCombinedCurve(f, hf, lf, 4.0, 1100.0, 0.13, why).Ok);
    EXPECT_FALSE(BuildCombinedCurve(f, DataArray(3, 0.0), lf, 300.0, 1100.0, 0.13, why).Ok);
}

// ---- Sensitivity ------------------------------------------------------------------------------

TEST(CalStationTest, SensitivityVerdictAndTheEighteenDecibels) {
    // The result is the sensitivity plus the shown level minus the 102 dB target: 100 - 102 - 28 =
    // -30. In these cases a serial starting with 5 or the 96 kHz rate adds 18 dB to the level,
    // giving 118 - 102 - 28 = -12. A result from -7 to 4 passes.
    const struct {
        double level, sens;
        const char* serial;
        int rate;
        double shown, result;
        bool pass;
    } cases[] = {
        {100.0, -28.0, "1234567", 48000, 100.0, -30.0, false},
        {100.0, -28.0, "5234567", 48000, 118.0, -12.0, false},
        {100.0, -20.0, "5234567", 48000, 118.0, -4.0, true},
        {100.0, -20.0, "1234567", 96000, 118.0, -4.0, true},
        {101.0, -10.0, "1234567", 48000, 101.0, -11.0, false},
        {102.0, -7.0, "1234567", 48000, 102.0, -7.0, true}, // both bounds inclusive
        {102.0, 4.0, "1234567", 48000, 102.0, 4.0, true},
        {102.0, 4.01, "1234567", 48000, 102.0, 4.01, false},
    };
    for (const auto& c : cases) {
        const SensVerdict v = SensitivityVerdict(c.level, c.sens, 102.0, c.serial, c.rate);
        EXPECT_DOUBLE_EQ(v.ShownLevel, c.shown) << c.serial;
        EXPECT_NEAR(v.Sens, c.result, 1e-12) << c.serial;
        EXPECT_EQ(v.Pass, c.pass) << c.serial << " " << c.result;
    }
    // Both values sit on a decimal half and come out towards zero, as 1.005 is stored slightly
    // below its written value. The screen text has two decimals, the file line three, with no
    // space before "dB".
    EXPECT_EQ(SensFactorText(-1.005), "Sens Factor = -1.00 dB");
    EXPECT_EQ(SensLine(-1.2345, "1234567"), "\"Sens Factor = -1.234dB, SERNO: 1234567\"");
}

// ---- The finished file ------------------------------------------------------------------------

bool Yes(const std::string&) {
    return true;
}

TEST(CalStationTest, GeneratedFileLoadsBackWithItsCurveAndKeepsAnOldOne) {
    TempDir d;
    const std::string out = d.Sub("out");
    const RateConfig rc = MakeRateConfig(96000);
    const DataArray f = Axis24(5.0, 40000.0);
    DataArray db(f.size());
    // The level rises from almost 0 dB at 100 Hz (2 / 10001) through 1 dB at 10 kHz towards 2 dB,
    // so the curve bends around 10 kHz.
    for (std::size_t i = 0; i < f.size(); ++i) db[i] = 2.0 / (1.0 + std::pow(10000.0 / f[i], 2.0)); // a shelf
    std::ofstream(out + "/1234567.kvm") << "old calibration\r\n";
    std::string path, why;
    const std::string header = SensLine(-1.5, "1234567");
    ASSERT_TRUE(GenerateKvmFile(out, "1234567", header, f, db, rc, Yes, path, why)) << why;
    EXPECT_EQ(path, out + "/1234567.kvm");
    EXPECT_EQ(Slurp(out + "/Backups/1234567.kvm"), "old calibration\r\n");

    MicCalFile m;
    // The file is read with the general calibration reader, so what the station writes is tested
    // against what that reader accepts.
    ASSERT_EQ(ReadMicCalFile(path, m), MicCalFileStatus::Ok) << m.Why;
    EXPECT_TRUE(m.HeaderHasNumber);
    EXPECT_NEAR(m.HeaderValue, -1.5, 1e-9);
    ASSERT_EQ(m.Points.Freqs.size(), f.size());
    // The values pass through text with limited decimals, hence a tolerance in place of equality.
    for (std::size_t i = 0; i < f.size(); ++i) EXPECT_NEAR(m.Points.DB[i], db[i], 1e-4);

    // The shelf turns the phase near its corner; a flat curve keeps only the roll-off far above.
    DataArray phase, flatPhase;
    ASSERT_TRUE(CombinedMinimumPhase(f, db, rc, phase));
    ASSERT_TRUE(CombinedMinimumPhase(f, DataArray(f.size(), 0.0), rc, flatPhase));
    std::size_t i10k = 0, i100 = 0;
    while (f[i10k] < 10000.0) ++i10k;
    while (f[i100] < 100.0) ++i100;
    // Subtracting the phase of the flat curve removes the roll-off common to both and leaves the
    // part that the shelf causes: clear at its corner, slight two decades below.
    EXPECT_GT(std::abs(phase[i10k] - flatPhase[i10k]), 2.0);
    EXPECT_LT(std::abs(phase[i100] - flatPhase[i100]), 0.5);
}

TEST(CalStationTest, EveryFinishedCalibrationOfAUnitIsKeptAndReplacedOnlyWhenConfirmed) {
    TempDir d;
    const std::string out = d.Sub("out");
    const RateConfig rc = MakeRateConfig(96000);
    const DataArray f = Axis24(5.0, 40000.0);
    const std::string kvm = out + "/1234567.kvm";
    std::vector<std::string> asked;
    bool answer = true;
    // The lambda holds `answer` by reference, so changing the variable changes the operator's
    // reply for the next generation.
    const auto ask = [&](const std::string& existing) {
        asked.push_back(existing);
        return answer;
    };
    std::string path, why;
    // Generation n writes a curve of n dB.
    auto generate = [&](double n) {
        return GenerateKvmFile(out, "1234567", SensLine(n, "1234567"), f, DataArray(f.size(), n), rc, ask,
                               path, why);
    };
    ASSERT_TRUE(generate(1.0)) << why;
    EXPECT_TRUE(asked.empty()) << "nothing to replace the first time";
    const std::string first = Slurp(kvm);

    answer = false;
    EXPECT_FALSE(generate(2.0));
    // A refusal by the operator returns false with an empty reason, which sets it apart from a
    // real failure.
    EXPECT_TRUE(why.empty()) << why;
    EXPECT_EQ(asked, std::vector<std::string>{kvm});
    EXPECT_EQ(Slurp(kvm), first);
    // The question comes before anything is moved, so declining leaves not even an empty Backups
    // folder.
    EXPECT_FALSE(fs::exists(out + "/Backups"));

    answer = true;
    ASSERT_TRUE(generate(3.0)) << why;
    const std::string third = Slurp(kvm);
    ASSERT_TRUE(generate(4.0)) << why;
    EXPECT_EQ(Slurp(out + "/Backups/1234567.kvm"), first);
    // The second generation was declined and never written, so the backups hold the first under
    // the plain name and the third under the numbered one.
    EXPECT_EQ(Slurp(out + "/Backups/1234567_2_.kvm"), third);
    EXPECT_NE(Slurp(kvm), third);
    // The added "_2_" must not become part of the serial when a backup is opened again.
    EXPECT_EQ(MicSerialFromFileName(out + "/Backups/1234567_2_.kvm"), "1234567");

    // Without a place for the backup the old file is not replaced.
    const std::string other = d.Sub("other");
    std::ofstream(other + "/1234567.kvm") << "old";
    std::ofstream(other + "/Backups") << "a file, not a folder";
    // `answer` is still true here, so the refusal comes from the missing backup place and not from
    // the operator.
    EXPECT_FALSE(GenerateKvmFile(other, "1234567", " ", f, DataArray(f.size(), 0.0), rc, ask, path, why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(Slurp(other + "/1234567.kvm"), "old");
}

TEST(CalStationTest, AFailedGenerationIsReportedAndLosesNothing) {
    TempDir d;
    const RateConfig rc = MakeRateConfig(96000);
    const DataArray f = Axis24(5.0, 40000.0);
    const DataArray db(f.size(), 0.0);
    std::string path, why;
    const std::string out = d.Sub("out");
    // The folder has content, so it can be neither overwritten by a file nor removed as an empty
    // directory.
    fs::create_directories(out + "/1234567.kvm/x"); // the name is taken by a folder
    EXPECT_FALSE(GenerateKvmFile(out, "1234567", " ", f, db, rc, Yes, path, why));
    EXPECT_FALSE(why.empty());
    // The path stays empty on failure, so a caller cannot take it for a written file.
    EXPECT_TRUE(path.empty());
    EXPECT_TRUE(fs::exists(out + "/1234567.kvm/x"));
    EXPECT_FALSE(GenerateKvmFile("", "1234567", " ", f, db, rc, Yes, path, why));
    // Joined to the output folder, this serial would lead one level up to x.kvm beside it, which
    // is the place the next line checks.
    EXPECT_FALSE(GenerateKvmFile(out, "../x", " ", f, db, rc, Yes, path, why));
    EXPECT_FALSE(fs::exists(d.str() + "/x.kvm"));
}

} // namespace
} // namespace kel
