/*
 * Drives microphone calibration from a text file on disk to corrected spectra, checking the state
 * and the notices at each stage. LoadMicCalFile turns a file into points, a sensitivity factor and
 * a serial; CheckDeviceRateChange then derives the correction, the compensation curve and the
 * input scale from them, so a test that looks at derived values calls it after a load or a rate
 * change. The state is reached through the Calibration() and Devices() accessors and outlives a
 * single call, which is why the fixture resets it on both sides of a test. The later tests divide
 * spectra by the correction and follow the start-up search for a file through a redirected data
 * folder.
 */
#include "engine/devices/MicCalibration.h"

#include "HeadlessHost.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "dsp/Spline.h"
#include "engine/devices/InputGain.h"
#include "engine/session/MeasurementSession.h"
#include "io/IniFile.h"
#include "support/EngineState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kel {
namespace {

namespace fs = std::filesystem;

// The process id in the folder name keeps test processes running at the same time apart. Within
// one process the name repeats from test to test, so TearDown has to delete the folder or files
// would leak into the next test.
class MicCalibrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetMicState();
        dir = fs::temp_directory_path() / ("kel_miccal_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        test::ResetMicState();
        fs::remove_all(dir);
    }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        // Binary mode keeps the CRLF, NUL and high bytes of the loader cases as written. The
        // temporary stream closes at the end of this statement, so the file is complete on disk
        // before its path is returned. Writing a name again replaces the old text.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    // A valid file whose header gives -3.2 dB and three points.
    std::string Good(const std::string& name = "1234567.kvm") {
        // The serial inside the header stays 1234567 whatever name is passed, so a test can tell a
        // serial read from the file name from one read from the header.
        return Write(name, "\"Sens Factor = -3.2dB, SERNO: 1234567\"\n20 1.5 0\n1000 0 0\n10000 -2 0\n");
    }

    // The host's list grows through the whole test, so a loop has to compare against a count taken
    // before the step. The cast avoids a signed and unsigned comparison with the int counts.
    int Messages() { return static_cast<int>(host.messages().size()); }

    fs::path dir;
    test::HeadlessHost host;
};

