#pragma once
// The simulated measurement rig: a wave-stream backend with one playback device (the loudspeaker under
// test) and one capture device (the virtual microphone of the 48 kHz or the 96 kHz model, named so that
// device detection finds it). Played buffers pass through the device under test (SimDut) into the
// queued capture buffers, main signal on the chosen channel of each frame (each channel as the model's
// hardware presents it: see SecondChannelGain48k).
//
// The rig runs in periods of PeriodFrames frames, either paced by its own thread in real time (or a
// multiple of it) or stepped by the caller through Advance. Done callbacks run on the pacing thread,
// on the thread that calls Advance, or on the thread that resets, one at a time.
//
// The capture is scaled by the record level the program sets through the rig's mixer (CreateMixer), as
// the hardware's input gain is.
//
// Fault injection: any call can be made to fail once with a chosen code, and buffers can be made to
// never come back (not when played or filled, not on reset; Close takes them back).

#include "platform/audio/SimSettings.h"
#include "platform/audio/WaveStream.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kel {

enum class SimPacing { RealTime, Stepped };

// The calls that fault injection can make fail.
enum class WaveCall {
    QueryOutputFormat,
    OpenOutput,
    OpenInput,
    OutPrepare,
    OutUnprepare,
    OutWrite,
    OutPause,
    OutRestart,
    OutReset,
    InPrepare,
    InUnprepare,
    InAddBuffer,
    InStart,
    InReset,
};

enum class WaveDirection { Output, Input };

// A stretch of rig frames in which a running direction found no buffer queued (an xrun, as a driver
// reports one): the output played silence in its place, the input lost what it heard.
struct SimXrun {
    std::int64_t frame = 0;  // the rig frame at which the stretch began
    std::int64_t frames = 0; // its length so far (a stretch still going on grows)
};

// What the rig reports of its streams' timing, in rig frames since the streams opened: where each
// direction began to move and every xrun since. A handler that keeps up sees no xruns; one that falls
// behind (a busy machine) gets silence and lost frames as a sound card gives them, each one reported.
// The output counts as running from its first played frame until it is paused; the input while started.
struct SimStreamTiming {
    static constexpr std::size_t MaxStretches = 4096; // kept per direction; the counts go on beyond
    std::int64_t outputStart = -1; // rig frame of the first frame played from a buffer; -1: none yet
    std::int64_t inputStart = -1;  // rig frame of the first frame recorded; -1: none yet
    std::vector<SimXrun> outputUnderruns;
    std::vector<SimXrun> inputOverruns;
    std::int64_t outputUnderrunCount = 0; // stretches, also those past MaxStretches
    std::int64_t inputOverrunCount = 0;
    // Every stretch is in the lists (none past MaxStretches).
    bool Complete() const {
        return outputUnderrunCount == static_cast<std::int64_t>(outputUnderruns.size()) &&
               inputOverrunCount == static_cast<std::int64_t>(inputOverruns.size());
    }
};

class SimRig final : public WaveBackend {
public:
    static constexpr int PeriodFrames = 256;
    // The 48 kHz model records through two paths: the first channel carries the upper gain range, the
    // second the same signal 20 dB lower and with the opposite polarity (the program reads the first
    // channel with 20 dB added to the record gain, the second inverted without). Factor of the second
    // channel's sample to the first's, before quantisation; the 96 kHz model's channels are alike.
    static constexpr double SecondChannelGain48k = -0.1;
    // "OtherChannel=played": the played signal 40 dB down, so that the photo-sync reference the program
    // finds sits some 30 dB above its detection threshold at full play level and follows the play level
    // on the photo-sync bar, as a photodiode's pulse sits well below full scale.
    static constexpr double ReferenceChannelGain = 0.01;

    // The room impulse response is read here (RoomIR, else the built-in room when Room is set). An
    // unreadable RoomIR counts as not given (the built-in room when Room is set) and joins
    // settingsProblems, the problems found in the settings before, in SettingsProblems().
    explicit SimRig(SimSettings settings, SimPacing pacing = SimPacing::RealTime,
                    std::vector<std::string> settingsProblems = {});
    ~SimRig() override;

    const SimSettings& Settings() const;
    // New settings for the device under test; they take effect when the streams open next (a RESET
    // SYSTEM closes and reopens them). The model stays as it was: the microphone's rate cannot change
    // under the program. The room impulse response read at construction stays too.
    void ReplaceSettings(SimSettings settings);
    // Reads "Simulator.ini" again (ReplaceSettings of what it holds now).
    void ReloadSettings() override;
    bool Is96kModel() const;
    // The virtual microphone's USB ids (the model's own).
    std::string_view UsbVendorId() const;
    std::string_view UsbProductId() const;
    // The capture device's name: the model's caption and "(simulated)".
    std::string MicrophoneName() const;

    // Runs the rig for `frames` frames, in whole periods (a remainder waits for the next call), while a
    // stream is open; otherwise nothing happens. Meant for stepped pacing.
    void Advance(int frames);
    // Frames run since the first stream opened.
    std::int64_t FramesRun() const;
    // Whether the next period would find a buffer on every open and running direction, as a sound card
    // does while the program keeps up. A stepping caller that runs a period without one records silence
    // (or plays none) in its place, as a real device would after an underrun.
    bool PeriodQueued() const;
    // The streams' timing and xruns since the streams opened (see SimStreamTiming).
    SimStreamTiming StreamTiming() const;

    // The call fails with `code` once, after `skip` successful calls of that kind.
    void InjectFailure(WaveCall call, WaveResult code, int skip = 0);
    // Buffers carrying this tag (WaveBuffer::user) on that direction never come back.
    void StickBuffer(WaveDirection direction, std::uintptr_t user);
    void ClearFaults();

    std::string Name() const override { return "Simulator"; }
    std::vector<std::string> OutputDeviceNames() const override;
    std::vector<std::string> InputDeviceNames() const override;
    WaveResult QueryOutputFormat(int device, const WaveFormat& format) override;
    WaveResult OpenOutput(int device, const WaveFormat& format, WaveDoneCallback done,
                          std::unique_ptr<WaveOut>& stream) override;
    WaveResult OpenInput(int device, const WaveFormat& format, WaveDoneCallback done,
                         std::unique_ptr<WaveIn>& stream) override;
    int OpenStreamCount() const override;
    std::vector<std::string> SettingsProblems() const override { return problems_; }
    // The record-level control of the virtual microphone (see SimMixer in SimRig.cpp): the level the
    // program sets scales the capture as the hardware's input gain does.
    std::unique_ptr<MixerAccess> CreateMixer() const override;

    struct Core;

private:
    std::shared_ptr<Core> core_;
    std::vector<std::string> problems_;
};

} // namespace kel
