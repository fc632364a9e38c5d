/*
 * Checks how the list of USB ids and the sound system's device names are turned into the program's
 * shared device state. A test sets up a USB source, a remembered name or a flag first, then runs
 * the detection on a backend that has only names or on the simulated rig, and reads the outcome
 * from Devices(), Calibration() and CurrentRate(). The USB list decides whether a microphone is
 * present and which model it is, while the names decide which capture and playback index is used.
 * That state outlives a single test, so the fixture resets it before and after each one.
 */
#include "engine/devices/DeviceSelection.h"

#include "HeadlessHost.h"
#include "dsp/RateConfig.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceUi.h"
#include "engine/devices/InputGain.h"
#include "engine/devices/MicCalibration.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/DeviceChange.h"
#include "engine/session/MeasurementSession.h"
#include "engine/stimuli/StimulusState.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"
#include "platform/usb/MicUsbIds.h"
#include "platform/usb/UsbDevicePresent.h"
#include "support/EngineState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel {
namespace {

// A sound system that offers device names and nothing else.
class NamesOnlyBackend : public WaveBackend {
public:
    // A device's id is its position in these lists, so the indexes the tests expect can be counted
    // off the names.
    NamesOnlyBackend(std::vector<std::string> out, std::vector<std::string> in)
        : out_(std::move(out)), in_(std::move(in)) {}
    std::string Name() const override { return "Names"; }
    std::vector<std::string> OutputDeviceNames() const override { return out_; }
    std::vector<std::string> InputDeviceNames() const override { return in_; }
    // Querying and opening always fail here, so no expectation in these tests can depend on a
    // working stream.
    WaveResult QueryOutputFormat(int, const WaveFormat&) override { return WaveErrBadDeviceId; }
    WaveResult OpenOutput(int, const WaveFormat&, WaveDoneCallback, std::unique_ptr<WaveOut>&) override {
        return WaveErrBadDeviceId;
    }
    WaveResult OpenInput(int, const WaveFormat&, WaveDoneCallback, std::unique_ptr<WaveIn>&) override {
        return WaveErrBadDeviceId;
    }
    int OpenStreamCount() const override { return 0; }

private:
    std::vector<std::string> out_, in_;
};

// The lambda holds its own copy of the list, so the source stays valid after the caller's argument
// is gone.
void InstallUsb(UsbDeviceList devices) {
    SetUsbDeviceSource([devices] { return devices; });
}

const UsbDeviceIds Mic48{std::string(MicUsbVendorId), std::string(Mic48kUsbProductId)};
const UsbDeviceIds Mic96{std::string(MicUsbVendorId), std::string(Mic96kUsbProductId)};

// Resets the shared state around each test and counts the calls that the detection makes to the
// user interface through its hooks.
class DeviceSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetMicState();
        DeviceUiHooks hooks;
        hooks.Changed = [this](const DeviceUiState&) { ++published; };
        hooks.HidePlayLevelWindow = [this] { ++playLevelHidden; };
        // Keeps the argument of each call, so a test can check both how often playback was
        // synchronised and with which value.
        hooks.SyncSoundcardPlay = [this](bool on) { syncCalls.push_back(on); };
        SetDeviceUiHooks(hooks);
    }
    void TearDown() override { test::ResetMicState(); }

    test::HeadlessHost host;
    int published = 0;
    int playLevelHidden = 0;
    std::vector<bool> syncCalls;
};

