#include "platform/audio/SimRig.h"

#include "platform/audio/SimDut.h"
#include "platform/usb/MicUsbIds.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <pthread.h>
#if defined(__SSE2__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

namespace kel {

namespace {

constexpr std::size_t kCallCount = static_cast<std::size_t>(WaveCall::InReset) + 1;
constexpr const char* kSpeakerName = "Simulated loudspeaker";

std::int16_t Quantise(double v) {
    const double s = std::nearbyint(v * 32768.0);
    if (s >= 32767.0) return 32767;
    if (s <= -32768.0) return -32768;
    return static_cast<std::int16_t>(s);
}

// Linear interpolation from one rate to another; good enough for a simulated room.
std::vector<double> Resample(const std::vector<double>& x, int from, int to) {
    if (from == to || x.empty()) return x;
    const double step = static_cast<double>(from) / to;
    const std::size_t n = static_cast<std::size_t>(std::floor((x.size() - 1) / step)) + 1;
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = i * step;
        const std::size_t k = static_cast<std::size_t>(t);
        const double f = t - k;
        y[i] = k + 1 < x.size() ? x[k] + f * (x[k + 1] - x[k]) : x[k];
    }
    return y;
}

} // namespace

struct SimRig::Core {
    struct Direction {
        bool open = false;
        std::uint64_t serial = 0; // identifies the stream object that holds the device
        WaveFormat format;
        WaveDoneCallback done;
        std::deque<WaveBuffer*> queue;
        std::uint32_t position = 0;     // bytes of queue.front() already moved
        std::vector<WaveBuffer*> stuck; // buffers that will never come back
        std::set<std::uintptr_t> stuckTags;
    };
    struct Fault {
        bool armed = false;
        WaveResult code = WaveOk;
        int skip = 0;
    };

    mutable std::mutex mutex;
    std::condition_variable wake;
    SimSettings settings;
    // Settings read again while streams were open; they replace `settings` when the rig starts next.
    std::optional<SimSettings> nextSettings;
    const SimPacing pacing;
    std::vector<double> roomImpulse; // at roomRate
    int roomRate = 0;

    Direction out, in;
    bool paused = false;
    bool started = false;
    std::uint64_t nextSerial = 1;
    int rate = 0;
    std::unique_ptr<SimDut> dut;
    std::vector<double> period = std::vector<double>(PeriodFrames);
    std::vector<double> played = std::vector<double>(PeriodFrames); // the period as played
    int pending = 0;
    std::int64_t framesRun = 0;
    SimStreamTiming timing;
    bool outputRunning = false; // a frame was played from a buffer and the output was not paused since
    std::int64_t lastUnderrun = -2, lastOverrun = -2; // the last rig frame of each direction's xruns
    // The record level the program set through the rig's mixer, as an amplitude factor on every
    // captured channel (0 while the capture is muted); 0 dB (factor 1) until it sets one.
    std::atomic<double> recordGain{1.0};
    std::array<Fault, kCallCount> faults{};
    std::thread pacer;
    std::uint64_t pacerGeneration = 0;

    Core(SimSettings s, SimPacing p) : settings(std::move(s)), pacing(p) {}
    ~Core() {
        std::thread t;
        {
            std::lock_guard lock(mutex);
            t = StopPacer();
        }
        if (t.joinable()) t.join();
    }

    int OpenCount() const { return (out.open ? 1 : 0) + (in.open ? 1 : 0); }

    // Under the lock: frames queued on a direction and not yet moved.
    static std::int64_t QueuedFrames(const Direction& d) {
        const int frameBytes = d.format.BlockAlign();
        if (frameBytes <= 0) return 0;
        std::int64_t bytes = -static_cast<std::int64_t>(d.position);
        for (const WaveBuffer* b : d.queue) bytes += b->bytes;
        return bytes / frameBytes;
    }

    // Under the lock: the result an injected fault gives for this call, or 0.
    WaveResult Fault(WaveCall call) {
        auto& f = faults[static_cast<std::size_t>(call)];
        if (!f.armed) return WaveOk;
        if (f.skip > 0) {
            --f.skip;
            return WaveOk;
        }
        f.armed = false;
        return f.code;
    }

