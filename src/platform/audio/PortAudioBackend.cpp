#include "platform/audio/PortAudioBackend.h"

#include "platform/audio/SpscQueue.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace kel {

namespace {

struct DeviceEntry {
    PaDeviceIndex index = paNoDevice;
    std::string name;
};

WaveResult FromPaError(PaError err) {
    switch (err) {
    case paNoError:
        return WaveOk;
    case paNotInitialized:
        return WaveErrNoDriver;
    case paInvalidDevice:
        return WaveErrBadDeviceId;
    case paDeviceUnavailable:
        return WaveErrAllocated;
    case paInvalidChannelCount:
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paBadIODeviceCombination:
        return WaveErrBadFormat;
    case paInsufficientMemory:
        return WaveErrNoMemory;
    default:
        return WaveErrUnspecified;
    }
}

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void QuietJack(const char*) {}

// PortAudio looks for a JACK server by opening a client; with no server running, libjack reports the
// refused connection (and, at exit, the shared memory it never mapped) on stderr. No JACK server only
// means no JACK devices, which the device lists leave out anyway, so those reports are dropped. When a
// client does open, PortAudio installs its own handler in place of this one. The functions are looked
// up at run time: libjack is loaded only when PortAudio was built with JACK.
void QuietJackProbe() {
    using SetHandler = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
        if (auto set = reinterpret_cast<SetHandler>(::dlsym(RTLD_DEFAULT, name))) set(&QuietJack);
}

} // namespace

struct PortAudioBackend::Shared {
    std::mutex mutex; // guards initialised and the lists
    bool initialised = false;
    std::vector<DeviceEntry> outputs;
    std::vector<DeviceEntry> inputs;
    std::atomic<int> openStreams{0};

    void Initialise() {
        // Probing every ALSA device name makes the library print an error for each one that has no
        // card behind it; none of that is a fault of ours, so the probe runs with a silent handler.
        snd_lib_error_set_handler(&QuietAlsa);
        // Listing devices must not launch a JACK server as a side effect (unless the user asks for it).
        ::setenv("JACK_NO_START_SERVER", "1", 0);
        QuietJackProbe();
        initialised = Pa_Initialize() == paNoError;
        snd_lib_error_set_handler(nullptr);
        outputs.clear();
        inputs.clear();
        if (!initialised) return;
        const PaHostApiIndex alsa = Pa_HostApiTypeIdToHostApiIndex(paALSA);
        const PaDeviceIndex count = Pa_GetDeviceCount();
        for (PaDeviceIndex i = 0; i < count; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (!info) continue;
            if (alsa >= 0 && info->hostApi != alsa) continue;
            std::string name = info->name ? info->name : "ERROR!";
            if (info->maxOutputChannels > 0) outputs.push_back({i, name});
            if (info->maxInputChannels > 0) inputs.push_back({i, name});
        }
    }
    void Terminate() {
        if (initialised) Pa_Terminate();
        initialised = false;
        outputs.clear();
        inputs.clear();
    }
    ~Shared() { Terminate(); }

    // The PortAudio parameters for a device of the list; false for a number outside it.
    bool Parameters(const std::vector<DeviceEntry>& list, int device, const WaveFormat& format, bool output,
                    PaStreamParameters& p) {
        if (!initialised || device < 0 || device >= static_cast<int>(list.size())) return false;
        const PaDeviceInfo* info = Pa_GetDeviceInfo(list[static_cast<size_t>(device)].index);
        if (!info) return false;
        p = {};
        p.device = list[static_cast<size_t>(device)].index;
        p.channelCount = format.channels;
        p.sampleFormat = paInt16;
        // Measurements need no low latency but must never run dry.
        p.suggestedLatency = output ? info->defaultHighOutputLatency : info->defaultHighInputLatency;
        p.hostApiSpecificStreamInfo = nullptr;
        return true;
    }
};