// Runs one detection per USB list against the same device names. With both models plugged in the
// 48 kHz one wins, although it is listed second, and the ids match in either letter case. A
// matching product id under another vendor id does not count.
TEST_F(DeviceSelectionTest, ModelAndRateFollowTheUsbDevices) {
    struct Case {
        const char* what;
        UsbDeviceList usb;
        bool present;
        bool is96;
        int rate;
        int overload;
        const char* caption;
    };
    const UsbDeviceIds upper96{"4B45", "0A96"};
    const UsbDeviceIds otherVendor{"1234", std::string(Mic48kUsbProductId)};
    const std::vector<Case> cases = {
        {"both models", {Mic96, Mic48}, true, false, 48000, 27983, "Kelvora v2  S/N: "},
        {"48 kHz model", {Mic48}, true, false, 48000, 27983, "Kelvora v2  S/N: "},
        {"96 kHz model", {{"8086", "a36d"}, Mic96}, true, true, 96000, 6996, " Kelvora40k  S/N: "},
        {"ids in upper case", {upper96}, true, true, 96000, 6996, " Kelvora40k  S/N: "},
        {"neither", {{"8086", "a36d"}}, false, false, 0, 27983, "--- Kelvora NOT found! ---"},
        {"another maker's product id", {otherVendor}, false, false, 0, 27983, "--- Kelvora NOT found! ---"},
        {"malformed ids", {{"", ""}, {"4b", "0a"}}, false, false, 0, 27983, "--- Kelvora NOT found! ---"},
    };
    for (const Case& c : cases) {
        MeasurementSession caseSession; // each case starts from the devices of the program's start
        test::ResetMicState();
        SetUsbDeviceSource([&c] { return c.usb; });
        PublishSampleRate(c.is96 ? 48000 : 96000); // the rate must follow the model
        // Cleared first, so that finding it set after a 96 kHz detection shows that the detection
        // did it.
        Devices().Plus20Range.store(false);
        // The microphone's name is also the last one, so index 1 is expected whether it is matched
        // by name or taken as the fallback.
        NamesOnlyBackend backend({"Speakers"}, {"Built-in", "Kelvora USB"});
        EnumerateAudioDevices(backend);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Devices().MicPresent.load(), c.present);
        EXPECT_EQ(Devices().Is96kMic.load(), c.is96);
        // The rate is compared only when a microphone is present; the 0 in the other rows is never
        // read.
        if (c.present) {
            EXPECT_EQ(CurrentRate()->SampleRate, c.rate);
            EXPECT_EQ(CurrentRate()->Is96k, c.is96);
            // The index is 0 for the 48 kHz model, 1 for the 96 kHz model and -1 when there is no
            // microphone.
            EXPECT_EQ(Calibration().RateIndex.load(), c.is96 ? 1 : 0);
            EXPECT_EQ(Devices().MicWaveIn.load(), 1);
            EXPECT_EQ(Devices().WaveInDevice.load(), 1);
            // The two references lie 6.28 dB apart, so taking the wrong model would shift levels
            // by that much.
            EXPECT_DOUBLE_EQ(Devices().VoltScaleRefDB.load(), c.is96 ? -106.5186 : -112.7986);
            EXPECT_TRUE(Devices().ui.micMenusEnabled);
            EXPECT_TRUE(Devices().ui.playSoundcardEnabled);
            EXPECT_EQ(Devices().ui.recLevelVisible, !c.is96);
        } else {
            EXPECT_EQ(Calibration().RateIndex.load(), -1);
            EXPECT_FALSE(Devices().ui.micMenusEnabled);
            EXPECT_FALSE(Devices().ui.playSoundcardEnabled);
            EXPECT_FALSE(Devices().ui.recLevelVisible);
            EXPECT_FALSE(Devices().ui.syncLabelsVisible);
            EXPECT_TRUE(Devices().ui.acquisitionLampGrey);
            // Without the microphone the capture device is the last one.
            EXPECT_EQ(Devices().MicWaveIn.load(), 1);
        }
        if (c.is96) {
            EXPECT_TRUE(Devices().Plus20Range.load());
        }
        // The 96 kHz limit is a quarter of the other, 27983 / 4 rounded to 6996. Without a
        // microphone the 48 kHz value applies.
        EXPECT_EQ(Devices().OverloadLevel.load(), c.overload);
        EXPECT_EQ(Devices().ui.caption, c.caption);
        EXPECT_EQ(Devices().ui.recLevelMax, 44);
    }
}

