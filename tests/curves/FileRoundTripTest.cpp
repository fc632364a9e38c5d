// Every kind of file the program saves, written by the code of its save entry from a measured response
// and read back through every command that opens that kind, with the values compared: what one command
// writes, every other command that offers the kind must read as written.

#include "curves/MainSaves.h"
#include "curves/SaveFixtures.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/devices/CalStation.h"
#include "io/CalStationFiles.h"
#include "io/CompressionFileSet.h"
#include "io/CurveListFile.h"
#include "io/EqTextFiles.h"
#include "io/EtcDataFile.h"
#include "io/ExportLayouts.h"
#include "io/FrdFile.h"
#include "io/IoTestFolder.h"
#include "io/MicCalFile.h"
#include "io/TextFile.h"
#include "platform/audio/SimSettings.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>

namespace kel {
namespace {

using test::IoTestFolder;

// A loudspeaker at 96 kHz: a second-order high-pass at 70 Hz, a 4 dB resonance at 3 kHz and a roll-off
// at 25 kHz, 92 dB in the pass band; the phase is that of the filters, folded into -180..180 degrees.
std::complex<double> Speaker(double f) {
    // Each filter works on j * f divided by its own corner frequency, so the value j marks the
    // corner.
    const std::complex<double> j(0.0, 1.0);
    const std::complex<double> s = j * f / 70.0;
    // At 70 Hz s is j, the s * s and 1 in the denominator cancel, and the magnitude is 1 /
    // sqrt(2), 3 dB down.
    const std::complex<double> hp = s * s / (s * s + std::numbers::sqrt2 * s + 1.0);
    const std::complex<double> r = j * f / 3000.0;
    // At 3 kHz r * r is -1 and cancels the 1 above and below, which leaves the ratio 1.585, or 4
    // dB. Far from 3 kHz the quotient tends to 1.
    const std::complex<double> peak = (r * r + 2.0 * 0.25 * 1.585 * r + 1.0) / (r * r + 2.0 * 0.25 * r + 1.0);
    const std::complex<double> lp = 1.0 / (1.0 + j * f / 25000.0);
    return 39810.7 * hp * peak * lp; // 92 dB
}
double SpeakerDB(double f) {
    // The frequency must be above zero: at 0 Hz the high-pass gives 0 and the logarithm minus
    // infinity.
    return 20.0 * std::log10(std::abs(Speaker(f)));
}
double SpeakerPhase(double f) {
    // std::arg jumps by a full turn where the phase folds, so compare such values through
    // PhaseDistance and not by plain subtraction.
    return std::arg(Speaker(f)) * 180.0 / std::numbers::pi;
}

// The live curve as a pass leaves it: 400 points from 5 Hz to 40 kHz on a logarithmic axis, past the
// 48 kHz model's range.
struct Curve {
    // Parallel arrays: index i is the same point in all three.
    DataArray F, DB, Phase;
};
// Needs at least two points, since the exponent divides by n - 1. It runs from 0 to 1, which puts
// the first point at lo and the last at hi.
Curve Measured(int n = 400, double lo = 5.0, double hi = 40000.0) {
    Curve c;
    for (int i = 0; i < n; ++i) {
        const double f = lo * std::pow(hi / lo, i / (n - 1.0));
        c.F.push_back(f);
        c.DB.push_back(SpeakerDB(f));
        c.Phase.push_back(SpeakerPhase(f));
    }
    return c;
}

// The display grid: 700 points from 3 Hz up, logarithmic.
DataArray DisplayGrid() {
    DataArray g;
    // The last point is 3 * 14000 = 42 kHz, so the grid reaches past the measured curve at both
    // ends.
    for (int i = 0; i < 700; ++i) g.push_back(3.0 * std::pow(14000.0, i / 699.0));
    return g;
}

double PhaseDistance(double a, double b) {
    // The remainder is taken to the nearest multiple of 360: 179.9 against -179.9 differs by
    // 359.8, which becomes -0.2 and then 0.2 degrees.
    return std::abs(std::remainder(a - b, 360.0));
}

// A response file as one command reads it; Phase empty when the command ignores the phase column.
struct Read {
    // Dialect fills this struct by position, so the order of the members matters.
    DataArray F, DB, Phase;
    std::string FirstLine;
};
using Reader = std::function<bool(const std::string& Path, Read& Out, std::string& Why)>;

bool Dialect(FrdDialect d, const std::string& path, Read& out, std::string& why) {
    FrdCurve c;
    // On failure out is left as it was and the reader's reason stays in why, which the test
    // prints.
    if (!ReadFrdCurve(path, d, c, why)) return false;
    out = {c.Freq, c.Mag, c.Phase, c.FirstLine};
    return true;
}

// Every command that opens a response file, by the reader it goes through.
const struct {
    // The text only labels a failure. The order counts too: the station reference is read again at
    // the end through entry 1.
    const char* what;
    Reader read;
} kResponseReaders[] = {
    {"File > Load", [](const std::string& p, Read& o,
                       std::string& w) { return Dialect(FrdDialect::AverageCurve, p, o, w); }},
    {"Load To Avg, weighted rows, phase restore, equalizer target and boost, station references",
     [](const std::string& p, Read& o, std::string& w) {
         // LoadFRDCurve takes no argument for a reason, so what it reports is gathered from the
         // recorder and handed on as the reason.
         std::string second;
         test::RecordingReporter reporter;
         const bool ok = LoadFRDCurve(o.F, o.DB, o.Phase, p, o.FirstLine, second);
         for (const std::string& m : reporter.messages) w += m;
         return ok && reporter.messages.empty(); // a file the program wrote needs no word
     }},
    {"overlays, curve lists, reference curves",
     [](const std::string& p, Read& o, std::string& w) { return Dialect(FrdDialect::AddedCurve, p, o, w); }},
    {"sweep shaping",
     [](const std::string& p, Read& o, std::string& w) {
         // Messages are passed on here too, but unlike in the entry for LoadFRDCurve they do not
         // make the read fail.
         std::string second;
         test::RecordingReporter reporter;
         const bool ok = LoadFRDFile(o.F, o.DB, o.Phase, p, o.FirstLine, second);
         for (const std::string& m : reporter.messages) w += m;
         return ok;
     }},
};

// Drives TMainSaves without windows. The callbacks read the fields below at the moment they are
// called, so a test sets the mode, sources and file name first and then calls the save entry.
struct FileRoundTripSaves : ::testing::Test {
    FileRoundTripSaves() : saves(MakeHost()) {}
    MainSavesHost MakeHost() {
        MainSavesHost h;
        h.Features = &host;
        h.MeasMode = [this] { return mode; };
        h.EtcView = [this] { return etcView; };
        h.Sources = [this] { return sources; };
        h.ChooseSaveFile = [this](const QString&, const QString&, const QString&, const QString&) {
            // Takes the place of the file dialog: the path set by SaveAs comes back whatever
            // title, folder or filter is asked for.
            return answer;
        };
        h.ShowMessage = [this](const QString& m) { messages << m; };
        return h;
    }
    // Must run before the save entry, which asks for the name while it works. The returned path is
    // the one the test then reads.
    std::string SaveAs(const std::string& name) {
        answer = QString::fromStdString(dir.File(name));
        return dir.File(name);
    }

