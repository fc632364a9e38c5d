/*
 * Checks how simulator settings are read and what they do to the sound. Two tests hand keys to the
 * parser from a map and compare the fields, the defaults kept for bad values and the reported
 * problems. The last test writes an ini file and a room response into a temporary data folder,
 * loads them and runs the result in a SimRig, whose recording is compared frame by frame with the
 * known played signal.
 */
#include "platform/audio/SimSettings.h"

#include "StreamRig.h"
#include "io/WavFile.h"
#include "platform/audio/SimRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace kel {
namespace {

namespace fs = std::filesystem;

// The process id and the test's name are both in the path, so test programs running side by side
// do not share files. Construct it only inside a running test: elsewhere current_test_info() is
// null.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("kelvora-sim-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Runs the parser on keys held in memory. A key missing from the map comes back as nullopt, which
// keeps "not given" apart from an empty value.
SimSettings Parse(const std::map<std::string, std::string>& keys,
                  std::vector<std::string>* problems = nullptr) {
    return ParseSimSettings(
        [&](std::string_view key) -> std::optional<std::string> {
            auto it = keys.find(std::string(key));
            if (it == keys.end()) return std::nullopt;
            return it->second;
        },
        problems);
}

TEST(SimSettings, KeysOverrideTheDefaultsAndBadValuesAreReported) {
    const SimSettings d = Parse({});
    EXPECT_EQ(d.model, 48000);
    EXPECT_EQ(d.gainDb, -20.0);
    // The 96 kHz model overloads 12 dB lower in its samples; its default gain follows.
    EXPECT_EQ(Parse({{"Model", "96000"}}).gainDb, -32.0);
    EXPECT_EQ(d.filters.size(), SimSettings::DefaultFilters().size());
    EXPECT_TRUE(d.room);

    std::vector<std::string> problems;
    const SimSettings s = Parse(
        {
            {"Model", "96000"},
            {"Speed", "10"},
            {"Gain", "-3.5"},
            {"Delay", "1.25"},
            {"Distortion2", "0.1"},
            {"Distortion3", "abc"},
            {"Noise", "-200"},
            {"NoiseSeed", "42"},
            {"Room", "0"},
            {"MainChannel", "1"},
            {"OtherChannel", "Silence"},
            {"FIR", "0.5, 0.25,0.125"},
            {"Filter1", "lowpass,2000,0.7"},
            {"Filter2", "none"},
            {"Filter3", "peak, 300, 4, -6"},
            {"Filter4", "bandpass,100,1"},
        },
        &problems);
    EXPECT_EQ(s.model, 96000);
    EXPECT_EQ(s.speed, 10.0);
    EXPECT_EQ(s.gainDb, -3.5);
    EXPECT_EQ(s.delayMs, 1.25);
    EXPECT_EQ(s.distortion2, 0.1);
    EXPECT_EQ(s.distortion3, SimSettings().distortion3);
    EXPECT_EQ(s.noiseDb, -200.0);
    EXPECT_EQ(s.noiseSeed, 42u);
    EXPECT_FALSE(s.room);
    EXPECT_EQ(s.mainChannel, 1);
    EXPECT_EQ(s.otherChannel, SimOtherChannel::Silence);
    EXPECT_EQ(s.fir, (std::vector<double>{0.5, 0.25, 0.125}));
    // The rejected Filter4 keeps its slot's default section.
    ASSERT_EQ(s.filters.size(), 3u);
    EXPECT_EQ(s.filters[0].type, SimFilterType::LowPass);
    EXPECT_EQ(s.filters[0].freq, 2000.0);
    EXPECT_EQ(s.filters[1].type, SimFilterType::Peak);
    EXPECT_EQ(s.filters[1].gainDb, -6.0);
    EXPECT_EQ(s.filters[2].type, SimFilterType::LowPass);
    EXPECT_EQ(s.filters[2].freq, 18000.0);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("Distortion3"), std::string::npos);
    EXPECT_NE(problems[1].find("Filter4"), std::string::npos);

    problems.clear();
    EXPECT_EQ(Parse({{"OtherChannel", " Played "}}).otherChannel, SimOtherChannel::Played);
    // Well-formed numbers that are not allowed: each field falls back to its default and each adds
    // one problem.
    const SimSettings bad = Parse({{"Model", "44100"}, {"MainChannel", "2"}, {"Speed", "0"}}, &problems);
    EXPECT_EQ(bad.model, 48000);
    EXPECT_EQ(bad.mainChannel, 0);
    EXPECT_EQ(bad.speed, 1.0);
    EXPECT_EQ(problems.size(), 3u);
}

