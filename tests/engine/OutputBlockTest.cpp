/*
 * Checks sample by sample what FillOutputBlock writes into a sound buffer for a given playback
 * state. Each test sets the page, the switches and the gains, stores a source array or turns on a
 * tone, fills one or more buffers and compares the 16-bit samples with value times gain times
 * 24572. The source position and the tone counter live in shared state and carry on from one fill
 * to the next, so a test that needs a known start resets them first. Side effects of a fill, such
 * as level steps, sweep builds, recordings and posted events, are read back from the same shared
 * state and from the headless host.
 */
#include "HeadlessHost.h"

#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "engine/stimuli/OutputBlock.h"
#include "engine/stimuli/ShapedSweeps.h"
#include "engine/stimuli/Stimuli.h"
#include "engine/stimuli/StimulusState.h"
#include "engine/streaming/WaveStreaming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace kel {
namespace {

// The stimulus slots hold shared pointers to constant arrays, so a test changes a source by
// storing a new array, not by editing the one in place.
SharedStimulus Array(DataArray a) {
    return std::make_shared<const DataArray>(std::move(a));
}

class OutputBlockTest : public ::testing::Test {
protected:
    // The neutral state puts the gain at 1.0 with no inversion, trim or compression, so a source
    // value of 1.0 comes out as 24572. With the full-band sweep chosen on this page, the tests can
    // feed their samples through StimulusBufA.
    void SetUp() override {
        PublishSampleRate(48000);
        Playback().MeasMode = MeasMode::FrequencyResponse;
        Playback().PlayLevelGain = 1.0;
        Playback().Tone55On = false;
        Playback().PlayLevelFormVisible = false;
        Playback().InvertPlayLevel = false;
        Playback().SweepFullBand = true;
        Playback().ComprState = 0;
        Playback().ComprStep = 0;
        Playback().ComprStepAt = 0;
        Playback().ComprLevelIndex = 0;
        Playback().PowerSweepOn = false;
        Playback().PowerSweepGain = 1.0e-5;
        Playback().DriveTrimGain = 1.0;
        Playback().Use55HzTone = false;
        Playback().OptoBoxVisible = false;
        Playback().PSTFormShown = false;
        Playback().PSTFunction = 0;
        Playback().PSTHigh = false;
        Devices().CalStationVisible = false;
        Playback().PSTToneTable.store(nullptr);
        // The stimuli, the generator, the tone sets, the recorder and the play position start empty
        // in the test's own session.
    }
    // The gains, sources and switches go back to the program's start, so no later test plays with them.
    void TearDown() override {
        // SetUp leaves the frequency-response page selected, so the page has to be set back after
        // this call, not before it.
        SetUp();
        Playback().MeasMode = MeasMode::Spectrum;
    }

    // One buffer, unpacked into its 2730 samples (the low half of each word first).
    std::vector<int> Fill() {
        // Each call gives the next 2730 samples in sequence, so two calls in a row show whether a
        // signal continues smoothly across a buffer boundary.
        FillOutputBlock(words.data());
        std::vector<int> out;
        for (std::uint32_t w : words) {
            out.push_back(static_cast<std::int16_t>(w & 0xFFFFu));
            out.push_back(static_cast<std::int16_t>(w >> 16));
        }
        return out;
    }