    // Under the lock, when the first stream opens: a fresh device under test at the stream's rate.
    void StartRig(int sampleRate) {
        if (nextSettings) {
            // The model stays as it started; a gain the file leaves to the default is the default of
            // that model, not of the one the file names.
            const int model = settings.model;
            settings = std::move(*nextSettings);
            settings.model = model;
            if (settings.gainIsModelDefault) settings.gainDb = SimSettings::DefaultGainDb(model);
            nextSettings.reset();
        }
        rate = sampleRate;
        std::vector<double> room;
        if (!roomImpulse.empty()) room = Resample(roomImpulse, roomRate, rate);
        dut = std::make_unique<SimDut>(settings, rate, PeriodFrames, room);
        pending = 0;
        framesRun = 0;
        timing = {};
        outputRunning = false;
        lastUnderrun = lastOverrun = -2;
        if (pacing == SimPacing::RealTime) {
            const std::uint64_t generation = ++pacerGeneration;
            pacer = std::thread([this, generation] {
                pthread_setname_np(pthread_self(), "kel-simrig");
                FlushSubnormalsToZero();
                PacerLoop(generation);
            });
        }
    }

    // With silent playback (the SPL and scope pages) the loudspeaker's filters and the room decay
    // into subnormal numbers, on which every operation is many times slower: the room convolution
    // alone then kept a core busy at 96 kHz. Audio processing flushes them to zero; 16-bit samples
    // never see the difference.
    static void FlushSubnormalsToZero() {
#if defined(__SSE2__)
        _mm_setcsr(_mm_getcsr() | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON);
#endif
    }

    // Under the lock: tells the pacing thread to end and hands it over for joining outside the lock.
    std::thread StopPacer() {
        ++pacerGeneration;
        wake.notify_all();
        return std::move(pacer);
    }

