#pragma once
// The results of the analysis passes as whole objects. Each pass builds one immutable result for its
// mode and publishes it here; the live views, the curve maths and the 3-D views read the latest result of
// a mode and keep it as long as they hold the pointer, so a reader never sees half of one pass and half
// of the next.
//
// Threads: Publish on the analysis thread (tests publish from their own); Latest on any thread.

#include "dsp/AtomicSharedPtr.h"
#include "dsp/DataArray.h"
#include "dsp/RateConfig.h"
#include "engine/MeasMode.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace kel {

// The modes that produce a result: the pages' measurement modes.
using ResultMode = MeasMode;
inline constexpr int kResultModeCount = 6;

// What every result carries. Sequence counts publications in the store (1 for the first), so a reader
// can tell a new result from the one it drew last.
struct PassResult {
    explicit PassResult(ResultMode mode) : Mode(mode), Rate(CurrentRate()) {}
    virtual ~PassResult() = default;
    ResultMode Mode;
    std::uint64_t Sequence = 0;
    RateSnapshot Rate;                            // the rate configuration the pass ran with; never null
    double SmoothOctaves = 0.0;                   // the pass's smoothing width; 0 = unsmoothed
    std::shared_ptr<const DataArray> OctaveFreqs; // the display axis of the pass
    // Where the pass's capture began, in frames captured since the start (CaptureState::FramesCaptured);
    // -1 when unknown.
    std::int64_t CaptureStart = -1;
};

class ResultStore {
public:
    // Stamps the next sequence number on the result and makes it the latest of its mode; returns the
    // number. A null result is ignored (returns 0).
    std::uint64_t Publish(std::shared_ptr<PassResult> result);
    // The latest result of a mode (null before the first).
    std::shared_ptr<const PassResult> Latest(ResultMode mode) const;
    // The same, typed: R names its mode as R::kMode.
    template <class R> std::shared_ptr<const R> Latest() const {
        return std::static_pointer_cast<const R>(Latest(R::kMode));
    }
    // The last publication of any mode (null before the first).
    std::shared_ptr<const PassResult> Last() const { return last_.load(); }
    // The sequence number of the last publication of any mode.
    std::uint64_t LastSequence() const { return sequence_.load(std::memory_order_acquire); }
    // Forgets every result (the numbering goes on).
    void Clear();

private:
    std::array<AtomicSharedPtr<const PassResult>, kResultModeCount> latest_;
    AtomicSharedPtr<const PassResult> last_;
    std::atomic<std::uint64_t> sequence_{0};
};

// The store the program's analysis thread publishes to.
ResultStore& EngineResults();

} // namespace kel
