#include "engine/streaming/WaveStreaming.h"

#include "dsp/RateConfig.h"
#include "engine/AudioWindowHooks.h"
#include "engine/EngineHost.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceUi.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/AudioChain.h"
#include "engine/session/MMEThread.h"
#include "engine/stimuli/OutputBlock.h"
#include "engine/stimuli/StimulusState.h"
#include "io/DateTime.h"

#include <array>
#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

namespace kel {
namespace {

std::atomic<WaveBackend*> Backend{nullptr};

// Allocated once and kept for the whole run (the streams may hold them until they are closed).
struct WaveMemory {
    std::array<std::array<std::uint32_t, OutBufferPairs>, WaveBufferCount> play{};
    std::array<std::array<std::int16_t, 2 * InBufferFrames>, WaveBufferCount> capture{};
    std::array<WaveBuffer, 2 * WaveBufferCount> headers; // 0..11 playback, 12..23 capture
};
WaveMemory* Memory = nullptr; // window thread writes it once, before any stream exists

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
    StopRequested.store(true, std::memory_order_release);
    StreamsClosed.store(true, std::memory_order_release);
    CloseAudioStreams();
    AudioStopped.store(true, std::memory_order_release);
    CloseAudioStreams();
    return false;
}

bool FailedRun() {
    AudioStopped.store(true, std::memory_order_release);
    CloseAudioStreams();
    return false;
}

void ClearRing(TWaveDoneRing& ring) {
    HandlerHold hold;
    ring.Clear();
}

} // namespace

void SetWaveBackend(WaveBackend* backend) {
    Backend.store(backend, std::memory_order_release);
}

WaveBackend* GetWaveBackend() {
    return Backend.load(std::memory_order_acquire);
}

void AllocateWaveBuffers() {
    if (Memory) return;
    try {
        Memory = new WaveMemory();
    } catch (const std::bad_alloc&) {
        if (EngineHost* host = GetEngineHost()) host->fatal("Could not allocate buffer memory!");
        throw;
    }
}

std::uint32_t* PlayBufferAt(int i) {
    if (!Memory || i < 0 || i >= WaveBufferCount) return nullptr;
    return Memory->play[static_cast<std::size_t>(i)].data();
}

std::int16_t* CaptureBufferAt(int i) {
    if (!Memory || i < 0 || i >= WaveBufferCount) return nullptr;
    return Memory->capture[static_cast<std::size_t>(i)].data();
}

WaveBuffer* WaveHeaders(int i) {
    if (!Memory || i < 0 || i >= 2 * WaveBufferCount) return nullptr;
    return &Memory->headers[static_cast<std::size_t>(i)];
}

bool CheckOutputFormat(int device, int rate, int bits) {
    WaveBackend* backend = GetWaveBackend();
    return backend && backend->QueryOutputFormat(device, WaveFormat{rate, 1, bits}) == WaveOk;
}

WaveResult PrepareOutputHeader(WaveOut* handle, WaveBuffer* header, std::uint32_t* buffer, int index) {
    if (!handle) return WaveErrInvalidHandle;
    if (!header || !buffer) return WaveErrInvalidParam;
    handle->Unprepare(*header);
    header->data = buffer;
    header->bytes = OutBufferBytes;
    header->user = static_cast<std::uintptr_t>(index);
    return handle->Prepare(*header);
}

WaveResult PrepareInputHeader(WaveIn* handle, WaveBuffer* header, std::int16_t* buffer, int index) {
    if (!handle) return WaveErrInvalidHandle;
    if (!header || !buffer) return WaveErrInvalidParam;
    handle->Unprepare(*header);
    header->data = buffer;
    header->bytes = static_cast<std::uint32_t>(handle->Format().BlockAlign() * InBufferFrames);
    header->user = static_cast<std::uintptr_t>(index);
    return handle->Prepare(*header);
}

void WaveOutCallback(void* context, WaveBuffer* header) {
    static_cast<TWaveDoneRing*>(context)->Push(header);
    WaveDoneSignal.Post();
}

void WaveInCallback(void* context, WaveBuffer* header) {
    static_cast<TWaveDoneRing*>(context)->Push(header);
    WaveDoneSignal.Post();
}

void ResetInputRing() {
    ClearRing(WaveInDone);
}

void ResetOutputRing() {
    ClearRing(WaveOutDone);
}

void ResetWaveRings() {
    ResetInputRing();
    ResetOutputRing();
}

void FillPlayBuffer(int i) {
    std::uint32_t* buffer = PlayBufferAt(i);
    if (!buffer) throw std::out_of_range("playback buffer index");
    FillOutputBlock(buffer);
    if (auto tap = PlayedBlockTap.load(std::memory_order_acquire))
        tap(BlockTapContext.load(std::memory_order_acquire), buffer, i);
}

