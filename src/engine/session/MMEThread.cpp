#include "engine/session/MMEThread.h"

#include "dsp/RateConfig.h"
#include "engine/Clock.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/PlayState.h"
#include "engine/session/AudioChain.h"
#include "engine/session/StreamControl.h"
#include "engine/streaming/WaveStreaming.h"

#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace kel {
namespace {

// The write result that stands for an exception while refilling a playback buffer.
constexpr WaveResult RequeueException = 4832;
constexpr std::chrono::milliseconds StoppedSleep(50);
// The longest wait for a done callback while the streams run. Buffers return every 28 to 57 ms, and
// each return posts, so this only bounds the retry of a playback entry that could not be queued. It is
// longer than the gap between two returns at either rate, so that a running stream never wakes the
// thread for nothing.
constexpr std::chrono::milliseconds IdleWait(60);

double NowDays() {
    using Days = std::chrono::duration<double, std::ratio<86400>>;
    return std::chrono::duration_cast<Days>(EngineClock().now().time_since_epoch()).count();
}

// One step above normal when the system allows it (the handler must return buffers in time); the
// thread keeps the normal priority otherwise.
void RaiseHandlerPriority() {
    const int tid = static_cast<int>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice - 2);
}

bool Stopped(const StreamState& streams) {
    return IsClosing() || streams.AudioStopped.load(std::memory_order_acquire);
}

} // namespace

TMMEHandlerThread::TMMEHandlerThread(bool createSuspended) : streams_(Streams()), chain_(Chain()) {
    if (!createSuspended) Resume();
}

TMMEHandlerThread::~TMMEHandlerThread() {
    Terminate();
    WaitFor();
}

void TMMEHandlerThread::Resume() {
    if (Started_.exchange(true, std::memory_order_acq_rel)) return;
    thread_ = std::thread([this] { Execute(); });
}

void TMMEHandlerThread::Terminate() {
    Terminated_.store(true, std::memory_order_release);
    streams_.WaveDoneSignal.Post();
    std::lock_guard lock(mutex_);
    cv_.notify_all();
}

void TMMEHandlerThread::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

bool TMMEHandlerThread::Running() const {
    return Started_.load(std::memory_order_acquire) && !Ended_.load(std::memory_order_acquire);
}

void TMMEHandlerThread::Hold() {
    HoldDepth_.fetch_add(1, std::memory_order_acq_rel);
    streams_.WaveDoneSignal.Post(); // ends the handler's wait, so it parks at once
    std::unique_lock lock(mutex_);
    cv_.notify_all();
    cv_.wait(lock, [&] { return parked_ || !Running(); });
}

void TMMEHandlerThread::Release() {
    if (HoldDepth_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard lock(mutex_);
        cv_.notify_all();
    }
}

std::chrono::nanoseconds TMMEHandlerThread::CpuTime() const {
    if (!Started_.load(std::memory_order_acquire) || !thread_.joinable()) return {};
    clockid_t id;
    // const_cast: native_handle is not const, but reading it changes nothing.
    if (pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &id) != 0) return {};
    timespec ts{};
    if (clock_gettime(id, &ts) != 0) return {};
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

void TMMEHandlerThread::Sleep(std::uint32_t epoch, std::chrono::milliseconds d) {
    // Terminate and Hold post after setting their flag, so a request that this look misses moves the
    // epoch and ends the wait.
    if (Terminated() || HoldRequested()) return;
    streams_.WaveDoneSignal.WaitFor(epoch, d);
}

void TMMEHandlerThread::ParkWhileHeld() {
    if (!HoldRequested()) return;
    std::unique_lock lock(mutex_);
    parked_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return !HoldRequested() || Terminated(); });
    parked_ = false;
}

