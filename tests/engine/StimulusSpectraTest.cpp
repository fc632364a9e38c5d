/*
 * Checks that each stimulus and its published inverse spectrum cancel to a single impulse, and how
 * loading reacts to its input files. LoadStimuli or a MakeInverse function fills the shared
 * Stimulus() state for the current rate; ExpectSingleImpulse then multiplies spectrum and inverse
 * through Deconvolved and transforms the product back. File tests first redirect the data folder
 * to a temporary one, then write or copy files, then load. Fatal notices are read from the host's
 * messages and file reader reports from the reporter. The reference correction survives from one
 * load to the next, so the fixture clears its flag around each test.
 */
#include "HeadlessHost.h"
#include "support/RecordingReporter.h"

#include "dsp/ErrorReporter.h"
#include "dsp/FFT.h"
#include "dsp/LogSweep.h"
#include "dsp/RateConfig.h"
#include "engine/stimuli/StimulusSpectra.h"
#include "io/Paths.h"
#include "io/WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace kel {
namespace {
namespace fs = std::filesystem;
using cd = std::complex<double>;

// The product of a stimulus's spectrum with a deconvolution spectrum, bins 0..N/2.
std::vector<cd> Deconvolved(const DataArray& stimulus, const FDomArray& inverse) {
    DataArray re = stimulus, im(stimulus.size(), 0.0);
    FFTKernel(re.data(), im.data(), *MakeSineTable(static_cast<int>(re.size())), true);
    // The inverse sets the number of bins, so it must not hold more than the stimulus has samples.
    std::vector<cd> p(inverse.Re.size());
    for (std::size_t k = 0; k < p.size(); ++k) p[k] = cd(re[k], im[k]) * cd(inverse.Re[k], inverse.Im[k]);
    return p;
}

// Checks that stimulus * inverse is Gain in every bin from fLow to fHigh (error at least 120 dB down),
// that bin 0 is 0, and that the circular response is one impulse at sample 0.
void ExpectSingleImpulse(const DataArray& stimulus, const SharedSpectrum& inverse, double gain, double rate,
                         double fLow, double fHigh) {
    // A failed ASSERT leaves only this helper, and the calling test goes on with its next
    // statement.
    ASSERT_TRUE(inverse);
    const std::size_t n = stimulus.size();
    ASSERT_EQ(inverse->Re.size(), n / 2 + 1);
    ASSERT_EQ(inverse->Im.size(), n / 2 + 1);
    EXPECT_EQ(inverse->Re[0], 0.0);
    EXPECT_EQ(inverse->Im[0], 0.0);
    const auto p = Deconvolved(stimulus, *inverse);
    double worst = 0.0;
    for (std::size_t k = 1; k < p.size(); ++k) {
        const double f = static_cast<double>(k) * rate / n;
        // The error is relative to the gain, so the same limit serves the long sweep, whose gain
        // is 1 / LongSweepInverseDivisor.
        if (f >= fLow && f <= fHigh) worst = std::max(worst, std::abs(p[k] - gain) / gain);
    }
    EXPECT_LT(worst, 1e-6);

    DataArray re(n, 0.0), im(n, 0.0);
    for (std::size_t k = 0; k < p.size(); ++k) {
        re[k] = p[k].real();
        im[k] = p[k].imag();
        // The upper half gets the complex conjugates, which makes the response real. Bins 0 and
        // n/2 have no partner: with n = 32768, bin 1 is mirrored to 32767 while 16384 would land
        // on itself.
        if (k > 0 && k < n / 2) {
            re[n - k] = p[k].real();
            im[n - k] = -p[k].imag();
        }
    }
    FFTKernel(re.data(), im.data(), *MakeSineTable(static_cast<int>(n)), false);
    std::size_t at = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (std::fabs(re[i]) > std::fabs(re[at])) at = i;
    EXPECT_EQ(at, 0u);
    // The inverse transform does not divide by n, so n bins of value gain add up to gain * n at
    // sample 0. The empty bin 0 takes away just 1/n of that, well within the tolerance. The sum
    // also covers bins outside fLow..fHigh.
    EXPECT_NEAR(re[0] / (gain * n), 1.0, 1e-3);
}

class StimulusSpectraTest : public ::testing::Test {
protected:
    void SetUp() override {
        Stimulus().RefCorrectionLoaded = false;
        PublishSampleRate(48000);
        // Read before a test changes KELVORA_DATA_DIR, so dataDir_ keeps naming the folder with
        // the generated files.
        GetProgramDataFolder(dataDir_);
        dir_ = fs::temp_directory_path() / ("kelvora_stimuli_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        if (const char* env = std::getenv("KELVORA_DATA_DIR")) savedEnv_ = env;
    }
    void TearDown() override {
        // An originally unset variable is removed again and not set to an empty string, so later
        // tests find the environment as it was.
        if (savedEnv_)
            setenv("KELVORA_DATA_DIR", savedEnv_->c_str(), 1);
        else
            unsetenv("KELVORA_DATA_DIR");
        fs::remove_all(dir_);
        Stimulus().RefCorrectionLoaded = false;
        PublishSampleRate(48000);
    }
    // Points the data folder at the temporary folder, with copies of the named generated files.
    void UseTempData(std::initializer_list<const char*> copies) {
        // The name is appended without a separator, so dataDir_ has to end with one.
        for (const char* name : copies)
            fs::copy_file(dataDir_ + name, dir_ / name, fs::copy_options::overwrite_existing);
        setenv("KELVORA_DATA_DIR", dir_.string().c_str(), 1);
    }
    // Replaces any earlier text and closes the file at once. It has an effect on loading only
    // after UseTempData has redirected the folder.
    void WriteReference(const std::string& text) { std::ofstream(dir_ / "IPS.kvr") << text; }

    test::HeadlessHost host_;
    test::RecordingReporter reporter_;
    std::string dataDir_;
    fs::path dir_;
    std::optional<std::string> savedEnv_;
};

TEST_F(StimulusSpectraTest, At48kTheNoiseAndTheBlockSweepDeconvolveToOneImpulse) {
    ASSERT_TRUE(LoadStimuli()) << (host_.messages().empty() ? "" : host_.messages()[0]);
    const SharedStimulus noise = Stimulus().PinkNoiseSamples.load();
    ASSERT_TRUE(noise);
    EXPECT_EQ(noise->size(), 32768u);
    ExpectSingleImpulse(*noise, Stimulus().StimSpectrumA.load(), 1.0, 48000, 1.0, 24000.0);
    const SharedStimulus sweep = Stimulus().StimulusBufA.load();
    ASSERT_TRUE(sweep);
    ASSERT_EQ(sweep->size(), 32768u);
    // The last 9600 samples, 0.2 s at 48000 Hz, are silent.
    EXPECT_TRUE(std::all_of(sweep->end() - 9600, sweep->end(), [](double v) { return v == 0.0; }));
    ExpectSingleImpulse(*sweep, Stimulus().StimSpectrumB.load(), 1.0, 48000, 1.0, 24000.0);
    EXPECT_FALSE(Stimulus().RefCorrectionLoaded.load()); // no reference correction at 48 kHz

    const auto bins = Stimulus().BinFreqs.load();
    ASSERT_TRUE(bins);
    // One entry fewer than the spectra, which also hold the bin at N/2.
    ASSERT_EQ(bins->size(), 16384u);
    // 1000.48828125 Hz, exact in a double because the divisor is a power of two.
    EXPECT_EQ((*bins)[683], 683 * 48000.0 / 32768.0);
    EXPECT_TRUE(CurrentRate()->StimuliLoaded);
    EXPECT_DOUBLE_EQ(CurrentRate()->SweepTimeScale[0], 242944.0 / 48000.0);
    EXPECT_EQ(CurrentRate()->SweepLength.Len, 242944);
    EXPECT_NE(Stimulus().SweepStimulusBuilder.load(), nullptr);
    EXPECT_TRUE(host_.messages().empty());
}

TEST_F(StimulusSpectraTest, LongAndShortSweepInverses) {
    MakeInverseSweep();
    const SharedStimulus sweep = Stimulus().SweepStimulus.load();
    ASSERT_TRUE(sweep);
    ASSERT_EQ(sweep->size(), 262144u);
    ExpectSingleImpulse(*sweep, Stimulus().InvSweepSpectrum.load(), 1.0 / LongSweepInverseDivisor, 48000, 1.0,
                        24000.0);

    MakeInverseShortSweep();
    DataArray shortSweep;
    GenerateShortLogSweep(shortSweep, 131072, 48000, 750.0, 2400);
    // The check stops at 700 Hz, short of the 750 Hz passed to the sweep generator.
    ExpectSingleImpulse(shortSweep, Stimulus().InvShortSweepSpectrum.load(), 1.0, 48000, 1.0, 700.0);

    // The builders the output path runs.
    BuildShortSweepStimulus();
    // Sample for sample the same, since the inverse above fits only the sweep it was made from.
    EXPECT_EQ(*Stimulus().ShortSweepStimulus.load(), shortSweep);
}

TEST_F(StimulusSpectraTest, At96kTheNeutralReferenceLeavesTheSweepInverse) {
    PublishSampleRate(96000);
    ASSERT_TRUE(LoadStimuli()) << (host_.messages().empty() ? "" : host_.messages()[0]);
    EXPECT_EQ(Stimulus().PinkNoiseSamples.load()->size(), 65536u);
    ExpectSingleImpulse(*Stimulus().PinkNoiseSamples.load(), Stimulus().StimSpectrumA.load(), 1.0, 96000, 1.0,
                        48000.0);
    ExpectSingleImpulse(*Stimulus().StimulusBufA.load(), Stimulus().StimSpectrumB.load(), 1.0, 96000, 1.0,
                        48000.0);
    ASSERT_TRUE(Stimulus().RefCorrectionLoaded.load());
    const auto ref = Stimulus().RefInvSpectrum.load();
    const auto b = Stimulus().StimSpectrumB.load();
    ASSERT_EQ(ref->Re.size(), b->Re.size());
    for (std::size_t k = 0; k < b->Re.size(); ++k) {
        // The tolerance follows the magnitude of the whole bin, because one part alone can be
        // close to zero.
        ASSERT_NEAR(ref->Re[k], b->Re[k], 1e-12 * std::abs(cd(b->Re[k], b->Im[k]))) << k;
        ASSERT_NEAR(ref->Im[k], b->Im[k], 1e-12 * std::abs(cd(b->Re[k], b->Im[k]))) << k;
    }
    // Not twice the 48 kHz length, which would be 485888, so the length cannot be scaled from one
    // rate to the other.
    EXPECT_EQ(CurrentRate()->SweepLength.Len, 514656);
}

TEST_F(StimulusSpectraTest, ReferenceCorrectionFromTheFile) {
    PublishSampleRate(96000);
    UseTempData({"Pink65_96k.wav"});
    // Twice the amplitude and a quarter turn everywhere.
    WriteReference(
        "\"h1\"\n\"h2\"\n1\t6.0205999\t90\n100\t6.0205999\t90\n10000\t6.0205999\t90\n48000\t6.0205999\t90\n");
    ASSERT_TRUE(LoadStimuli());
    const auto ref = Stimulus().RefInvSpectrum.load();
    const auto b = Stimulus().StimSpectrumB.load();
    EXPECT_EQ(ref->Re[0], 0.0);
    EXPECT_EQ(ref->Im[0], 0.0);
    for (std::size_t k = 1; k < b->Re.size(); k += 97) {
        // 6.0206 dB is a factor of 2 and 90 degrees a factor of j, so the correction multiplies
        // the sweep inverse by 2j.
        const cd want = cd(b->Re[k], b->Im[k]) * cd(0.0, 2.0);
        EXPECT_LT(std::abs(cd(ref->Re[k], ref->Im[k]) - want), 1e-6 * std::abs(want)) << k;
    }

    // The correction is built once per run.
    WriteReference("\"h1\"\n1 0 0\n10 0 0\n100 0 0\n");
    ASSERT_TRUE(LoadStimuli());
    // Comparing pointers shows that the second load kept the same object; a rebuild from the flat
    // file would have stored another.
    EXPECT_EQ(Stimulus().RefInvSpectrum.load(), ref);
}

TEST_F(StimulusSpectraTest, RejectedReferenceFileCountsAsFlat) {
    PublishSampleRate(96000);
    UseTempData({"Pink65_96k.wav"});
    const struct {
        const char* text;
        std::vector<std::string> messages; // the reader's own report
    } cases[] = {{"\"h\"\n100 1 0\n100 2 0\n", {"file load error! -- IPS\r\nline 3: the frequency repeats"}},
                 {"\"only text\"\n", {}}};
    for (const auto& c : cases) {
        // Without this the second case would keep the correction of the first and never read its
        // file.
        Stimulus().RefCorrectionLoaded = false;
        reporter_.messages.clear();
        WriteReference(c.text);
        ASSERT_TRUE(LoadStimuli());
        const auto ref = Stimulus().RefInvSpectrum.load();
        const auto b = Stimulus().StimSpectrumB.load();
        // Exact equality: a flat reference leaves the values untouched, without rounding from a
        // multiplication.
        EXPECT_EQ(ref->Re, b->Re);
        EXPECT_EQ(ref->Im, b->Im);
        EXPECT_EQ(reporter_.messages, c.messages);
    }
    EXPECT_TRUE(host_.messages().empty());
}

TEST_F(StimulusSpectraTest, MissingReferenceAt96kEndsTheProgram) {
    PublishSampleRate(96000);
    // The noise file is copied so that the missing IPS.kvr is the only reason for the load to
    // fail. Unlike a rejected file, an absent one is fatal.
    UseTempData({"Pink65_96k.wav"});
    EXPECT_FALSE(LoadStimuli());
    ASSERT_FALSE(host_.messages().empty());
    EXPECT_EQ(host_.messages().back(),
              std::string("FATAL: ") + EngineNoticeName(EngineNotice::ReferenceFileMissing));
}

TEST_F(StimulusSpectraTest, NoiseFileOfTheWrongLengthOrRateIsRefused) {
    UseTempData({});
    auto writeNoise = [&](int frames, int rate) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(frames) * 2, 0);
        // Sets the high byte of each little-endian 16-bit sample, giving values from 0 to 1536, so
        // the file is not silent and differs from a good one in length or rate.
        for (int i = 0; i < frames; ++i) bytes[2 * i + 1] = static_cast<unsigned char>(i % 7);
        ASSERT_TRUE(WriteWavFile((dir_ / "Pink32TD.wav").string(), bytes.data(), frames * 2, 1, rate, 16));
    };
    const struct {
        const char* what;
        int frames, rate; // frames 0: no file
    } cases[] = {
        {"missing", 0, 0}, {"short", 16384, 48000}, {"long", 65536, 48000}, {"other rate", 32768, 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of the previous case; fs::remove accepts that there is none.
        fs::remove(dir_ / "Pink32TD.wav");
        if (c.frames > 0) writeNoise(c.frames, c.rate);
        // Cleared first, so that the null check at the end proves the refused file published no
        // spectrum.
        Stimulus().StimSpectrumA.store(nullptr);
        // Messages pile up over the cases, so each one must add exactly one.
        const std::size_t before = host_.messages().size();
        EXPECT_FALSE(LoadStimuli());
        ASSERT_EQ(host_.messages().size(), before + 1);
        EXPECT_EQ(host_.messages().back(),
                  std::string("FATAL: ") + EngineNoticeName(EngineNotice::NoiseFileMissing));
        EXPECT_FALSE(Stimulus().StimSpectrumA.load());
    }
}

TEST(InverseSpectrum, EmptyBinsGetNoGain) {
    // Bin 3 holds nothing, bin 5 only rounding noise: neither may become a huge gain.
    const int n = 16;
    DataArray re(n, 1.0), im(n, 0.5);
    re[3] = im[3] = re[n - 3] = im[n - 3] = 0.0;
    // Inverted plainly, 1e-9 would give a gain of 1e9. The mirrored bins are set too, to keep the
    // spectrum that of a real signal.
    re[5] = re[n - 5] = 1e-9;
    im[5] = im[n - 5] = 0.0;
    FDomArray inv;
    InverseSpectrum(re, im, 1.0, inv);
    ASSERT_EQ(inv.Re.size(), 9u);
    // Bin 0 is zero although its input is 1 + 0.5j: the constant part is dropped whatever it
    // holds.
    for (int k : {0, 3, 5}) {
        EXPECT_EQ(inv.Re[k], 0.0) << k;
        EXPECT_EQ(inv.Im[k], 0.0) << k;
    }
    // The inverse is the conjugate over the squared magnitude: 1 + 0.25 = 1.25, which gives 0.8
    // and -0.4.
    EXPECT_DOUBLE_EQ(inv.Re[1], 1.0 / 1.25);
    EXPECT_DOUBLE_EQ(inv.Im[1], -0.5 / 1.25);
    // Parts of unequal length give an empty result, which also replaces the nine bins left from
    // the call before.
    InverseSpectrum(DataArray(8, 1.0), DataArray(4, 0.0), 1.0, inv);
    EXPECT_TRUE(inv.Re.empty());
}

} // namespace
} // namespace kel
