/*
 * Checks how a microphone gain position becomes a card level in decibels, a total gain and the
 * input scale applied to samples, for the 48 kHz and the 96 kHz model. Most tests pick a model,
 * write a position into the shared `Devices()` state, trigger a recalculation and read the results
 * back from the same state. The later tests go through the stream start instead, with a recording
 * mixer, with no mixer, and with one whose card cannot be opened. Because that state is global,
 * the fixture resets it around each test.
 */
#include "engine/devices/RecordGain.h"

#include "HeadlessHost.h"
#include "dsp/RateConfig.h"
#include "engine/devices/DeviceUi.h"
#include "engine/devices/InputGain.h"
#include "engine/devices/MicCalibration.h"
#include "support/EngineState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace kel {
namespace {

class RecordGainTest : public ::testing::Test {
protected:
    void SetUp() override { test::ResetMicState(); }
    void TearDown() override { test::ResetMicState(); }

    // Sets the published rate, the microphone's presence and the model flag together, so the gain
    // law and the rate agree. It recalculates no gain itself; callers follow it with a gain move
    // or a stream start.
    void UseModel(bool is96) {
        PublishSampleRate(is96 ? 96000 : 48000);
        Devices().MicPresent.store(true);
        Devices().Is96kMic.store(is96);
    }
    // The position has to be stored first, since tbRecLevelChange takes no position argument and
    // picks it up from the ui state.
    void Move48k(int position) {
        Devices().ui.recLevelPosition = position;
        tbRecLevelChange(true);
    }

