#pragma once
// Which played frame each recorded frame heard through the simulated rig's straight wire, from what the rig
// reports of its streams (SimStreamTiming): the recording equals the played signal delayed by the wire,
// except where an xrun put silence into the output or lost frames of the input. A test that checks a
// recording against the played signal with this holds whatever the machine's speed; one that assumes no
// xrun fails when a busy machine starves the handler.

#include "platform/audio/SimRig.h"

#include <cstdint>

namespace kel::test {

class HeardFrames {
public:
    explicit HeardFrames(std::int64_t delayFrames) : delay_(delayFrames) {}

    // The index in the played stream (frames in the order they were queued) that the next recorded frame
    // heard, or -1 where the wire carried silence. `timing` is taken after that frame was delivered;
    // recorded frames are asked for in order, one call each.
    std::int64_t Next(const SimStreamTiming& timing) {
        rigFrame_ = recorded_++ == 0 ? timing.inputStart : rigFrame_ + 1;
        // Frames the input lost: the recording goes on after the stretch.
        const auto& lost = timing.inputOverruns;
        for (; inStretch_ < lost.size() && lost[inStretch_].frame <= rigFrame_; ++inStretch_)
            if (lost[inStretch_].frame == rigFrame_) rigFrame_ += lost[inStretch_].frames;

        const std::int64_t source = rigFrame_ - delay_;
        if (timing.outputStart < 0 || source < timing.outputStart) return -1;
        const auto& silent = timing.outputUnderruns;
        for (;
             outStretch_ < silent.size() && silent[outStretch_].frame + silent[outStretch_].frames <= source;
             ++outStretch_)
            silentBefore_ += silent[outStretch_].frames;
        if (outStretch_ < silent.size() && silent[outStretch_].frame <= source) return -1;
        return source - timing.outputStart - silentBefore_;
    }

private:
    std::int64_t delay_;
    std::int64_t recorded_ = 0;
    std::int64_t rigFrame_ = 0; // the rig frame of the last recorded frame
    std::size_t inStretch_ = 0, outStretch_ = 0;
    std::int64_t silentBefore_ = 0; // frames of output under-runs before the current source frame
};

} // namespace kel::test
