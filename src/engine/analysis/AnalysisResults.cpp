#include "engine/analysis/AnalysisResults.h"

#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/ModeDisplay.h"

namespace kel {

void PublishPassResult(std::shared_ptr<PassResult> Result) {
    const RateSnapshot rc = CurrentRate();
    if (!Result) return;
    PassResult& R = *Result;
    R.Rate.SampleRate = rc->SampleRate;
    R.Rate.RateFactor = rc->RateFactor;
    R.Rate.BlockLength = rc->BlockLength;
    R.Rate.BinWidth = rc->BinWidth;
    R.Rate.LiveMaxIndex = rc->LiveMaxIndex;
    R.Rate.SweepSegLength = rc->SweepSegLength;
    R.SmoothOctaves = WorkerSmoothOctaves.load();
    R.OctaveFreqs = OctaveFreqs.load();
    EngineResults().Publish(std::move(Result));
}

} // namespace kel
