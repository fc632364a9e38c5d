#include "views3d/WaterfallCompute.h"

#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/AnalysisState.h"
#include "views3d/Csd.h"
#include "views3d/EnergyStorage.h"
#include "views3d/WaveletSpectro.h"

namespace kel {

WaterfallResultPtr ComputeWaterfallResult(const WaterfallRequest& Request) {
    switch (Request.Type) {
    case kWaterfallCsd:
        return computeCsd(Request.IR, Request.Settings);
    case kWaterfallEnergyStorage:
        return computeEnergyStorage(Request.IR, Request.Settings);
    case kWaterfallWavelet:
        return ComputeWaveletSpectrogram(Request.IR, Request.Settings);
    default:
        return nullptr;
    }
}

void InstallWaterfallComputation() {
    Analysis().WaterfallCompute.store(&ComputeWaterfallResult);
}

void RemoveWaterfallComputation() {
    Analysis().WaterfallCompute.store(nullptr);
}

WaterfallResultPtr ComputeFromResult(int Type, const FrequencyResponseResult& Result,
                                     const WaterfallSettings& Settings) {
    WaterfallSettings s = Settings;
    if (Result.Rate) s.Rate = Result.Rate;
    if (!s.Rate) return nullptr;
    // The response's own window, as a pass takes it: the settings' placeholder would cut the decay
    // short (or read past it) until the first pass replaced the picture.
    s.WindowRight = Result.Window.WindowRight;
    return ComputeWaterfallResult(MakeWaterfallRequest(Type, Result.TimeTrace, s));
}

} // namespace kel