    // The filler reads as -16657 and -8531 in the two halves of a word, so a word that the first
    // fill left unwritten cannot pass for silence.
    std::vector<std::uint32_t> words = std::vector<std::uint32_t>(OutBufferPairs, 0xDEADBEEFu);
    test::HeadlessHost host;
};

TEST_F(OutputBlockTest, PackingTruncatesTowardZeroAndSaturates) {
    struct Case {
        double Gain, Value;
        int Expected;
    };
    // Values of 0.9 and 1.9 output steps separate truncation from rounding: they must give 0 and
    // 1, where rounding would give 1 and 2. The last two cases sit on either side of the limit:
    // 1.3336 x 24572 is about 32769.2 and is held at 32767, while 1.3334 x 24572 is about 32764.3
    // and passes as 32764.
    for (const Case& c : {Case{1.0, 1.0, 24572}, Case{1.0, -1.0, -24572}, Case{1.0, 0.9 / 24572.0, 0},
                          Case{1.0, -1.9 / 24572.0, -1}, Case{1.0, 1.9 / 24572.0, 1}, Case{2.0, 1.0, 32767},
                          Case{2.0, -1.0, -32768}, Case{1.0, 1.3336, 32767}, Case{1.0, 1.3334, 32764}}) {
        Playback().PlayLevelGain = c.Gain;
        Stimulus().StimulusBufA.store(Array({c.Value, 0.0}));
        Stimulus().output.StimulusPos = 0;
        const auto s = Fill();
        EXPECT_EQ(s[0], c.Expected) << c.Gain << " x " << c.Value;
        EXPECT_EQ(s[1], 0);
    }
    // The earlier sample in the low half of the word.
    Playback().PlayLevelGain = 1.0;
    Stimulus().StimulusBufA.store(Array({1.0, -1.0}));
    Fill();
    // 24572 is 0x5FFC and -24572 is 0xA004 as 16 bits, so the expected word is 0xA0045FFC.
    EXPECT_EQ(words[0], 24572u | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(-24572)) << 16));
    // Values far outside the range must be limited before they become integers, giving 0x7FFF in
    // the low half and 0x8000 in the high half.
    EXPECT_EQ(PackOutputPair(1e9, -1e9), 0x80007FFFu);
    // NaN must come out as silence; converting it straight to an integer has no defined result in
    // C++.
    EXPECT_EQ(PackOutputPair(std::nan(""), 0.0), 0u);
}

TEST_F(OutputBlockTest, ShortSourcesRepeatWithoutGapsOrRepeats) {
    // Each length tests another wrap. With 5 samples the wrap falls inside a packed pair; with 4,
    // 2730 leaves a remainder of 2, so the second buffer must start at the third sample; with 1,
    // every sample wraps.
    for (int len : {5, 4, 1}) {
        DataArray src;
        for (int i = 0; i < len; ++i) src.push_back((i + 1) / 10.0);
        Stimulus().StimulusBufA.store(Array(src));
        Stimulus().output.StimulusPos = 0;
        std::vector<int> all = Fill();
        const auto second = Fill();
        all.insert(all.end(), second.begin(), second.end());
        for (std::size_t j = 0; j < all.size(); ++j)
            ASSERT_EQ(all[j], static_cast<int>(std::trunc(src[j % len] * 24572.0))) << len << " at " << j;
    }
}

TEST_F(OutputBlockTest, GainSelectionAndPolarity) {
    DataArray src(3000);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = std::sin(0.01 * static_cast<double>(i)) * 0.5;
    struct Case {
        int Page;
        bool PowerSweep;
        int Compr;
        bool Invert;
        double Gain;
    };
    Playback().PlayLevelGain = 0.5;
    Playback().PowerSweepGain = 0.25;
    Playback().DriveTrimGain = 1.5;
    Playback().ComprStep = -1; // a compression run between captures: no level change here
    Stimulus().SweepStimulus.store(Array(DataArray(262144, 0.0)));
    // The expected gains are 0.5 from the play level, 0.25 from the power sweep, 0.5 x 1.5 = 0.75
    // with the drive trim during a compression run, and -(0.25 x 1.5) = -0.375 with all of them
    // and inversion. On page 4 the trim stays out although ComprState is 1.
    for (const Case& c :
         {Case{2, false, 0, false, 0.5}, Case{2, true, 0, false, 0.25}, Case{2, false, 1, false, 0.75},
          Case{2, true, 2, true, -0.375}, Case{4, false, 1, false, 0.5}}) {
        Playback().MeasMode = static_cast<MeasMode>(c.Page);
        Playback().PowerSweepOn = c.PowerSweep;
        Playback().ComprState = c.Compr;
        Playback().InvertPlayLevel = c.Invert;
        // This page plays SweepStimulus, which must have the full 262144 samples at this rate. The
        // test signal fills only its first 3000, enough for the one buffer compared below.
        if (c.Page == 4) {
            DataArray sweep(262144);
            for (std::size_t i = 0; i < src.size(); ++i) sweep[i] = src[i];
            Stimulus().SweepStimulus.store(Array(sweep));
        } else {
            Stimulus().StimulusBufA.store(Array(src));
        }
        Stimulus().output.StimulusPos = 0;
        const auto s = Fill();
        // The odd stride visits samples from both halves of the packed words.
        for (int j = 0; j < 2730; j += 37)
            ASSERT_EQ(s[j], static_cast<int>(std::trunc(src[j] * 24572.0 * c.Gain))) << c.Page << " " << j;
    }
}