// A load either publishes points, file name and serial together without a notice, or publishes
// none of them and reports exactly one. The same file name is used for each case, so the text
// alone decides.
TEST_F(MicCalibrationTest, LoaderCaseTable) {
    // Both long lines read as the pair 1000 and 1, so length is the sole difference: 5 + 55 + 1 =
    // 61 characters is refused and 5 + 54 + 1 = 60 is accepted.
    const std::string longLine = "1000 " + std::string(55, '0') + "1"; // 61 characters
    const std::string line60 = "1000 " + std::string(54, '0') + "1";   // 60 characters
    struct Case {
        const char* what;
        // A std::string, because the binary case has a NUL as its sixth byte. That case passes its
        // length of 14 explicitly; as a plain C string it would stop after the digit 1.
        std::string text;
        bool ok;
        // Points kept after skipped lines are dropped; compared only when the load succeeds.
        int points;
    };
    // Some lines are skipped and others reject the whole file. In the skipped-lines case the
    // comment, the text, the quoted, the empty and the -5 lines vanish, leaving 100 and 1000,
    // hence 2 points. A first frequency of 0, a lone number or a frequency that does not rise
    // refuses everything. 1e39 is refused because a float ends near 3.4e38. In the separator case
    // .5E3 reads as 500, so 100, 200 and 500 rise as required.
    const std::vector<Case> cases = {
        {"one line", "\"Sens Factor = -3.2dB\"\n", false, 0},
        {"empty file", "", false, 0},
        {"header and one data line", "\"Sens Factor = -3.2dB\"\n1000 0\n", true, 1},
        {"no header: line 1 is data", "100 1\n1000 0\n", true, 2},
        {"DB without a digit before it", "\"Sens dB\"\n100 1\n1000 0\n", false, 0},
        {"a data line of 61 characters", "\"x\"\n100 1\n" + longLine + "\n", false, 0},
        {"a data line of 60 characters", "\"x\"\n100 1\n" + line60 + "\n", true, 2},
        {"a single number", "\"x\"\n100 1\n1000\n2000 1\n", false, 0},
        {"equal frequencies", "\"x\"\n100 1\n100 2\n1000 0\n", false, 0},
        {"falling frequencies", "\"x\"\n100 1\n50 2\n", false, 0},
        {"first frequency 0", "\"x\"\n0 1\n1000 0\n", false, 0},
        {"no data line", "\"x\"\n* nothing\n", false, 0},
        {"skipped lines anywhere", "\"x\"\n*comment\n100 1\nFreq dB\n\"quoted\"\n\n-5 3\n1000 0 12.5 extra\n",
         true, 2},
        {"separators, blanks, CRLF", "\"x\"\r\n\t 100;1\r\n200,2\r\n.5E3\t3\r\n", true, 3},
        {"number out of single range", "\"x\"\n100 1\n1e39 0\n", false, 0},
        {"level out of single range", "\"x\"\n100 1\n1000 -1e40\n", false, 0},
        {"binary garbage", std::string("\"x\"\n1\0\xff\xfe 2\n\x01\x02\n", 14), false, 0},
        {"digits without a separator", "\"x\"\n100x1\n", false, 0},
        {"a data line of half a megabyte", "\"x\"\n100 1\n" + std::string(500000, '7') + " 1\n", false, 0},
        // No sensitivity has half a million digits: reading it as anything would be a guess.
        {"a header of half a megabyte", "\"" + std::string(500000, '9') + "DB\n1000 0\n", false, 0},
        {"byte-order mark before the header", "\xEF\xBB\xBF\"Sens 1dB\"\n1000 0\n", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case because a refused file leaves earlier points in force: without
        // it, a refused case after an accepted one would still find points and the EXPECT_FALSE
        // below would fail.
        MeasurementSession caseSession; // no calibration yet
        const int before = Messages();
        const std::string path = Write("1234567.kvm", c.text);
        EXPECT_EQ(LoadMicCalFile(path, false), c.ok);
        const auto points = Calibration().MicCalData.load();
        if (c.ok) {
            ASSERT_TRUE(points);
            EXPECT_EQ(static_cast<int>(points->Freqs.size()), c.points);
            EXPECT_EQ(Calibration().MicCalFileName, path);
            EXPECT_EQ(Calibration().MicSerial, "1234567");
            EXPECT_EQ(Messages(), before);
        } else {
            EXPECT_FALSE(points);
            EXPECT_EQ(Calibration().MicCalFileName, "");
            EXPECT_EQ(Calibration().MicSerial, "");
            // An ASSERT, since back() on an empty list in the next check would be undefined.
            ASSERT_EQ(Messages(), before + 1);
            // The load error names the file; the reader's reasons are its own tests'.
            EXPECT_TRUE(host.messages().back().starts_with(
                std::string(EngineNoticeName(EngineNotice::CalibrationFileRejected)) + ": " + path + ": "))
                << host.messages().back();
        }
    }
}

// The comparisons are exact on purpose. 100.1f widened to double is about 100.0999985, not 100.1,
// so a reader that parsed straight to double would not match.
TEST_F(MicCalibrationTest, ValuesAreSinglePrecisionWidened) {
    ASSERT_TRUE(LoadMicCalFile(Write("a.kvm", "\"x\"\n100.1 0.3\n1000 -1.7\n"), false));
    const auto p = Calibration().MicCalData.load();
    EXPECT_EQ(p->Freqs[0], static_cast<double>(100.1f));
    EXPECT_EQ(p->DB[0], static_cast<double>(0.3f));
    EXPECT_EQ(p->DB[1], static_cast<double>(-1.7f));
}

// The factor is the header's number, lowered by 18 dB for some combinations of file name and rate:
// -3.2 - 18 = -21.2. At 48000 Hz the names starting with 1 and 3 keep the number while 4234567 and
// 9 lose 18 dB; at 96000 Hz 1234567 loses it too. The last rows fix how odd text before dB is
// read: words may stand between number and unit, 1.2.3 gives 1.2, --3 gives -3 and 12-3 gives 12.
TEST_F(MicCalibrationTest, SensitivityFromTheHeader) {
    struct Case {
        const char* name;
        int rate;
        const char* header;
        double expected;
    };
    const std::vector<Case> cases = {
        {"1234567.kvm", 48000, "\"Sens Factor = -3.2dB, SERNO: 1234567\"", -3.2},
        {"4234567.kvm", 48000, "\"Sens Factor = -3.2dB, SERNO: 4234567\"", -21.2},
        {"9.kvm", 48000, "\"Sens Factor = -3.2dB\"", -21.2},
        {"1234567.kvm", 96000, "\"Sens Factor = -3.2dB\"", -21.2},
        {"3234567.kvm", 48000, "\"sens factor = 12.750 db\"", 12.75},
        {"1234567.kvm", 48000, "\"Gain 7.5 (nominal) dB\"", 7.5},
        {"1234567.kvm", 48000, "\"Sens 1.2.3dB\"", 1.2},
        {"1234567.kvm", 48000, "\"Sens --3dB\"", -3.0},
        {"1234567.kvm", 48000, "\"Sens 12-3dB\"", 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.header);
        MeasurementSession caseSession; // no calibration yet
        // Has to come before the load, which takes the 18 dB decision from the rate published at
        // that moment.
        PublishSampleRate(c.rate);
        ASSERT_TRUE(LoadMicCalFile(Write(c.name, std::string(c.header) + "\n1000 0\n"), false));
        EXPECT_NEAR(Calibration().SensFactor.load(), c.expected, 1e-12);
        EXPECT_EQ(Calibration().StationSensFactor.load(), Calibration().SensFactor.load());
    }

    // A quoted header without "DB" keeps the factor; an unquoted first line sets it to 0.
    test::ResetMicState();
    // These three loads share one state on purpose, because the second must inherit -3.2 from the
    // first and the third must then replace it.
    ASSERT_TRUE(LoadMicCalFile(Good(), false));
    ASSERT_TRUE(LoadMicCalFile(Write("2.kvm", "\"Serial 2\"\n1000 0\n"), false));
    EXPECT_NEAR(Calibration().SensFactor.load(), -3.2, 1e-12);
    ASSERT_TRUE(LoadMicCalFile(Write("3.kvm", "100 0\n1000 0\n"), false));
    EXPECT_EQ(Calibration().SensFactor.load(), 0.0);
}

// The name wins over the header, which says 1234567 here, and the trailing underscore is dropped
// from the serial.
TEST_F(MicCalibrationTest, SerialFromTheFileName) {
    ASSERT_TRUE(LoadMicCalFile(Good("7654321_.kvm"), false));
    EXPECT_EQ(Calibration().MicSerial, "7654321");
    EXPECT_EQ(Calibration().SernoFieldText, "7654321");
}

TEST_F(MicCalibrationTest, AFailedLoadLeavesTheCalibrationInForce) {
    const std::string good = Good();
    ASSERT_TRUE(LoadMicCalFile(good, false));
    // Builds the correction and the input scale from the good file, so that the refused loads
    // below have derived state they could disturb.
    CheckDeviceRateChange();
    // Pointers are kept, not copies of the values: comparing them later shows that nothing was
    // rebuilt, even into equal numbers. Holding the correction also keeps its address from being
    // reused by a new one.
    const auto points = Calibration().MicCalData.load();
    const auto corr = Calibration().MicCorr.load();
    const double scale = Devices().InScale.load();
    ASSERT_TRUE(corr);
    ASSERT_NEAR(Calibration().SensAmplitude.load(), std::pow(10.0, -3.2 / 20.0), 1e-12);

    // The first file has a readable 1 dB header and fails on its repeated frequency, so it would
    // expose a loader that published the factor before checking the points. The second fails in
    // the header, and the third is 2 MiB of digits without a line break.
    const std::vector<std::string> bad = {
        Write("bad1.kvm", "\"Sens 1dB\"\n1000 0\n1000 1\n"), Write("bad2.kvm", "\"Sens dB\"\n1000 0\n"),
        Write("bad3.kvm", std::string(2u << 20, '1')), // far too large to be a calibration
    };
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(LoadMicCalFile(path, true));
        EXPECT_EQ(Calibration().MicCalData.load(), points);
        EXPECT_EQ(Calibration().MicCalFileName, good);
        EXPECT_NEAR(Calibration().SensFactor.load(), -3.2, 1e-12);
        EXPECT_NEAR(Calibration().StationSensFactor.load(), -3.2, 1e-12);
        EXPECT_EQ(Calibration().MicSerial, "1234567") << "the serial of the calibration in force";
        CheckDeviceRateChange(); // nothing changed, nothing rebuilt
        EXPECT_EQ(Calibration().MicCorr.load(), corr);
        EXPECT_EQ(Devices().InScale.load(), scale);
    }
    EXPECT_EQ(host.messages().size(), bad.size());

    // Missing or unreadable: silent; the serial still names the calibration in force.
    EXPECT_FALSE(LoadMicCalFile((dir / "missing.kvm").string(), false));
    EXPECT_FALSE(LoadMicCalFile(dir.string(), false));
    const std::string fifo = (dir / "pipe.kvm").string();
    // A plain open of a FIFO for reading blocks until a writer appears, so a loader that opened it
    // that way would hang the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(LoadMicCalFile(fifo, false)); // returns at once, no writer needed
    EXPECT_EQ(Calibration().MicSerial, "1234567");
    EXPECT_EQ(Calibration().MicCalData.load(), points);
    EXPECT_EQ(host.messages().size(), bad.size());
}