    void PacerLoop(std::uint64_t generation) {
        using Clock = std::chrono::steady_clock;
        std::unique_lock lock(mutex);
        // Several periods per wake-up, about 20 ms of sound each: the rig stands in for a sound card,
        // whose timing costs the program no wake-ups of its own, and the buffers (2730 frames) still
        // return one at a time.
        const int periodsPerWake =
            std::max(1, static_cast<int>(std::lround(0.02 * rate * settings.speed / PeriodFrames)));
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(periodsPerWake * PeriodFrames / (rate * settings.speed)));
        auto next = Clock::now();
        while (pacerGeneration == generation) {
            next += period;
            wake.wait_until(lock, next, [&] { return pacerGeneration != generation; });
            if (pacerGeneration != generation) break;
            for (int i = 0; i < periodsPerWake; ++i) RunPeriod();
            // After a long stall (a debugger, an overloaded machine) pick up from now.
            if (Clock::now() - next > std::chrono::milliseconds(200)) next = Clock::now();
        }
    }

    // Under the lock: one buffer has finished.
    void Complete(Direction& d, WaveBuffer* b) {
        if (d.stuckTags.count(b->user)) {
            d.stuck.push_back(b);
            return;
        }
        wave_detail::Finish(b, d.done);
    }

    // Under the lock: rig frame `frame` belongs to an xrun stretch of that direction; `last` is the
    // direction's last such frame.
    static void NoteXrun(std::vector<SimXrun>& stretches, std::int64_t& count, std::int64_t& last,
                         std::int64_t frame) {
        const bool continues = frame == last + 1;
        last = frame;
        if (continues) {
            if (count == static_cast<std::int64_t>(stretches.size())) ++stretches.back().frames;
            return;
        }
        ++count;
        if (stretches.size() < SimStreamTiming::MaxStretches) stretches.push_back({frame, 1});
    }

    std::int16_t NextPlayedSample(std::int64_t frame) {
        if (!out.open || paused) {
            outputRunning = false;
            return 0;
        }
        if (out.queue.empty()) {
            if (outputRunning)
                NoteXrun(timing.outputUnderruns, timing.outputUnderrunCount, lastUnderrun, frame);
            return 0;
        }
        if (timing.outputStart < 0) timing.outputStart = frame;
        outputRunning = true;
        WaveBuffer* b = out.queue.front();
        std::int16_t s;
        std::memcpy(&s, static_cast<const std::uint8_t*>(b->data) + out.position, sizeof s);
        out.position += static_cast<std::uint32_t>(out.format.BlockAlign());
        if (out.position >= b->bytes) {
            out.queue.pop_front();
            out.position = 0;
            Complete(out, b);
        }
        return s;
    }

    // Channel c of a captured frame for the device's output y.
    std::int16_t ChannelSample(double y, int c) const {
        return settings.model == 48000 && c == 1 ? Quantise(SimRig::SecondChannelGain48k * y) : Quantise(y);
    }

    void Record(double y, double played, std::int64_t rigFrame) {
        if (!in.open || !started) return;
        if (in.queue.empty()) {
            NoteXrun(timing.inputOverruns, timing.inputOverrunCount, lastOverrun, rigFrame);
            return;
        }
        if (timing.inputStart < 0) timing.inputStart = rigFrame;
        y *= recordGain.load(std::memory_order_relaxed);
        WaveBuffer* b = in.queue.front();
        auto* frame = reinterpret_cast<std::int16_t*>(static_cast<std::uint8_t*>(b->data) + in.position);
        if (in.format.channels == 1) {
            frame[0] = Quantise(y);
        } else {
            const int main = settings.mainChannel;
            frame[main] = ChannelSample(y, main);
            frame[1 - main] = settings.otherChannel == SimOtherChannel::Copy ? ChannelSample(y, 1 - main)
                              : settings.otherChannel == SimOtherChannel::Played
                                  ? Quantise(SimRig::ReferenceChannelGain * played)
                                  : std::int16_t{0};
        }
        in.position += static_cast<std::uint32_t>(in.format.BlockAlign());
        if (in.position >= b->bytes) {
            in.queue.pop_front();
            in.position = 0;
            b->bytesRecorded = b->bytes;
            Complete(in, b);
        }
    }

    void RunPeriod() {
        for (std::size_t i = 0; i < period.size(); ++i)
            period[i] = NextPlayedSample(framesRun + static_cast<std::int64_t>(i)) / 32768.0;
        played = period;
        dut->Process(period.data());
        for (std::size_t i = 0; i < period.size(); ++i)
            Record(period[i], played[i], framesRun + static_cast<std::int64_t>(i));
        framesRun += PeriodFrames;
    }

    // Under the lock: every queued buffer back through the callback (stuck ones stay away).
    void ReturnAll(Direction& d, bool recorded) {
        bool first = true;
        while (!d.queue.empty()) {
            WaveBuffer* b = d.queue.front();
            d.queue.pop_front();
            b->bytesRecorded = recorded && first ? d.position : 0;
            first = false;
            Complete(d, b);
        }
        d.position = 0;
    }

    // Under the lock: the device is released; everything it held is taken back without a callback.
    std::thread Close(Direction& d) {
        for (WaveBuffer* b : d.queue) b->state.store(WaveBufferState::Idle, std::memory_order_release);
        for (WaveBuffer* b : d.stuck) b->state.store(WaveBufferState::Idle, std::memory_order_release);
        d.queue.clear();
        d.stuck.clear();
        d.position = 0;
        d.open = false;
        d.done = {};
        if (OpenCount() == 0) {
            dut.reset();
            return StopPacer();
        }
        return {};
    }
};

namespace {

// The part both stream classes share: the rig and which opening of the device this object is.
struct SimHandle {
    std::shared_ptr<SimRig::Core> core;
    SimRig::Core::Direction* direction;
    std::uint64_t serial;
    WaveFormat format;

    bool Valid() const { return direction->open && direction->serial == serial; }