void TMMEHandlerThread::Execute() {
    pthread_setname_np(pthread_self(), "kel-wavebuf"); // names the thread in top, perf and /proc
    RaiseHandlerPriority();
    while (!Terminated()) {
        ParkWhileHeld();
        // Taken before the rings are looked at: a buffer returned after the look moves it on.
        const std::uint32_t epoch = streams_.WaveDoneSignal.Epoch();
        bool idle = false;
        do {
            if (Terminated() || HoldRequested()) break;
            if (WaveBuffer* header = streams_.WaveInDone.Head()) {
                RequeueInputBuffer(header);
                streams_.WaveInDone.Advance();
            } else {
                idle = true;
            }
            if (Terminated() || HoldRequested()) break;
            // A playback entry that stays (False) is retried after the sleep rather than at once.
            if (WaveBuffer* header = streams_.WaveOutDone.Head()) {
                if (RequeueOutputBuffer(header)) {
                    streams_.WaveOutDone.Advance();
                    idle = false;
                }
            }
        } while (!idle);
        // Stopped streams return nothing more until the next start, which holds and releases the loop
        // (and so ends this wait): a long wait then saves the wake-ups.
        Sleep(epoch, Stopped(streams_) ? StoppedSleep : IdleWait);
    }
    chain_.MMEThreadFinished.store(true, std::memory_order_release);
    std::lock_guard lock(mutex_);
    Ended_.store(true, std::memory_order_release);
    cv_.notify_all();
}

HandlerHold::HandlerHold() {
    if (const auto& thread = Chain().MMEHandlerThread) {
        held_ = thread.get();
        held_->Hold();
    }
}

void HandlerHold::Release() {
    if (held_) held_->Release();
    held_ = nullptr;
}

bool RequeueOutputBuffer(WaveBuffer* header) {
    StreamState& streams = Streams();
    if (Stopped(streams)) return header && header->IsQueued();
    if (!header) return false;
    // An entry for a buffer that is queued again is not this buffer's return: leave the buffer alone.
    if (header->IsQueued()) return true;
    const int i = static_cast<int>(header->user);
    WaveResult r;
    try {
        const auto out = streams.HWaveOut.load();
        FillPlayBuffer(i);
        r = out ? PrepareOutputHeader(out.get(), header, PlayBufferAt(i), i) : WaveErrInvalidHandle;
        if (r == WaveOk) r = out->Write(*header);
    } catch (...) {
        r = RequeueException;
    }
    if (r == WaveOk) return true;
    return header->IsQueued();
}

bool RequeueInputBuffer(WaveBuffer* header) {
    StreamState& streams = Streams();
    if (Stopped(streams)) return false;
    if (!header) return false;
    const int i = static_cast<int>(header->user);
    std::int16_t* buffer = CaptureBufferAt(i);
    if (!buffer) return false;
    if (auto tap = streams.CapturedBlockTap.load(std::memory_order_acquire))
        tap(streams.BlockTapContext.load(std::memory_order_acquire), buffer, i);
    try {
        Capture().ProcessCaptureBlock(buffer, Capture().CurrentCaptureSettings());
    } catch (...) {
        // The buffer still goes back to the stream, or capture would run dry.
    }
    const auto in = streams.HWaveIn.load();
    if (!in || PrepareInputHeader(in.get(), header, buffer, i) != WaveOk || in->AddBuffer(*header) != WaveOk)
        return false;
    // Compression test: the level has played long enough for a capture to count.
    if (Playback().ComprState.load(std::memory_order_acquire) == 2 &&
        NowDays() - Playback().ComprStepStart.load(std::memory_order_acquire) >
            Playback().ComprStepTime.load()) {
        Playback().ComprTakenLevel.store(Playback().ComprLevel.load(), std::memory_order_release);
        int expected = 2;
        Playback().ComprState.compare_exchange_strong(expected, 3, std::memory_order_acq_rel);
    }
    return true;
}

void SetProcessPriority(int level) {
    // Nice values for idle, normal, high and real-time. On Linux they apply to the calling thread and to
    // the threads it creates afterwards; a value the system does not grant is left as it is.
    static constexpr int Nice[] = {19, 0, -10, -20};
    if (level < 1 || level > 4) return;
    setpriority(PRIO_PROCESS, 0, Nice[level - 1]);
}

} // namespace kel