namespace {

// State shared by both directions: the PortAudio stream, the queue into the callback and the buffer the
// callback is working on. `current` and `position` belong to the callback while the stream runs and to
// the calling thread while it is stopped.
struct PaStreamCore {
    std::shared_ptr<PortAudioBackend::Shared> shared;
    PaStream* stream = nullptr;
    WaveFormat format;
    WaveDoneCallback done;
    SpscQueue<WaveBuffer, 64> queue;
    WaveBuffer* current = nullptr;
    std::uint32_t position = 0; // bytes of `current` already moved
    bool running = false;       // the PortAudio stream is started
    bool open = false;
    std::mutex calls; // serialises the public calls; the callback never takes it

    // Called with the stream stopped: returns every queued buffer in order.
    void ReturnAll(bool recorded) {
        if (current) {
            current->bytesRecorded = recorded ? position : 0;
            wave_detail::Finish(current, done);
            current = nullptr;
        }
        position = 0;
        while (WaveBuffer* b = queue.Pop()) {
            b->bytesRecorded = 0;
            wave_detail::Finish(b, done);
        }
    }
    // Called with the stream stopped: takes every queued buffer back without a callback.
    void DetachAll() {
        if (current) current->state.store(WaveBufferState::Idle, std::memory_order_release);
        current = nullptr;
        position = 0;
        while (WaveBuffer* b = queue.Pop()) b->state.store(WaveBufferState::Idle, std::memory_order_release);
    }
    WaveResult Stop() {
        if (!running) return WaveOk;
        running = false;
        return FromPaError(Pa_AbortStream(stream));
    }
    WaveResult Run() {
        if (running) return WaveOk;
        const PaError err = Pa_StartStream(stream);
        running = err == paNoError;
        return FromPaError(err);
    }
    WaveResult Prepare(WaveBuffer& buffer) {
        std::lock_guard lock(calls);
        if (!open) return WaveErrInvalidHandle;
        return wave_detail::PrepareBuffer(buffer, format);
    }
    WaveResult Unprepare(WaveBuffer& buffer) {
        std::lock_guard lock(calls);
        if (!open) return WaveErrInvalidHandle;
        return wave_detail::UnprepareBuffer(buffer);
    }
    WaveResult Queue(WaveBuffer& buffer) {
        if (!open) return WaveErrInvalidHandle;
        if (WaveResult r = wave_detail::BeginQueue(buffer)) return r;
        if (!queue.Push(&buffer)) {
            buffer.state.store(WaveBufferState::Idle, std::memory_order_release);
            return WaveErrNoMemory;
        }
        return WaveOk;
    }
    WaveResult Close() {
        if (!open) return WaveErrInvalidHandle;
        Stop();
        Pa_CloseStream(stream);
        stream = nullptr;
        DetachAll();
        open = false;
        shared->openStreams.fetch_sub(1, std::memory_order_acq_rel);
        return WaveOk;
    }
};

class PaWaveOut final : public WaveOut {
public:
    PaStreamCore core;
    std::atomic<bool> paused{false};

    ~PaWaveOut() override { Close(); }

    static int Callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* self) {
        auto* me = static_cast<PaWaveOut*>(self);
        me->Render(static_cast<std::uint8_t*>(output),
                   frames * static_cast<unsigned long>(me->core.format.BlockAlign()));
        return paContinue;
    }

    // Real-time: fills `bytes` bytes of output from the queued buffers, silence where there are none.
    void Render(std::uint8_t* out, unsigned long bytes) {
        if (paused.load(std::memory_order_acquire)) {
            std::memset(out, 0, bytes);
            return;
        }
        while (bytes > 0) {
            if (!core.current) {
                core.current = core.queue.Pop();
                core.position = 0;
                if (!core.current) {
                    std::memset(out, 0, bytes);
                    return;
                }
            }
            WaveBuffer* b = core.current;
            const unsigned long n = std::min<unsigned long>(bytes, b->bytes - core.position);
            std::memcpy(out, static_cast<const std::uint8_t*>(b->data) + core.position, n);
            out += n;
            bytes -= n;
            core.position += static_cast<std::uint32_t>(n);
            if (core.position == b->bytes) {
                core.current = nullptr;
                wave_detail::Finish(b, core.done);
            }
        }
    }

