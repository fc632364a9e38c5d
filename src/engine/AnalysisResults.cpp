/*
 * Stamps a pass result with the current rate set-up and smoothing settings, then hands it to the
 * engine's result store; a null result is ignored.
 */
#include "engine/AnalysisResults.h"

#include "dsp/FreqAxis.h"
#include "dsp/RateGlobals.h"
#include "engine/ModeDisplay.h"

namespace kel {

void PublishPassResult(std::shared_ptr<PassResult> Result) {
    if (!Result) return;
    PassResult& R = *Result;
    R.Rate.SampleRate = SampleRate.load();
    R.Rate.RateFactor = RateFactor.load();
    R.Rate.BlockLength = BlockLength.load();
    R.Rate.BinWidth = BinWidth.load();
    R.Rate.LiveMaxIndex = LiveMaxIndex.load();
    R.Rate.SweepSegLength = SweepSegLength.load();
    R.SmoothOctaves = WorkerSmoothOctaves.load();
    R.OctaveFreqs = OctaveFreqs.load();
    // Comes last, since the move gives up this function's ownership.
    EngineResults().Publish(std::move(Result));
}

} // namespace kel