// Before any file loads the default curve is in force: a flat correction and compensation curve
// exist (the correction stage runs as with a file), and a file that does not load leaves it.
TEST_F(MicCalibrationTest, TheDefaultCurveIsFlatUntilAFileLoads) {
    for (int rate : {48000, 96000}) {
        SCOPED_TRACE(rate);
        MeasurementSession caseSession; // no calibration yet
        PublishSampleRate(rate);
        // Called after the rate is published, because the upper end of the curve depends on it.
        SetDefaultMicCurve();
        const auto points = Calibration().MicCalData.load();
        ASSERT_TRUE(points);
        // Integer division, giving 1 or 2. The last two points are 25000 and 25001 Hz, or 50000
        // and 50001 Hz, so they lie above half the sample rate in both cases.
        const double k = rate / 48000;
        EXPECT_EQ(points->Freqs, (DataArray{1.0, 1.1, 25000.0 * k, 25001.0 * k}));
        EXPECT_EQ(points->DB, (DataArray{0.0, 0.0, 0.0, 0.0}));
        CheckDeviceRateChange();
        const auto corr = Calibration().MicCorr.load();
        ASSERT_TRUE(corr);
        // The magnitude is tested and not the real part alone, so a phase in the correction would
        // not matter.
        for (std::size_t i = 0; i < corr->Re.size(); ++i)
            ASSERT_NEAR(std::hypot(corr->Re[i], corr->Im[i]), 1.0, 1e-9) << corr->AxisFreqs[i];
        EXPECT_FALSE(LoadMicCalFile(Write("bad.kvm", "\"Sens dB\"\n1000 0\n"), false));
        EXPECT_EQ(Calibration().MicCalData.load(), points);
    }
}

