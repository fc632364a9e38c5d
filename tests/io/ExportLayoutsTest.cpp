/*
 * Pins the text of the measurement exports by comparing whole lists of lines, then feeds the curve
 * exports back through the readers. The line builders take arrays and return lines without being
 * given a path, so rounding, separators and the choice of rows are checked without a file.
 * Trailing zeros are dropped in the expected text, which is why a level of 80 is written "80". The
 * number of decimals and the treatment of the range limits differ between exports, so a rule
 * proved for one layout must not be carried over to another.
 */
#include "io/ExportLayouts.h"

#include "io/EqTextFiles.h"
#include "io/FrdFile.h"
#include "io/TextFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kel {
namespace {
using Lines = std::vector<std::string>;

TEST(ExportLayouts, LiveResponseTakesPhasesOnlyAtTheSameFrequency) {
    const DataArray f{20, 31.5, 40000.123456}, db{80, 85.555, -3};
    // Phase is rounded more coarsely than level: -179.96 becomes -180, while 85.555 keeps two
    // decimals as 85.56.
    const DataArray pf{20, 40, 40000.123456}, ph{-179.96, 12.34, 5};
    // 31.5 Hz has no phase point; the 40 Hz phase point then blocks the ones after it. Eight significant
    // digits at most: 40000.123456 is written 40000.123.
    EXPECT_EQ(LiveResponseExportLines({f, db}, {pf, ph}),
              (Lines{"20\t80\t-180", "31.5\t85.56\t0", "40000.123\t-3\t0"}));
    // Without phase data the third column is still written, as 0, so each row keeps three fields.
    const DataArray none;
    EXPECT_EQ(LiveResponseExportLines({f, db}, {none, none}),
              (Lines{"20\t80\t0", "31.5\t85.56\t0", "40000.123\t-3\t0"}));
}

TEST(ExportLayouts, AverageResponseWithItsSaveOptions) {
    // 86.125 puts the rounding on a half: it goes away from zero, to 86.13, and the inverted 84 -
    // 86.125 = -2.125 goes to -2.13.
    const DataArray f{100, 500, 1000, 2000}, db{81, 82.5, 84, 86.125};
    const struct {
        const char* what;
        AverageSaveOptions options;
        Lines lines;
    } cases[] = {
        {"as it is", {}, {"100\t81\t0", "500\t82.5\t0", "1000\t84\t0", "2000\t86.13\t0"}},
        {"0 dB at 1000 Hz",
         {true, 1000, false},
         {"100\t-3\t0", "500\t-1.5\t0", "1000\t0\t0", "2000\t2.13\t0"}},
        {"0 dB at 1000 Hz, inverted",
         {true, 1000, true},
         {"100\t3\t0", "500\t1.5\t0", "1000\t0\t0", "2000\t-2.13\t0"}},
        {"the last point at or below 700 Hz",
         {true, 700, false},
         {"100\t-1.5\t0", "500\t0\t0", "1000\t1.5\t0", "2000\t3.63\t0"}},
        {"no point at or below: the first",
         {true, 50, false},
         {"100\t0\t0", "500\t1.5\t0", "1000\t3\t0", "2000\t5.13\t0"}},
        {"inverting only applies with the shift",
         {false, 1000, true},
         {"100\t81\t0", "500\t82.5\t0", "1000\t84\t0", "2000\t86.13\t0"}},
    };
    for (const auto& c : cases) EXPECT_EQ(AverageResponseExportLines({f, db}, c.options), c.lines) << c.what;
    // The level of one point comes back unrounded: point 0 is 81 - 84 = -3 against the 1000 Hz
    // reference, and inverting makes it 3.
    EXPECT_EQ(AverageSaveLevel({f, db}, {true, 1000, true}, 0), 3.0);
}

TEST(ExportLayouts, ScopeAndSpectrum) {
    // Both columns are rounded to five decimals and parted by two spaces: 0.020833333 becomes
    // 0.02083 and 0.123456789 becomes 0.12346.
    const DataArray t{0, 0.020833333, 1.5}, pa{0.123456789, -2, 0};
    EXPECT_EQ(ScopeExportLines({t, pa}),
              (Lines{"Time[msec], Pressure[Pa]", "0  0.12346", "0.02083  -2", "1.5  0"}));
    const DataArray f{10, 20, 25, 1000, 20000, 21000}, db{1, 2, 3.333, 4, 5, 6};
    // From the first point at or above the lower limit while below the upper one.
    EXPECT_EQ(SpectrumExportLines({f, db}, 20, 20000),
              (Lines{"Frequency[Hz], dBSPL", "20\t2", "25\t3.33", "1000\t4"}));
    // A range above the last point leaves the header line alone instead of an empty list.
    EXPECT_EQ(SpectrumExportLines({f, db}, 30000, 40000), Lines{"Frequency[Hz], dBSPL"});
}

TEST(ExportLayouts, DistortionColumnsLineUpByFrequency) {
    const DataArray ff{10, 100, 200, 400}, fl{70.04, 90.06, 91, 92};
    const DataArray tf{10, 100, 200, 400}, tl{-1, -20.1234, -30, -40};
    // Each harmonic has its own frequencies, and a row takes a value only where they match. HD2
    // has no 200 Hz point, so that field stays empty and its 400 Hz value waits for the 400 Hz
    // row. The empty HD4 series still keeps its column.
    const DataArray h2f{100, 400}, h2l{-25, -45};
    const DataArray h3f{200}, h3l{-50};
    const DataArray empty;
    const DataArray h5f{10, 400}, h5l{-9, -70.5};
    const Lines expected{"Frequency[Hz], dBSPL, dBTotalHD, dBHD2, dBHD3, dBHD4, dBHD5",
                         "100 90.1,  -20.123,  -25,  ,  ,", "200 91,  -30,  ,  -50,  ,",
                         "400 92,  -40,  -45,  ,  ,  -70.5"};
    // 10 Hz lies below the chart: skipped in every series (HD5's 10 Hz point would otherwise block it).
    EXPECT_EQ(DistortionExportLines({ff, fl}, {tf, tl}, {h2f, h2l}, {h3f, h3l}, {empty, empty}, {h5f, h5l},
                                    50, 400),
              expected);
    // The upper limit is inclusive here, so 400 Hz was written above. With 300 the header and the
    // rows for 100 and 200 Hz remain.
    EXPECT_EQ(
        DistortionExportLines({ff, fl}, {tf, tl}, {h2f, h2l}, {h3f, h3l}, {empty, empty}, {h5f, h5l}, 50, 300)
            .size(),
        3u);
}

TEST(ExportLayouts, DecayTraceAndImpulse) {
    const DataArray trace{0.5, -0.25, 0.125, 2, 4};
    // 0.05 ms at 48 kHz is sample 2.4 -> 2.
    EXPECT_EQ(DecayTraceExportLines(trace, 48000, 0.5, 0.05),
              (Lines{"Time[msec] Pressure", "0 1", "0.0208 -0.5", "0.0417 0.25"}));
    EXPECT_EQ(DecayTraceExportLines(trace, 48000, 1, 1000).size(), 6u) << "up to the last sample";
    // 0.03 ms at 48 kHz is sample 1.44, cut to 1, hence two rows.
    EXPECT_EQ(DecayTraceExportLines(trace, 48000, 0, 0.03),
              (Lines{"Time[msec] Pressure", "0 0.5", "0.0208 -0.25"}))
        << "a scale of 0 writes the samples as they are";
    EXPECT_EQ(DecayTraceExportLines({}, 48000, 1, 10), Lines{"Time[msec] Pressure"});

    const DataArray ms{-1, 0, 0.0208333, 1, 2}, v{9, 0.5, -2, 1, 3};
    // The divisor is the largest magnitude inside the range, here 2 from the -2: the 9 at -1 ms
    // and the 3 at the excluded end of 2 ms don't count. Times are turned from milliseconds to
    // seconds, so 1 becomes 0.001.
    EXPECT_EQ(ImpulseExportLines({ms, v}, 0, 2),
              (Lines{"Rel Time [sec], Impulse Pressure [norm Pa]", "0 0.25", "0.000020833 -1", "0.001 0.5"}));
    // A silent range has a peak of 0. The values must come out as 0, not as the result of a
    // division by zero.
    const DataArray zeros{0, 0, 0, 0, 0};
    EXPECT_EQ(ImpulseExportLines({ms, zeros}, 0, 2),
              (Lines{"Rel Time [sec], Impulse Pressure [norm Pa]", "0 0", "0.000020833 0", "0.001 0"}));
    EXPECT_EQ(ImpulseExportLines({ms, v}, 5, 10), Lines{"Rel Time [sec], Impulse Pressure [norm Pa]"});
}

TEST(ExportLayouts, PhaseRestore) {
    // Phase keeps four decimals and level five, so 45.12355 becomes 45.1236 and 85.123456 becomes
    // 85.12346.
    EXPECT_EQ(PhaseRestoreExportLines({20, 1000.5}, {85.123456, -1}, {-179.99999, 45.12355}),
              (Lines{"20  85.12346  -180", "1000.5  -1  45.1236"}));
}

TEST(ExportLayouts, CurveExportsReadBackWithTheReadersThatTakeThem) {
    DataArray f, db, ph;
    // The frequencies rise strictly, as the overlay reader demands, and the phase runs from -170
    // to 177.9 degrees, so no wrap disturbs the comparison.
    for (int i = 0; i < 50; ++i) {
        f.push_back(20.0 * std::pow(1.15, i));
        db.push_back(70.0 + 0.37 * i);
        ph.push_back(-170.0 + 7.1 * i);
    }
    const auto text = [](const Lines& lines) { return JoinTextLines(lines); };
    FrdCurve c;
    std::string why;
    // The live-curve file is added as an overlay; the saved average is loaded into the average again.
    ASSERT_TRUE(ParseFrdText(text(LiveResponseExportLines({f, db}, {f, ph})), FrdDialect::AddedCurve, c, why))
        << why;
    ASSERT_EQ(c.Freq.size(), f.size());
    // The tolerances are half a step of the last decimal written: 0.05 for this phase, 0.005 for
    // the average's level and 5e-5 for the restored phase.
    EXPECT_NEAR(c.Phase[3], ph[3], 0.05);
    ASSERT_TRUE(ParseFrdText(text(AverageResponseExportLines({f, db}, {true, 1000, true})),
                             FrdDialect::AverageCurve, c, why))
        << why;
    ASSERT_EQ(c.Freq.size(), f.size());
    EXPECT_NEAR(c.Mag[0], -(db[0] - db[27]), 0.005) << "f[27] (870 Hz) is the last point at or below 1000 Hz";
    ASSERT_TRUE(ParseFrdText(text(PhaseRestoreExportLines(f, db, ph)), FrdDialect::FrdFile, c, why)) << why;
    EXPECT_NEAR(c.Phase[49], ph[49], 5e-5);
    // The ideal equalizer response is a frequency-response file whose header lines are text.
    std::size_t i = 0, j = 0;
    ASSERT_TRUE(EqResponseBand(f, 100, 1000, i, j));
    ASSERT_TRUE(ParseFrdText(text(EqResponseFileLines(f, db, ph, i, j)), FrdDialect::FrdFile, c, why)) << why;
    // Both band indices are inclusive, hence the + 1.
    EXPECT_EQ(c.Freq.size(), j - i + 1);
    EXPECT_EQ(c.FirstLine, "\" Kelvora generated EQ response setting file");
}

} // namespace
} // namespace kel