    const WaveFormat& Format() const override { return core.format; }
    WaveResult Prepare(WaveBuffer& buffer) override { return core.Prepare(buffer); }
    WaveResult Unprepare(WaveBuffer& buffer) override { return core.Unprepare(buffer); }
    WaveResult Write(WaveBuffer& buffer) override {
        std::lock_guard lock(core.calls);
        return core.Queue(buffer);
    }
    WaveResult Pause() override {
        std::lock_guard lock(core.calls);
        if (!core.open) return WaveErrInvalidHandle;
        paused.store(true, std::memory_order_release);
        return WaveOk;
    }
    WaveResult Restart() override {
        std::lock_guard lock(core.calls);
        if (!core.open) return WaveErrInvalidHandle;
        paused.store(false, std::memory_order_release);
        return WaveOk;
    }
    WaveResult Reset() override {
        std::lock_guard lock(core.calls);
        if (!core.open) return WaveErrInvalidHandle;
        const WaveResult stopped = core.Stop();
        core.ReturnAll(false);
        const WaveResult started = core.Run();
        return stopped ? stopped : started;
    }
    WaveResult Close() override {
        std::lock_guard lock(core.calls);
        return core.Close();
    }
};

class PaWaveIn final : public WaveIn {
public:
    PaStreamCore core;

    ~PaWaveIn() override { Close(); }

    static int Callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* self) {
        auto* me = static_cast<PaWaveIn*>(self);
        if (input)
            me->Capture(static_cast<const std::uint8_t*>(input),
                        frames * static_cast<unsigned long>(me->core.format.BlockAlign()));
        return paContinue;
    }

    // Real-time: moves `bytes` recorded bytes into the queued buffers; without a buffer they are dropped.
    void Capture(const std::uint8_t* in, unsigned long bytes) {
        while (bytes > 0) {
            if (!core.current) {
                core.current = core.queue.Pop();
                core.position = 0;
                if (!core.current) return;
            }
            WaveBuffer* b = core.current;
            const unsigned long n = std::min<unsigned long>(bytes, b->bytes - core.position);
            std::memcpy(static_cast<std::uint8_t*>(b->data) + core.position, in, n);
            in += n;
            bytes -= n;
            core.position += static_cast<std::uint32_t>(n);
            if (core.position == b->bytes) {
                core.current = nullptr;
                b->bytesRecorded = b->bytes;
                wave_detail::Finish(b, core.done);
            }
        }
    }

    const WaveFormat& Format() const override { return core.format; }
    WaveResult Prepare(WaveBuffer& buffer) override { return core.Prepare(buffer); }
    WaveResult Unprepare(WaveBuffer& buffer) override { return core.Unprepare(buffer); }
    WaveResult AddBuffer(WaveBuffer& buffer) override {
        std::lock_guard lock(core.calls);
        return core.Queue(buffer);
    }
    WaveResult Start() override {
        std::lock_guard lock(core.calls);
        if (!core.open) return WaveErrInvalidHandle;
        return core.Run();
    }
    WaveResult Reset() override {
        std::lock_guard lock(core.calls);
        if (!core.open) return WaveErrInvalidHandle;
        const WaveResult r = core.Stop();
        core.ReturnAll(true);
        return r;
    }
    WaveResult Close() override {
        std::lock_guard lock(core.calls);
        return core.Close();
    }
};

} // namespace

PortAudioBackend::PortAudioBackend() : shared_(std::make_shared<Shared>()) {
    std::lock_guard lock(shared_->mutex);
    shared_->Initialise();
}

PortAudioBackend::~PortAudioBackend() = default;

bool PortAudioBackend::Available() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->initialised;
}