TEST_F(OutputBlockTest, SilenceWhenNothingIsToBePlayed) {
    for (int page : {0, 1}) {
        Playback().MeasMode = static_cast<MeasMode>(page);
        // The loud array shows that these pages do not fall back to the sweep buffer when no tone
        // is on.
        Stimulus().StimulusBufA.store(Array(DataArray(5000, 0.9)));
        for (int v : Fill()) ASSERT_EQ(v, 0) << page;
    }
    // An active tone set played from an empty table.
    Playback().MeasMode = MeasMode::Spectrum;
    Stimulus().toneSets.ToneSetActive = true;
    Stimulus().toneSets.ToneSetPlay = true;
    Stimulus().toneSets.ToneSetTable.store(Array({}));
    Stimulus().toneSets.ToneSetLoaded = true;
    // The fills above left zeros in the buffer, so without this pattern a fill that wrote nothing
    // would look like correct silence.
    words.assign(OutBufferPairs, 0x12345678u);
    for (int v : Fill()) ASSERT_EQ(v, 0);
    // The calibration station before its sweep is built: silence, not the buffer's old content.
    Stimulus().toneSets.ToneSetActive = false;
    Playback().MeasMode = MeasMode::FrequencyResponse;
    Devices().CalStationVisible = true;
    // A sweep of 1000 samples does not have the length for this rate and counts as not built, so
    // its 0.5 must not be heard.
    Stimulus().CalStationSweep.store(Array(DataArray(1000, 0.5)));
    words.assign(OutBufferPairs, 0x12345678u);
    for (int v : Fill()) ASSERT_EQ(v, 0);
    // Its own sweep, whatever the distortion page left in its arrays.
    Stimulus().SweepStimulusAlt.store(Array(DataArray(262144, 0.25)));
    // The two arrays differ in value, so the first sample tells them apart: 12286 from the
    // station's own sweep, 6143 from the other.
    Stimulus().CalStationSweep.store(Array(DataArray(262144, 0.5)));
    EXPECT_EQ(Fill()[0], static_cast<int>(0.5 * 24572.0));
    // A sweep of another rate's length is built anew by the station's builder.
    Stimulus().CalStationSweep.store(Array(DataArray(2 * 262144, 0.5)));
    Stimulus().CalStationSweepBuilder.store(&PublishCalStationSweep);
    Fill();
    const auto rebuilt = Stimulus().CalStationSweep.load();
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->size(), 262144u);
    Stimulus().CalStationSweepBuilder.store(nullptr);
}