// Counts hook calls to tell a rebuild from a call that finds nothing to do. The divide count rises
// after a file load or a change of rate class, and a repeated CheckDeviceRateChange leaves it
// alone.
TEST_F(MicCalibrationTest, RebuildsOnFileOrRateClassChangeOnly) {
    int divides = 0, reloads = 0, rateChanges = 0, references = 0, applies = 0;
    CalibrationHooks hooks;
    // The hooks hold references to this function's counters, so they must not be called once the
    // test has returned.
    hooks.DividePinkNoiseSpectra = [&] { ++divides; };
    hooks.ReloadPinkNoise = [&] { ++reloads; };
    hooks.RateClassChanged = [&] { ++rateChanges; };
    hooks.ReloadMainCurveReferences = [&] { ++references; };
    hooks.ApplyCalibration = [&] { ++applies; };
    SetCalibrationHooks(hooks);

    // Going from an unknown class to a known one counts as a change, so pink noise is reloaded;
    // nothing is divided because there is no correction file to divide by.
    CheckDeviceRateChange(); // first call: the rate class is unknown, no file yet
    EXPECT_EQ(rateChanges, 1);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(divides, 0);
    EXPECT_EQ(Calibration().RateIndex.load(), 0);

    const std::string path = Good();
    // The second argument is true here, and the load itself then calls ApplyCalibration, before
    // any CheckDeviceRateChange.
    ASSERT_TRUE(LoadMicCalFile(path, true));
    EXPECT_EQ(applies, 1);
    CheckDeviceRateChange();
    EXPECT_EQ(divides, 1);
    EXPECT_EQ(Calibration().AppliedCalFileName, path);
    EXPECT_GE(references, 1);
    CheckDeviceRateChange();
    EXPECT_EQ(divides, 1);

    // The same file again still forces a rebuild.
    ASSERT_TRUE(LoadMicCalFile(path, false));
    CheckDeviceRateChange();
    EXPECT_EQ(divides, 2);

    // A name that differs only in case is another file here.
    const std::string upper = Good("1234567.KVM");
    ASSERT_TRUE(LoadMicCalFile(upper, false));
    // Set by hand after the load, so the applied and the loaded names differ in case alone. A
    // comparison that ignored case would take them as the same file.
    Calibration().AppliedCalFileName = path;
    CheckDeviceRateChange();
    EXPECT_EQ(divides, 3);

    // One rate change moves both counts by one, and the index goes from 0 to 1 although the file
    // stays the same.
    PublishSampleRate(96000);
    CheckDeviceRateChange();
    EXPECT_EQ(rateChanges, 2);
    EXPECT_EQ(divides, 4);
    EXPECT_EQ(Calibration().RateIndex.load(), 1);
    CheckDeviceRateChange();
    EXPECT_EQ(rateChanges, 2);
    EXPECT_EQ(divides, 4);
}

