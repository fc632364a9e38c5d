#pragma once
// The wave buffer handler: one thread that drains the two done rings, refills every returned playback
// buffer with the next stimulus block and queues it again, and processes every filled capture buffer
// and adds it back. The done callbacks therefore never do more than a ring push.
//
// The loop handles at most one entry of each ring per cycle, capture first, and when a cycle found
// nothing to do it waits for the done callbacks to post WaveDoneSignal (at most IdleWait, 50 ms while
// the streams are stopped), so an idle handler costs no wake-ups between buffers. A playback entry that
// cannot be queued again (the streams are stopped, or the write failed) stays at the ring's head and
// counts as nothing to do, so a stopped or failing stream costs one short look per wait instead of a
// busy loop.
//
// The window thread can hold the loop between two cycles (HandlerHold); the stream start, stop and the
// ring resets do so, so the handler never works on a buffer the window thread is touching.

#include "platform/audio/WaveTypes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace kel {

struct StreamState;
struct AudioChainState;

class TMMEHandlerThread {
public:
    // The thread begins to run only with Resume when created suspended. It serves the streams of the
    // session that is current when it is created.
    explicit TMMEHandlerThread(bool createSuspended = true);
    // Terminates and joins a started thread.
    ~TMMEHandlerThread();
    TMMEHandlerThread(const TMMEHandlerThread&) = delete;
    TMMEHandlerThread& operator=(const TMMEHandlerThread&) = delete;

    // Starts the thread; later calls do nothing.
    void Resume();
    bool Started() const { return Started_.load(std::memory_order_acquire); }
    // Asks the loop to end; it ends after its current step and one sleep.
    void Terminate();
    bool Terminated() const { return Terminated_.load(std::memory_order_acquire); }
    // Waits for a started thread to end (returns at once for one that never started).
    void WaitFor();

    // Holds the loop between two cycles and waits until it is held; returns at once when the thread
    // does not run. Holds nest; each Hold needs one Release.
    void Hold();
    void Release();

    // CPU time the thread has used so far (zero before it started).
    std::chrono::nanoseconds CpuTime() const;

private:
    void Execute();
    bool Running() const; // started and not ended; under mutex_
    void Sleep(std::uint32_t epoch, std::chrono::milliseconds d);
    bool HoldRequested() const { return HoldDepth_.load(std::memory_order_acquire) > 0; }
    void ParkWhileHeld();

    std::atomic<bool> Started_{false};
    std::atomic<bool> Terminated_{false};
    std::atomic<bool> Ended_{false};
    std::atomic<int> HoldDepth_{0};
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool parked_ = false; // under mutex_
    StreamState& streams_;
    AudioChainState& chain_;
    std::thread thread_;
};

// Holds the session's MMEHandlerThread (AudioChain.h; when there is one) for the lifetime of the object;
// window thread.
class HandlerHold {
public:
    HandlerHold();
    ~HandlerHold() { Release(); }
    HandlerHold(const HandlerHold&) = delete;
    HandlerHold& operator=(const HandlerHold&) = delete;
    void Release();

private:
    TMMEHandlerThread* held_ = nullptr;
};

// True when the ring entry is done with (the read index may advance): the buffer was refilled and
// written, or it is still queued on the stream.
bool RequeueOutputBuffer(WaveBuffer* header);
// True when the buffer was processed and added back; the caller advances the read index either way.
bool RequeueInputBuffer(WaveBuffer* header);

// Process priority: 1 idle, 2 normal, 3 high, 4 real-time (the highest the system grants); any other
// value does nothing.
void SetProcessPriority(int level);

} // namespace kel
