/*
 * Checks the driver accessories' arithmetic and decision rules against hand-worked numbers, from
 * level offsets and delays to test tones and verdicts. The calculations are called directly with
 * plain values, but window tracking carries a TofTracking from call to call, so its steps depend
 * on their order. The settings tests use a real file in a temporary directory that the fixture
 * makes and removes around each test.
 */
#include "engine/devices/DriverAccessories.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace kel {
namespace {

namespace fs = std::filesystem;

TEST(DriverAccessories, SensitivityOffsetAtDistanceAndDrive) {
    struct Case {
        double d, v, want;
    } cases[] = {
        {1.0, 2.828, 0.0},    {2.0, 2.828, 6.0206}, {0.5, 2.828, -6.0206},
        {1.0, 1.414, 6.0206}, {2.0, 5.656, 0.0},
    };
    // The expected values follow 20 log10(d) - 20 log10(v / 2.828): doubling the distance adds
    // 6.02 dB, halving the drive adds the same, and 2 m at 5.656 V cancels to 0.
    for (const Case& c : cases) {
        const auto off = SensitivityOffsetDB(c.d, c.v);
        ASSERT_TRUE(off) << c.d << " m " << c.v << " V";
        EXPECT_NEAR(*off, c.want, 1e-3) << c.d << " m " << c.v << " V";
    }
}

TEST(DriverAccessories, ZeroOrNegativeDistanceOrDriveGivesNoOffset) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto [d, v] : {std::pair{0.0, 2.828},
                        {-1.0, 2.828},
                        {1.0, 0.0},
                        {1.0, -2.0},
                        {nan, 2.828},
                        {1.0, nan},
                        {0.009, 2.828}})
        EXPECT_FALSE(SensitivityOffsetDB(d, v)) << d << " m " << v << " V";
    EXPECT_TRUE(SensitivityOffsetDB(MinMicDistanceM, MinDriveVrms));
}

TEST(DriverAccessories, PhaseDelayPolicy) {
    // Not active: -1 whatever is chosen; active but off: manual; active and on: the item.
    EXPECT_EQ(PhaseDelayMode(false, true, 2), -1);
    EXPECT_EQ(PhaseDelayMode(true, false, 0), 3);
    for (int item = 0; item < 4; ++item) EXPECT_EQ(PhaseDelayMode(true, true, item), item);

    const double tof = 0.002915;
    // Item 0 works from the distance: 1 m / 343.2 m/s = 2.9138 ms, so close to tof that only a
    // tight tolerance tells it from item 2.
    EXPECT_NEAR(*PhaseDelayFor(0, 1.0, tof), -1.0 / 343.2, 1e-12);
    EXPECT_EQ(*PhaseDelayFor(1, 1.0, tof), 0.0);
    EXPECT_EQ(*PhaseDelayFor(2, 1.0, tof), -tof);
    EXPECT_FALSE(PhaseDelayFor(3, 1.0, tof));
    EXPECT_FALSE(PhaseDelayFor(-1, 1.0, tof));
}

TEST(DriverAccessories, TimeOfFlightTakesTheReferencesSubSampleOffset) {
    // 192 samples at 96 kHz behind the reference, whose true peak lies a quarter sample late.
    const double frac = 0.25 / 96000.0;
    EXPECT_NEAR(TimeOfFlightS(192.0 / 96000.0, frac), 191.75 / 96000.0, 1e-15);
    EXPECT_NEAR(MeasuredDelayMs(frac), -1000.0 * frac, 1e-15);
    const TofTexts t = TimeOfFlightTexts(0.002);
    EXPECT_EQ(t.Msec, "2 [msec]");
    // 0.002 s at 343.2 m/s is 0.6864 m, hence 68.64 cm or, divided by 2.54, 27.02 inches.
    EXPECT_EQ(t.Inches, "27.02 [inches]");
    EXPECT_EQ(t.Cm, "68.64 [cm]");
}

TEST(DriverAccessories, PhotoBarPosition) {
    EXPECT_EQ(PhotoBarPosition(570.0), 0);
    EXPECT_EQ(PhotoBarPosition(570.0 * std::pow(10.0, 30.0 / 20.0)), 500);
    // The bar is linear in dB, 500 steps for the 30 dB above 570: 6.02 / 30 * 500 = 100.3, which
    // gives 100. Zero and negative levels have no logarithm and give -1.
    EXPECT_EQ(PhotoBarPosition(570.0 * 2.0), 100); // 6.02 dB
    EXPECT_EQ(PhotoBarPosition(0.0), -1);
    EXPECT_EQ(PhotoBarPosition(-1.0), -1);
}