    test::SaveTestHost host;
    IoTestFolder dir;
    int mode = 2, etcView = 0;
    ExportSources sources;
    QString answer;
    QStringList messages;
    // Declared last so that the fields its callbacks refer to are built before it and destroyed
    // after it.
    TMainSaves saves;
};

// The response files: each save entry's file through each command that opens response files. Every
// point written comes back at its frequency with its level, and with its phase where the file has one.
TEST_F(FileRoundTripSaves, EveryResponseFileOpensThroughEveryCommandAsWritten) {
    const Curve live = Measured();
    const DataArray grid = DisplayGrid();
    const ChartSeries& fr = host.Series(ChartRole::FrequencyResponse, live.F, live.DB);
    const ChartSeries& pr = host.Series(ChartRole::FrequencyResponse, live.F, live.Phase);
    const ChartSeries& avg = host.Series(ChartRole::FrequencyResponse, live.F, live.DB);
    // The sources hold plain pointers, so the series must stay alive until the last save below has
    // run.
    sources.FastFR = &fr;
    sources.FastPR = &pr;
    sources.FastFRHold = &avg;

    // One kind of file with the accuracy its format allows. A count of 0 skips the check of the
    // number of points; phaseWritten false means that a reader must return either no phase or
    // exact zeros.
    struct Kind {
        std::string what;
        std::function<std::string()> save; // the path written
        std::size_t points;                // data points in the file
        double dbTolerance, phaseTolerance;
        bool phaseWritten;
    };
    // Half a unit of the second decimal plus a little slack for the arithmetic. Curves moved to
    // the display grid get 0.02 dB, because their values are interpolated between measured points.
    const double dbRound = 0.005 + 1e-4, onGrid = 0.02;
    // The file is expected to hold two points more than the grid has strictly between 5 Hz and 40
    // kHz: 658 + 2 = 660. That differs from the 400 measured points, which matters because the
    // frequency check at the end picks its files by this count.
    std::size_t gridPoints = 2;
    for (double g : grid) gridPoints += g > live.F.front() && g < live.F.back() && g != grid.back();
    const std::vector<Kind> kinds = {
        {"File > Save, response page",
         [&] {
             const std::string p = SaveAs("live.frd");
             EXPECT_TRUE(saves.Save1Click());
             // A tolerance of 0.05 degrees is half a unit of the first decimal, coarser than the
             // two decimals allowed for in the station reference.
             return p;
         },
         live.F.size(), dbRound, 0.05 + 1e-3, true},
        {"the live curve an overlay is made of",
         [&] {
             const std::string p = dir.File("AddedLiveCurve_1.frd");
             EXPECT_TRUE(saves.SaveLiveCurve(p));
             return p;
         },
         live.F.size(), dbRound, 0.05 + 1e-3, true},
        {"Save Average",
         [&] {
             const std::string p = SaveAs("average.frd");
             EXPECT_TRUE(saves.SaveAverageClick());
             return p;
         },
         live.F.size(), dbRound, 0, false},
        {"an overlay saved (on the display grid, with a header)",
         [&] {
             const std::string p = dir.File("overlay.frd");
             // The header text contains a comma, which the readers must not take for a separator
             // between values.
             EXPECT_TRUE(
                 SaveFRDFileOnGrid(live.F, live.DB, live.Phase, {"woofer, 1 m", "gated"}, p, grid, false));
             return p;
         },
         gridPoints, onGrid, 0.5, true},
        {"a station reference (with its rate line)",
         [&] {
             const std::string p = dir.File("REF_HF.frd");
             DataArray phase = live.Phase;
             // The rate line goes in front of the data; the end of this test reads the 96000 back
             // from it.
             EXPECT_TRUE(SaveFRDFile(live.F, live.DB, phase, p, {ReferenceRateLine(96000)}));
             return p;
         },
         live.F.size(), dbRound, 0.005 + 1e-3, true},
        {"a phase-restored curve",
         [&] {
             const std::string p = dir.File("restored.frd");
             std::string why;
             EXPECT_TRUE(
                 WriteTextLinesReplacing(p, PhaseRestoreExportLines(live.F, live.DB, live.Phase), why));
             return p;
         },
         live.F.size(), 2e-5, 1e-4, true},
        {"the equalizer's ideal response",
         [&] {
             const std::string p = dir.File("eq.frd");
             // With zeros in the second array the written response is the target itself, which can
             // then be compared with the speaker formula like the other files.
             DataArray target(grid.size()), none(grid.size(), 0.0);
             for (std::size_t i = 0; i < grid.size(); ++i) target[i] = SpeakerDB(grid[i]);
             std::size_t i = 0, j = 0;
             // The call sets i and j to the part of the grid from 20 Hz to 20 kHz. The number of
             // points follows from that, so the entry gives 0 and leaves the count open.
             EXPECT_TRUE(EqResponseBand(grid, 20.0, 20000.0, i, j));
             std::string why;
             EXPECT_TRUE(WriteTextLinesReplacing(p, EqResponseFileLines(grid, target, none, i, j), why));
             return p;
         },
         0, dbRound, 0, false},
        {"a compression set's member",
         [&] {
             // Array 0 holds the frequencies and array 1 the drive levels behind one leading
             // value; after that comes a pair of level and phase arrays for each member. A single
             // member therefore needs four arrays.
             TDAArray set(4);
             set[0] = live.F;
             set[1] = {-1.0, -20.0};
             set[2] = live.DB;
             set[3] = live.Phase;
             EXPECT_TRUE(SaveCompressionFileSet(set, dir.File("cset_"), ""));
             return dir.File(CompressionMemberName("cset_", 1));
         },
         live.F.size(), dbRound, 0.005 + 1e-3, true},
    };
    for (const Kind& k : kinds) {
        // The file is written only now, when the loop reaches its kind, and then goes through the
        // four readers. A message shown during the save stops the test before anything is read.
        const std::string path = k.save();
        ASSERT_TRUE(messages.isEmpty()) << k.what << ": " << messages.join(" ").toStdString();
        for (const auto& r : kResponseReaders) {
            SCOPED_TRACE(k.what + " read by " + r.what);
            Read got;
            std::string why;
            ASSERT_TRUE(r.read(path, got, why)) << why;
            if (k.points != 0) {
                EXPECT_EQ(got.F.size(), k.points);
            }
            ASSERT_GE(got.F.size(), 2u);
            ASSERT_EQ(got.DB.size(), got.F.size());
            EXPECT_TRUE(got.Phase.empty() || got.Phase.size() == got.F.size());
            double worstDB = 0, worstPhase = 0;
            // The values are compared with the speaker formula at the frequency that was read, not
            // with the input by index. The same check thus serves files on the measured points and
            // files on another grid.
            for (std::size_t i = 0; i < got.F.size(); ++i) {
                worstDB = std::max(worstDB, std::abs(got.DB[i] - SpeakerDB(got.F[i])));
                if (!got.Phase.empty())
                    worstPhase =
                        std::max(worstPhase,
                                 PhaseDistance(got.Phase[i], k.phaseWritten ? SpeakerPhase(got.F[i]) : 0.0));
            }
            EXPECT_LE(worstDB, k.dbTolerance);
            EXPECT_LE(worstPhase, k.phaseWritten ? k.phaseTolerance : 0.0);
            // The own points come back at their own frequencies, the 40 kHz end included.
            if (k.points == live.F.size()) {
                // The comparison above follows whatever frequency was read, so a shifted frequency
                // could pass it unseen. Here the frequencies themselves are compared, within 0.04
                // Hz at 40 kHz.
                for (std::size_t i = 0; i < got.F.size(); ++i)
                    ASSERT_NEAR(got.F[i], live.F[i], 1e-6 * live.F[i] + 1e-5) << i;
            }
        }
    }
    // The station's own reader finds the rate the reference was taken at.
    Read ref;
    std::string why;
    // The reference written in the loop is still in the folder. Entry 1 is the reader that stands
    // for station references.
    ASSERT_TRUE(kResponseReaders[1].read(dir.File("REF_HF.frd"), ref, why));
    EXPECT_EQ(ReferenceRate(ref.FirstLine, ref.F), 96000);
}

// The other kinds, each through the commands that open it.
TEST_F(FileRoundTripSaves, EnergyTimeFileOpensAsAnOverlayAsWritten) {
    DataArray t, db;
    // The 3000 samples span about 62.5 ms, in which the level falls by some 7.5 dB. The sine adds
    // up to 3 dB, so that neighbouring rows differ and a shifted row would be noticed.
    for (int i = 0; i < 3000; ++i) {
        t.push_back(i * 0.0208333); // one sample at 48 kHz, in ms
        db.push_back(std::max(-90.0, -60.0 * t.back() / 500.0 + 3.0 * std::sin(i * 0.37)));
    }
    const ChartSeries& decay = host.Series(ChartRole::EnergyTime, t, db);
    sources.Decay = &decay;
    sources.EtcSmoothingSec = 0.001;
    sources.EtcLowText = "500";
    sources.EtcHighText = "2000";
    // Save1Click is the same entry that writes the response file in mode 2; mode 4 with view 1
    // makes it write the energy-time data, so both must be set before the call.
    mode = 4;
    etcView = 1;
    const std::string path = SaveAs("room.eto");
    ASSERT_TRUE(saves.Save1Click());
    DataArray gotT, gotDB;
    std::string why;
    ASSERT_TRUE(ReadEtcDataFile(path, gotT, gotDB, why)) << why;
    ASSERT_EQ(gotT.size(), t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        // The tolerances are half a unit of the fifth decimal for the time and of the third for
        // the level, plus slack.
        ASSERT_NEAR(gotT[i], t[i], 5e-6 + 1e-6 * t[i]) << i;
        ASSERT_NEAR(gotDB[i], db[i], 5e-4 + 1e-5) << i;
    }
}

TEST_F(FileRoundTripSaves, ImpulseResponseWavOpensAsTheSimulatedRoom) {
    auto result = std::make_shared<FrequencyResponseResult>();
    // A decaying sine that starts at a nonzero phase, so the first sample is not zero and a lost
    // sample at the start would show.
    for (int i = 0; i < 6827; ++i)
        result->WavExportData.push_back(std::exp(-i / 900.0) * std::sin(i * 0.21 + 0.3) * 0.37);
    host.Store().Publish(result);
    const std::string path = SaveAs("ir.wav");
    ASSERT_TRUE(saves.SavetoWAVfile1Click(WavSource::ImpulseResponse));
    std::vector<double> samples;
    int rate = 0;
    std::string problem;
    ASSERT_TRUE(LoadSimImpulse(path, samples, rate, &problem)) << problem;
    // The exported length comes from WavExportSampleCount and must not exceed the 6827 samples
    // given, because the loops below use the read indices on the original data.
    ASSERT_EQ(samples.size(), WavExportSampleCount(6827, WavSource::ImpulseResponse));
    EXPECT_GT(rate, 0);
    // Scaled to 98 % of full scale in 16 bits: the shape is the impulse's within one step.
    double peakIn = 0, peakOut = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Both peaks are taken over the same samples. Dividing by them removes the scaling, so
        // that only the shape is compared.
        peakIn = std::max(peakIn, std::abs(result->WavExportData[i]));
        peakOut = std::max(peakOut, std::abs(samples[i]));
    }
    ASSERT_GT(peakOut, 0.0);
    // One and a half 16-bit steps at 98 % of full scale, about 4.7e-5: rounding affects both the
    // sample and the peak it is divided by.
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_NEAR(samples[i] / peakOut, result->WavExportData[i] / peakIn, 1.5 / 32767.0 / 0.98) << i;
}

TEST(FileRoundTrip, CompressionSetOpensAsWritten) {
    IoTestFolder dir;
    const Curve live = Measured(200, 10.0, 40000.0);
    const double levels[] = {-30.0, -20.0, -10.0};
    // Three levels need 2 + 2 * 3 = 8 arrays: member n has its level in array 2 + 2n and its phase
    // in 3 + 2n.
    TDAArray set(2 + 2 * std::size(levels));
    set[0] = live.F;
    set[1] = {-1.0};
    for (std::size_t n = 0; n < std::size(levels); ++n) {
        set[1].push_back(levels[n]);
        // Each member lies 2 dB below the one before it, so members read back in the wrong order
        // would fail the comparison.
        for (double d : live.DB) set[2 + 2 * n].push_back(d - 2.0 * n);
        set[3 + 2 * n] = live.Phase;
    }
    // The first value of array 1 is the reference, not a level, which is why level n is found at
    // index n + 1.
    set[1][0] = 28.28;
    ASSERT_TRUE(SaveCompressionFileSet(set, dir.File("drv_"), CompressionHeaderLine(28.28, true, 0, 0)));
    CompressionFileSet got;
    std::string message;
    // The name given is that of the second member, and the whole set must still be found from it.
    ASSERT_TRUE(LoadCompressionFileSet(dir.File(CompressionMemberName("drv_", 2)), got, message)) << message;
    ASSERT_EQ(got.Set.size(), set.size());
    // With the last level at -10 dB this is 28.28 * 0.3162, about 8.94.
    EXPECT_NEAR(got.PowerRef, 28.28 * std::pow(10.0, levels[2] / 20.0), 1e-4); // at the last member's level
    EXPECT_EQ(got.FilterRate, 96000);
    for (std::size_t n = 0; n < std::size(levels); ++n) EXPECT_NEAR(got.Set[1][n + 1], levels[n], 1e-9);
    for (std::size_t a = 0; a < set.size(); ++a) {
        // Array 1 is left out because its values were checked above, level by level, and its first
        // entry does not come back as written.
        if (a == 1) continue;
        ASSERT_EQ(got.Set[a].size(), set[a].size()) << a;
        // Frequencies get only the relative 1e-6 added below; levels and phases also get half a
        // unit of the second decimal.
        const double tolerance = a == 0 ? 0.0 : 0.005 + 1e-4;
        for (std::size_t i = 0; i < set[a].size(); ++i)
            ASSERT_NEAR(got.Set[a][i], set[a][i], tolerance + 1e-6 * std::abs(set[a][i])) << a << " " << i;
    }
}

TEST(FileRoundTrip, CurveListOpensAsWritten) {
    IoTestFolder dir;
    std::vector<CurveListEntry> entries(2);
    entries[0].Path = dir.Write("woofer.frd", "100 1\n200 2\n");
    // This entry sets every option away from the plain case, while the second one sets only a few,
    // so that untouched defaults are written and read as well.
    entries[0].Color = 0x00C08040;
    entries[0].Offset = -3.25;
    entries[0].Angle = 30;
    entries[0].MinFreq = 20;
    entries[0].MaxFreq = 2500;
    entries[0].ShowPhase = true;
    entries[0].Delay = 0.000125;
    entries[0].Inverted = true;
    // The comma and spaces in the name must survive the list's own separators.
    entries[1].Path = dir.Write("tweeter, 0.5 m.frd", "100 1\n200 2\n");
    entries[1].Shown = false;
    // A negative color checks that the sign is kept.
    entries[1].Color = -16;
    ASSERT_TRUE(SaveCurveListFile(dir.File("pair.fil"), entries));
    CurveList got;
    std::string why;
    ASSERT_TRUE(ReadCurveListFile(dir.File("pair.fil"), got, why)) << why;
    ASSERT_EQ(got.Entries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].Path);
        const CurveListEntry &e = entries[i], &g = got.Entries[i];
        // The path is compared as resolved by the reader, which must lead back to the full path
        // the entry was saved with.
        EXPECT_EQ(g.ResolvedPath, e.Path);
        EXPECT_EQ(g.Color, e.Color);
        EXPECT_EQ(g.Shown, e.Shown);
        EXPECT_DOUBLE_EQ(g.Offset, e.Offset);
        EXPECT_DOUBLE_EQ(g.Angle, e.Angle);
        EXPECT_DOUBLE_EQ(g.MinFreq, e.MinFreq);
        EXPECT_DOUBLE_EQ(g.MaxFreq, e.MaxFreq);
        EXPECT_EQ(g.ShowPhase, e.ShowPhase);
        // The delay is only 0.000125, so it has to be written with many decimals to come back this
        // closely.
        EXPECT_NEAR(g.Delay, e.Delay, 1e-12);
        EXPECT_EQ(g.Inverted, e.Inverted);
    }
}