TEST_F(OutputBlockTest, SourceChoiceOnTheFrequencyResponsePage) {
    Stimulus().StimulusBufA.store(Array(DataArray(40000, 0.1)));
    Stimulus().StimulusBufB.store(Array(DataArray(32768, 0.2)));
    Stimulus().NoiseStimulus.store(Array(DataArray(32768, 0.3)));
    Playback().PSTToneTable.store(Array(DataArray(240, 0.4)));
    struct Case {
        int Stimulus;
        bool FullBand, PST;
        int BufBLength;
        double Value;
    };
    // In order: stimulus 0 plays the noise; the full-band sweep plays buffer A; the limited band
    // plays buffer B; buffer B one sample short falls back to buffer A; and the tone table wins
    // over a buffer B that would fit. Each source has its own level, so one sample identifies it.
    for (const Case& c : {Case{0, true, false, 32768, 0.3}, Case{1, true, false, 32768, 0.1},
                          Case{1, false, false, 32768, 0.2}, Case{1, false, false, 32767, 0.1},
                          Case{1, false, true, 32768, 0.4}}) {
        Capture().UpdatePassSettings([&](PassSettings& s) { s.FRStimulus = c.Stimulus; });
        Playback().SweepFullBand = c.FullBand;
        Playback().PSTFormShown = c.PST;
        Stimulus().StimulusBufB.store(Array(DataArray(static_cast<std::size_t>(c.BufBLength), 0.2)));
        Stimulus().output.StimulusPos = 0;
        EXPECT_EQ(Fill()[0], static_cast<int>(std::trunc(c.Value * 24572.0)))
            << c.Stimulus << c.FullBand << c.PST;
    }
}

void BuildTestSweep() {
    Stimulus().SweepStimulus.store(Array(DataArray(262144, 0.25)));
}

TEST_F(OutputBlockTest, SweepIsBuiltWhenItsLengthDoesNotFit) {
    Playback().MeasMode = MeasMode::EnergyTime;
    Stimulus().SweepStimulus.store(Array(DataArray(1000, 0.9)));
    Stimulus().SweepStimulusBuilder = &BuildTestSweep;
    // The rebuilt sweep is already heard in the buffer whose fill found the wrong length: 6143,
    // where the stale array would give 22114.
    EXPECT_EQ(Fill()[0], static_cast<int>(0.25 * 24572.0));
    EXPECT_EQ(Stimulus().SweepStimulus.load()->size(), 262144u);
}

// Amplitude of frequency f in the samples (a whole number of periods).
double AmplitudeAt(const std::vector<int>& s, double f) {
    // Correlates the samples with one complex tone. Over a whole number of periods the other
    // harmonics cancel; the factor 2 is there because a real sine puts half its amplitude at the
    // negative frequency.
    std::complex<double> acc = 0.0;
    for (std::size_t n = 0; n < s.size(); ++n)
        acc += static_cast<double>(s[n]) * std::polar(1.0, -2.0 * std::numbers::pi * f * n / 48000.0);
    return 2.0 * std::abs(acc) / static_cast<double>(s.size());
}

