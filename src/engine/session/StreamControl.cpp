#include "engine/session/StreamControl.h"

#include "dsp/RateConfig.h"
#include "engine/AudioWindowHooks.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceUi.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/AudioChain.h"
#include "engine/session/MMEThread.h"
#include "engine/stimuli/OutputBlock.h"
#include "engine/stimuli/StimulusState.h"
#include "engine/streaming/WaveStreaming.h"
#include "io/DateTime.h"
#include "platform/mixer/MasterMute.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <thread>

namespace kel {
namespace {

// A header that does not come back on reset costs at most this long (wall clock) at close.
constexpr auto HeaderWait = std::chrono::milliseconds(1100);
constexpr int ResetRetries = 250;

template <class F> void Call(const F& hook) {
    if (hook) hook();
}
template <class F, class A> void Call(const F& hook, A arg) {
    if (hook) hook(arg);
}

// Waits until the header is no longer held by the stream, at most HeaderWait; `look` runs on each look.
template <class Look> void WaitUntilBack(const WaveBuffer& header, Look look) {
    const auto start = std::chrono::steady_clock::now();
    while (header.IsQueued() && std::chrono::steady_clock::now() - start < HeaderWait) {
        look();
        if (!header.IsQueued()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The end of a failed start: every opened device closed, the flags the main window acts on set.
bool FailedStart() {
    StreamState& s = Streams();
    s.StopRequested.store(true, std::memory_order_release);
    s.StreamsClosed.store(true, std::memory_order_release);
    CloseAudioStreams();
    s.AudioStopped.store(true, std::memory_order_release);
    CloseAudioStreams();
    return false;
}

bool FailedRun() {
    Streams().AudioStopped.store(true, std::memory_order_release);
    CloseAudioStreams();
    return false;
}

void ClearRing(TWaveDoneRing& ring) {
    HandlerHold hold;
    ring.Clear();
}

} // namespace

void ResetInputRing() {
    ClearRing(Streams().WaveInDone);
}

void ResetOutputRing() {
    ClearRing(Streams().WaveOutDone);
}

void ResetWaveRings() {
    ResetInputRing();
    ResetOutputRing();
}

void FillPlayBuffer(int i) {
    std::uint32_t* buffer = PlayBufferAt(i);
    if (!buffer) throw std::out_of_range("playback buffer index");
    FillOutputBlock(buffer);
    // Play off: the device gets the block as silence of the same length, never a skipped block, so the
    // stream's timing and the capture's alignment with it do not change. The stimulus has advanced as it
    // plays, and its recording (taken in the fill) keeps it, as a mute after the program would.
    ApplyMasterMute(std::span<std::uint32_t>(buffer, OutBufferPairs));
    StreamState& s = Streams();
    if (auto tap = s.PlayedBlockTap.load(std::memory_order_acquire))
        tap(s.BlockTapContext.load(std::memory_order_acquire), buffer, i);
}

bool OpenAudioStreams() {
    StreamState& s = Streams();
    const RateSnapshot rc = CurrentRate();
    if (!Devices().MicPresent.load(std::memory_order_acquire)) return false;
    const int rate = rc->SampleRate;
    UpdateRate([rate](RateConfig& c) { c.Is96k = rate == 96000; });
    CheckOutputFormat(Devices().WaveOutDevice.load(), rate, 16);
    if (!s.AudioStopped.load(std::memory_order_acquire)) return false;

    AudioWindowHooks& window = AudioWindow();
    AllocateWaveBuffers();
    // The handler stays outside its loop until both streams run: it must not refill a buffer that is
    // being primed here, nor serve a ring entry left from the last run.
    HandlerHold hold;

    s.CaptureChannels.store(2, std::memory_order_release);
    Call(window.SetThreadedTimer, false);
    s.StopRequested.store(false, std::memory_order_release);
    Capture().CaptureSetReady.store(false, std::memory_order_release);
    Capture().CaptureTaken.store(true, std::memory_order_release);
    s.StreamsClosed.store(false, std::memory_order_release);
    Stimulus().toneSets.ToneSampleIndexResetRequested.store(true, std::memory_order_release);
    // The stimulus starts over with the capture: a sweep carried on from where the closed streams left
    // it would put its start in the middle of the first capture set, and the long sweep's analysis of
    // that set shows distortion where the sweep was split.
    Stimulus().output.StimulusRestartRequested.store(true, std::memory_order_release);
    Capture().CollectionRestartRequested.store(true, std::memory_order_release);
    Call(window.HideOverloadPanel);
    // Entries a previous run left in the rings are stale from here on.
    s.WaveOutDone.Clear();
    s.WaveInDone.Clear();

    if (Devices().RecDeviceNames.empty()) {
        // No capture device at all: the timers run without streams.
        Call(window.SetThreadedTimer, true);
        s.AudioStopped.store(false, std::memory_order_release);
        s.StreamStartTime.store(NowDaysSince1899(), std::memory_order_release);
        Call(window.SetServiceTimer, true);
        return true;
    }

    Devices().SelectPlayDevice();
    Call(GetDeviceUiHooks().SyncSoundcardPlay, false);
    WaveBackend* backend = GetWaveBackend();
    if (!backend) return FailedStart();

    std::unique_ptr<WaveOut> outStream;
    if (backend->OpenOutput(Devices().WaveOutDevice.load(), WaveFormat{rate, 1, 16}, {&WaveOutCallback, &s},
                            outStream) != WaveOk)
        return FailedStart();
    const std::shared_ptr<WaveOut> out(std::move(outStream));
    s.HWaveOut.store(out);
    // The playback device is open from here on, so a failure below closes it again.
    s.OutputOpen.store(true, std::memory_order_release);
    if (out->Pause() != WaveOk) return FailedStart();

    s.InputOpen.store(true, std::memory_order_release);
    std::unique_ptr<WaveIn> inStream;
    if (backend->OpenInput(Devices().WaveInDevice.load(), WaveFormat{rate, s.CaptureChannels.load(), 16},
                           {&WaveInCallback, &s}, inStream) != WaveOk)
        return FailedStart();
    const std::shared_ptr<WaveIn> in(std::move(inStream));
    s.HWaveIn.store(in);

    // Playback: buffers 0..OutBufferLast (6 at 48000 Hz, 12 at 96000 Hz); the others stay idle.
    const int outLast = rc->OutBufferLast;
    for (int i = 0; i <= outLast && i < WaveBufferCount; ++i) {
        FillPlayBuffer(i);
        WaveBuffer* header = WaveHeaders(i);
        if (PrepareOutputHeader(out.get(), header, PlayBufferAt(i), i) != WaveOk) return FailedStart();
        if (out->Write(*header) != WaveOk) return FailedStart();
    }
    // Capture: header i always carries buffer i.
    for (int i = 0; i < WaveBufferCount; ++i) {
        WaveBuffer* header = WaveHeaders(WaveBufferCount + i);
        if (PrepareInputHeader(in.get(), header, CaptureBufferAt(i), i) != WaveOk) return FailedStart();
        if (in->AddBuffer(*header) != WaveOk) return FailedStart();
    }

    s.WaveOutDone.Clear();
    if (out->Restart() != WaveOk) return FailedRun();
    s.WaveInDone.Clear();
    if (in->Start() != WaveOk) return FailedRun();
    // Only now may the handler take entries: both rings hold nothing but this run's buffers.
    s.AudioStopped.store(false, std::memory_order_release);
    hold.Release();

    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Call(window.ProcessMessages);
    Call(window.SetThreadedTimer, true);
    s.StreamStartTime.store(NowDaysSince1899(), std::memory_order_release);
    Call(window.SetServiceTimer, true);
    SetUpMixerAtStreamStart(!Devices().RecDeviceNames.empty());
    return true;
}

void CloseAudioStreams() {
    StreamState& s = Streams();
    const RateSnapshot rc = CurrentRate();
    AudioWindowHooks& window = AudioWindow();
    const bool formClosed = window.FormClosed && window.FormClosed();
    if (!formClosed && !Chain().RestartRequested.load(std::memory_order_acquire))
        Call(window.SetServiceTimer, false);
    s.StopRequested.store(true, std::memory_order_release);
    s.StreamsClosed.store(true, std::memory_order_release);
    s.AudioStopped.store(true, std::memory_order_release);

    HandlerHold hold;
    const auto out = s.HWaveOut.load();
    const auto in = s.HWaveIn.load();
    const bool outputOpen = s.OutputOpen.load(std::memory_order_acquire);
    const bool inputOpen = s.InputOpen.load(std::memory_order_acquire);

    if (outputOpen && out && out->Reset() != WaveErrInvalidHandle) {
        const int last = rc->OutBufferLast;
        for (int i = 0; i <= last && i < WaveBufferCount; ++i)
            WaitUntilBack(*WaveHeaders(i), [&] { out->Reset(); });
        for (int k = 0; k < ResetRetries && out->Reset() != WaveOk; ++k) {
        }
        out->Close();
    }
    if (inputOpen && in && in->Reset() != WaveErrInvalidHandle) {
        const int last = rc->InBufferLast;
        for (int i = 0; i <= last && i < WaveBufferCount; ++i)
            WaitUntilBack(*WaveHeaders(WaveBufferCount + i), [] {});
        for (int k = 0; k < ResetRetries && in->Reset() != WaveOk; ++k) {
        }
        in->Close();
    }
    if (outputOpen) {
        if (out)
            for (int i = 0; i < WaveBufferCount; ++i) out->Unprepare(*WaveHeaders(i));
        s.OutputOpen.store(false, std::memory_order_release);
    }
    if (inputOpen) {
        if (in)
            for (int i = 0; i < WaveBufferCount; ++i) in->Unprepare(*WaveHeaders(WaveBufferCount + i));
        s.InputOpen.store(false, std::memory_order_release);
    }
    s.HWaveOut.store(nullptr);
    s.HWaveIn.store(nullptr);
    s.AudioStopped.store(true, std::memory_order_release);
}

} // namespace kel