// The station's files: the partial file it resumes from, and the finished calibration, which the
// microphone windows read and which the response commands offer as "kvm file" too.
TEST(FileRoundTrip, StationFilesOpenAsWritten) {
    IoTestFolder dir;
    const Curve hf = Measured(300, 5.0, 40000.0);
    PartialCal partial;
    partial.Freqs = hf.F;
    partial.HF = hf.DB;
    // LF is kept 1.5 dB below HF, far more than the tolerance, so exchanged columns cannot pass.
    for (double d : hf.DB) partial.LF.push_back(d - 1.5);
    // The quotes and the comma are part of the header and must come back unchanged. The same line
    // heads the calibration below, where the reader takes -28.4 from it.
    partial.Header = "\"Sens Factor = -28.4dB, SERNO: 1234567\"";
    std::string why;
    ASSERT_TRUE(WritePartialFile(dir.File("1234567_H.frd"), partial, why)) << why;
    PartialCal back;
    ASSERT_TRUE(ReadPartialFile(dir.File("1234567_H.frd"), back, why)) << why;
    EXPECT_EQ(back.Header, partial.Header);
    ASSERT_EQ(back.Freqs.size(), partial.Freqs.size());
    for (std::size_t i = 0; i < back.Freqs.size(); ++i) {
        ASSERT_NEAR(back.Freqs[i], partial.Freqs[i], 1e-6 * partial.Freqs[i] + 1e-5) << i;
        ASSERT_NEAR(back.HF[i], partial.HF[i], 0.005 + 1e-4) << i;
        ASSERT_NEAR(back.LF[i], partial.LF[i], 0.005 + 1e-4) << i;
    }

    // A calibration: a microphone's few-dB deviation, 10 Hz to 40 kHz.
    DataArray f, db, phase;
    for (int i = 0; i < 240; ++i) {
        f.push_back(10.0 * std::pow(4000.0, i / 239.0));
        // The sudden 2 dB drop above 20 kHz would be blurred if values were smoothed or moved to
        // neighbouring frequencies.
        db.push_back(1.5 * std::sin(std::log(f.back())) - (f.back() > 20000 ? 2.0 : 0.0));
        phase.push_back(-20.0 * std::cos(std::log(f.back())));
    }
    const std::string kvm = dir.File("1234567.kvm");
    ASSERT_TRUE(WriteTextLinesReplacing(kvm, KvmFileLines(partial.Header, f, db, phase), why)) << why;
    MicCalFile cal;
    ASSERT_EQ(ReadMicCalFile(kvm, cal), MicCalFileStatus::Ok) << cal.Why;
    EXPECT_NEAR(cal.HeaderValue, -28.4, 1e-9);
    ASSERT_EQ(cal.Points.Freqs.size(), f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
        // The tolerance is half a unit of the fourth decimal, finer than for the response files
        // above.
        ASSERT_NEAR(cal.Points.Freqs[i], f[i], 5e-5 + 1e-6 * f[i]) << i;
        ASSERT_NEAR(cal.Points.DB[i], db[i], 5e-5 + 1e-5) << i;
    }
    // The same calibration must also open through the response readers, with the header skipped
    // and the same number of points.
    for (const auto& r : kResponseReaders) {
        SCOPED_TRACE(r.what);
        Read got;
        ASSERT_TRUE(r.read(kvm, got, why)) << why;
        ASSERT_EQ(got.F.size(), f.size());
        for (std::size_t i = 0; i < f.size(); ++i) {
            ASSERT_NEAR(got.DB[i], db[i], 5e-5 + 1e-5) << i;
            // A reader that ignores the phase column returns none, and then there is nothing to
            // compare.
            if (!got.Phase.empty()) {
                ASSERT_NEAR(got.Phase[i], phase[i], 0.005 + 1e-4) << i;
            }
        }
    }
}

} // namespace
} // namespace kel