TEST_F(OutputBlockTest, SquareWaveHarmonicsAreOddTaperedAndBandLimited) {
    Playback().MeasMode = MeasMode::Spectrum;
    Stimulus().generator.GenTone1On = true;
    Stimulus().generator.GenTone1Type = 1;
    Stimulus().generator.GenTone1Freq = 1000.0;
    std::vector<int> s;
    for (int b = 0; b < 8; ++b) { // 21840 samples: 455 periods of 1 kHz
        const auto part = Fill();
        s.insert(s.end(), part.begin(), part.end());
    }
    // Even harmonics are absent, and from the 11th on each odd one loses another factor of 0.85:
    // 0.85, 0.7225, 0.614125. The 11th is thus expected at 24572 x 0.85 / 11, about 1898.7.
    const double taper[16] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0.85, 0, 0.7225, 0, 0.614125};
    for (int h = 1; h <= 17; ++h) {
        // The 17th harmonic must be missing although 17 kHz lies below the 20 kHz limit, so the
        // series ends at the 15th. Truncation moves each sample by less than one step, which keeps
        // the amplitude error below the tolerance of 2.
        const double expected = h < 16 ? 24572.0 * taper[h] / h : 0.0;
        EXPECT_NEAR(AmplitudeAt(s, 1000.0 * h), expected, 2.0) << "harmonic " << h;
    }

    // At 10 kHz only the fundamental fits below 20 kHz; at 3 kHz harmonics 1, 3 and 5.
    Stimulus().generator.GenTone1Freq = 10000.0;
    // Restarts the tone at phase zero, so that sample n of the buffer can be compared directly
    // with sin(10000 w n).
    Stimulus().output.ToneSampleIndex = 0;
    const auto ten = Fill();
    const double w = 2.0 * std::numbers::pi / 48000.0;
    for (int n = 0; n < 2730; n += 13)
        ASSERT_EQ(ten[n], static_cast<int>(std::trunc(std::sin(10000.0 * w * n) * 24572.0))) << n;
    Stimulus().generator.GenTone1Freq = 3000.0;
    s.clear();
    for (int b = 0; b < 8; ++b) {
        const auto part = Fill();
        s.insert(s.end(), part.begin(), part.end());
    }
    EXPECT_NEAR(AmplitudeAt(s, 15000.0), 24572.0 / 5.0, 2.0);
    // The 7th harmonic of 3 kHz is at 21 kHz, above the limit, while the 5th at 15 kHz is kept at
    // a fifth of the fundamental.
    EXPECT_NEAR(AmplitudeAt(s, 21000.0), 0.0, 2.0);
}

TEST_F(OutputBlockTest, GeneratorTonesAndTheToneCounter) {
    Playback().MeasMode = MeasMode::Scope;
    Stimulus().generator.GenTone2On = true;
    Stimulus().generator.GenTone2Freq = 440.0;
    Stimulus().generator.GenTone2Gain = 0.5;
    Playback().PlayLevelGain = 0.5;
    Fill();
    EXPECT_EQ(Stimulus().output.ToneSampleIndex.load(), 2730);
    const auto s = Fill();
    const double w = 2.0 * std::numbers::pi / 48000.0;
    // The tone's own gain and the play level multiply, 0.5 x 0.5. The phase starts at sample 2730
    // because the tone runs on from the first buffer.
    for (int n = 0; n < 2730; n += 11)
        ASSERT_EQ(s[n], static_cast<int>(std::trunc(0.5 * std::sin(440.0 * w * (2730 + n)) * 24572.0 * 0.5)))
            << n;
    // The 55 Hz tone of the play-level window takes over, also on the frequency-response page.
    Playback().MeasMode = MeasMode::FrequencyResponse;
    Stimulus().StimulusBufA.store(Array(DataArray(100, 0.9)));
    Playback().Tone55On = true;
    Playback().PlayLevelFormVisible = true;
    // The counter stands at 5460 after two fills; the request makes the next fill start again from
    // 0, which the comparison below relies on.
    Stimulus().toneSets.ToneSampleIndexResetRequested = true;
    const auto tone = Fill();
    for (int n = 0; n < 2730; n += 11)
        ASSERT_EQ(tone[n], static_cast<int>(std::trunc(std::sin(w * 55.0 * n) * 24572.0 * 0.5))) << n;
}

TEST_F(OutputBlockTest, PhotoSyncTestAlternatesHighAndLowSweeps) {
    Playback().PSTFormShown = true;
    Playback().PSTFunction = 2;
    Playback().PSTHighGain = 0.8;
    Playback().PSTLowGain = 0.4;
    Stimulus().StimulusBufA.store(Array(DataArray(1000, 0.5)));
    Fill(); // 2730 samples: wraps after 1000 and 2000
    auto posted = host.takePosted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].event, EngineEvent::PstNextSweep);
    // PSTHigh starts false, so the first wrap switches to the high sweep (1) and the second back
    // to the low one (0), leaving the low gain of 0.4.
    EXPECT_EQ(posted[0].lParam, 1);
    EXPECT_EQ(posted[1].lParam, 0);
    EXPECT_EQ(Playback().PlayLevelGain.load(), 0.4);
    EXPECT_FALSE(Playback().PSTHigh.load());
    // The gain taken at the start of a buffer holds for all of it.
    const auto s = Fill();
    EXPECT_EQ(s[0], static_cast<int>(0.5 * 24572.0 * 0.4));
    EXPECT_EQ(s[2729], static_cast<int>(0.5 * 24572.0 * 0.4));
    // This buffer starts 730 samples into the source and wraps after 270, 1270 and 2270 samples,
    // hence three events. The gain switches at each wrap, yet the last sample above still has the
    // first one's gain.
    EXPECT_EQ(host.takePosted().size(), 3u);
}

