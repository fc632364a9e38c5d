/*
 * Checks how view settings are read from ini text, held to their ranges, repaired and saved. The
 * read tests work in memory: text becomes an IniDocument, and an IniReader over it feeds
 * ReadViewSection and ReadFirstShowSettings. The repair tests pass the document and the values
 * taken from it to FirstShowRepairs, apply the result, and expect a second read to give the same
 * values and ask for no more repairs. The file tests save, load and read back in a folder of their
 * own.
 */
#include "mainwindow/ViewSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kel {
namespace {

namespace fs = std::filesystem;

// The left axis minimum comes from DesignAxes for the same section and rate factor, so a test
// needs to give only the text.
ViewSectionValues ReadFrom(const std::string& text, ViewSection s, int rateFactor = 1) {
    const IniDocument doc = IniDocument::Parse(text);
    return ReadViewSection(IniReader(doc), s, DesignAxes(s, rateFactor).left.min, rateFactor);
}

TEST(ViewSettingsRead, EmptyFileGivesTheDefaultsAtBothRates) {
    for (int k : {1, 2}) {
        for (ViewSection s : {ViewSection::FR, ViewSection::Specan, ViewSection::HD}) {
            const ViewSectionValues v = ReadFrom("", s, k);
            EXPECT_EQ(v.smoothingItem, 5);
            EXPECT_EQ(v.start, 20);
            // Only the HD stop follows the rate: 10000 at factor 1 and 20000 at factor 2. The
            // other two sections stay at 40000.
            EXPECT_EQ(v.stop, s == ViewSection::HD ? 10000.0 * k : 40000.0);
            EXPECT_EQ(v.magMax, 95);
            EXPECT_EQ(v.magMin, 35);
            EXPECT_TRUE(v.autoscale);
        }
    }
}

// The four numbers are the values expected after reading, with the minimum before the maximum.
struct ClampCase {
    const char* text;
    ViewSection section;
    double start, stop, magMin, magMax;
};

TEST(ViewSettingsRead, ValuesAreHeldToTheirLimits) {
    // A number beyond a limit moves to that limit: Start=1 becomes 5 and MagMax=20 becomes 40. The
    // magnitudes also keep a distance of 6, so MagMin=92 under MagMax=95 is lowered to 89. Text
    // that is not wholly a number, such as 9x, gives the default. An HD start above its stop puts
    // both back to their defaults, 20 and 10000.
    const ClampCase cases[] = {
        {"[FR]\nStart=1\nStop=48000\n", ViewSection::FR, 5, 40000, 35, 95},
        {"[FR]\nMagMax=500\n", ViewSection::FR, 20, 40000, 35, 300},
        {"[FR]\nMagMax=20\nMagMin=0\n", ViewSection::FR, 20, 40000, 0, 40},
        {"[FR]\nMagMin=92\nMagMax=95\n", ViewSection::FR, 20, 40000, 89, 95},
        {"[Specan]\nMagMin=-500\nMagMax=-400\n", ViewSection::Specan, 20, 40000, -300, 40},
        {"[Specan]\nMagMin=200\n", ViewSection::Specan, 20, 40000, 89, 95},
        // A start at or above the stop, or at 0 Hz, cannot make a logarithmic axis.
        {"[Specan]\nStart=0\nStop=100\n", ViewSection::Specan, 5, 100, 35, 95},
        {"[HD]\nStart=3000\nStop=2000\n", ViewSection::HD, 20, 10000, 35, 95},
        {"[HD]\nStop=30000\n", ViewSection::HD, 20, 12000, 35, 95},
        {"[FR]\nStart=abc\nMagMax=9x\n", ViewSection::FR, 20, 40000, 35, 95},
    };
    for (const ClampCase& c : cases) {
        // The ini text is added to a failure message, since the expectations in this loop look the
        // same for each case.
        SCOPED_TRACE(c.text);
        const ViewSectionValues v = ReadFrom(c.text, c.section);
        EXPECT_EQ(v.start, c.start);
        EXPECT_EQ(v.stop, c.stop);
        EXPECT_EQ(v.magMin, c.magMin);
        EXPECT_EQ(v.magMax, c.magMax);
    }
}

TEST(ViewSettingsRead, SmoothingCodesMapToItems) {
    // Each pair is a stored code and the item it selects. Codes 1 and 2 both select the last item,
    // and the unknown codes 7, 5 and -3 fall back to item 5, which is also the default for an
    // empty file.
    const std::pair<int, int> codes[] = {{0, 0}, {96, 1}, {48, 2}, {24, 3}, {12, 4}, {6, 5},
                                         {3, 6}, {1, 7},  {2, 7},  {7, 5},  {5, 5},  {-3, 5}};
    for (auto [code, item] : codes) {
        EXPECT_EQ(
            ReadFrom("[Specan]\nSmoothing=" + std::to_string(code) + "\n", ViewSection::Specan).smoothingItem,
            item)
            << code;
    }
    // The last item is written as 1 ("ERB") in [FR] and as 2 elsewhere; every item reads back as itself.
    EXPECT_EQ(SmoothingCodeOfItem(ViewSection::FR, 7), 1);
    EXPECT_EQ(SmoothingCodeOfItem(ViewSection::HD, 7), 2);
    for (ViewSection s : {ViewSection::FR, ViewSection::Specan, ViewSection::HD})
        for (int item = 0; item < kSmoothingItems; ++item)
            EXPECT_EQ(SmoothingItemOfCode(SmoothingCodeOfItem(s, item)), item);
}

TEST(ViewSettingsRead, FirstShowKeysPhotoSyncAndAutoWindowLimits) {
    const IniDocument doc =
        IniDocument::Parse("[FR]\nUsePhotoSync=1\nComprDir=C:\\Meas\\Compr\\\n"
                           "[AutoWindowing]\nMinLength=-2\nHeightRatio=7\nBeforePeak=0.0005\n"
                           "Enable=0\n[MicPars]\nTrim=1.3\nLastMicFileName=C:\\Cal\\1234567.kvm\n"
                           "[Gen]\nWhiteBackground=0\nShowdegree=2\n");
    const FirstShowSettings m48 = ReadFirstShowSettings(IniReader(doc), "/data/", false);
    EXPECT_FALSE(m48.usePhotoSync); // ignored with the 48 kHz model
    EXPECT_TRUE(ReadFirstShowSettings(IniReader(doc), "/data/", true).usePhotoSync);
    // -2 is raised to the lower limit and a ratio of 7 is cut to 1.0, while 0.0005 is within range
    // and stays as it is.
    EXPECT_EQ(m48.autoWinMinLength, 0.001);
    EXPECT_EQ(m48.autoWinHeightRatio, 1.0);
    EXPECT_EQ(m48.autoWinBeforePeak, 0.0005);
    EXPECT_FALSE(m48.autoWinEnable);
    EXPECT_EQ(m48.trim, 1.3);
    // A Windows path loses its drive letter and its backslashes become slashes; a separator at the
    // end is kept, as the next check shows.
    EXPECT_EQ(m48.lastMicFileName, "/Cal/1234567.kvm");
    EXPECT_EQ(m48.comprDir, "/Meas/Compr/");
    // The text does not name this folder, so the data folder passed to the reader is used.
    EXPECT_EQ(m48.autoIncFolder, "/data/");
    EXPECT_FALSE(m48.whiteBackground);
    // The switch is on for the stored 2 as well, not just for 1.
    EXPECT_TRUE(m48.showDegree);

    // The parsed document is a temporary that lives until the end of this statement, so the reader
    // over it is used within the same statement.
    const FirstShowSettings none = ReadFirstShowSettings(IniReader(IniDocument::Parse("")), "/data/", true);
    EXPECT_TRUE(none.whiteBackground);
    EXPECT_FALSE(none.showDegree);
    EXPECT_EQ(none.autoWinMinLength, 0.003);
    EXPECT_EQ(none.autoWinHeightRatio, 0.05);
    EXPECT_EQ(none.autoWinBeforePeak, 0.001);
    EXPECT_TRUE(none.autoWinEnable);
    EXPECT_EQ(none.userID, "");
}

TEST(ViewSettingsRead, TrimReadsBackAsStored) {
    // These trims are whole tenths, which the slider can hold exactly. The repair test below shows
    // the other case, where 1.25 is stored as 1.2.
    for (double trim : {0.0, 1.3, -2.7, 9.9, -10.0}) {
        EXPECT_DOUBLE_EQ(TrimOfSliderPosition(TrimSliderPosition(trim)), trim);
        // Going round a second time must not move the slider by a step through rounding.
        EXPECT_EQ(TrimSliderPosition(TrimOfSliderPosition(TrimSliderPosition(trim))),
                  TrimSliderPosition(trim));
    }
    EXPECT_EQ(TrimSliderPosition(25.0), 100);
    // Converting so large a number to int would be undefined, so the limit has to apply before the
    // conversion.
    EXPECT_EQ(TrimSliderPosition(-1e300), -100);
}

// Everything the program takes from one document, with the three views indexed by the value of
// ViewSection.
struct UsedSettings {
    FirstShowSettings first;
    std::array<ViewSectionValues, 3> views;
};

// The model and the rate factor are fixed here, so two calls differ only if their documents do.
UsedSettings ReadAll(const IniDocument& doc) {
    UsedSettings u;
    const IniReader r(doc);
    u.first = ReadFirstShowSettings(r, "/data/", false);
    for (ViewSection s : {ViewSection::FR, ViewSection::Specan, ViewSection::HD})
        u.views[static_cast<size_t>(s)] = ReadViewSection(r, s, DesignAxes(s, 1).left.min, 1);
    return u;
}

// Whatever a key holds, the program takes a value within its control's range, and what it writes
// back is that value; a file repaired once needs no second repair and reads the same.
TEST(ViewSettingsRepair, HostileValuesAreTakenWithinRangeAndWrittenBackAsTaken) {
    // 5000 nines are too large for a double, so this value ends at the default 95, whereas the
    // finite 1e300 ends at the limit 300.
    const std::string digits(5000, '9');
    // Finite numbers out of range are written back as the nearest limit, while infinite, undefined
    // and unreadable ones become the default. An unknown smoothing code becomes 6, the code of
    // item 5. A 2 in [FR] selects the last item, which that section writes as 1.
    struct Case {
        const char* section;
        const char* key;
        std::string stored;
        std::optional<std::string> written; // nothing: the key is not rewritten
    } cases[] = {
        {"FR", "MagMax", "1e300", "300"},
        {"FR", "MagMin", "inf", "35"},
        {"Specan", "MagMin", "nan", "35"},
        {"HD", "MagMax", "-1e300", "40"},
        {"Specan", "MagMax", digits, "95"},
        {"FR", "Smoothing", "2147483647", "6"},
        {"FR", "Smoothing", "2", "1"},
        {"Specan", "Start", "-5", "5"},
        {"Specan", "Stop", "99999999999", "40000"},
        {"HD", "Start", "99999999", "20"},
        {"FR", "Stop", "", "40000"},
        {"MicPars", "Trim", "1e300", "10"},
        {"MicPars", "Trim", "-inf", "0"},
        {"MicPars", "Trim", "1.25", "1.2"},
        {"AutoWindowing", "MinLength", "1e9", "0.2"},
        {"AutoWindowing", "HeightRatio", "abc", "0.05"},
        {"AutoWindowing", "Enable", "-7", std::nullopt},
        {"Gen", "WhiteBackground", "", "1"},
        {"FR", "Autoscale", "yes", "1"},
        {"FR", "UsePhotoSync", "maybe", "0"},
        {"FR", "UsePhotoSync", "1", std::nullopt}, // kept for the 96 kHz model
        {"FR", "Start", "20", std::nullopt},
        {"FR", "MagMax", std::string(kMaxIniLineLength, '1'), std::nullopt}, // the line is dropped
    };
    for (const Case& c : cases) {
        // Cutting the value to 20 characters keeps the trace readable for the very long ones.
        SCOPED_TRACE(std::string(c.section) + " " + c.key + "=" + c.stored.substr(0, 20));
        IniDocument doc =
            IniDocument::Parse("[" + std::string(c.section) + "]\n" + c.key + "=" + c.stored + "\n");
        // The values are taken before any repair, because FirstShowRepairs needs them next to the
        // document as it was stored.
        const UsedSettings used = ReadAll(doc);
        for (const SettingsRepair& r : FirstShowRepairs(doc, used.first, used.views))
            doc.SetValue(r.section, r.key, r.value);
        // There are three outcomes: the key is rewritten, it stays as stored, or it is absent. The
        // last happens when the value alone already has the length limit, so that the line with
        // its key exceeds it.
        if (c.written)
            EXPECT_EQ(doc.Value(c.section, c.key), *c.written);
        else if (c.stored.size() < kMaxIniLineLength)
            EXPECT_EQ(doc.Value(c.section, c.key), c.stored);
        else
            EXPECT_FALSE(doc.Value(c.section, c.key).has_value());

        // Going through the text again checks what a later start would read, not just the document
        // in memory.
        const UsedSettings again = ReadAll(IniDocument::Parse(doc.Text()));
        EXPECT_TRUE(FirstShowRepairs(IniDocument::Parse(doc.Text()), again.first, again.views).empty());
        EXPECT_EQ(again.first.trim, used.first.trim);
        EXPECT_EQ(again.first.autoWinMinLength, used.first.autoWinMinLength);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(again.views[i].start, used.views[i].start);
            EXPECT_EQ(again.views[i].stop, used.views[i].stop);
            EXPECT_EQ(again.views[i].magMin, used.views[i].magMin);
            EXPECT_EQ(again.views[i].magMax, used.views[i].magMax);
            EXPECT_EQ(again.views[i].smoothingItem, used.views[i].smoothingItem);
            // Finite magnitudes and a start below the stop are required of the first read too,
            // before any repair is applied.
            EXPECT_TRUE(std::isfinite(used.views[i].magMin) && std::isfinite(used.views[i].magMax));
            EXPECT_LT(used.views[i].start, used.views[i].stop);
        }
    }
}

