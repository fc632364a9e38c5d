#include "dsp/DisplayGrid.h"

#include "dsp/AtomicSharedPtr.h"

namespace kel {
namespace {

// The one published record of the process. It lives here and not with the engine's analysis state
// because the grid builders and smoother designs of this library publish it, and the curve features
// and the calibration read it outside any analysis pass; the library may not reach up into the engine.
// The writers (the page's display preparation, the smoothing choice, the calibration curve, the
// distortion pass's kernels) are serialised.
PublishedRecord<DisplayGrid>& Published() {
    static PublishedRecord<DisplayGrid> p;
    return p;
}

} // namespace

GridSnapshot CurrentGrid() {
    return Published().Load();
}

GridSnapshot UpdateGrid(const std::function<void(DisplayGrid&)>& change) {
    return Published().Update(change);
}

const TFirstOrderFilter& FilterOf(const SharedFilter& Slot) {
    static const TFirstOrderFilter zero{};
    return Slot ? *Slot : zero;
}

} // namespace kel
