/*
 * Supplies the engine's clock through an unowned atomic pointer, so an installed clock must
 * outlive its use.
 */
#include "engine/Clock.h"

namespace kel {
namespace {
const SteadyClock gSteady;
std::atomic<const Clock*> gClock{nullptr};
} // namespace

void SetEngineClock(const Clock* clock) {
    gClock.store(clock, std::memory_order_release);
}

const Clock& EngineClock() {
    const Clock* c = gClock.load();
    return c ? *c : gSteady;
}

} // namespace kel