// Gives each test an empty folder named after the process and the test. The settings file itself
// does not exist until a test writes it.
class ViewSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kel_vs_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same process id would otherwise bring its
        // settings file along.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ / kSettingsFileName;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Returns the raw content, since comments and stray bytes do not show in the values of an
    // IniDocument. A file that cannot be opened gives an empty string.
    std::string Text() const {
        std::ifstream in(path_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_, path_;
};

TEST_F(ViewSettingsFile, BeforeTheFirstShowOnlyGenAndUserIDAreWritten) {
    // settingsNotLoaded keeps its default here; the next test sets it to false before it expects
    // the view sections in the file.
    SavedViewSettings s;
    s.userID = "Tester";
    s.whiteBackground = false;
    s.showCurveAngles = true;
    ASSERT_TRUE(SaveViewSettings(path_, s));
    const IniDocument doc = IniDocument::Load(path_);
    EXPECT_EQ(doc.Value("Gen", "WhiteBackground"), "0");
    EXPECT_EQ(doc.Value("Gen", "Showdegree"), "1");
    EXPECT_EQ(doc.Value("UserID", "UserID"), "Tester");
    EXPECT_FALSE(doc.SectionExists("FR"));
    EXPECT_FALSE(doc.SectionExists("Specan"));
}

TEST_F(ViewSettingsFile, RoundTripAndTheValuesThatAreNotWritten) {
    { std::ofstream(path_) << "; kept\n[FR]\nMagMax=90\nMagMin=10\nUsePhotoSync=1\n[Other]\nX=1\n"; }
    SavedViewSettings s;
    s.settingsNotLoaded = false;
    s.views[0] = {7, 20.4, 19999.6, 0, 300, false}; // FR: MagMax 300 and MagMin 0 are not written
    s.views[1] = {7, 50, 10000, -300, 300, true};   // Specan writes both
    s.views[2] = {4, 30, 8000, 12.5, 107.25, true};
    s.is96kMic = false;
    ASSERT_TRUE(SaveViewSettings(path_, s));
    const IniDocument doc = IniDocument::Load(path_);
    // The file's own 90 and 10 survive because the FR values 300 and 0 are not written over them.
    EXPECT_EQ(doc.Value("FR", "MagMax"), "90");
    EXPECT_EQ(doc.Value("FR", "MagMin"), "10");
    // Frequencies are saved as whole numbers, 20.4 as 20 and 19999.6 as 20000, while the HD
    // magnitudes 12.5 and 107.25 keep their fractions.
    EXPECT_EQ(doc.Value("FR", "Start"), "20");
    EXPECT_EQ(doc.Value("FR", "Stop"), "20000");
    EXPECT_EQ(doc.Value("FR", "Smoothing"), "1");
    EXPECT_EQ(doc.Value("FR", "WinEdge"), "4");
    EXPECT_EQ(doc.Value("FR", "UsePhotoSync"), "1"); // only written with the 96 kHz model
    EXPECT_EQ(doc.Value("Specan", "MagMin"), "-300");
    EXPECT_EQ(doc.Value("Specan", "MagMax"), "300");
    EXPECT_EQ(doc.Value("Other", "X"), "1");
    // A save changes keys within the existing file, so comments and foreign sections have to
    // remain.
    EXPECT_NE(Text().find("; kept"), std::string::npos);

    // Read back: every written value restores, within the reader's limits.
    const IniReader r(doc);
    const ViewSectionValues fr = ReadViewSection(r, ViewSection::FR, 20, 1);
    EXPECT_EQ(fr.smoothingItem, 7);
    EXPECT_EQ(fr.start, 20);
    EXPECT_EQ(fr.stop, 20000);
    EXPECT_FALSE(fr.autoscale);
    const ViewSectionValues sa = ReadViewSection(r, ViewSection::Specan, 20, 1);
    EXPECT_EQ(sa.smoothingItem, 7);
    EXPECT_EQ(sa.magMin, -300);
    EXPECT_EQ(sa.magMax, 300);
    const ViewSectionValues hd = ReadViewSection(r, ViewSection::HD, 20, 1);
    EXPECT_EQ(hd.smoothingItem, 4);
    EXPECT_EQ(hd.start, 30);
    EXPECT_EQ(hd.stop, 8000);
    EXPECT_EQ(hd.magMin, 12.5);
    EXPECT_EQ(hd.magMax, 107.25);

    // The second save goes to the same file, where UsePhotoSync is still 1; with this model it is
    // now replaced by 0.
    s.is96kMic = true;
    s.photosyncEnabled = false;
    ASSERT_TRUE(SaveViewSettings(path_, s));
    EXPECT_EQ(IniDocument::Load(path_).Value("FR", "UsePhotoSync"), "0");
}

TEST_F(ViewSettingsFile, RepairsReplaceADamagedFileWholeAndLeaveASoundOneAlone) {
    std::string noise(4000, '\0');
    // The fixed seed gives the same bytes in each run, which the exact comparison of the file's
    // text below depends on. The multiplication is meant to wrap around, which is well defined for
    // unsigned numbers.
    std::uint32_t x = 99;
    for (char& c : noise) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    { std::ofstream(path_, std::ios::binary) << "[FR]\nMagMax=1e300\n" << noise; }
    const IniDocument doc = IniDocument::Load(path_);
    const UsedSettings used = ReadAll(doc);
    EXPECT_EQ(used.views[0].magMax, 300);
    // The file has no readable [Specan] section, so this view gets its default.
    EXPECT_EQ(used.views[1].magMax, 95);
    ASSERT_TRUE(RepairSettingsFile(path_, FirstShowRepairs(doc, used.first, used.views)));
    // The noise is gone, the repaired line remains, and no keys are added for settings that were
    // simply absent.
    EXPECT_EQ(Text(), "[FR]\nMagMax=300\n");

    // Nothing to repair: the file is not written at all.
    struct stat before {};
    ::stat(path_.c_str(), &before);
    ASSERT_TRUE(RepairSettingsFile(path_, {}));
    struct stat after {};
    ::stat(path_.c_str(), &after);
    // A newly written file put in place of the old one would normally have another inode number.
    EXPECT_EQ(before.st_ino, after.st_ino);
    // An empty path is a failure even when there is nothing to repair.
    EXPECT_FALSE(RepairSettingsFile({}, {}));
}

TEST_F(ViewSettingsFile, NoFolderWritesNothing) {
    SavedViewSettings s;
    // Without a path the save reports failure.
    EXPECT_FALSE(SaveViewSettings({}, s));
}

} // namespace
} // namespace kel
