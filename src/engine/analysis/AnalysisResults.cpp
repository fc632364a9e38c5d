#include "engine/analysis/AnalysisResults.h"

#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/ModeDisplay.h"

namespace kel {

void PublishPassResult(std::shared_ptr<PassResult> Result) {
    if (!Result) return;
    PassResult& R = *Result;
    R.Rate = CurrentRate();
    R.SmoothOctaves = Analysis().WorkerSmoothOctaves.load();
    R.OctaveFreqs = OctaveFreqs.load();
    EngineResults().Publish(std::move(Result));
}

} // namespace kel
