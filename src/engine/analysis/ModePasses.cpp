#include "engine/analysis/ModePasses.h"

#include "dsp/DisplayGrid.h"
#include "dsp/Envelope.h"
#include "dsp/FreqAxis.h"
#include "dsp/Harmonics.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/BassDecayPass.h"
#include "engine/analysis/DistortionPass.h"
#include "engine/analysis/EnergyTimePass.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/analysis/SpectrumPass.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/stimuli/StimulusSpectra.h"
#include "engine/stimuli/StimulusState.h"
#include "engine/streaming/WaveStreaming.h"
#include "io/DateTime.h"

#include <memory>

namespace kel {

namespace {

// A pass that cannot go on: abandoned when the thread or the program is stopping, else an early end.
PassEnd Failed(const PassContext& Thread) {
    return Thread.Terminated() || IsClosing() ? PassEnd::Abandoned : PassEnd::EndedEarly;
}

// Runs the display preparation when the smoothing width changed since it was last built.
bool DisplayFits(PassContext& Thread, int Mode) {
    const double smooth = Analysis().WorkerSmoothOctaves.load();
    if (smooth > 0.0 && smooth != Analysis().PreparedSmoothOctaves.load()) return Thread.PrepareDisplay(Mode);
    return true;
}

// The long sweep's inverse, built first when missing or of another length.
std::shared_ptr<const FDomArray> LongSweepInverse() {
    const std::size_t bins = static_cast<std::size_t>(131072 * CurrentRate()->RateFactor) + 1;
    auto inverse = Stimulus().InvSweepSpectrum.load();
    if (!inverse || inverse->Re.size() != bins) {
        MakeInverseSweep();
        inverse = Stimulus().InvSweepSpectrum.load();
    }
    return inverse;
}

} // namespace

PassEnd SpectrumModePass(PassContext& Thread) {
    Streams().StreamStartTime.store(NowDaysSince1899(), std::memory_order_release);
    TSpectrumSettings s;
    s.SmoothOctaves = Analysis().WorkerSmoothOctaves.load();
    s.SpectrumSmoothingOn = Analysis().SpectrumSmoothingOn.load();
    s.ToneSetActive = Stimulus().toneSets.ToneSetActive.load();
    s.ToneSetUsesWindow = Analysis().ToneSetUsesWindow.load();
    s.Is96k = CurrentRate()->Is96k;
    s.ShowsTones = Analysis().SpectrumShowsTones.load();
    if (s.SpectrumSmoothingOn && !s.ToneSetActive && !DisplayFits(Thread, 0)) return PassEnd::Abandoned;
    s.SpectrumBandFactor = Analysis().SpectrumBandFactor.load();
    const GridSnapshot grid = CurrentGrid(); // the whole pass draws on this grid
    auto r = std::make_shared<SpectrumResult>();
    const auto bands = Analysis().CurrentBands(); // the list and its count of one rate
    r->RTABandFreqs = bands->RTABandFreqs;
    if (!SpectrumPass(Thread.AnalysisData(), s, r->LiveResultB, r->DispPower,
                      r->RTABandFreqs ? *r->RTABandFreqs : DataArray{}, bands->RTABandCount, r->LiveResultC,
                      *grid))
        return Failed(Thread);
    r->Smoothed = s.SmoothOctaves > 0.0 && s.SpectrumSmoothingOn && !s.ToneSetActive;
    PublishPassResult(std::move(r), *grid);
    return PassEnd::Completed;
}

PassEnd ScopeModePass(PassContext& Thread) {
    auto r = std::make_shared<ScopeResult>();
    r->Samples = Thread.AnalysisData();
    PublishPassResult(std::move(r));
    return PassEnd::Completed;
}

PassEnd DistortionModePass(PassContext& Thread) {
    if (!DisplayFits(Thread, 3)) return PassEnd::Abandoned;
    const RateSnapshot rc = CurrentRate();   // the whole pass works at this rate
    const GridSnapshot grid = CurrentGrid(); // and draws on this grid
    TDistortionSettings s;
    s.Is96k = rc->Is96k;
    s.SmoothOctaves = Analysis().WorkerSmoothOctaves.load();
    s.CalStationHF = Devices().IsCalStationOnUutHF();
    const auto inverse = LongSweepInverse();
    auto r = std::make_shared<DistortionResult>();
    // The second channel's level stays as the last pass found it until a pass measures it again.
    if (const auto previous = EngineResults().Latest<DistortionResult>())
        r->PhotoLevel = previous->PhotoLevel;
    if (!inverse ||
        !DistortionPass(Thread.AnalysisData(), Thread.AnalysisData2(), *inverse, s, *r, *rc, *grid))
        return Failed(Thread);
    Capture().SyncPos.store(r->SyncPos);
    if (!(s.SmoothOctaves > 0.0)) r->HarmonicFreqs = HarmonicBinAxis(*rc);
    PublishPassResult(std::move(r), *grid);
    return PassEnd::Completed;
}

PassEnd EnergyTimeModePass(PassContext& Thread) {
    if (!DisplayFits(Thread, 4)) return PassEnd::Abandoned;
    TEnergyTimeSettings s;
    s.EtcFullBand = Analysis().EtcFullBand.load();
    s.BandLowFreq = Analysis().BandLowFreq.load();
    s.BandHighFreq = Analysis().BandHighFreq.load();
    s.STIKind = Analysis().STIKind.load();
    s.EnvelopeMode = Analysis().EnvelopeMode.load();
    s.SquaredMode = Analysis().SquaredMode.load();
    s.ExpectedRT60 = Analysis().ExpectedRT60.load();
    s.EnvelopeSmoother = Analysis().ActiveEnvelopeSmoother();
    const RateSnapshot rc = CurrentRate(); // the whole pass works at this rate
    if (static_cast<int>(Thread.AnalysisData().size()) != 262144 * rc->RateFactor) return PassEnd::EndedEarly;
    const auto inverse = LongSweepInverse();
    auto r = std::make_shared<EnergyTimeResult>();
    if (!inverse || !EnergyTimePass(Thread.AnalysisData(), *inverse, s, *r, *rc)) return Failed(Thread);
    Capture().SyncPos.store(r->SyncPos);
    r->STIKind = s.STIKind;
    PublishPassResult(std::move(r));
    return PassEnd::Completed;
}

PassEnd BassDecayModePass(PassContext& Thread) {
    const int n = 131072 * CurrentRate()->RateFactor;
    if (static_cast<int>(Thread.AnalysisData().size()) != n) return PassEnd::EndedEarly;
    if (Analysis().PreparedSmoothOctaves.load() != 1.0 / 12.0 && !Thread.PrepareDisplay(5))
        return PassEnd::Abandoned;
    auto inverse = Stimulus().InvShortSweepSpectrum.load();
    if (!inverse || static_cast<int>(inverse->Re.size()) != n / 2 + 1) {
        MakeInverseShortSweep();
        inverse = Stimulus().InvShortSweepSpectrum.load();
    }
    const GridSnapshot grid = CurrentGrid(); // the whole pass draws on this grid
    auto r = std::make_shared<BassDecayResult>();
    const auto bands = Analysis().CurrentBands(); // the list and its last index of one rate
    r->DecayFreqs = bands->DecayFreqs;
    TBassDecaySettings s;
    s.DecayRefLevel = Analysis().DecayRefLevel.load();
    s.DecayNormalise = Analysis().DecayNormalise.load();
    // The level factors carry over from pass to pass.
    if (const auto previous = EngineResults().Latest<BassDecayResult>())
        r->DecayLevelFactors = previous->DecayLevelFactors;
    if (!inverse || !r->DecayFreqs ||
        !BassDecayPass(Thread.AnalysisData(), *inverse, *r->DecayFreqs, bands->DecayLastIndex, s, *r, *grid))
        return Failed(Thread);
    Capture().SyncPos.store(r->SyncPos);
    PublishPassResult(std::move(r), *grid);
    return PassEnd::Completed;
}

} // namespace kel
