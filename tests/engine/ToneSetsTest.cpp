// The generator's and the multitone's waveforms (phase precision over long runs, spacing, slope and
// peak of the multitone), the loading of the built-in tone sets, and the stimulus recorder with its
// hand-shake at cancel (run under ThreadSanitizer too).
#include "HeadlessHost.h"

#include "dsp/FFT.h"
#include "dsp/RateConfig.h"
#include "engine/devices/PlayState.h"
#include "engine/stimuli/Generator.h"
#include "engine/stimuli/OutputBlock.h"
#include "engine/stimuli/StimulusState.h"
#include "engine/stimuli/ToneSets.h"
#include "engine/streaming/WaveStreaming.h"
#include "io/WavFile.h"
#include "support/EngineState.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace kel {
namespace {

constexpr long double kTwoPiL = 2.0L * std::numbers::pi_v<long double>;

// The phase of f Hz at sample n, reduced to [0, 2 pi), in long double.
long double ExactPhase(long double f, long double fs, long long n) {
    const long double cycles = f * static_cast<long double>(n) / fs;
    return (cycles - std::floor(cycles)) * kTwoPiL;
}

// Distance of two angles on the circle.
double AngleError(long double a, long double b) {
    long double d = std::fmod(std::fabs(a - b), kTwoPiL);
    return static_cast<double>(std::min(d, kTwoPiL - d));
}

TEST(GeneratorPhase, StaysExactOverWeekLongRuns) {
    const long long starts[] = {0, 1000003, (1LL << 31) - 7, (1LL << 33) + 11, (1LL << 40) + 5};
    for (int fs : {48000, 96000}) {
        for (double f : {55.0, 997.3, 1000.0, 12345.678, 19999.9}) {
            const TonePhase p = TonePhase::Of(f, fs);
            for (long long n0 : starts) {
                for (long long n = n0; n < n0 + 64; n += 7) {
                    const double ph = p.RadiansAt(n);
                    ASSERT_GE(ph, 0.0);
                    ASSERT_LT(ph, 2.0 * std::numbers::pi);
                    ASSERT_LT(AngleError(ph, ExactPhase(f, fs, n)), 1e-6) << fs << " " << f << " " << n;
                }
            }
        }
    }
}

TEST(GeneratorPhase, SamplesFollowTheLongDoubleWaveform) {
    GeneratorSettings s;
    s.Tone1On = true;
    s.Tone1Type = 1; // square: harmonics 1, 3, 5 at 3 kHz and 48 kHz
    s.Tone1Freq = 3000.0;
    s.Tone2On = true;
    s.Tone2Freq = 440.5;
    s.Tone2Gain = 0.5;
    for (int fs : {48000, 96000}) {
        const int k = fs / 48000;
        const GeneratorPlan plan = MakeGeneratorPlan(s, fs, k);
        EXPECT_EQ(plan.Count, 1 + (fs == 48000 ? 3 : 7));
        for (long long n0 : {0LL, (1LL << 33) + 3}) {
            for (long long n = n0; n < n0 + 200; ++n) {
                long double ref = 0.5L * std::sin(ExactPhase(440.5L, fs, n));
                double a = 1.0;
                for (int h = 1; h < 16 && h * 3000.0 <= 20000.0 * k; h += 2) {
                    if (h > 9) a *= 0.85;
                    ref += std::sin(ExactPhase(3000.0L * h, fs, n)) * a / h;
                }
                ASSERT_NEAR(GeneratorSample(plan, n), static_cast<double>(ref), 2e-6) << fs << " " << n;
            }
        }
    }
    // Both tones off: silence.
    EXPECT_EQ(MakeGeneratorPlan(GeneratorSettings{}, 48000, 1).Count, 0);
    EXPECT_EQ(GeneratorSample(MakeGeneratorPlan(GeneratorSettings{}, 48000, 1), 12345), 0.0);
}

TEST(Multitone, RandomPhaseIsInItsRange) {
    std::mt19937 rng(7);
    double lo = 10, hi = -10;
    for (int i = 0; i < 100000; ++i) {
        const double p = RandomPhase(rng);
        ASSERT_GE(p, -std::numbers::pi);
        ASSERT_LT(p, std::numbers::pi);
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    EXPECT_LT(lo, -3.1);
    EXPECT_GT(hi, 3.1);
}

// Amplitudes of the tones of a set as the project's FFT sees them: 262144 samples of the output
// through a flat-top window, the largest bin near each tone.
std::vector<double> MeasuredAmplitudes(const MultitoneSet& set, const DataArray& freqs, int fs) {
    const RateConfig rc = MakeRateConfig(fs);
    const std::size_t n = 262144u * static_cast<std::size_t>(rc.RateFactor);
    DataArray re(n), im(n);
    const double a[5] = {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
    for (std::size_t i = 0; i < n; ++i) {
        const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        const double w = a[0] - a[1] * std::cos(x) + a[2] * std::cos(2 * x) - a[3] * std::cos(3 * x) +
                         a[4] * std::cos(4 * x);
        re[i] = w * MultitoneSample(&set, static_cast<long long>(i));
    }
    EXPECT_TRUE(FFTReal(re, im, rc));
    std::vector<double> amps;
    for (double f : freqs) {
        const long bin = std::lround(f * static_cast<double>(n) / fs);
        double m = 0;
        for (long b = bin - 3; b <= bin + 3; ++b)
            m = std::max(m, std::hypot(re[static_cast<std::size_t>(b)], im[static_cast<std::size_t>(b)]));
        amps.push_back(2.0 * m / (static_cast<double>(n) * a[0]));
    }
    return amps;
}

TEST(Multitone, SpacingSlopeAndPeak) {
    struct Case {
        MultitoneRequest req;
        int fs;
        double lastDB;
    };
    const Case cases[] = {{{40, 100.0, 10000.0, true}, 48000, -20.0},
                          {{20, 30.0, 15000.0, false}, 48000, 0.0},
                          {{40, 10000.0, 100.0, true}, 96000, -20.0}}; // the band's ends swapped
    for (const Case& c : cases) {
        MultitoneRequest r = c.req;
        MultitoneSet set;
        DataArray freqs;
        std::mt19937 rng(1);
        const double peak = GenerateMultitone(r, c.fs, rng, set, freqs);
        ASSERT_EQ(freqs.size(), static_cast<std::size_t>(c.req.Tones));
        EXPECT_DOUBLE_EQ(r.LowFreq, std::min(c.req.LowFreq, c.req.HighFreq));
        const double spacing = std::log2(r.HighFreq / r.LowFreq) / (r.Tones - 1);
        for (std::size_t i = 1; i < freqs.size(); ++i)
            ASSERT_NEAR(std::log2(freqs[i] / freqs[i - 1]), spacing, 1e-12);
        EXPECT_NEAR(freqs.back(), r.HighFreq, 1e-6 * r.HighFreq);
        EXPECT_NEAR(set.Scale * peak, 0.707, 1e-12);
        EXPECT_EQ(set.Tones[0].Phase, 0.0);
        EXPECT_NEAR(20.0 * std::log10(set.Tones.back().Amplitude), c.lastDB, 0.05);

        // The scaled sum peaks at 0.707 over the search length.
        double top = 0;
        for (int i = 0; i < MultitonePeakLength(c.fs); ++i)
            top = std::max(top, std::abs(MultitoneSample(&set, i)));
        EXPECT_NEAR(top, 0.707, 1e-9);

        const std::vector<double> amps = MeasuredAmplitudes(set, freqs, c.fs);
        for (std::size_t i = 0; i < amps.size(); ++i) {
            const double expected = 20.0 * std::log10(set.Tones[i].Amplitude / set.Tones[0].Amplitude);
            ASSERT_NEAR(20.0 * std::log10(amps[i] / amps[0]), expected, 0.05) << i;
        }
        EXPECT_NEAR(amps[0], set.Scale, 0.01 * set.Scale);
    }
}

TEST(Multitone, EqualEndsGiveOneToneWithoutNaN) {
    for (int count : {40, 0, -3}) {
        MultitoneRequest r{count, 1000.0, 1000.0, true};
        MultitoneSet set;
        DataArray freqs;
        std::mt19937 rng(3);
        const double peak = GenerateMultitone(r, 48000, rng, set, freqs);
        EXPECT_EQ(r.Tones, 1);
        ASSERT_EQ(freqs.size(), 1u);
        EXPECT_DOUBLE_EQ(freqs[0], 1000.0);
        EXPECT_NEAR(peak, 1.0, 1e-12);
        EXPECT_TRUE(std::isfinite(set.Scale));
        EXPECT_NEAR(MultitoneSample(&set, 48), 0.707, 1e-9); // whole cycles of 1 kHz
    }
}

// Every tone of a generated multitone is one the rate plays: the band stops at 20 kHz x RateFactor, so
// no tone comes out as its alias (40 kHz at 48 kHz would play at 8 kHz, inside the band left out).
TEST(Multitone, BandStopsWhereTheRateStopsPlaying) {
    struct Case {
        int fs;
        double low, high;
        int tones;
        double playedLow, playedHigh;
        int playedTones;
    } cases[] = {
        {48000, 1000.0, 40000.0, 8, 1000.0, 20000.0, 8},
        {44100, 30000.0, 100.0, 4, 100.0, 20000.0, 4},
        {48000, 40000.0, 30000.0, 5, 20000.0, 20000.0, 1},
        {96000, 1000.0, 40000.0, 8, 1000.0, 40000.0, 8},
    };
    for (const Case& c : cases) {
        MultitoneRequest r{c.tones, c.low, c.high, false};
        MultitoneSet set;
        DataArray freqs;
        std::mt19937 rng(2);
        GenerateMultitone(r, c.fs, rng, set, freqs);
        EXPECT_EQ(r.LowFreq, c.playedLow) << c.fs << " " << c.high;
        EXPECT_EQ(r.HighFreq, c.playedHigh) << c.fs << " " << c.high;
        ASSERT_EQ(freqs.size(), static_cast<std::size_t>(c.playedTones));
        EXPECT_NEAR(freqs.back(), c.playedHigh, 1e-6 * c.playedHigh);
        EXPECT_LT(set.Tones.back().Omega / (2.0 * std::numbers::pi), c.fs / 2.0);
    }
}

// A data folder of its own for the duration of a test.
class DataFolder {
public:
    explicit DataFolder(const std::string& dir) : dir_(dir) {
        if (const char* old = std::getenv("KELVORA_DATA_DIR")) saved_ = old;
        std::filesystem::create_directories(dir_);
        ::setenv("KELVORA_DATA_DIR", dir_.c_str(), 1);
    }
    ~DataFolder() {
        if (saved_)
            ::setenv("KELVORA_DATA_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("KELVORA_DATA_DIR");
        std::filesystem::remove_all(dir_);
    }
    std::string Path() const { return dir_ + "/"; }

private:
    std::string dir_;
    std::optional<std::string> saved_;
};

TEST(ToneSetLoading, BuiltInSetsLoadAndPlayWhatTheyExclude) {
    // The sets generated into the build's data folder: the table's spectrum holds the listed tones.
    test::HeadlessHost host;
    for (const char* name : BuiltInToneSets) {
        ASSERT_TRUE(LoadToneSet(name)) << name;
        ToneSetState& ts = Stimulus().toneSets;
        EXPECT_TRUE(ts.ToneSetLoaded.load());
        EXPECT_TRUE(ts.ToneSetPlay.load());
        const auto freqs = ts.ToneSetFreqs.load();
        const auto table = ts.ToneSetTable.load();
        ASSERT_TRUE(freqs && table);
        EXPECT_EQ(freqs->size(), std::string(name).find("40") != std::string::npos ? 40u : 20u);
        // Each listed tone sits on a whole number of cycles of the table, so the loop has no seam.
        const double n = static_cast<double>(table->size());
        for (double f : *freqs) {
            const double cycles = f * n / 48000.0;
            ASSERT_NEAR(cycles, std::round(cycles), 1e-6) << name << " " << f;
        }
        double peak = 0;
        for (double v : *table) peak = std::max(peak, std::abs(v));
        EXPECT_NEAR(peak, 0.707, 0.001);
    }
}

TEST(ToneSetLoading, AMissingOrBrokenSetKeepsTheSetInUse) {
    test::HeadlessHost host;
    test::RecordingReporter reporter;
    ToneSetState& ts = Stimulus().toneSets;
    auto before = std::make_shared<const DataArray>(DataArray{100.0, 200.0});
    ts.ToneSetFreqs.store(before);
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("kel_tonesets_" + std::to_string(::getpid()))).string();
    DataFolder data(dir);
    // Missing WAV; then a WAV with a list whose third number equals the second; then a list with a file
    // that is no WAV. A file that is there is named with what is wrong with it.
    std::ofstream(data.Path() + "Broken.fli") << "100\n200\n200\n";
    EXPECT_FALSE(LoadToneSet("Broken"));
    std::vector<std::int16_t> samples(4800, 1000);
    ASSERT_TRUE(WriteWavFile(data.Path() + "Broken.wav", samples.data(), 9600, 1, 48000, 16));
    EXPECT_FALSE(LoadToneSet("Broken"));
    std::ofstream(data.Path() + "NoWave.fli") << "100\n200\n";
    std::ofstream(data.Path() + "NoWave.wav") << "100\n200\n";
    EXPECT_FALSE(LoadToneSet("NoWave"));
    EXPECT_FALSE(ts.ToneSetLoaded.load());
    EXPECT_EQ(ts.ToneSetFreqs.load(), before);
    EXPECT_EQ(reporter.messages,
              (std::vector<std::string>{
                  ToneSetMissingText,
                  "Tone Set file \"" + data.Path() +
                      "Broken.fli\" cannot be used, cannot load: line 3: 200 Hz is not above the tone before "
                      "it (200 Hz)",
                  "Tone Set file \"" + data.Path() +
                      "NoWave.wav\" cannot be used, cannot load: not a RIFF WAVE file"}));
    // Put right, it loads.
    std::ofstream(data.Path() + "Broken.fli") << "100\n200\n300\n";
    EXPECT_TRUE(LoadToneSet("Broken"));
    EXPECT_EQ(*ts.ToneSetFreqs.load(), (DataArray{100.0, 200.0, 300.0}));
    EXPECT_EQ(ts.ToneSetTable.load()->size(), 4800u);
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        PublishSampleRate(48000);
        Playback().MeasMode = MeasMode::Spectrum;
        Playback().PlayLevelGain = 0.5;
        Stimulus().generator.GenTone1On = true;
        Stimulus().generator.GenTone1Freq = 1000.0;
    }
    std::vector<std::uint32_t> words = std::vector<std::uint32_t>(OutBufferPairs);
    test::HeadlessHost host;
};

TEST_F(RecorderTest, RecordsTheTargetAndAtMostOneMore) {
    StimulusRecorder& rec = Stimulus().recorder;
    for (int target : {48000, 48001, 7}) {
        rec.Arm(target);
        int buffers = 0;
        while (rec.WavRecActive.load() && buffers < 100) {
            FillOutputBlock(words.data());
            ++buffers;
        }
        EXPECT_TRUE(rec.WavRecDone.load());
        EXPECT_GE(rec.WavRecCount.load(), target);
        EXPECT_LE(rec.WavRecCount.load(), target + 1);
        const auto posted = host.takePosted();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].event, EngineEvent::WavRecordingDone);
    }
    // The samples are the ones played.
    rec.Arm(10);
    Stimulus().output.ToneSampleIndex = 0;
    FillOutputBlock(words.data());
    EXPECT_EQ(rec.WavRecBuffer[2], static_cast<std::int16_t>(words[1] & 0xFFFFu));
    EXPECT_EQ(rec.WavRecBuffer[3], static_cast<std::int16_t>(words[1] >> 16));
    host.takePosted();
}

