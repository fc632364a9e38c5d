/*
 * Checks how a device name leads to an ALSA card, which mixer elements are chosen for capture gain
 * and playback mute, how a mixer with no card behind it answers, and how muting changes an output
 * block. The first two parts are tables that need no sound hardware. The mixer tests share one
 * helper, which expects a mixer that is not open and leaves it that way, so it can run again after
 * each failed open. The mute state outlives a single call, so the last test ends with it switched
 * off.
 */
#include "platform/mixer/MixerAccess.h"
#include "platform/mixer/MasterMute.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace kel {
namespace {

// The card stays text because ALSA accepts an index such as "2" as well as an id such as "PCH". In
// "Kelvora v2: USB Audio (hw:2,0)" the first colon belongs to the product name, so the card has to
// come from the "(hw:" part.
TEST(AlsaCardOfDevice, DeviceNameTable) {
    struct Case {
        const char* name;
        std::optional<std::string> card;
    };
    const Case cases[] = {
        // PortAudio's names for hardware devices
        {"Kelvora v2: USB Audio (hw:2,0)", "2"},
        {"HDA Intel PCH: ALC892 Analog (hw:0,0)", "0"},
        {"USB Audio: - (hw:1,0)", "1"},
        {"Broken: name (hw:1,0", std::nullopt},
        // ALSA device strings
        {"hw:1", "1"},
        {"hw:1,0", "1"},
        {"plughw:CARD=Kelvora,DEV=0", "Kelvora"},
        {"sysdefault:CARD=Kelvora", "Kelvora"},
        {"hw:DEV=0,CARD=3", "3"},
        {"front:CARD=PCH,DEV=0", "PCH"},
        // no card behind these
        {"default", std::nullopt},
        {"pulse", std::nullopt},
        {"", std::nullopt},
        {"hw:", std::nullopt},
        {"hw:CARD=", std::nullopt},
        {":1", std::nullopt},
        {"hw:DEV=0", std::nullopt},
        {"Kelvora v2: USB Audio", std::nullopt},
        {"hw:../../etc", std::nullopt},
        {"hw:0123456789012345678901234567890123456789", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AlsaCardOfDevice(c.name), c.card);
    }
}

TEST(MixerAccess, ChoosesTheControls) {
    using E = MixerElementInfo;
    struct Case {
        const char* what;
        std::vector<E> elements;
        // Both expected values are positions in the elements list, with -1 when nothing qualifies.
        int capture;
        int playback;
    };
    // A preferred name beats list order: with Capture at 0 and Mic at 1 the capture choice is 1.
    // The name alone is not enough, though: a Master whose last flag is false loses to Speaker at
    // 1.
    const Case cases[] = {
        {"empty card", {}, -1, -1},
        {"USB microphone", {{"Mic", true, false}}, 0, -1},
        {"Mic before Capture", {{"Capture", true, false}, {"Mic", true, false}}, 1, -1},
        {"Capture before others", {{"Line", true, false}, {"Capture", true, false}}, 1, -1},
        {"first with a dB capture volume",
         {{"Mic", false, false}, {"Line", false, false}, {"Aux", true, false}},
         2,
         -1},
        {"no capture gain in dB", {{"Mic", false, true}}, -1, 0},
        {"Master before PCM", {{"PCM", false, true}, {"Master", false, true}}, -1, 1},
        {"named switch without a switch is skipped",
         {{"Master", false, false}, {"Speaker", false, true}},
         -1,
         1},
        {"first playback switch", {{"Mic", true, false}, {"Line Out", false, true}}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChooseCaptureElement(c.elements), c.capture);
        EXPECT_EQ(ChoosePlaybackElement(c.elements), c.playback);
    }
}

void ExpectEveryCallRefused(MixerAccess& mixer) {
    EXPECT_FALSE(mixer.MixerOpen());
    // The out parameters start with recognisable values, so a refused call that still wrote to
    // them would show.
    MixerControls controls{-3.0, -3.0, true, true};
    EXPECT_EQ(mixer.ScanMixerControls(controls), MixerStatus::NotOpen);
    EXPECT_EQ(controls.leftDB, -3.0); // left as it was
    double lo = 1.0, hi = 2.0;
    EXPECT_EQ(mixer.GetControlRange(lo, hi), MixerStatus::NotOpen);
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 2.0);
    EXPECT_EQ(mixer.SetRecordLevel(12.0, false), MixerStatus::NotOpen);
    mixer.CloseMixer();
    mixer.CloseMixer();
}

TEST(MixerAccess, AlsaWithoutTheCardRefusesQuietly) {
    auto mixer = MakeAlsaMixer();
    ExpectEveryCallRefused(*mixer);
    // Card numbers and names that no machine has, and names without a card.
    for (const char* name : {"hw:31", "hw:CARD=NoSuchKelvoraCard", "Kelvora v2: USB Audio (hw:31,0)",
                             "default", "pulse", "", "hw:99"}) {
        SCOPED_TRACE(name);
        // One mixer object goes through all the names, so a failed open must leave nothing behind
        // that affects the next.
        EXPECT_EQ(mixer->OpenMixer(name), MixerStatus::NoCard);
        ExpectEveryCallRefused(*mixer);
        // Unmuting takes its own device name, so it reports the absent card and not that the mixer
        // is closed.
        EXPECT_EQ(mixer->UnmuteRenderEndpoint(name), MixerStatus::NoCard);
    }
}

TEST(MixerAccess, NullMixerRefusesQuietly) {
    auto mixer = MakeNullMixer();
    // Card 0 may well exist on the machine; the null mixer must refuse it all the same.
    EXPECT_EQ(mixer->OpenMixer("hw:0"), MixerStatus::NoCard);
    ExpectEveryCallRefused(*mixer);
    EXPECT_EQ(mixer->UnmuteRenderEndpoint("hw:0"), MixerStatus::NoCard);
}

TEST(MasterMute, SilencesTheOutputBlockOnlyWhileMuted) {
    std::array<std::uint32_t, 4> block{1u, 0x80007FFFu, 0xFFFF0000u, 5u};
    const auto original = block;
    EXPECT_EQ(SetMasterMute(false), 0);
    ApplyMasterMute(block);
    EXPECT_EQ(block, original);

    EXPECT_EQ(SetMasterMute(true), 0);
    EXPECT_TRUE(MasterMuted());
    ApplyMasterMute(block);
    EXPECT_EQ(block, (std::array<std::uint32_t, 4>{}));

    // Muting overwrote the block in place, so it is refilled before checking that unmuted output
    // passes unchanged.
    block = original;
    SetMasterMute(false);
    EXPECT_FALSE(MasterMuted());
    ApplyMasterMute(block);
    EXPECT_EQ(block, original);
}

} // namespace
} // namespace kel