bool OpenAudioStreams() {
    const RateSnapshot rc = CurrentRate();
    if (!Devices().MicPresent.load(std::memory_order_acquire)) return false;
    const int rate = rc->SampleRate;
    UpdateRate([rate](RateConfig& c) { c.Is96k = rate == 96000; });
    CheckOutputFormat(Devices().WaveOutDevice.load(), rate, 16);
    if (!AudioStopped.load(std::memory_order_acquire)) return false;

    AudioWindowHooks& window = AudioWindow();
    AllocateWaveBuffers();
    // The handler stays outside its loop until both streams run: it must not refill a buffer that is
    // being primed here, nor serve a ring entry left from the last run.
    HandlerHold hold;

    CaptureChannels.store(2, std::memory_order_release);
    Call(window.SetThreadedTimer, false);
    StopRequested.store(false, std::memory_order_release);
    Capture().CaptureSetReady.store(false, std::memory_order_release);
    Capture().CaptureTaken.store(true, std::memory_order_release);
    StreamsClosed.store(false, std::memory_order_release);
    Stimulus().toneSets.ToneSampleIndexResetRequested.store(true, std::memory_order_release);
    Capture().CollectionRestartRequested.store(true, std::memory_order_release);
    Call(window.HideOverloadPanel);
    // Entries a previous run left in the rings are stale from here on.
    WaveOutDone.Clear();
    WaveInDone.Clear();

    if (Devices().RecDeviceNames.empty()) {
        // No capture device at all: the timers run without streams.
        Call(window.SetThreadedTimer, true);
        AudioStopped.store(false, std::memory_order_release);
        StreamStartTime.store(NowDaysSince1899(), std::memory_order_release);
        Call(window.SetServiceTimer, true);
        return true;
    }

    Devices().SelectPlayDevice();
    Call(GetDeviceUiHooks().SyncSoundcardPlay, false);
    WaveBackend* backend = GetWaveBackend();
    if (!backend) return FailedStart();

    std::unique_ptr<WaveOut> outStream;
    if (backend->OpenOutput(Devices().WaveOutDevice.load(), WaveFormat{rate, 1, 16},
                            {&WaveOutCallback, &WaveOutDone}, outStream) != WaveOk)
        return FailedStart();
    const std::shared_ptr<WaveOut> out(std::move(outStream));
    HWaveOut.store(out);
    // The playback device is open from here on, so a failure below closes it again.
    OutputOpen.store(true, std::memory_order_release);
    if (out->Pause() != WaveOk) return FailedStart();

    InputOpen.store(true, std::memory_order_release);
    std::unique_ptr<WaveIn> inStream;
    if (backend->OpenInput(Devices().WaveInDevice.load(), WaveFormat{rate, CaptureChannels.load(), 16},
                           {&WaveInCallback, &WaveInDone}, inStream) != WaveOk)
        return FailedStart();
    const std::shared_ptr<WaveIn> in(std::move(inStream));
    HWaveIn.store(in);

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

    WaveOutDone.Clear();
    if (out->Restart() != WaveOk) return FailedRun();
    WaveInDone.Clear();
    if (in->Start() != WaveOk) return FailedRun();
    // Only now may the handler take entries: both rings hold nothing but this run's buffers.
    AudioStopped.store(false, std::memory_order_release);
    hold.Release();

    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Call(window.ProcessMessages);
    Call(window.SetThreadedTimer, true);
    StreamStartTime.store(NowDaysSince1899(), std::memory_order_release);
    Call(window.SetServiceTimer, true);
    SetUpMixerAtStreamStart(!Devices().RecDeviceNames.empty());
    return true;
}

void CloseAudioStreams() {
    const RateSnapshot rc = CurrentRate();
    AudioWindowHooks& window = AudioWindow();
    const bool formClosed = window.FormClosed && window.FormClosed();
    if (!formClosed && !RestartRequested.load(std::memory_order_acquire)) Call(window.SetServiceTimer, false);
    StopRequested.store(true, std::memory_order_release);
    StreamsClosed.store(true, std::memory_order_release);
    AudioStopped.store(true, std::memory_order_release);

    HandlerHold hold;
    const auto out = HWaveOut.load();
    const auto in = HWaveIn.load();
    const bool outputOpen = OutputOpen.load(std::memory_order_acquire);
    const bool inputOpen = InputOpen.load(std::memory_order_acquire);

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
        OutputOpen.store(false, std::memory_order_release);
    }
    if (inputOpen) {
        if (in)
            for (int i = 0; i < WaveBufferCount; ++i) in->Unprepare(*WaveHeaders(WaveBufferCount + i));
        InputOpen.store(false, std::memory_order_release);
    }
    HWaveOut.store(nullptr);
    HWaveIn.store(nullptr);
    AudioStopped.store(true, std::memory_order_release);
}

} // namespace kel