TEST_F(RecorderTest, FinishKeepsWhatWasRecorded) {
    StimulusRecorder& rec = Stimulus().recorder;
    rec.Arm(48000 * 10);
    FillOutputBlock(words.data());
    FillOutputBlock(words.data());
    rec.WavRecFinish = true;
    FillOutputBlock(words.data());
    EXPECT_TRUE(rec.WavRecDone.load());
    EXPECT_FALSE(rec.WavRecActive.load());
    EXPECT_EQ(rec.WavRecCount.load(), 2 * 2730);
    EXPECT_EQ(host.takePosted().size(), 1u);
}

// The output path keeps filling buffers on its own thread while the window starts and cancels
// recordings; a cancel frees the buffer only after the output path let go of it.
TEST_F(RecorderTest, CancelWhileRecordingIsAHandShake) {
    StimulusRecorder& rec = Stimulus().recorder;
    std::atomic<bool> stop{false};
    std::thread output([&] {
        std::vector<std::uint32_t> w(OutBufferPairs);
        while (!stop.load()) FillOutputBlock(w.data());
    });
    for (int i = 0; i < 200; ++i) {
        rec.Arm(48000 * 60);
        std::this_thread::sleep_for(std::chrono::microseconds(200 + 37 * (i % 7)));
        rec.Release();
        EXPECT_TRUE(rec.WavRecBuffer.empty());
        EXPECT_FALSE(rec.WavRecActive.load());
    }
    stop = true;
    output.join();
    EXPECT_TRUE(host.takePosted().empty());
}

} // namespace
} // namespace kel
