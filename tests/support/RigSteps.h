#pragma once
// Steps a stepped simulated rig the way a sound card runs while the program keeps up: each period runs
// once every open direction has a buffer queued for it. Stepping ahead of the program's wave handler
// (a loaded machine) would otherwise record silence into the capture set, as a real device does after
// an underrun, and a test would analyse a broken set.

#include "engine/capture/CaptureState.h"
#include "platform/audio/SimRig.h"

#include <chrono>
#include <thread>

namespace kel::test {

// Runs the rig until a capture set is ready or `limit` has passed (a hang guard, generous for a sanitizer
// build on a busy machine); whether a set is ready. A direction
// that stays without a buffer for a second (a stream the program stopped feeding) does not hold the
// rig back any longer.
inline bool RunRigUntilCaptureSet(SimRig& rig, std::chrono::seconds limit = std::chrono::seconds(120)) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + limit;
    while (!Capture().CaptureSetReady.load() && Clock::now() < end) {
        const auto patience = Clock::now() + std::chrono::seconds(1);
        while (!rig.PeriodQueued() && Clock::now() < patience)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        rig.Advance(SimRig::PeriodFrames);
    }
    return Capture().CaptureSetReady.load();
}

} // namespace kel::test
