#include "engine/session/EngineSettings.h"

#include "dsp/AtomicSharedPtr.h"
#include "dsp/RateConfig.h"
#include "engine/capture/CaptureState.h"
#include "engine/stimuli/OutputBlock.h"

namespace kel {
namespace {
AtomicSharedPtr<const CaptureConfig> Published;
}

void PublishCaptureConfig(const CaptureConfig& config, bool restartCollection) {
    MeasMode.store(config.MeasMode, std::memory_order_release);
    UpdateRate([&config](RateConfig& c) {
        c.CaptureLength = config.CaptureLength;
        c.Samples100ms = config.Samples100ms;
    });
    Published.store(std::make_shared<const CaptureConfig>(config));
    if (restartCollection) {
        Capture().CaptureSetReady.store(false, std::memory_order_release);
        Capture().CaptureTaken.store(true, std::memory_order_release);
        Capture().CollectionRestartRequested.store(true, std::memory_order_release);
    }
}

CaptureConfig CurrentCaptureConfig() {
    if (auto p = Published.load()) return *p;
    CaptureConfig c;
    c.MeasMode = MeasMode.load();
    const RateSnapshot rc = CurrentRate();
    c.CaptureLength = rc->CaptureLength;
    c.Samples100ms = rc->Samples100ms;
    return c;
}

void RepublishCaptureLengths() {
    auto current = Published.load();
    if (!current) return; // readers take the module values directly
    CaptureConfig c = *current;
    const RateSnapshot rc = CurrentRate();
    c.CaptureLength = rc->CaptureLength;
    c.Samples100ms = rc->Samples100ms;
    Published.store(std::make_shared<const CaptureConfig>(c));
}

// The output path's reader of the page's stimulus choice (declared with the output path, below us).
int FRStimulusChoice() {
    return FRStimulus.load();
}

} // namespace kel
