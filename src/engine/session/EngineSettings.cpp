/*
 * Carries the main window's settings to the block processing. The page's settings travel as one
 * immutable group behind an atomic pointer, so a reader never sees half a page change. The
 * remaining settings are separate atomics copied one by one, so a change during the copy may show
 * in part.
 */
#include "engine/session/EngineSettings.h"

#include "dsp/AtomicSharedPtr.h"
#include "dsp/RateConfig.h"
#include "engine/capture/CaptureState.h"
#include "engine/stimuli/OutputBlock.h"

namespace kel {
namespace {
// Null until the first PublishCaptureConfig; afterwards replaced whole, never edited in place.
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
        // The ready flag falls before CaptureTaken gives the buffer back; otherwise
        // HandOffCaptureSet could copy a set that the capture thread is already overwriting.
        Capture().CaptureSetReady.store(false, std::memory_order_release);
        Capture().CaptureTaken.store(true, std::memory_order_release);
        Capture().CollectionRestartRequested.store(true, std::memory_order_release);
    }
}

CaptureConfig CurrentCaptureConfig() {
    // The local pointer keeps the group alive during the copy, even if a new one is published
    // meanwhile.
    if (auto p = Published.load()) return *p;
    CaptureConfig c;
    c.MeasMode = MeasMode.load();
    // Both lengths come from one snapshot, so they belong to the same rate set-up.
    const RateSnapshot rc = CurrentRate();
    c.CaptureLength = rc->CaptureLength;
    c.Samples100ms = rc->Samples100ms;
    return c;
}

CaptureSettings CurrentCaptureSettings() {
    CaptureSettings s;
    s.Page = CurrentCaptureConfig();
    s.FRStimulus = FRStimulus.load();
    s.FRNoise = FRNoise.load();
    s.WindowMode = WindowMode.load();
    s.WaterfallType = WaterfallType.load();
    s.WeightingIndex = WeightingIndex.load();
    s.IntegrateIndex = IntegrateIndex.load();
    s.DampingIndex = DampingIndex.load();
    s.DampCoefA = DampCoefA.load();
    s.DampCoefB = DampCoefB.load();
    s.DampKeep = DampKeep.load();
    s.DampGain = DampGain.load();
    s.NoDCFilter = NoDCFilter.load();
    s.UseHP10 = UseHP10.load();
    s.TriggerMode = TriggerMode.load();
    s.TriggerLevel = TriggerLevel.load();
    s.DebugMode = DebugMode.load();
    return s;
}

void RepublishCaptureLengths() {
    auto current = Published.load();
    if (!current) return; // readers take the module values directly
    // Readers may still hold the published group, so the new lengths go into a copy; MeasMode and
    // the other fields carry over.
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