// Frequencies of the sections that result; the defaults are 90, 1800, 6000 and 18000 Hz.
TEST(SimSettings, ARejectedFilterLineKeepsItsSlotsDefault) {
    // The rows fix which default sections survive. A rejected line on its own leaves all four.
    // Once another line is accepted, even "none", slots without a line drop out: a bad Filter2
    // beside Filter3 at 500 Hz gives 1800 and 500, without 90 and 18000. Filter6 has no default to
    // keep, so its rejection adds a problem but no section.
    struct Case {
        std::map<std::string, std::string> keys;
        std::vector<double> freqs;
        size_t problems;
    } cases[] = {
        {{{"Filter1", "bandpass,100,1"}}, {90, 1800, 6000, 18000}, 1},
        {{{"Filter1", "peak,abc,1"}, {"Filter2", "none"}}, {90}, 1},
        {{{"Filter2", "lowpass,-5,1"}, {"Filter3", "lowpass,500,0.7"}}, {1800, 500}, 1},
        {{{"Filter1", "lowpass,500,0.7"}, {"Filter6", "peak,1,2,3,4,5"}}, {500}, 1},
        {{{"Filter1", "none"}}, {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        const SimSettings s = Parse(c.keys, &problems);
        std::vector<double> freqs;
        for (const SimFilter& f : s.filters) freqs.push_back(f.freq);
        EXPECT_EQ(freqs, c.freqs) << c.keys.begin()->first << "=" << c.keys.begin()->second;
        EXPECT_EQ(problems.size(), c.problems);
    }
}

TEST(SimSettings, FileInTheDataFolderWithARoomResponseBesideIt) {
    TempDir dir;
    const fs::path data = dir.path / "Kelvora";
    fs::create_directories(data);
    ::setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
    EXPECT_EQ(SimulatorIniPath(), data / "Simulator.ini");

    // Room response: half the level, 10 samples late.
    std::vector<std::int16_t> ir(64, 0);
    // 16384 / 32768 is the gain of 0.5, and the index is the delay in samples.
    ir[10] = 16384;
    ASSERT_TRUE(
        WriteWavFile((data / "room.wav").string(), ir.data(), static_cast<int>(ir.size() * 2), 1, 48000, 16));
    {
        std::ofstream ini(data / "Simulator.ini");
        // Gain, distortion, noise and filters are neutralised so that the room response alone
        // shapes the recording.
        ini << "[Simulator]\nGain=0\nDelay=0\nDistortion2=0\nDistortion3=0\nNoise=-300\nFilter1=none\n"
               "RoomIR=room.wav\n";
    }
    std::vector<std::string> problems;
    const SimSettings s = LoadSimSettings(SimulatorIniPath(), &problems);
    EXPECT_TRUE(problems.empty());
    // The bare name in the ini file is resolved against that file's own folder.
    EXPECT_EQ(s.roomIr, (data / "room.wav").string());
    EXPECT_TRUE(s.filters.empty());

    // Through the rig: the recording is the played signal halved and 10 samples late.
    SimRig rig(s, SimPacing::Stepped);
    test::StreamRig r;
    ASSERT_EQ(r.Start(rig, 48000, 6), WaveOk);
    r.requeue = false;
    rig.Advance(4 * test::kFrames);
    int checked = 0;
    std::int64_t frame = 0;
    while (WaveBuffer* b = r.inDone.Pop()) {
        const auto* rec = static_cast<const std::int16_t*>(b->data);
        for (int k = 0; k < test::kFrames; ++k, ++frame) {
            // The frame number runs on across buffers. Frames 0 to 9 come before the impulse and
            // must be silent; frame 10 hears sample 0.
            const double played = frame >= 10 ? test::PlayedSample(frame - 10) : 0;
            // The recording is interleaved stereo, so 2 * k picks the first channel. A played 5
            // gives 2.5, and 2 and 3 both pass.
            ASSERT_LE(std::abs(rec[2 * k] - played / 2), 0.5) << frame; // a half may round either way
            ++checked;
        }
    }
    // Keeps the loop from passing with nothing compared: three whole buffers, 3 * 2730 = 8190
    // frames, must have come back.
    EXPECT_EQ(checked, 3 * test::kFrames);
    r.Stop();

    // A missing file gives the defaults.
    const SimSettings none = LoadSimSettings(dir.path / "missing.ini");
    EXPECT_EQ(none.gainDb, SimSettings().gainDb);
    ::unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace kel