    // As a fixture member, the host is alive during both SetUp and TearDown.
    test::HeadlessHost host;
};

TEST_F(RecordGainTest, RecordLevelAndDecibelsConvertBothWays) {
    PublishSampleRate(48000);
    EXPECT_EQ(RecLevelToDB(0), -32.0);
    EXPECT_EQ(RecLevelToDB(65535), 24.0);
    // Only the way from decibels to level and back is exact. The reverse is not: 61863 and 65535
    // both read as 24 dB, yet 24 dB converts to 61863.
    for (int dB = 0; dB <= 24; ++dB) EXPECT_EQ(RecLevelToDB(DBToRecLevel(dB)), dB) << dB;
    EXPECT_EQ(DBToRecLevel(24), 61863);

    // Publishing the rate alone changes the conversion. Here a level is one of three steps of 8
    // dB, not a point on a 16-bit scale.
    PublishSampleRate(96000);
    EXPECT_EQ(RecLevelToDB(0), 0.0);
    EXPECT_EQ(RecLevelToDB(1), 8.0);
    EXPECT_EQ(RecLevelToDB(2), 16.0);
}

TEST_F(RecordGainTest, UpperRangeSwitchesWithHysteresis) {
    UseModel(false);
    struct Step {
        int position;
        bool plus20;
        int gainDB; // the hardware level after the range offset
    };
    // 19 -> 22 keeps the lower range, 25 -> 21 keeps the upper range, leaving 20..24 decides nothing.
    const std::vector<Step> steps = {{19, false, 19}, {22, false, 22}, {25, true, 5},
                                     {21, true, 1},   {24, true, 4},   {20, true, 0},
                                     {19, false, 19}, {44, true, 24},  {0, false, 0}};
    // The order of the steps matters, because a position from 20 to 24 takes the range left by the
    // step before. Position 22 after 19 stays low with 22 dB on the card, while 21 after 25 stays
    // high with 1 dB.
    for (const Step& s : steps) {
        Move48k(s.position);
        EXPECT_EQ(Devices().Plus20Range.load(), s.plus20) << s.position;
        EXPECT_EQ(Devices().GainPos.load(), s.position);
        EXPECT_EQ(Devices().RecLevelPos.load(), DBToRecLevel(s.gainDB)) << s.position;
        EXPECT_EQ(Devices().RecLevelPos2.load(), Devices().RecLevelPos.load());
        // The total equals the position whichever range is active: 25 is 5 dB on the card plus 20
        // for the range, and 22 in the lower range is 22 plus nothing.
        EXPECT_DOUBLE_EQ(Devices().RecGainDB.load(), s.gainDB + (s.plus20 ? 20.0 : 0.0)) << s.position;
    }
}

TEST_F(RecordGainTest, InputScaleFollowsModelGainRangeAttenuatorAndUnits) {
    const double base = CurrentRate()->SampleScale * 1000000.0 * 1.819473;
    ASSERT_DOUBLE_EQ(CurrentRate()->SampleScale, 1.0 / 32768.0 / 32768.0);
    struct Case {
        bool is96;
        int position;
        bool atten;
        double expected;
    };
    const double g10 = std::pow(10.0, 10.0 / 20.0);
    const double g30 = std::pow(10.0, 30.0 / 20.0);
    // The scale undoes the gain, so it is divided by 10^(dB/20). Position 30 on the 48 kHz model
    // divides by g30, the total, not by the 10 dB set on the card. Position 2 on the 96 kHz model
    // is 16 dB, hence 10^0.8, and its attenuator multiplies by 15.8489, which is 24 dB.
    const std::vector<Case> cases = {
        // 48 kHz model: the lower range reads the other channel with the opposite sign.
        {false, 10, false, -base / g10 * 1.2957},
        {false, 30, false, base / g30 * 1.2957},
        {false, 30, true, base / g30 * 1.2957}, // no attenuator on this model
        // 96 kHz model: always the upper range.
        {true, 0, false, base * 1.60324},
        {true, 1, false, base / std::pow(10.0, 0.4) * 1.60324},
        {true, 2, false, base / std::pow(10.0, 0.8) * 1.60324},
        {true, 2, true, base / std::pow(10.0, 0.8) * 1.60324 * 15.8489},
    };
    for (const Case& c : cases) {
        UseModel(c.is96);
        // Sample scale of the rate class kept equal so the table compares the gain law only.
        UpdateRate([&](RateConfig& c) { c.SampleScale = 1.0 / 32768.0 / 32768.0; });
        Devices().ui.attenuatorUsed = c.atten;
        if (c.is96) {
            Devices().ui.gain96kPosition = c.position;
            tbRecLevelChange(true);
        } else {
            Move48k(c.position);
        }
        // The tolerance is relative to the expected value; the absolute value is needed because
        // the lower range expects a negative scale.
        EXPECT_NEAR(Devices().InScale.load(), c.expected, std::abs(c.expected) * 1e-12)
            << c.is96 << " " << c.position << " " << c.atten;
    }
}

TEST_F(RecordGainTest, InputScaleFollowsEveryChangeItDependsOn) {
    UseModel(true);
    Devices().ui.gain96kPosition = 1;
    tbRecLevelChange(true);
    const double start = Devices().InScale.load();

    // The attenuator and trim setters refresh InScale themselves. Each is put back before the next
    // change, so every expectation holds one factor on top of `start`; a trim of 6 dB, for
    // instance, gives 10^0.3, about 1.995.
    SetAttenuatorUsed(true);
    EXPECT_NEAR(Devices().InScale.load(), start * 15.8489, std::abs(start) * 1e-12);
    SetAttenuatorUsed(false);

    SetMicTrim(6.0);
    EXPECT_NEAR(Devices().InScale.load(), start * std::pow(10.0, 0.3), std::abs(start) * 1e-12);
    SetMicTrim(0.0);

    Devices().UseVoltScale.store(true);
    Devices().VoltScaleOffsetDB.store(-20.0);
    // The two stores above are plain writes that recalculate nothing, so the update is called
    // explicitly. The offset of -20 dB gives the factor 0.1.
    UpdateInputScale();
    EXPECT_NEAR(Devices().InScale.load(), start * 0.1, std::abs(start) * 1e-12);
}

TEST_F(RecordGainTest, MaxSplHintByPositionAndAttenuator) {
    UseModel(true);
    struct Case {
        int position;
        bool atten;
        const char* hint;
    };
    // Each gain step lowers the limit by 8 dB. The attenuator raises it by 24 dB at positions 1
    // and 2, but at position 0 only from 131 to 150, so the hint is not a plain sum.
    const std::vector<Case> cases = {{0, false, "Max SPL approx. 131"}, {1, false, "Max SPL approx. 123"},
                                     {2, false, "Max SPL approx. 115"}, {0, true, "Max SPL approx. 150"},
                                     {1, true, "Max SPL approx. 147"},  {2, true, "Max SPL approx. 139"}};
    for (const Case& c : cases) {
        Devices().ui.gain96kPosition = c.position;
        // The position is stored before this call, which rebuilds the hint from it even when the
        // attenuator flag keeps its value, as in the first three cases.
        SetAttenuatorUsed(c.atten);
        EXPECT_EQ(Devices().ui.gain96kHint, c.hint);
    }
}

// Records what the engine asks of the card, to check the decibels it sets.
class RecordingMixer : public MixerAccess {
public:
    // The vector belongs to the test and must outlive every SetRecordLevel call, since only a
    // reference is kept.
    explicit RecordingMixer(std::vector<double>& levels) : levels_(levels) {}
    MixerStatus OpenMixer(std::string_view) override {
        open_ = true;
        return MixerStatus::Ok;
    }
    bool MixerOpen() const override { return open_; }
    MixerStatus ScanMixerControls(MixerControls&) override { return MixerStatus::Ok; }
    MixerStatus GetControlRange(double& lo, double& hi) override {
        // The same limits that RecLevelToDB gives for the ends of the 48 kHz scale.
        lo = -32;
        hi = 24;
        return MixerStatus::Ok;
    }
    MixerStatus SetRecordLevel(double dB, bool mute) override {
        // A mute is stored as a value far below the control's range, so an unexpected one fails
        // the exact comparisons in the test.
        levels_.push_back(mute ? -1000.0 : dB);
        return MixerStatus::Ok;
    }
    void CloseMixer() override { open_ = false; }
    MixerStatus UnmuteRenderEndpoint(std::string_view) override { return MixerStatus::Ok; }

private:
    std::vector<double>& levels_;
    bool open_ = false;
};

TEST_F(RecordGainTest, StreamStartSetsTheCardInDecibels) {
    std::vector<double> levels;
    SetMixerAccess(std::make_unique<RecordingMixer>(levels));
    Devices().RecDeviceNames = {"Kelvora v2: USB Audio (hw:1,0)"};
    Devices().MicWaveIn.store(0);

    UseModel(false);
    Devices().ui.recLevelPosition = 30;
    SetUpMixerAtStreamStart(true);
    EXPECT_EQ(Devices().MixerId.load(), 0);
    EXPECT_EQ(Devices().ui.recLevelPosition, 30);
    EXPECT_TRUE(Devices().ui.recLevelVisible);
    EXPECT_FALSE(Devices().ui.gain96kVisible);
    // Without this check the loop below would pass on an empty list. The start may set the level
    // more than once, and each call has to carry 10 dB: position 30 less the 20 dB of the upper
    // range.
    ASSERT_FALSE(levels.empty());
    for (double dB : levels) EXPECT_EQ(dB, 10.0);
    EXPECT_DOUBLE_EQ(Devices().RecGainDB.load(), 30.0);

    // Drops the levels of the 48 kHz start, so the 16 dB check sees only what the second start
    // sets.
    levels.clear();
    UseModel(true);
    Devices().ui.gain96kPosition = 2;
    SetUpMixerAtStreamStart(true);
    EXPECT_EQ(Devices().ui.gain96kPosition, 2);
    EXPECT_TRUE(Devices().ui.gain96kVisible);
    EXPECT_TRUE(Devices().ui.attenuatorVisible);
    EXPECT_FALSE(Devices().ui.recLevelVisible);
    ASSERT_FALSE(levels.empty());
    for (double dB : levels) EXPECT_EQ(dB, 16.0);

    Devices().PlayDeviceNames = {"USB DAC: Audio (hw:2,0)"};
    EXPECT_EQ(UnmuteRenderEndpoint(0), 0);
}

TEST_F(RecordGainTest, WithoutMixerEveryPathReturnsQuietly) {
    Devices().RecDeviceNames = {"Kelvora40k (simulated)"};
    Devices().MicWaveIn.store(0);
    UseModel(true);
    Devices().ui.gain96kPosition = 1;
    SetUpMixerAtStreamStart(true);
    // No mixer was installed, so the id stays -1, where an opened one gives 0. The microphone
    // still counts as present, and its gain follows from position 1 as 8 dB.
    EXPECT_EQ(Devices().MixerId.load(), -1);
    EXPECT_TRUE(Devices().MicPresent.load());
    EXPECT_DOUBLE_EQ(Devices().RecGainDB.load(), 8.0);
    // These calls have no result to compare; they must return without a mixer and leave no
    // message, which the end of the test checks.
    SetRecordLevel(2, 2, true);
    ScanMixerControls();
    CloseMixer();
    tbRecLevelChange(true);

    // Without the microphone the controls hide; without a capture device only the 96 kHz ones.
    Devices().MicPresent.store(false);
    SetUpMixerAtStreamStart(true);
    EXPECT_FALSE(Devices().ui.gain96kVisible);
    EXPECT_FALSE(Devices().ui.attenuatorVisible);
    EXPECT_FALSE(Devices().ui.recLevelVisible);
    EXPECT_FALSE(Devices().ui.autoGainVisible);
    SetUpMixerAtStreamStart(false);
    Devices().PlayDeviceNames = {"Simulated speaker"};
    EXPECT_EQ(UnmuteRenderEndpoint(0), -1);
    // Index 0 names a device but has no mixer to unmute it; index 5 lies beyond the list of one.
    // Both give -1.
    EXPECT_EQ(UnmuteRenderEndpoint(5), -1);
    EXPECT_TRUE(host.messages().empty());
}

// The sound system's mixer on a card this machine does not have: the microphone stays usable with the
// control's gain, and the user hears of it once per capture device; the rig's missing mixer is no news.
TEST_F(RecordGainTest, ACardMixerThatDoesNotOpenIsReportedOncePerDevice) {
    SetMixerAccess(MakeAlsaMixer());
    Devices().RecDeviceNames = {"Kelvora v2: USB Audio (hw:31,0)", "Other: USB Audio (hw:30,0)"};
    Devices().MicWaveIn.store(0);
    UseModel(false);
    Devices().ui.recLevelPosition = 30;
    // Counts the reports posted since the last call. Taking them empties the queue, so each count
    // covers one stream start.
    auto reports = [&] {
        int n = 0;
        for (const EngineMessage& m : host.takePosted())
            if (m.event == EngineEvent::RecordGainUnset) {
                EXPECT_EQ(m.wParam, static_cast<long long>(MixerStatus::NoCard));
                ++n;
            }
        return n;
    };
    SetUpMixerAtStreamStart(true);
    EXPECT_EQ(Devices().MixerId.load(), -1);
    EXPECT_TRUE(Devices().ui.recLevelVisible);
    EXPECT_DOUBLE_EQ(Devices().RecGainDB.load(), 30.0);
    EXPECT_EQ(reports(), 1);
    SetUpMixerAtStreamStart(true); // the streams start again
    EXPECT_EQ(reports(), 0);
    // Another capture device is reported afresh, although the failure is the same.
    Devices().MicWaveIn.store(1);
    SetUpMixerAtStreamStart(true);
    EXPECT_EQ(reports(), 1);

    SetMixerAccess(nullptr);
    Devices().MicWaveIn.store(0);
    SetUpMixerAtStreamStart(true);
    EXPECT_EQ(reports(), 0);
    EXPECT_TRUE(host.messages().empty());
}

} // namespace
} // namespace kel
