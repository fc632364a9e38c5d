/*
 * Hands the capture settings over as one immutable record, while the module values for mode and
 * lengths are stored alongside for code that reads those directly. A change replaces the whole
 * record, so a reader copies a consistent set.
 */
#include "engine/EngineSettings.h"

#include "dsp/AtomicSharedPtr.h"
#include "dsp/RateGlobals.h"
#include "engine/CaptureBlock.h"

namespace kel {
namespace {
AtomicSharedPtr<const CaptureConfig> Published;
}

void PublishCaptureConfig(const CaptureConfig& config, bool restartCollection) {
    MeasMode.store(config.MeasMode, std::memory_order_release);
    CaptureLength.store(config.CaptureLength, std::memory_order_release);
    Samples100ms.store(config.Samples100ms, std::memory_order_release);
    Published.store(std::make_shared<const CaptureConfig>(config));
    if (restartCollection) {
        CaptureSetReady.store(false, std::memory_order_release);
        CaptureTaken.store(true, std::memory_order_release);
        // Stored last with release order: a thread that sees the request through an acquire load
        // also sees the two flags above.
        CollectionRestartRequested.store(true, std::memory_order_release);
    }
}

CaptureConfig CurrentCaptureConfig() {
    if (auto p = Published.load()) return *p;
    CaptureConfig c;
    c.MeasMode = MeasMode.load();
    c.CaptureLength = CaptureLength.load();
    c.Samples100ms = Samples100ms.load();
    return c;
}

void RepublishCaptureLengths() {
    auto current = Published.load();
    if (!current) return; // readers take the module values directly
    // Readers may still hold the published record, so the lengths change in a copy.
    CaptureConfig c = *current;
    c.CaptureLength = CaptureLength.load();
    c.Samples100ms = Samples100ms.load();
    Published.store(std::make_shared<const CaptureConfig>(c));
}

} // namespace kel