    WaveResult Prepare(WaveBuffer& buffer, WaveCall call) {
        std::lock_guard lock(core->mutex);
        if (!Valid()) return WaveErrInvalidHandle;
        if (WaveResult r = core->Fault(call)) return r;
        return wave_detail::PrepareBuffer(buffer, format);
    }
    WaveResult Unprepare(WaveBuffer& buffer, WaveCall call) {
        std::lock_guard lock(core->mutex);
        if (!Valid()) return WaveErrInvalidHandle;
        if (WaveResult r = core->Fault(call)) return r;
        return wave_detail::UnprepareBuffer(buffer);
    }
    WaveResult Queue(WaveBuffer& buffer, WaveCall call) {
        std::lock_guard lock(core->mutex);
        if (!Valid()) return WaveErrInvalidHandle;
        if (WaveResult r = core->Fault(call)) return r;
        if (WaveResult r = wave_detail::BeginQueue(buffer)) return r;
        direction->queue.push_back(&buffer);
        return WaveOk;
    }
    WaveResult Close() {
        std::thread pacer;
        {
            std::lock_guard lock(core->mutex);
            if (!Valid()) return WaveErrInvalidHandle;
            pacer = core->Close(*direction);
        }
        if (pacer.joinable()) pacer.join();
        return WaveOk;
    }
};

class SimWaveOut final : public WaveOut {
public:
    explicit SimWaveOut(SimHandle h) : h_(std::move(h)) {}
    ~SimWaveOut() override { h_.Close(); }

    const WaveFormat& Format() const override { return h_.format; }
    WaveResult Prepare(WaveBuffer& b) override { return h_.Prepare(b, WaveCall::OutPrepare); }
    WaveResult Unprepare(WaveBuffer& b) override { return h_.Unprepare(b, WaveCall::OutUnprepare); }
    WaveResult Write(WaveBuffer& b) override { return h_.Queue(b, WaveCall::OutWrite); }
    WaveResult Pause() override { return SetPaused(true, WaveCall::OutPause); }
    WaveResult Restart() override { return SetPaused(false, WaveCall::OutRestart); }
    WaveResult Reset() override {
        std::lock_guard lock(h_.core->mutex);
        if (!h_.Valid()) return WaveErrInvalidHandle;
        if (WaveResult r = h_.core->Fault(WaveCall::OutReset)) return r;
        h_.core->ReturnAll(h_.core->out, false);
        return WaveOk;
    }
    WaveResult Close() override { return h_.Close(); }

private:
    SimHandle h_;

    WaveResult SetPaused(bool paused, WaveCall call) {
        std::lock_guard lock(h_.core->mutex);
        if (!h_.Valid()) return WaveErrInvalidHandle;
        if (WaveResult r = h_.core->Fault(call)) return r;
        h_.core->paused = paused;
        return WaveOk;
    }
};

class SimWaveIn final : public WaveIn {
public:
    explicit SimWaveIn(SimHandle h) : h_(std::move(h)) {}
    ~SimWaveIn() override { h_.Close(); }

    const WaveFormat& Format() const override { return h_.format; }
    WaveResult Prepare(WaveBuffer& b) override { return h_.Prepare(b, WaveCall::InPrepare); }
    WaveResult Unprepare(WaveBuffer& b) override { return h_.Unprepare(b, WaveCall::InUnprepare); }
    WaveResult AddBuffer(WaveBuffer& b) override { return h_.Queue(b, WaveCall::InAddBuffer); }
    WaveResult Start() override {
        std::lock_guard lock(h_.core->mutex);
        if (!h_.Valid()) return WaveErrInvalidHandle;
        if (WaveResult r = h_.core->Fault(WaveCall::InStart)) return r;
        h_.core->started = true;
        return WaveOk;
    }
    WaveResult Reset() override {
        std::lock_guard lock(h_.core->mutex);
        if (!h_.Valid()) return WaveErrInvalidHandle;
        if (WaveResult r = h_.core->Fault(WaveCall::InReset)) return r;
        h_.core->started = false;
        h_.core->ReturnAll(h_.core->in, true);
        return WaveOk;
    }
    WaveResult Close() override { return h_.Close(); }

private:
    SimHandle h_;
};

} // namespace

namespace {

// The rig's record-level control, as the hardware's capture control is reached through the card's
// mixer: the level the program sets scales every captured channel (dB relative to the level at which
// the rig's Gain holds), so that the gain the input scale assumes is the gain the capture has. The
// 48 kHz model's control spans -31.5 .. +24.5 dB, the 96 kHz model's gain positions 0 .. 16 dB.
class SimMixer final : public MixerAccess {
public:
    SimMixer(std::weak_ptr<SimRig::Core> core, std::string microphone, bool is96k)
        : core_(std::move(core)), microphone_(std::move(microphone)), min_(is96k ? 0.0 : -31.5),
          max_(is96k ? 16.0 : 24.5) {}