WaveResult PortAudioBackend::RefreshDevices() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->openStreams.load(std::memory_order_acquire) > 0) return WaveErrAllocated;
    shared_->Terminate();
    shared_->Initialise();
    return shared_->initialised ? WaveOk : WaveErrNoDriver;
}

std::vector<std::string> PortAudioBackend::OutputDeviceNames() const {
    std::lock_guard lock(shared_->mutex);
    std::vector<std::string> names;
    for (const DeviceEntry& d : shared_->outputs) names.push_back(d.name);
    return names;
}

std::vector<std::string> PortAudioBackend::InputDeviceNames() const {
    std::lock_guard lock(shared_->mutex);
    std::vector<std::string> names;
    for (const DeviceEntry& d : shared_->inputs) names.push_back(d.name);
    return names;
}

WaveResult PortAudioBackend::QueryOutputFormat(int device, const WaveFormat& format) {
    std::lock_guard lock(shared_->mutex);
    if (!format.IsSupported()) return WaveErrBadFormat;
    PaStreamParameters p;
    if (!shared_->Parameters(shared_->outputs, device, format, true, p)) return WaveErrBadDeviceId;
    return Pa_IsFormatSupported(nullptr, &p, format.sampleRate) == paFormatIsSupported ? WaveOk
                                                                                       : WaveErrBadFormat;
}

int PortAudioBackend::OpenStreamCount() const {
    return shared_->openStreams.load(std::memory_order_acquire);
}

namespace {

// Opens the PortAudio stream of `core` with the callback; on failure nothing stays open.
WaveResult OpenCore(PaStreamCore& core, const PaStreamParameters* in, const PaStreamParameters* out,
                    PaStreamCallback* callback, void* self) {
    PaError err = Pa_OpenStream(&core.stream, in, out, core.format.sampleRate, paFramesPerBufferUnspecified,
                                paClipOff, callback, self);
    if (err != paNoError) {
        core.stream = nullptr;
        return FromPaError(err);
    }
    core.open = true;
    core.shared->openStreams.fetch_add(1, std::memory_order_acq_rel);
    return WaveOk;
}

} // namespace

WaveResult PortAudioBackend::OpenOutput(int device, const WaveFormat& format, WaveDoneCallback done,
                                        std::unique_ptr<WaveOut>& stream) {
    std::lock_guard lock(shared_->mutex);
    stream.reset();
    if (!shared_->initialised) return WaveErrNoDriver;
    if (!format.IsSupported()) return WaveErrBadFormat;
    PaStreamParameters p;
    if (!shared_->Parameters(shared_->outputs, device, format, true, p)) return WaveErrBadDeviceId;
    auto out = std::make_unique<PaWaveOut>();
    out->core.shared = shared_;
    out->core.format = format;
    out->core.done = done;
    if (WaveResult r = OpenCore(out->core, nullptr, &p, &PaWaveOut::Callback, out.get())) return r;
    // The output runs from the open on and plays silence until buffers arrive, like a wave device.
    if (WaveResult r = out->core.Run()) {
        out->core.Close();
        return r;
    }
    stream = std::move(out);
    return WaveOk;
}

WaveResult PortAudioBackend::OpenInput(int device, const WaveFormat& format, WaveDoneCallback done,
                                       std::unique_ptr<WaveIn>& stream) {
    std::lock_guard lock(shared_->mutex);
    stream.reset();
    if (!shared_->initialised) return WaveErrNoDriver;
    if (!format.IsSupported()) return WaveErrBadFormat;
    PaStreamParameters p;
    if (!shared_->Parameters(shared_->inputs, device, format, false, p)) return WaveErrBadDeviceId;
    auto in = std::make_unique<PaWaveIn>();
    in->core.shared = shared_;
    in->core.format = format;
    in->core.done = done;
    if (WaveResult r = OpenCore(in->core, &p, nullptr, &PaWaveIn::Callback, in.get())) return r;
    stream = std::move(in);
    return WaveOk;
}

} // namespace kel