// The 18 dB step is decided again when the rate changes, without reading the file again. It must
// be taken from the header's -3.2 and not from the current factor, or going up, reloading and
// coming back would pile up steps.
TEST_F(MicCalibrationTest, EighteenDecibelRuleFollowsTheRate) {
    // Loaded at start-up before detection has chosen the rate.
    ASSERT_TRUE(LoadMicCalFile(Good("flat.kvm"), false));
    CheckDeviceRateChange();
    EXPECT_NEAR(Calibration().SensFactor.load(), -3.2, 1e-12);
    const double scale48 = Devices().InScale.load();

    PublishSampleRate(96000);
    CheckDeviceRateChange();
    EXPECT_NEAR(Calibration().SensFactor.load(), -21.2, 1e-12);
    EXPECT_NEAR(Calibration().SensAmplitude.load(), std::pow(10.0, -21.2 / 20.0), 1e-15);
    // The same file reloaded at 96000 Hz agrees.
    ASSERT_TRUE(LoadMicCalFile(Good("flat.kvm"), false));
    // A step applied twice would show here as -39.2.
    EXPECT_NEAR(Calibration().SensFactor.load(), -21.2, 1e-12);

    PublishSampleRate(48000);
    CheckDeviceRateChange();
    EXPECT_NEAR(Calibration().SensFactor.load(), -3.2, 1e-12);
    // The tolerance is relative to the scale, as its absolute size is not known to the test.
    EXPECT_NEAR(Devices().InScale.load(), scale48, std::abs(scale48) * 1e-12);
}