    MixerStatus OpenMixer(std::string_view captureDevice) override {
        open_ = captureDevice == microphone_ && !core_.expired();
        return open_ ? MixerStatus::Ok : MixerStatus::NoCard;
    }
    bool MixerOpen() const override { return open_; }
    MixerStatus ScanMixerControls(MixerControls& controls) override {
        if (!open_) return MixerStatus::NotOpen;
        controls = {levelDB_, levelDB_, true, mute_};
        return MixerStatus::Ok;
    }
    MixerStatus GetControlRange(double& minDB, double& maxDB) override {
        if (!open_) return MixerStatus::NotOpen;
        minDB = min_;
        maxDB = max_;
        return MixerStatus::Ok;
    }
    MixerStatus SetRecordLevel(double dB, bool mute) override;
    void CloseMixer() override { open_ = false; }
    MixerStatus UnmuteRenderEndpoint(std::string_view playDevice) override {
        return playDevice == kSpeakerName ? MixerStatus::Ok : MixerStatus::NoCard;
    }

private:
    std::weak_ptr<SimRig::Core> core_;
    std::string microphone_;
    double min_, max_;
    bool open_ = false;
    double levelDB_ = 0.0;
    bool mute_ = false;
};

} // namespace

SimRig::SimRig(SimSettings settings, SimPacing pacing, std::vector<std::string> settingsProblems)
    : core_(std::make_shared<Core>(std::move(settings), pacing)), problems_(std::move(settingsProblems)) {
    const SimSettings& s = core_->settings;
    bool roomRead = false;
    if (!s.roomIr.empty()) {
        std::string problem;
        roomRead = LoadSimImpulse(s.roomIr, core_->roomImpulse, core_->roomRate, &problem);
        if (!roomRead) {
            core_->roomImpulse.clear();
            problems_.push_back("Simulator.ini: cannot read the room impulse response \"" + s.roomIr +
                                "\": " + problem + "; " +
                                (s.room ? "the built-in room is used" : "no room is used"));
        } else if (!problem.empty()) {
            problems_.push_back("Simulator.ini: the room impulse response \"" + s.roomIr +
                                "\" is incomplete: " + problem);
        }
    }
    if (!roomRead && s.room) {
        core_->roomRate = s.model;
        core_->roomImpulse = BuiltInRoomImpulse(s.model);
    }
}

SimRig::~SimRig() = default;

void SimRig::ReplaceSettings(SimSettings settings) {
    std::lock_guard lock(core_->mutex);
    core_->nextSettings = std::move(settings);
}

void SimRig::ReloadSettings() {
    ReplaceSettings(LoadSimSettings(SimulatorIniPath()));
}

const SimSettings& SimRig::Settings() const {
    return core_->settings;
}

bool SimRig::Is96kModel() const {
    return core_->settings.model == 96000;
}

std::string_view SimRig::UsbVendorId() const {
    return MicUsbVendorId;
}

std::string_view SimRig::UsbProductId() const {
    return Is96kModel() ? Mic96kUsbProductId : Mic48kUsbProductId;
}

std::string SimRig::MicrophoneName() const {
    return Is96kModel() ? "Kelvora40k (simulated)" : "Kelvora v2 (simulated)";
}

void SimRig::Advance(int frames) {
    std::lock_guard lock(core_->mutex);
    if (core_->OpenCount() == 0 || frames <= 0) return;
    core_->pending += frames;
    while (core_->pending >= PeriodFrames) {
        core_->RunPeriod();
        core_->pending -= PeriodFrames;
    }
}

bool SimRig::PeriodQueued() const {
    std::lock_guard lock(core_->mutex);
    const Core& c = *core_;
    const bool outReady = !c.out.open || c.paused || Core::QueuedFrames(c.out) >= PeriodFrames;
    const bool inReady = !c.in.open || !c.started || Core::QueuedFrames(c.in) >= PeriodFrames;
    return outReady && inReady;
}

SimStreamTiming SimRig::StreamTiming() const {
    std::lock_guard lock(core_->mutex);
    return core_->timing;
}

