/*
 * Holds the newest analysis result of each mode, and the newest of all, behind atomic shared
 * pointers, so publishing swaps pointers while readers keep the object they already hold.
 */
#include "engine/analysis/ResultStore.h"

namespace kel {

namespace {
std::size_t Slot(ResultMode mode) {
    return static_cast<std::size_t>(mode);
}
} // namespace

std::uint64_t ResultStore::Publish(std::shared_ptr<PassResult> result) {
    if (!result) return 0;
    const std::size_t slot = Slot(result->Mode);
    if (slot >= latest_.size()) return 0;
    // Numbered before it is shared: from here on nobody writes the object.
    const std::uint64_t n = sequence_.fetch_add(1, std::memory_order_acq_rel) + 1;
    result->Sequence = n;
    // The number was raised before these two stores, so a reader may briefly see a new
    // LastSequence while Latest still returns the previous result.
    latest_[slot].store(result);
    last_.store(std::move(result));
    return n;
}

std::shared_ptr<const PassResult> ResultStore::Latest(ResultMode mode) const {
    const std::size_t slot = Slot(mode);
    return slot < latest_.size() ? latest_[slot].load() : nullptr;
}

void ResultStore::Clear() {
    for (auto& s : latest_) s.store(nullptr);
    last_.store(nullptr);
}

ResultStore& EngineResults() {
    static ResultStore store;
    return store;
}

} // namespace kel
