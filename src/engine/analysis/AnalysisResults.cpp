/*
 * Completes a pass result with the rate, smoothing, axis and capture start, then moves it into the
 * store. Stamping comes first because readers may hold the object once it is published.
 */
#include "engine/analysis/AnalysisResults.h"

#include "dsp/DisplayGrid.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/ModeDisplay.h"

namespace kel {

void PublishPassResult(std::shared_ptr<PassResult> Result, const DisplayGrid& Grid) {
    if (!Result) return;
    PassResult& R = *Result;
    R.Rate = CurrentRate();
    R.SmoothOctaves = Analysis().WorkerSmoothOctaves.load();
    R.OctaveFreqs = Grid.OctaveFreqs;
    R.CaptureStart = Analysis().WorkerCaptureStart.load();
    EngineResults().Publish(std::move(Result));
}

void PublishPassResult(std::shared_ptr<PassResult> Result) {
    PublishPassResult(std::move(Result), *CurrentGrid());
}

} // namespace kel
