/*
 * Keeps one process-wide mute flag and zeroes playback blocks while it is set.
 */
#include "platform/mixer/MasterMute.h"

#include <algorithm>
#include <atomic>

namespace kel {
namespace {

std::atomic<bool> Muted{true};
// An atomic that needed a lock could stall the callback, so such a platform fails to compile.
static_assert(std::atomic<bool>::is_always_lock_free, "read from the audio callback");

} // namespace

int SetMasterMute(bool mute) {
    Muted.store(mute, std::memory_order_release);
    return 0;
}

bool MasterMuted() {
    return Muted.load(std::memory_order_acquire);
}

void ApplyMasterMute(std::span<std::uint32_t> words) {
    if (MasterMuted()) std::fill(words.begin(), words.end(), std::uint32_t{0});
}

} // namespace kel
