#include "engine/capture/CaptureConfig.h"

#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/PlayState.h"
#include "engine/stimuli/OutputBlock.h"

#include <memory>

namespace kel {

void CaptureState::PublishCaptureConfig(const CaptureConfig& config, bool restartCollection) {
    Playback().MeasMode.store(static_cast<MeasMode>(config.MeasMode), std::memory_order_release);
    UpdateRate([&config](RateConfig& c) {
        c.CaptureLength = config.CaptureLength;
        c.Samples100ms = config.Samples100ms;
    });
    PublishedConfig_.store(std::make_shared<const CaptureConfig>(config));
    if (restartCollection) {
        CaptureSetReady.store(false, std::memory_order_release);
        CaptureTaken.store(true, std::memory_order_release);
        CollectionRestartRequested.store(true, std::memory_order_release);
    }
}

CaptureConfig CaptureState::CurrentCaptureConfig() const {
    if (auto p = PublishedConfig_.load()) return *p;
    CaptureConfig c;
    c.MeasMode = static_cast<int>(Playback().MeasMode.load());
    const RateSnapshot rc = CurrentRate();
    c.CaptureLength = rc->CaptureLength;
    c.Samples100ms = rc->Samples100ms;
    return c;
}

void CaptureState::RepublishCaptureLengths() {
    auto current = PublishedConfig_.load();
    if (!current) return; // readers take the module values directly
    CaptureConfig c = *current;
    const RateSnapshot rc = CurrentRate();
    c.CaptureLength = rc->CaptureLength;
    c.Samples100ms = rc->Samples100ms;
    PublishedConfig_.store(std::make_shared<const CaptureConfig>(c));
}

void CaptureState::PublishPassSettings(const PassSettings& settings) {
    PublishedPass_.store(std::make_shared<const PassSettings>(settings));
}

PassSettings CaptureState::CurrentPassSettings() const {
    if (auto p = PublishedPass_.load()) return *p;
    return PassSettings{};
}

CaptureSettings CaptureState::CurrentCaptureSettings() const {
    CaptureSettings s;
    static_cast<PassSettings&>(s) = CurrentPassSettings();
    s.Page = CurrentCaptureConfig();
    return s;
}

// The output path's reader of the page's stimulus choice (declared with the output path, below us).
int FRStimulusChoice() {
    return Capture().CurrentPassSettings().FRStimulus;
}

} // namespace kel
