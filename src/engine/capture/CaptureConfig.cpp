#include "engine/capture/CaptureConfig.h"

#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/PlayState.h"
#include "engine/stimuli/OutputBlock.h"

#include <memory>

namespace kel {

namespace {

// The page's group as the rate set-up and the page left the module values, before any publication.
CaptureConfig ModuleCaptureConfig() {
    CaptureConfig c;
    c.MeasMode = static_cast<int>(Playback().MeasMode.load());
    const RateSnapshot rc = CurrentRate();
    c.CaptureLength = rc->CaptureLength;
    c.Samples100ms = rc->Samples100ms;
    return c;
}

} // namespace

CaptureState::Published CaptureState::EditCopy() const {
    if (auto p = Published_.load()) return *p;
    return Published{};
}

void CaptureState::PublishCaptureConfig(const CaptureConfig& config, bool restartCollection) {
    // Stored before the mode: a pass that reads the new mode also sees where its captures must begin.
    if (static_cast<int>(Playback().MeasMode.load()) != config.MeasMode)
        ModeFreshFrom.store(FreshCaptureFrom(), std::memory_order_release);
    Playback().MeasMode.store(static_cast<MeasMode>(config.MeasMode), std::memory_order_release);
    UpdateRate([&config](RateConfig& c) {
        c.CaptureLength = config.CaptureLength;
        c.Samples100ms = config.Samples100ms;
    });
    Published next = EditCopy();
    next.Settings.Page = config;
    next.PagePublished = true;
    Published_.store(std::make_shared<const Published>(next));
    if (restartCollection) {
        CaptureSetReady.store(false, std::memory_order_release);
        CaptureTaken.store(true, std::memory_order_release);
        CollectionRestartRequested.store(true, std::memory_order_release);
    }
}

CaptureConfig CaptureState::CurrentCaptureConfig() const {
    const auto p = Published_.load();
    return p && p->PagePublished ? p->Settings.Page : ModuleCaptureConfig();
}

void CaptureState::RepublishCaptureLengths() {
    Published next = EditCopy();
    if (!next.PagePublished) return; // readers take the module values directly
    const RateSnapshot rc = CurrentRate();
    next.Settings.Page.CaptureLength = rc->CaptureLength;
    next.Settings.Page.Samples100ms = rc->Samples100ms;
    Published_.store(std::make_shared<const Published>(next));
}

void CaptureState::PublishPassSettings(const PassSettings& settings) {
    Published next = EditCopy();
    static_cast<PassSettings&>(next.Settings) = settings;
    Published_.store(std::make_shared<const Published>(next));
}

PassSettings CaptureState::CurrentPassSettings() const {
    if (auto p = Published_.load()) return p->Settings;
    return PassSettings{};
}

CaptureSettings CaptureState::CurrentCaptureSettings() const {
    const auto p = Published_.load();
    CaptureSettings s = p ? p->Settings : CaptureSettings{};
    if (!p || !p->PagePublished) s.Page = ModuleCaptureConfig();
    return s;
}

// The output path's reader of the page's stimulus choice (declared with the output path, below us).
int FRStimulusChoice() {
    return Capture().CurrentPassSettings().FRStimulus;
}

} // namespace kel