TEST(DriverAccessories, WindowTracksTheTimeOfFlight) {
    TofTracking t;
    // First update: the window moves to the time of flight, its length stays.
    WindowRange w = TrackWindow({-1.0, 4.0}, 0.002, true, true, 1, t);
    EXPECT_DOUBLE_EQ(w.Left, 1.0);
    EXPECT_DOUBLE_EQ(w.Right, 6.0);
    EXPECT_TRUE(t.Tracked);
    // Then by the change only.
    w = TrackWindow(w, 0.0025, true, true, 1, t);
    EXPECT_NEAR(w.Left, 1.5, 1e-12);
    EXPECT_NEAR(w.Right, 6.5, 1e-12);
    // Without the box the window stays, but tracking has begun and the last TOF follows.
    w = TrackWindow(w, 0.003, true, false, 1, t);
    EXPECT_NEAR(w.Left, 1.5, 1e-12);
    // LastTOF follows even while the window stays, so ticking the box later does not make up the
    // 0.5 ms skipped here.
    EXPECT_DOUBLE_EQ(t.LastTOF, 0.003);
    // A window of almost no length counts as 3 ms; the start never before -IRShift.
    TofTracking u;
    // Moved by 1 ms, the start would be -4 and the end, 3 ms after it, -1; the limit then raises
    // the start alone to -1, leaving both equal.
    w = TrackWindow({-5.0, -4.95}, 0.001, true, true, 1, u);
    EXPECT_DOUBLE_EQ(w.Left, -1.0);
    EXPECT_DOUBLE_EQ(w.Right, -1.0);
    // Switching off moves it back by the last time of flight.
    w = WindowAfterPhotosyncOff({1.0, 6.0}, 0.002, 1);
    EXPECT_DOUBLE_EQ(w.Left, -1.0);
    EXPECT_DOUBLE_EQ(w.Right, 4.0);
}

TEST(DriverAccessories, BoardTestGainsAndDelay) {
    const PSTGains g = PSTGainsOf(700);
    EXPECT_NEAR(20.0 * std::log10(g.High), -15.0, 1e-12);
    EXPECT_NEAR(20.0 * std::log10(g.Low), -15.25, 1e-12);
    EXPECT_EQ(g.Tone, g.Low);
    EXPECT_EQ(PSTColorDelayMs(5), 142);
    EXPECT_EQ(PSTColorDelayMs(11), 313);
    const DataArray t = PSTToneTable(96000);
    // 480 samples at 96 kHz are five whole periods of 1 kHz, so the table can repeat without a
    // jump.
    ASSERT_EQ(t.size(), 480u);
    EXPECT_NEAR(t[24], 1.0, 1e-12); // a quarter period of 1 kHz
}

TEST(DriverAccessories, IntensityVerdict) {
    EXPECT_FALSE(PSTIntensity(0, 5000.0, false, 60).Shown);
    const PSTVerdict none = PSTIntensity(1, -1.0, false, 60);
    EXPECT_TRUE(none.Shown);
    EXPECT_FALSE(none.HaveLevel);
    EXPECT_FALSE(none.Pass);
    struct Case {
        double level;
        bool high;
        long long db;
        bool pass;
    } cases[] = {
        {1000.0, false, 60, true},
        {1000.0, true, 60, false}, // 59.75 dB with the high sweep's offset
        {999.0, false, 60, false},
        {10000.0, true, 80, true},
    };
    // The verdict uses the unrounded level while LevelDB is rounded: 999 is 59.99 dB and shows 60,
    // yet fails a threshold of 60. The high sweep takes off 0.25 dB, so 10000 gives 79.75, shown
    // as 80.
    for (const Case& c : cases) {
        const PSTVerdict v = PSTIntensity(2, c.level, c.high, 60);
        EXPECT_EQ(v.LevelDB, c.db) << c.level;
        EXPECT_EQ(v.Pass, c.pass) << c.level << (c.high ? " high" : " low");
    }
}

class PSTFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests running in parallel out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("kel_pst_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir / "PST.txt";
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    fs::path dir, path;
};

TEST_F(PSTFile, RoundTripAndDefaults) {
    PSTSettings s = ReadPSTSettings(path); // no file yet
    EXPECT_EQ(s.ToneLevel, 700);
    EXPECT_EQ(s.ThreshLevel, 60);
    ASSERT_TRUE(WritePSTToneLevel(path, 812.6));
    // The second write must keep the first one's key: 812.6, stored rounded as 813, has to survive
    // it.
    ASSERT_TRUE(WritePSTThreshLevel(path, 52));
    s = ReadPSTSettings(path);
    EXPECT_EQ(s.ToneLevel, 813);
    EXPECT_EQ(s.ThreshLevel, 52);
    EXPECT_EQ(ReadPSTSettings({}).ToneLevel, 700); // no data folder
}

TEST_F(PSTFile, DamagedFileGivesBothDefaults) {
    struct Case {
        const char* text;
        int tone, thresh;
    } cases[] = {
        {"[Sweep]\r\nToneLevel=650\r\nThreshLevel=55\r\n", 650, 55},
        {"[Sweep]\r\nToneLevel=650\r\n\x01\x02garbage\xff\r\nThreshLevel=55\r\n", 700, 60},
        {"[Sweep]\r\nToneLevel=loud\r\nThreshLevel=55\r\n", 700, 55},
        {"[sweep]\r\ntonelevel=640\r\n", 640, 60},
    };
    // Stray control bytes void the whole file, even the keys that parse, whereas a missing key or
    // a value that is no number falls back alone. Section and key names match in either case.
    for (const Case& c : cases) {
        Write(c.text);
        const PSTSettings s = ReadPSTSettings(path);
        EXPECT_EQ(s.ToneLevel, c.tone) << c.text;
        EXPECT_EQ(s.ThreshLevel, c.thresh) << c.text;
    }
}

} // namespace
} // namespace kel
