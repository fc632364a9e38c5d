#include "engine/stimuli/StimulusRecorder.h"

#include "engine/EngineHost.h"

namespace kel {

void StimulusRecorder::AppendRecordedPair(std::int16_t first, std::int16_t second) {
    if (!WavRecActive.load()) return;
    const int count = WavRecCount.load(std::memory_order_relaxed);
    if (count < WavRecTarget.load() && !WavRecFinish.load()) {
        WavRecBuffer.push_back(first);
        WavRecBuffer.push_back(second);
        WavRecCount.store(count + 2, std::memory_order_release);
        return;
    }
    WavRecDone.store(true, std::memory_order_release);
    WavRecActive.store(false, std::memory_order_release);
    PostEngineMessage(EngineEvent::WavRecordingDone);
}

} // namespace kel