TEST_F(OutputBlockTest, CompressionStepFiresAtItsPosition) {
    Stimulus().StimulusBufA.store(Array(DataArray(4000, 0.5)));
    Playback().ComprState = 1;
    Playback().ComprStepAt = 100;
    Playback().ComprStep = 0;
    Playback().ComprLevelIndex = 2;
    Playback().ComprStepSize = 2.0;
    Playback().ComprStartLevel = -16.0;
    Playback().PlayLevelGain = 0.5;
    const auto s = Fill();
    EXPECT_EQ(Playback().ComprState.load(), 2);
    // The level is the start level plus index times step size, -16 + 2 x 2 = -12 dB, and the index
    // then moves on to 3 for the next step.
    EXPECT_EQ(Playback().ComprLevel.load(), -12.0);
    EXPECT_EQ(Playback().ComprLevelIndex.load(), 3);
    EXPECT_DOUBLE_EQ(Playback().PlayLevelGain.load(), std::pow(10.0, -12.0 / 20.0));
    // Sample 200 lies past the step position of 100 but still gives 6143; the new gain of about
    // 0.251 would give 3086.
    EXPECT_EQ(s[200], static_cast<int>(0.5 * 24572.0 * 0.5)); // the new gain applies from the next buffer
    const auto posted = host.takePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].event, EngineEvent::ComprLevel);

    // No step at full gain, and the level never exceeds 0 dB.
    Playback().ComprState = 1;
    Playback().PlayLevelGain = 0.99995;
    // Going back to the start lets the next fill pass the step position again.
    Stimulus().output.StimulusPos = 0;
    Fill();
    EXPECT_EQ(Playback().ComprState.load(), 1);
    Playback().PlayLevelGain = 0.5;
    // Index 20 would give -16 + 20 x 2 = +24 dB, which must be held at 0.
    Playback().ComprLevelIndex = 20;
    Stimulus().output.StimulusPos = 0;
    Fill();
    EXPECT_EQ(Playback().ComprLevel.load(), 0.0);
}

TEST_F(OutputBlockTest, RecorderGetsThePackedSamplesAndIsToldWhenDone) {
    Stimulus().StimulusBufA.store(Array({0.5, -0.5, 2.0}));
    // The recorder asks for 6 samples, far fewer than a buffer holds, so it must fill up and stop
    // in the middle of one fill.
    Stimulus().recorder.Arm(6);
    Fill();
    ASSERT_EQ(Stimulus().recorder.WavRecCount.load(), 6);
    // The recording holds the samples as packed, after gain and limiting: the source value 2.0
    // appears as 32767. Six samples are two rounds of the three-sample source.
    EXPECT_EQ(std::vector<std::int16_t>(Stimulus().recorder.WavRecBuffer.begin(),
                                        Stimulus().recorder.WavRecBuffer.begin() + 6),
              (std::vector<std::int16_t>{12286, -12286, 32767, 12286, -12286, 32767}));
    EXPECT_FALSE(Stimulus().recorder.WavRecActive.load());
    EXPECT_TRUE(Stimulus().recorder.WavRecDone.load());
    const auto posted = host.takePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].event, EngineEvent::WavRecordingDone);
}

} // namespace
} // namespace kel