TEST_F(MicCalibrationTest, CorrectionIsNormalisedAtTheReferenceBin) {
    // A rising response: +6 dB at 10 kHz against 1 kHz, -3 dB at 50 Hz.
    const std::string path = Write("r.kvm", "\"S = 0dB\"\n20 -3\n50 -3\n1000 0\n10000 6\n20000 6\n");
    ASSERT_TRUE(LoadMicCalFile(path, false));
    for (int rate : {48000, 96000}) {
        SCOPED_TRACE(rate);
        PublishSampleRate(rate);
        CheckDeviceRateChange();
        const int n1 = CorrectionNormBin();
        // The bin is worked out separately for each rate: doubling 683 would give 1366, not 1365.
        EXPECT_EQ(n1, rate == 48000 ? 683 : 1365);
        DataArray re, im;
        BuildMicCorrectionBins(*Calibration().MicCalData.load(), re, im);
        // Half a spectrum with both end bins included, hence the extra one. The last bin must be
        // exactly zero, which the two checks on back() confirm.
        ASSERT_EQ(re.size(), static_cast<std::size_t>(CurrentRate()->BlockLength / 2 + 1));
        EXPECT_NEAR(std::hypot(re[n1], im[n1]), 1.0, 1e-12);
        EXPECT_EQ(re.back(), 0.0);
        EXPECT_EQ(im.back(), 0.0);

        // The compensation curve is the negative of the response relative to the reference bin.
        const auto resp = Calibration().MicResp.load();
        ASSERT_TRUE(resp);
        const double bw = CurrentRate()->SampleRate / static_cast<double>(CurrentRate()->BlockLength);
        // ref receives the file's level at the reference bin, at 100 Hz and at 10 kHz, in that
        // order. At 10 kHz the file says 6 dB, so the compensation curve must read minus (6 minus
        // the level at the reference bin), within 0.05 dB.
        DataArray ref, at;
        SplineOnLogAxis(Calibration().MicCalData.load()->Freqs, Calibration().MicCalData.load()->DB,
                        DataArray{n1 * bw, 100.0, 10000.0}, ref);
        SplineOnLogAxis(resp->Freqs, resp->DB, DataArray{100.0, 10000.0}, at);
        EXPECT_NEAR(at[0], -(ref[1] - ref[0]), 0.05);
        EXPECT_NEAR(at[1], -(ref[2] - ref[0]), 0.05);
        EXPECT_EQ(resp->Freqs.front() < 5.1, true);
        EXPECT_NEAR(resp->Freqs.back(), 20000.0 * CurrentRate()->RateFactor,
                    20000.0 * CurrentRate()->RateFactor * 0.01);
        ASSERT_TRUE(Calibration().CalAxisCurve.load());
        EXPECT_FALSE(Calibration().CalAxisCurve.load()->Freqs.empty());
        EXPECT_EQ(Calibration().CalAxisCurve.load()->Freqs.size(),
                  Calibration().CalAxisCurve.load()->DB.size());
    }
}

// Multiplies a known spectrum by a known complex correction, divides it again and expects the
// original back.
TEST_F(MicCalibrationTest, DivisionByTheCorrectionRoundTrips) {
    // A known correction c + jd along its axis.
    auto corr = std::make_shared<MicCorrection>();
    ASSERT_TRUE(MakeFreqAxis(corr->AxisFreqs, 20000.0, 5.0, 1.0 / 24.0, *CurrentRate()));
    for (double f : corr->AxisFreqs) {
        // The real part runs from about 1 up to 2 and is never zero, so the division is defined at
        // each frequency.
        corr->Re.push_back(1.0 + f / 20000.0);
        corr->Im.push_back(-0.5 * f / 20000.0);
    }
    // Stored directly, without a file, so the state has a correction but no points. The last part
    // of the test relies on that.
    Calibration().MicCorr.store(corr);

    // 4000 bins of 2.5 Hz end at 9997.5 Hz, well inside the 20000 Hz axis of the correction.
    const std::size_t n = 4000;
    const double bw = 2.5;
    DataArray X(n), Y(n), P(n), Q(n), c, d, f(n);
    for (std::size_t i = 0; i < n; ++i) f[i] = static_cast<double>(i) * bw;
    // The factors come from the same spline routine on the same axis. Another interpolation would
    // differ between axis points by far more than the 1e-12 allowed below.
    SplineOnLogAxis(corr->AxisFreqs, corr->Re, f, c);
    SplineOnLogAxis(corr->AxisFreqs, corr->Im, f, d);
    for (std::size_t i = 0; i < n; ++i) {
        P[i] = std::sin(0.01 * static_cast<double>(i));
        Q[i] = std::cos(0.013 * static_cast<double>(i));
        // Real and imaginary parts of (P + jQ)(c + jd). P and Q use different steps so that
        // swapping them or a wrong sign cannot cancel out.
        X[i] = P[i] * c[i] - Q[i] * d[i];
        Y[i] = P[i] * d[i] + Q[i] * c[i];
    }
    DivideByMicCorrection(X, Y, bw);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_NEAR(X[i], P[i], 1e-12) << i;
        ASSERT_NEAR(Y[i], Q[i], 1e-12) << i;
    }

    // Without points nothing is built or divided.
    DataArray a(8, 2.0), b(8, 3.0);
    ApplyMicCorrection(true, a, b);
    EXPECT_EQ(a, DataArray(8, 2.0));
    EXPECT_EQ(b, DataArray(8, 3.0));
}

