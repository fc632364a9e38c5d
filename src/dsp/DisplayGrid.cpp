#include "dsp/DisplayGrid.h"

#include "dsp/AtomicSharedPtr.h"

#include <mutex>
#include <utility>

namespace kel {
namespace {

// The one published record of the process. It lives here and not with the engine's analysis state
// because the grid builders and smoother designs of this library publish it, and the curve features
// and the calibration read it outside any analysis pass; the library may not reach up into the engine.
// The writers (the page's display preparation, the smoothing choice, the calibration curve, the
// distortion pass's kernels) are serialised.
struct PublishedGrid {
    AtomicSharedPtr<const DisplayGrid> current;
    std::mutex writer;
    PublishedGrid() { current.store(std::make_shared<const DisplayGrid>()); }
};

PublishedGrid& Published() {
    static PublishedGrid p;
    return p;
}

} // namespace

GridSnapshot CurrentGrid() {
    return Published().current.load();
}

GridSnapshot UpdateGrid(const std::function<void(DisplayGrid&)>& change) {
    PublishedGrid& p = Published();
    std::lock_guard lock(p.writer);
    auto next = std::make_shared<DisplayGrid>(*p.current.load());
    change(*next);
    GridSnapshot published = std::move(next);
    p.current.store(published);
    return published;
}

const TFirstOrderFilter& FilterOf(const SharedFilter& Slot) {
    static const TFirstOrderFilter zero{};
    return Slot ? *Slot : zero;
}

} // namespace kel
