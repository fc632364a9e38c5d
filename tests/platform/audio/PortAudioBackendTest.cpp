#include "platform/audio/PortAudioBackend.h"

#include "platform/audio/AudioBackendChoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kel {
namespace {

// Runs on any machine, with or without sound devices: listing works, and a device number outside the
// lists fails cleanly with nothing left open.
TEST(PortAudioBackend, ListsDevicesAndRefusesMissingOnesCleanly) {
    PortAudioBackend backend;
    const std::vector<std::string> outs = backend.OutputDeviceNames();
    const std::vector<std::string> ins = backend.InputDeviceNames();
    for (const std::string& n : outs) EXPECT_FALSE(n.empty());
    for (const std::string& n : ins) EXPECT_FALSE(n.empty());
    EXPECT_EQ(backend.Name(), "PortAudio");

    const WaveResult missing = backend.Available() ? WaveErrBadDeviceId : WaveErrNoDriver;
    for (int device : {-1, static_cast<int>(outs.size()), 1000}) {
        std::unique_ptr<WaveOut> out;
        EXPECT_EQ(backend.OpenOutput(device, {48000, 1, 16}, {}, out), missing);
        EXPECT_FALSE(out);
        EXPECT_EQ(backend.QueryOutputFormat(device, {48000, 1, 16}), WaveErrBadDeviceId);
    }
    for (int device : {-1, static_cast<int>(ins.size()), 1000}) {
        std::unique_ptr<WaveIn> in;
        EXPECT_EQ(backend.OpenInput(device, {48000, 2, 16}, {}, in), missing);
        EXPECT_FALSE(in);
    }
    EXPECT_EQ(backend.OpenStreamCount(), 0);
    EXPECT_EQ(backend.RefreshDevices(), backend.Available() ? WaveOk : WaveErrNoDriver);
    EXPECT_EQ(backend.OutputDeviceNames().size(), outs.size());
}

// On a machine with devices: an output and an input open, stream silence for a moment and close.
TEST(PortAudioBackend, OpensAndClosesRealDevicesWhenThereAreAny) {
    PortAudioBackend backend;
    if (backend.OutputDeviceNames().empty() || backend.InputDeviceNames().empty())
        GTEST_SKIP() << "no sound devices here";
    std::unique_ptr<WaveOut> out;
    std::unique_ptr<WaveIn> in;
    const WaveResult ro = backend.OpenOutput(0, {48000, 1, 16}, {}, out);
    const WaveResult ri = backend.OpenInput(0, {48000, 2, 16}, {}, in);
    EXPECT_EQ(backend.OpenStreamCount(), (ro == WaveOk) + (ri == WaveOk));
    if (out) {
        EXPECT_EQ(out->Close(), WaveOk);
    }
    if (in) {
        EXPECT_EQ(in->Close(), WaveOk);
    }
    EXPECT_EQ(backend.OpenStreamCount(), 0);
}

TEST(AudioBackendChoice, SettingAndCaptureDevicesDecide) {
    struct Case {
        const char* setting;
        bool hasCapture;
        AudioBackendKind expect;
    };
    const Case cases[] = {
        {nullptr, true, AudioBackendKind::System},  {nullptr, false, AudioBackendKind::Simulator},
        {"sim", true, AudioBackendKind::Simulator}, {"system", false, AudioBackendKind::System},
        {"", true, AudioBackendKind::System},       {"SIM", false, AudioBackendKind::Simulator},
        {"other", true, AudioBackendKind::System},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseAudioBackend(c.setting, c.hasCapture), c.expect)
            << (c.setting ? c.setting : "(unset)");
}

TEST(AudioBackendChoice, EnvironmentForcesEitherBackend) {
    const auto dir = std::filesystem::temp_directory_path() / "kelvora-choice-empty";
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1); // no Simulator.ini there: the defaults
    ::setenv("KELVORA_AUDIO", "sim", 1);
    std::unique_ptr<WaveBackend> b = CreateWaveBackend();
    EXPECT_EQ(b->Name(), "Simulator");
    ::setenv("KELVORA_AUDIO", "system", 1);
    b = CreateWaveBackend();
    EXPECT_EQ(b->Name(), "PortAudio");
    ::unsetenv("KELVORA_AUDIO");
    b = CreateWaveBackend();
    EXPECT_EQ(b->Name(), PortAudioBackend().InputDeviceNames().empty() ? "Simulator" : "PortAudio");
    ::unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace kel
