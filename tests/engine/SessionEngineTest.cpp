// The program's engine brings the record-gain mixer of its backend and takes it away with it.

#include "engine/session/SessionEngine.h"
#include "HeadlessHost.h"
#include "engine/devices/DeviceState.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"
#include "support/EngineState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace kel {
namespace {

// Counts the opens of the capture card's mixer.
class CountingMixer final : public MixerAccess {
public:
    explicit CountingMixer(int& opens) : opens_(opens) {}
    MixerStatus OpenMixer(std::string_view) override {
        ++opens_;
        open_ = true;
        return MixerStatus::Ok;
    }
    bool MixerOpen() const override { return open_; }
    MixerStatus ScanMixerControls(MixerControls&) override { return MixerStatus::Ok; }
    MixerStatus GetControlRange(double&, double&) override { return MixerStatus::Ok; }
    MixerStatus SetRecordLevel(double, bool) override { return MixerStatus::Ok; }
    void CloseMixer() override { open_ = false; }
    MixerStatus UnmuteRenderEndpoint(std::string_view) override { return MixerStatus::Ok; }

private:
    int& opens_;
    bool open_ = false;
};

// The rig's streams, standing for a sound system whose cards have a mixer.
class RigWithMixer final : public WaveBackend {
public:
    std::string Name() const override { return rig.Name(); }
    std::vector<std::string> OutputDeviceNames() const override { return rig.OutputDeviceNames(); }
    std::vector<std::string> InputDeviceNames() const override { return rig.InputDeviceNames(); }
    WaveResult QueryOutputFormat(int device, const WaveFormat& format) override {
        return rig.QueryOutputFormat(device, format);
    }
    WaveResult OpenOutput(int device, const WaveFormat& format, WaveDoneCallback done,
                          std::unique_ptr<WaveOut>& stream) override {
        return rig.OpenOutput(device, format, done, stream);
    }
    WaveResult OpenInput(int device, const WaveFormat& format, WaveDoneCallback done,
                         std::unique_ptr<WaveIn>& stream) override {
        return rig.OpenInput(device, format, done, stream);
    }
    int OpenStreamCount() const override { return rig.OpenStreamCount(); }
    std::unique_ptr<MixerAccess> CreateMixer() const override {
        return std::make_unique<CountingMixer>(opens);
    }

    SimRig rig{SimSettings{}, SimPacing::Stepped};
    mutable int opens = 0;
};

TEST(SessionEngine, TheProgramsEngineInstallsTheMixerOfItsBackend) {
    test::HeadlessHost host;
    {
        SimRig rig(SimSettings{}, SimPacing::Stepped);
        auto engine = MakeSystemEngine(&rig);
        EXPECT_TRUE(Devices().MixerExpected); // the rig's record level is set as a card's is
    }
    RigWithMixer backend;
    PublishSimMicrophone(backend.rig);
    auto engine = MakeSystemEngine(&backend);
    EXPECT_TRUE(Devices().MixerExpected);
    ASSERT_TRUE(engine->StartAudioChain());
    EXPECT_GE(backend.opens, 1); // the stream start opened the microphone card's mixer
    EXPECT_EQ(Devices().MixerId.load(), 0);
    host.closing();
    engine.reset();
    EXPECT_FALSE(Devices().MixerExpected); // gone with the backend
    EXPECT_EQ(backend.OpenStreamCount(), 0);
}

// The sound system of the machine the tests run on, whatever it has (here: no card at all): its mixer is
// installed, and without the microphone the chain says no instead of failing on a card.
TEST(SessionEngine, OnTheMachinesSoundSystemTheMixerComesAlong) {
    test::HeadlessHost host;
    const char* was = std::getenv("KELVORA_AUDIO");
    const std::string before = was ? was : "";
    ::setenv("KELVORA_AUDIO", "system", 1);
    auto engine = MakeSystemEngine(nullptr);
    if (was)
        ::setenv("KELVORA_AUDIO", before.c_str(), 1);
    else
        ::unsetenv("KELVORA_AUDIO");
    EXPECT_TRUE(Devices().MixerExpected);
    engine->EnumerateAudioDevices();
    if (!Devices().MicPresent.load()) {
        EXPECT_FALSE(engine->StartAudioChain());
    }
    host.closing();
    engine.reset();
    EXPECT_TRUE(host.messages().empty());
}

} // namespace
} // namespace kel
