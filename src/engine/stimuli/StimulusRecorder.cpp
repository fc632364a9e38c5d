#include "engine/stimuli/StimulusRecorder.h"

#include "engine/EngineHost.h"

#include <thread>

namespace kel {

void StimulusRecorder::Arm(int Target) {
    Stop();
    WavRecBuffer.clear();
    WavRecBuffer.resize(static_cast<std::size_t>(std::max(Target, 0)) + 1);
    WavRecTarget.store(Target, std::memory_order_relaxed);
    WavRecCount.store(0, std::memory_order_relaxed);
    WavRecDone.store(false, std::memory_order_relaxed);
    WavRecFinish.store(false, std::memory_order_relaxed);
    WavRecActive.store(true); // publishes the buffer and the counters with it
}

void StimulusRecorder::Stop() {
    // Sequentially consistent on both sides: either the output path sees the recording off when it
    // enters, or this side sees it inside and waits until it leaves.
    WavRecActive.store(false);
    while (inUse_.load()) std::this_thread::yield();
}

void StimulusRecorder::Release() {
    Stop();
    std::vector<std::int16_t>().swap(WavRecBuffer);
}

bool StimulusRecorder::Enter() {
    inUse_.store(true);
    if (WavRecActive.load()) return true;
    inUse_.store(false, std::memory_order_release);
    return false;
}

void StimulusRecorder::Leave() {
    inUse_.store(false, std::memory_order_release);
}

void StimulusRecorder::AppendRecordedPair(std::int16_t first, std::int16_t second) {
    if (!WavRecActive.load()) return;
    const int count = WavRecCount.load(std::memory_order_relaxed);
    if (count < WavRecTarget.load(std::memory_order_relaxed) && !WavRecFinish.load()) {
        const auto at = static_cast<std::size_t>(count);
        // The buffer holds Target + 1 samples, so a pair started below the target fits.
        if (at + 1 < WavRecBuffer.size()) {
            WavRecBuffer[at] = first;
            WavRecBuffer[at + 1] = second;
            WavRecCount.store(count + 2, std::memory_order_release);
            return;
        }
    }
    WavRecDone.store(true, std::memory_order_release);
    WavRecActive.store(false, std::memory_order_release);
    PostEngineMessage(EngineEvent::WavRecordingDone);
}

} // namespace kel