TEST_F(MicCalibrationTest, FlatFileKeepsTheSweepMagnitude) {
    // Loaded once for both rates. No CheckDeviceRateChange follows, so ApplyMicCorrection has to
    // work from these points and the published rate.
    ASSERT_TRUE(LoadMicCalFile(Write("flat96k0dB.kvm", "\"Sens 0 dB\"\n10 0\n1000 0\n40000 0\n"), false));
    for (int rate : {48000, 96000}) {
        SCOPED_TRACE(rate);
        PublishSampleRate(rate);
        const std::size_t n = 131072 * CurrentRate()->RateFactor + 1;
        // A spectrum of 1 + 0j at each bin makes the result the effect of the correction itself.
        DataArray re(n, 1.0), im(n, 0.0);
        ApplyMicCorrection(true, re, im);
        // In band the magnitude stays; the phase is the minimum phase of the roll-off that the
        // correction gets above 23 kHz, small at low frequencies.
        const double bw = CurrentRate()->SampleRate / (262144.0 * CurrentRate()->RateFactor);
        for (double f : {20.0, 100.0, 1000.0, 10000.0, 18000.0}) {
            const std::size_t i = static_cast<std::size_t>(f / bw);
            EXPECT_NEAR(std::hypot(re[i], im[i]), 1.0, 1e-3) << f;
        }
        const std::size_t i100 = static_cast<std::size_t>(100.0 / bw);
        EXPECT_NEAR(std::atan2(im[i100], re[i100]), 0.0, 0.01);
    }
}