// The first name containing the product name in any letter case wins, so two matches give 0. With
// no match the last index is taken, 2 for three names, and an empty list gives -1.
TEST_F(DeviceSelectionTest, CaptureDeviceByNameElseTheLast) {
    struct Case {
        std::vector<std::string> names;
        int expected;
    };
    const std::vector<Case> cases = {
        {{"HDA Intel PCH: ALC3246 Analog (hw:0,0)", "kelvora v2: USB Audio (hw:2,0)", "pulse", "default"}, 1},
        {{"Kelvora A", "KELVORA B"}, 0},
        {{"HDA Intel", "pulse", "default"}, 2},
        {{"only"}, 0},
        {{}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FindMicCaptureDevice(c.names), c.expected);

    // Presence comes from USB alone: the microphone counts as found even though the sound system
    // offers no capture device, and all three capture ids then read -1.
    InstallUsb({Mic48});
    NamesOnlyBackend none({"Speakers"}, {});
    EnumerateAudioDevices(none);
    EXPECT_TRUE(Devices().MicPresent.load());
    EXPECT_EQ(Devices().MicWaveIn.load(), -1);
    EXPECT_EQ(Devices().WaveInDevice.load(), -1);
    EXPECT_EQ(Devices().WaveInEndpoint.load(), -1);
}

// Playback is remembered by name, not by index, so the choice survives a relisting in which the
// devices change.
TEST_F(DeviceSelectionTest, RememberedPlaybackDeviceElseTheFirst) {
    InstallUsb({Mic48});
    // The empty third name checks that an unreadable device keeps its slot: "USB DAC" must still
    // be index 3.
    NamesOnlyBackend backend({"HDMI", "Speakers", "", "USB DAC"}, {"Kelvora v2"});

    // Set before the enumeration, which looks this name up in the new list.
    Devices().PlayDeviceName = "USB DAC";
    EnumerateAudioDevices(backend);
    EXPECT_EQ(Devices().WaveOutDevice.load(), 3);
    EXPECT_EQ(Devices().PlaySelectorIndex, 3);
    EXPECT_EQ(Devices().PlayDeviceName, "USB DAC");
    EXPECT_EQ(Devices().PlayDeviceNames[2], "ERROR!");
    // This is the name of device 0, although device 3 is the one selected.
    EXPECT_EQ(Devices().OutDeviceName, "HDMI");
    EXPECT_EQ(Devices().InDeviceName, "Kelvora v2");

    // A choice in the selector has to update the remembered name too, or the relisting that
    // follows would go back to "USB DAC".
    Devices().PlaySelectorChanged(1);
    EXPECT_EQ(Devices().WaveOutDevice.load(), 1);
    EXPECT_EQ(Devices().PlayDeviceName, "Speakers");
    ListPlayDevices(backend);
    EXPECT_EQ(Devices().WaveOutDevice.load(), 1);

    // The remembered device is gone: device 0 is taken and remembered.
    NamesOnlyBackend other({"Headphones", "HDMI"}, {"Kelvora v2"});
    ListPlayDevices(other);
    EXPECT_EQ(Devices().WaveOutDevice.load(), 0);
    EXPECT_EQ(Devices().PlayDeviceName, "Headphones");

    // No playback device at all: the name waits for the device to return.
    Devices().PlayDeviceName = "USB DAC";
    ListPlayDevices(NamesOnlyBackend({}, {"Kelvora v2"}));
    EXPECT_EQ(Devices().PlaySelectorIndex, -1);
    EXPECT_EQ(Devices().PlayDeviceName, "USB DAC");
    // The name survived the empty list, so the device is found again at index 3. Had the name been
    // lost, device 0 would be taken.
    ListPlayDevices(backend);
    EXPECT_EQ(Devices().WaveOutDevice.load(), 3);
}

// UpdateMainCaption takes presence, model and pause as arguments but reads the playback and
// station flags from the shared state, so these are stored before each call.
TEST_F(DeviceSelectionTest, CaptionTexts) {
    Calibration().MicSerial = "1234567";
    struct Case {
        bool present, is96, paused, playEnabled, playing, station;
        const char* caption;
    };
    // The rows fix the precedence. A missing microphone overrides everything else, and a playing
    // computer sound hides the paused note. Playback that is enabled but not playing adds nothing.
    const std::vector<Case> cases = {
        {false, false, true, true, true, false, "--- Kelvora NOT found! ---"},
        {true, false, false, false, false, false, "Kelvora v2  S/N: 1234567"},
        {true, true, false, false, false, false, " Kelvora40k  S/N: 1234567"},
        {true, false, true, true, false, false, "Kelvora v2  S/N: 1234567 (paused)"},
        {true, false, true, false, true, false, "Kelvora v2  S/N: 1234567  (computer sound PLAYING)"},
        {true, true, false, true, true, false, " Kelvora40k  S/N: 1234567  (computer sound PLAYING)"},
        {true, false, false, false, false, true, "Kelvora v2  S/N: 1234567"},
    };
    for (const Case& c : cases) {
        Devices().PlayEnabled.store(c.playEnabled);
        Devices().SoundcardPlaying.store(c.playing);
        Devices().CalStationVisible.store(c.station);
        UpdateMainCaption(c.present, c.is96, c.paused);
        EXPECT_EQ(Devices().ui.caption, c.caption);
        // The station's caption is the main one with a prefix, and it is empty while the station
        // is hidden.
        EXPECT_EQ(Devices().ui.stationCaption, c.station ? std::string("ProdCal: ") + c.caption : "");
    }
}

TEST_F(DeviceSelectionTest, MissingMicrophoneStopsTheComputerSoundPlayback) {
    Devices().PlayEnabled.store(true);
    EnumerateAudioDevices(NamesOnlyBackend({"Speakers"}, {"Built-in"}));
    EXPECT_FALSE(Devices().PlayEnabled.load());
    // Exactly one call, with false: playback is told to stop once, not repeatedly.
    EXPECT_EQ(syncCalls, std::vector<bool>{false});
    EXPECT_EQ(playLevelHidden, 1);
    EXPECT_GT(published, 0);
    EXPECT_EQ(Devices().MixerId.load(), -1);
    // A missing microphone shows in the state and the caption, without a message to the user.
    EXPECT_TRUE(host.messages().empty());

    // With the calibration station shown the playback keeps running, and a found microphone gets the
    // station's gain position.
    syncCalls.clear();
    Devices().CalStationVisible.store(true);
    // Set again because the first detection cleared it; otherwise the check below could not tell
    // whether playback was kept.
    Devices().PlayEnabled.store(true);
    EnumerateAudioDevices(NamesOnlyBackend({"Speakers"}, {"Built-in"}));
    EXPECT_TRUE(Devices().PlayEnabled.load());
    EXPECT_TRUE(syncCalls.empty());
    InstallUsb({Mic48});
    EnumerateAudioDevices(NamesOnlyBackend({"Speakers"}, {"Kelvora v2"}));
    // The control's position and the gain position in use have to agree, so both are checked for
    // the station's value.
    EXPECT_EQ(Devices().ui.recLevelPosition, 5);
    EXPECT_EQ(Devices().GainPos.load(), 5);
}

// The order 96000, 48000, 96000 covers a model change in both directions, so nothing of the
// earlier model may linger in the rate, block length or caption.
TEST_F(DeviceSelectionTest, SimulatedRigIsFoundForEachModelAndTheRateFollows) {
    for (int model : {96000, 48000, 96000}) {
        SimSettings settings;
        settings.model = model;
        SimRig rig(settings, SimPacing::Stepped);
        // Has to precede the enumeration, which learns from the USB ids that a microphone exists
        // and which model it is.
        PublishSimMicrophone(rig);
        EnumerateAudioDevices(rig);
        SCOPED_TRACE(model);
        EXPECT_TRUE(Devices().MicPresent.load());
        EXPECT_EQ(Devices().Is96kMic.load(), model == 96000);
        EXPECT_EQ(CurrentRate()->SampleRate, model);
        EXPECT_EQ(CurrentRate()->BlockLength, model == 96000 ? 65536 : 32768);
        EXPECT_EQ(Calibration().RateIndex.load(), model == 96000 ? 1 : 0);
        EXPECT_EQ(Devices().MicWaveIn.load(), 0);
        EXPECT_EQ(Devices().RecDeviceNames.at(0), rig.MicrophoneName());
        EXPECT_EQ(Devices().WaveOutDevice.load(), 0);
        EXPECT_EQ(Devices().ui.caption, model == 96000 ? " Kelvora40k  S/N: " : "Kelvora v2  S/N: ");

        // The rig has no mixer: the stream start's gain set-up passes quietly and the scale is set.
        SetUpMixerAtStreamStart(true);
        EXPECT_EQ(Devices().MixerId.load(), -1);
        EXPECT_TRUE(Devices().MicPresent.load());
        // The sign of the scale carries the range, positive with Plus20Range on and negative with
        // it off. Zero would pass as "off" in the next check, so it is ruled out first.
        EXPECT_NE(Devices().InScale.load(), 0.0);
        EXPECT_EQ(Devices().InScale.load() > 0, Devices().Plus20Range.load());
    }
    EXPECT_TRUE(host.messages().empty());
}

// The session tells the detection what the stimuli and the capture are doing, and the detection asks
// them to react: the station's level average restarts, a running recording of the stimulus is cancelled,
// a tone set is switched off without the microphone, and the photo-sync button needs the sweep.
TEST_F(DeviceSelectionTest, TheSubjectsAboveTheDevicesFollowADeviceChange) {
    int recorderCancelled = 0, excludeTonesOff = 0;
    // Only two hooks are filled in, so the detection also has to cope with the others being unset.
    DeviceUiHooks hooks;
    hooks.CancelStimulusRecorder = [&] { ++recorderCancelled; };
    hooks.ExcludeTonesOff = [&] { ++excludeTonesOff; };
    SetDeviceUiHooks(hooks);

    Stimulus().recorder.WavRecActive.store(true);
    Stimulus().toneSets.ToneSetActive.store(true);
    Devices().CalStationVisible.store(true);
    // Cleared so that finding it set afterwards proves the detection asked for the restart.
    Capture().LevelReset.store(false);
    EnumerateAudioDevices(NamesOnlyBackend({"Speakers"}, {"Built-in"}));
    EXPECT_EQ(recorderCancelled, 1);
    EXPECT_EQ(excludeTonesOff, 1);
    EXPECT_TRUE(Capture().LevelReset.load());
    // Ends the recording for the second half. The tone set is left active on purpose: the last
    // check shows that it stays on once a microphone is found.
    Stimulus().recorder.WavRecActive.store(false);
    Capture().LevelReset.store(false);

    // The 96 kHz model shows the photo-sync button with the sweep only, and never beside the station.
    Devices().CalStationVisible.store(false);
    InstallUsb({Mic96});
    // The sweep, 1, comes first, so the second pass has to hide a button that is already showing.
    for (int stimulus : {1, 0}) {
        Capture().UpdatePassSettings([&](PassSettings& s) { s.FRStimulus = stimulus; });
        // Detection alone, without listing sound devices, is enough to refresh the button and the
        // rate.
        DetectMicrophone();
        EXPECT_EQ(Devices().ui.photosyncButtonVisible, stimulus == 1) << "stimulus " << stimulus;
        EXPECT_EQ(CurrentRate()->SampleRate, 96000);
    }
    EXPECT_EQ(excludeTonesOff, 1); // the microphone is there: the tone set stays
}

} // namespace
} // namespace kel