std::int64_t SimRig::FramesRun() const {
    std::lock_guard lock(core_->mutex);
    return core_->framesRun;
}

void SimRig::InjectFailure(WaveCall call, WaveResult code, int skip) {
    std::lock_guard lock(core_->mutex);
    core_->faults[static_cast<std::size_t>(call)] = {true, code, skip};
}

void SimRig::StickBuffer(WaveDirection direction, std::uintptr_t user) {
    std::lock_guard lock(core_->mutex);
    (direction == WaveDirection::Output ? core_->out : core_->in).stuckTags.insert(user);
}

void SimRig::ClearFaults() {
    std::lock_guard lock(core_->mutex);
    core_->faults = {};
    core_->out.stuckTags.clear();
    core_->in.stuckTags.clear();
}

std::vector<std::string> SimRig::OutputDeviceNames() const {
    return {kSpeakerName};
}

std::vector<std::string> SimRig::InputDeviceNames() const {
    return {MicrophoneName()};
}

WaveResult SimRig::QueryOutputFormat(int device, const WaveFormat& format) {
    std::lock_guard lock(core_->mutex);
    if (WaveResult r = core_->Fault(WaveCall::QueryOutputFormat)) return r;
    if (device != 0) return WaveErrBadDeviceId;
    return format.IsSupported() ? WaveOk : WaveErrBadFormat;
}

WaveResult SimRig::OpenOutput(int device, const WaveFormat& format, WaveDoneCallback done,
                              std::unique_ptr<WaveOut>& stream) {
    stream.reset();
    std::lock_guard lock(core_->mutex);
    Core& c = *core_;
    if (WaveResult r = c.Fault(WaveCall::OpenOutput)) return r;
    if (device != 0) return WaveErrBadDeviceId;
    if (!format.IsSupported()) return WaveErrBadFormat;
    if (c.out.open) return WaveErrAllocated;
    // Both devices run on the rig's one clock.
    if (c.in.open && format.sampleRate != c.rate) return WaveErrBadFormat;
    c.out.open = true;
    c.out.serial = c.nextSerial++;
    c.out.format = format;
    c.out.done = done;
    c.out.position = 0;
    c.paused = false;
    if (!c.in.open) c.StartRig(format.sampleRate);
    stream = std::make_unique<SimWaveOut>(SimHandle{core_, &c.out, c.out.serial, format});
    return WaveOk;
}

WaveResult SimRig::OpenInput(int device, const WaveFormat& format, WaveDoneCallback done,
                             std::unique_ptr<WaveIn>& stream) {
    stream.reset();
    std::lock_guard lock(core_->mutex);
    Core& c = *core_;
    if (WaveResult r = c.Fault(WaveCall::OpenInput)) return r;
    if (device != 0) return WaveErrBadDeviceId;
    // The microphone records at its model's rate only.
    if (!format.IsSupported() || format.sampleRate != c.settings.model) return WaveErrBadFormat;
    if (c.in.open) return WaveErrAllocated;
    if (c.out.open && format.sampleRate != c.rate) return WaveErrBadFormat;
    c.in.open = true;
    c.in.serial = c.nextSerial++;
    c.in.format = format;
    c.in.done = done;
    c.in.position = 0;
    c.started = false;
    if (!c.out.open) c.StartRig(format.sampleRate);
    stream = std::make_unique<SimWaveIn>(SimHandle{core_, &c.in, c.in.serial, format});
    return WaveOk;
}

int SimRig::OpenStreamCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->OpenCount();
}

MixerStatus SimMixer::SetRecordLevel(double dB, bool mute) {
    if (!open_) return MixerStatus::NotOpen;
    if (!std::isfinite(dB)) return MixerStatus::Failed;
    const auto core = core_.lock();
    if (!core) return MixerStatus::Failed;
    levelDB_ = std::clamp(dB, min_, max_);
    mute_ = mute;
    core->recordGain.store(mute ? 0.0 : std::pow(10.0, levelDB_ / 20.0), std::memory_order_relaxed);
    return MixerStatus::Ok;
}

std::unique_ptr<MixerAccess> SimRig::CreateMixer() const {
    return std::make_unique<SimMixer>(core_, MicrophoneName(), Is96kModel());
}

} // namespace kel