TEST_F(MicCalibrationTest, StartupLoadsTheLastFileElseAFlatOne) {
    const fs::path home = dir / "home";
    const fs::path program = dir / "program";
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the text getenv returned. From here on the old
    // pointer only tells whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    const fs::path pub = home / "Kelvora";
    fs::create_directories(pub);
    fs::create_directories(program);
    // Each file gets its own sensitivity, 1 to 4 dB, so the factor shows which one was loaded.
    auto kvm = [](const fs::path& p, const char* header) {
        std::ofstream(p) << header << "\n100 0\n1000 0\n";
    };
    kvm(program / "flat96k0dB.kvm", "\"Sens 1dB\"");
    kvm(pub / "flat96k0dB.kvm", "\"Sens 2dB\"");
    IniFile ini(pub / "Kelvora.ini");

    // No stored name: the public folder's flat file.
    ASSERT_TRUE(LoadStartupMicCalibration(program.string() + "/"));
    EXPECT_EQ(Calibration().MicCalFileName, (pub / "flat96k0dB.kvm").string());
    // Start-up also applies what it loads, so no CheckDeviceRateChange is needed here.
    EXPECT_EQ(Calibration().AppliedCalFileName, Calibration().MicCalFileName);

    // A name stored by another system: the file of that name in the public folder.
    kvm(pub / "1234567.kvm", "\"Sens 3dB\"");
    // The backslashes have to be treated as separators although this system does not do so; what
    // counts is the last part, 1234567.kvm.
    ASSERT_TRUE(ini.WriteString("MicPars", "LastMicFileName", "C:\\Users\\Public\\Kelvora\\1234567.kvm"));
    ASSERT_TRUE(LoadStartupMicCalibration(program.string() + "/"));
    EXPECT_EQ(Calibration().MicSerial, "1234567");
    EXPECT_NEAR(Calibration().SensFactor.load(), 3.0, 1e-12);

    // The stored path itself, then the program's flat file.
    const fs::path elsewhere = dir / "7654321.kvm";
    kvm(elsewhere, "\"Sens 4dB\"");
    ASSERT_TRUE(ini.WriteString("MicPars", "LastMicFileName", elsewhere.string()));
    ASSERT_TRUE(LoadStartupMicCalibration(program.string() + "/"));
    EXPECT_EQ(Calibration().MicCalFileName, elsewhere.string());
    EXPECT_EQ(Calibration().MicSerial, "7654321");
    fs::remove(elsewhere);
    ASSERT_TRUE(LoadStartupMicCalibration(program.string() + "/"));
    // With a stored name that leads nowhere, the program's flat file (1 dB) is taken although the
    // public folder still has its own (2 dB). Without a stored name the public one was used.
    EXPECT_EQ(Calibration().MicCalFileName, (program / "flat96k0dB.kvm").string());
    EXPECT_NEAR(Calibration().SensFactor.load(), 1.0, 1e-12);

    if (old)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

// When neither the remembered file nor its copy in the public folder is taken, the operator is told
// which files and what calibration measures instead; a start that finds its file says nothing.
TEST_F(MicCalibrationTest, StartupNamesTheFilesNotTakenAndTheCalibrationInForce) {
    const fs::path home = dir / "home";
    const fs::path program = dir / "program";
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    const fs::path pub = home / "Kelvora";
    const std::string stored = (dir / "7654321.kvm").string();
    const std::string copy = (pub / "7654321.kvm").string();
    const std::string flat = (program / "flat96k0dB.kvm").string();
    const std::string good = "\"Sens 3dB\"\n100 0\n1000 0\n";
    const std::string bad = "\"x\"\n100 1\n100 2\n";
    // Gone means that no file is written. Inside this test the enumerator Good hides the fixture's
    // method of that name.
    enum File { Gone, Good, Bad };
    struct Case {
        const char* what;
        File copy, stored, flat;
        std::string inForce;            // MicCalFileName afterwards
        std::vector<std::string> lines; // the notice's lines; none: no notice
    };
    const std::string flatLine = "Calibration in force: " + flat + " (S/N: flat96k0dB)";
    const std::string noneLine = "Calibration in force: none (levels are not corrected for the microphone)";
    // The files are tried in the order copy in the public folder, stored path, program's flat
    // file. The notice lists the first two with the reason each was passed over, then what is in
    // force. A refused copy does not end the search, as the last case shows.
    const std::vector<Case> cases = {
        {"the copy", Good, Gone, Good, copy, {}},
        {"the stored file", Gone, Good, Good, stored, {}},
        {"both gone: the flat file",
         Gone,
         Gone,
         Good,
         flat,
         {copy + ": not found", stored + ": not found", flatLine}},
        {"nothing at all", Gone, Gone, Gone, "", {copy + ": not found", stored + ": not found", noneLine}},
        {"the copy refused", Bad, Gone, Good, flat, {copy + ": refused", stored + ": not found", flatLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ResetMicState();
        fs::remove_all(home);
        fs::remove_all(program);
        fs::create_directories(pub);
        fs::create_directories(program);
        // The stored file lies outside the two folders just wiped, so it needs its own removal;
        // removing a file that is not there is no error.
        fs::remove(stored);
        const auto put = [&](File f, const std::string& path) {
            if (f != Gone) std::ofstream(path) << (f == Good ? good : bad);
        };
        put(c.copy, copy);
        put(c.stored, stored);
        put(c.flat, flat);
        ASSERT_TRUE(IniFile(pub / "Kelvora.ini").WriteString("MicPars", "LastMicFileName", stored));
        const std::size_t before = host.messages().size();
        EXPECT_EQ(LoadStartupMicCalibration(program.string() + "/"), !c.inForce.empty());
        EXPECT_EQ(Calibration().MicCalFileName, c.inForce);
        std::vector<std::string> notices;
        // Filtered by notice name, because a refused file can add a rejection notice of its own to
        // the same list.
        for (std::size_t i = before; i < host.messages().size(); ++i)
            if (host.messages()[i].starts_with(EngineNoticeName(EngineNotice::CalibrationFileMissing)))
                notices.push_back(host.messages()[i]);
        if (c.lines.empty()) {
            // The message is evaluated only when the check fails, that is when the list has an
            // element, so front() is never called on an empty one.
            EXPECT_TRUE(notices.empty()) << notices.front();
            continue;
        }
        ASSERT_EQ(notices.size(), 1u);
        for (const std::string& line : c.lines)
            EXPECT_NE(notices[0].find(line), std::string::npos) << line << "\nin: " << notices[0];
    }
    // No stored name and no flat file in the public folder: a first start, nothing to tell.
    test::ResetMicState();
    IniFile(pub / "Kelvora.ini").WriteString("MicPars", "LastMicFileName", "");
    const std::size_t before = host.messages().size();
    // The program folder still holds a good flat file from the last case, yet nothing is loaded:
    // with no stored name that file is not tried.
    EXPECT_FALSE(LoadStartupMicCalibration(program.string() + "/"));
    EXPECT_EQ(host.messages().size(), before);

    // Unset and set to nothing are different states, so the variable is removed again if it did
    // not exist before.
    if (old)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace kel
