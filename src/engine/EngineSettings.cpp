#include "engine/EngineSettings.h"

#include "dsp/RateGlobals.h"
#include "engine/CaptureBlock.h"

namespace kel {
namespace {
std::atomic<std::shared_ptr<const CaptureConfig>> Published;
}

void PublishCaptureConfig(const CaptureConfig& config, bool restartCollection) {
    MeasMode.store(config.MeasMode, std::memory_order_release);
    CaptureLength.store(config.CaptureLength, std::memory_order_release);
    Samples100ms.store(config.Samples100ms, std::memory_order_release);
    Published.store(std::make_shared<const CaptureConfig>(config), std::memory_order_release);
    if (restartCollection) {
        CaptureSetReady.store(false, std::memory_order_release);
        CaptureTaken.store(true, std::memory_order_release);
        CollectionRestartRequested.store(true, std::memory_order_release);
    }
}

CaptureConfig CurrentCaptureConfig() {
    if (auto p = Published.load(std::memory_order_acquire)) return *p;
    CaptureConfig c;
    c.MeasMode = MeasMode.load(std::memory_order_acquire);
    c.CaptureLength = CaptureLength.load(std::memory_order_acquire);
    c.Samples100ms = Samples100ms.load(std::memory_order_acquire);
    return c;
}

void RepublishCaptureLengths() {
    auto current = Published.load(std::memory_order_acquire);
    if (!current) return; // readers take the module values directly
    CaptureConfig c = *current;
    c.CaptureLength = CaptureLength.load(std::memory_order_acquire);
    c.Samples100ms = Samples100ms.load(std::memory_order_acquire);
    Published.store(std::make_shared<const CaptureConfig>(c), std::memory_order_release);
}

} // namespace kel
