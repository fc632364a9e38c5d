/*
 * Adapts the pure pass functions of four measurement modes to the engine's shared state. Each
 * wrapper refreshes the display preparation if needed, gathers the settings from the atomics into
 * a plain record, fetches the inverse sweep where the mode deconvolves, runs the pass on
 * AnalysisData and moves the results back. Results are moved out only after success, apart from
 * TimeTrace, which the three sweep modes hand over even when the pass fails. InstallModePasses has
 * to run before the thread can reach them by mode number.
 */
#include "engine/ModePasses.h"

#include "dsp/DateTime.h"
#include "dsp/RateGlobals.h"
#include "engine/AnalysisResults.h"
#include "engine/BassDecayPass.h"
#include "engine/CalStation.h"
#include "engine/CaptureBlock.h"
#include "engine/DistortionPass.h"
#include "engine/EnergyTimePass.h"
#include "engine/ModeDisplay.h"
#include "engine/RateSetup.h"
#include "engine/SpectrumPass.h"
#include "engine/StimulusSpectra.h"
#include "engine/ToneSets.h"
#include "engine/WaveStreaming.h"

#include <memory>

namespace kel {

namespace {

// A pass that cannot go on: abandoned when the thread or the program is stopping, else an early end.
PassEnd Failed(const THLThread& Thread) {
    return Thread.Terminated() || IsClosing.load() ? PassEnd::Abandoned : PassEnd::EndedEarly;
}

// Runs the display preparation when the smoothing width changed since it was last built.
bool DisplayFits(THLThread& Thread, int Mode) {
    const double smooth = WorkerSmoothOctaves.load();
    // A width of 0 means no smoothing and needs no preparation; otherwise an exact match with the
    // prepared width is enough.
    if (smooth > 0.0 && smooth != PreparedSmoothOctaves.load()) return Thread.PrepareDisplay(Mode);
    return true;
}

// The long sweep's inverse, built first when missing or of another length.
std::shared_ptr<const FDomArray> LongSweepInverse() {
    // A real transform of 262144 * RateFactor samples has half as many bins plus one, so a change
    // of rate factor shows up as a size mismatch and forces a rebuild.
    const std::size_t bins = static_cast<std::size_t>(131072 * RateFactor.load()) + 1;
    auto inverse = InvSweepSpectrum.load();
    if (!inverse || inverse->Re.size() != bins) {
        MakeInverseSweep();
        inverse = InvSweepSpectrum.load();
    }
    return inverse;
}

} // namespace

PassEnd SpectrumModePass(THLThread& Thread) {
    StreamStartTime.store(NowDaysSince1899(), std::memory_order_release);
    TSpectrumSettings s;
    s.SmoothOctaves = WorkerSmoothOctaves.load();
    s.SpectrumSmoothingOn = SpectrumSmoothingOn.load();
    s.ToneSetActive = ToneSetActive.load();
    s.ToneSetUsesWindow = ToneSetUsesWindow.load();
    s.Is96k = Is96k.load();
    // The display axis is needed only for a smoothed spectrum without a tone set, so other cases
    // skip the preparation.
    if (s.SpectrumSmoothingOn && !s.ToneSetActive && !DisplayFits(Thread, 0)) return PassEnd::Abandoned;
    s.SpectrumBandFactor = SpectrumBandFactor.load();
    const auto bands = RTABandFreqs.load();
    if (!SpectrumPass(AnalysisData, s, LiveResultB, DispPower, bands ? *bands : DataArray{},
                      RTABandCount.load(), LiveResultC))
        return Failed(Thread);
    return PassEnd::Completed;
}

PassEnd DistortionModePass(THLThread& Thread) {
    if (!DisplayFits(Thread, 3)) return PassEnd::Abandoned;
    TDistortionSettings s;
    s.Is96k = Is96k.load();
    s.SmoothOctaves = WorkerSmoothOctaves.load();
    s.CalStationHF = IsCalStationOnUutHF();
    const auto inverse = LongSweepInverse();
    TDistortionResult r;
    // The last known level goes in, so the value stored back after the pass starts from it and not
    // from the record's default.
    r.PhotoLevel = PhotoLevel.load();
    const bool ok = inverse && DistortionPass(AnalysisData, AnalysisData2, *inverse, s, r);
    // Taken over before the success test, so the trace reflects this pass even when it fails; the
    // remaining results keep their earlier values then.
    TimeTrace = std::move(r.TimeTrace);
    if (!ok) return Failed(Thread);
    SyncPos.store(r.SyncPos);
    SweepPeakValue.store(r.SweepPeakValue);
    PhotoLevel.store(r.PhotoLevel);
    ImpulseFound.store(r.ImpulseFound);
    FundamentalSpectrum = std::move(r.FundamentalSpectrum);
    DistortionSpectrum = std::move(r.DistortionSpectrum);
    return PassEnd::Completed;
}

PassEnd EnergyTimeModePass(THLThread& Thread) {
    // Reset before anything can return, so a pass that stops early leaves -1 and not the indices
    // of an earlier measurement.
    STIValue.store(-1.0);
    RASTIValue.store(-1.0);
    if (!DisplayFits(Thread, 4)) return PassEnd::Abandoned;
    TEnergyTimeSettings s;
    s.EtcFullBand = EtcFullBand.load();
    s.BandLowFreq = BandLowFreq.load();
    s.BandHighFreq = BandHighFreq.load();
    s.STIKind = STIKind.load();
    s.EnvelopeMode = EnvelopeMode.load();
    s.SquaredMode = SquaredMode.load();
    // The capture must match the long sweep's transform length; any other length is only passed on
    // as the trace.
    if (static_cast<int>(AnalysisData.size()) != 262144 * RateFactor.load()) {
        TimeTrace = AnalysisData;
        return PassEnd::EndedEarly;
    }
    const auto inverse = LongSweepInverse();
    TEnergyTimeResult r;
    const bool ok = inverse && EnergyTimePass(AnalysisData, *inverse, s, r);
    TimeTrace = std::move(r.TimeTrace);
    if (!ok) return Failed(Thread);
    SyncPos.store(r.SyncPos);
    SweepPeakValue.store(r.SweepPeakValue);
    STIValue.store(r.STIValue);
    RASTIValue.store(r.RASTIValue);
    ImpulseFound.store(r.ImpulseFound);
    EnvelopeWork = std::move(r.EnvelopeWork);
    return PassEnd::Completed;
}

PassEnd BassDecayModePass(THLThread& Thread) {
    const int n = 131072 * RateFactor.load();
    if (static_cast<int>(AnalysisData.size()) != n) {
        TimeTrace = AnalysisData;
        return PassEnd::EndedEarly;
    }
    // This mode always needs twelfth-octave preparation, whatever smoothing is selected, so it
    // compares with the fixed width instead of calling DisplayFits.
    if (PreparedSmoothOctaves.load() != 1.0 / 12.0 && !Thread.PrepareDisplay(5)) return PassEnd::Abandoned;
    auto inverse = InvShortSweepSpectrum.load();
    // The short sweep's block is n samples, hence n / 2 + 1 bins; another size means the rate
    // factor changed, and the inverse is built again.
    if (!inverse || static_cast<int>(inverse->Re.size()) != n / 2 + 1) {
        MakeInverseShortSweep();
        inverse = InvShortSweepSpectrum.load();
    }
    const auto freqs = DecayFreqs.load();
    TBassDecaySettings s;
    s.DecayRefLevel = DecayRefLevel.load();
    s.DecayNormalise = DecayNormalise.load();
    TBassDecayResult r;
    // The factors of the previous pass go in and the updated ones come back below, so they carry
    // over from pass to pass; a failed pass leaves them unchanged.
    r.DecayLevelFactors = DecayLevelFactors;
    const bool ok =
        inverse && freqs && BassDecayPass(AnalysisData, *inverse, *freqs, DecayLastIndex.load(), s, r);
    TimeTrace = std::move(r.TimeTrace);
    if (!ok) return Failed(Thread);
    DispPower = std::move(r.DispPower);
    DecayLevelFactors = std::move(r.DecayLevelFactors);
    DecayTimes = std::move(r.DecayTimes);
    PeakIndex.store(r.SyncPos);
    SyncPos.store(r.SyncPos);
    SweepPeakValue.store(r.SweepPeakValue);
    ImpulseFound.store(r.ImpulseFound);
    return PassEnd::Completed;
}

// The numbers are those of MeasMode; Scope (1) and FrequencyResponse (2) are not registered here.
void InstallModePasses() {
    SetModePass(0, SpectrumModePass);
    SetModePass(3, DistortionModePass);
    SetModePass(4, EnergyTimeModePass);
    SetModePass(5, BassDecayModePass);
}

} // namespace kel
