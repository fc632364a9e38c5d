#pragma once
// What the passes keep between captures: the page settings the mode passes read, the display axis
// preparation and the waterfall link. Owned by the measurement session
// (engine/session/MeasurementSession.h); Analysis() answers for the current one.
//
// Threads: each member says which thread writes it; the other side only reads it.

#include "dsp/AtomicSharedPtr.h"
#include "dsp/FirstOrderFilter.h"
#include "engine/analysis/BandTables.h"
#include "engine/analysis/WaterfallLink.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace kel {

struct AnalysisState {
    // --- page settings of the mode passes (ModePasses.h): window thread writes, analysis thread reads
    std::atomic<bool> SpectrumSmoothingOn{false}; // "SPL/Spectrum": the FFT spectrum (not the RTA) chosen
    std::atomic<bool> SpectrumShowsTones{false};  // "SPL/Spectrum": "Tones" chosen (not "Noise")
    std::atomic<bool> ToneSetUsesWindow{false};   // the playing tone set asks for a window
    std::atomic<bool> EtcFullBand{true};          // "Reverb/ETC": full band (else BandLow..High)
    std::atomic<double> BandLowFreq{100.0};       // Hz
    std::atomic<double> BandHighFreq{1000.0};     // Hz
    std::atomic<int> STIKind{0};                  // 0 none, 1 STI, 2 RASTI
    std::atomic<bool> EnvelopeMode{false};        // energy-time curve from the envelope
    std::atomic<bool> SquaredMode{false};         // energy-time curve from the squared response
    std::atomic<double> DecayRefLevel{0.0};       // "Bass Decay": reference level, dB
    std::atomic<bool> DecayNormalise{false};      // scale each decay by its level
    // Impulse peak chosen in the live views: 0 largest magnitude, 2 most negative, else most positive.
    std::atomic<int> PeakSearchMode{0};
    // "Reverb/ETC": expected reverberation time in seconds (the track bar), bounds the decay integration.
    std::atomic<double> ExpectedRT60{0.4};
    // "Reverb/ETC": energy-time smoothing time in seconds and the smoother designed for it (published
    // whole); both are set together by SetETCSmoothing.
    std::atomic<double> ETCSmoothing{0.001};
    AtomicSharedPtr<const TFirstOrderFilter> EnvelopeSmoother;

    AnalysisState() { SetETCSmoothing(0.001, 48000); }
    AnalysisState(const AnalysisState&) = delete;
    AnalysisState& operator=(const AnalysisState&) = delete;

    // Sets ETCSmoothing and designs EnvelopeSmoother for it at SampleRate (window thread). Below 1e-5 s
    // the smoothing is off and the last design is kept.
    void SetETCSmoothing(double seconds, int SampleRate) {
        ETCSmoothing.store(seconds);
        TFirstOrderFilter r;
        if (DesignEnvelopeSmoother(seconds, SampleRate, r))
            EnvelopeSmoother.store(std::make_shared<const TFirstOrderFilter>(r));
    }
    // The smoother a pass applies to the envelope: null while the smoothing is off.
    std::shared_ptr<const TFirstOrderFilter> ActiveEnvelopeSmoother() const {
        return ETCSmoothing.load() >= 1e-5 ? EnvelopeSmoother.load() : nullptr;
    }

    // Debug mode of the photo-sync deconvolution, a factory switch (window thread writes it).
    std::atomic<bool> PSDeconvDebug{false};

    // --- display axis preparation (ModeDisplay.h) ------------------------------------------------------
    // The page the preparation is run for: the analysis thread sets it just before it asks the window
    // thread to prepare.
    std::atomic<int> PrepMode{0};
    // The smoothing width the axis and kernels were last built for; negative forces a rebuild. Written
    // by the preparation (window thread, while the analysis thread waits for it) and by the window
    // thread to force a rebuild.
    std::atomic<double> PreparedSmoothOctaves{-1.0};
    // The pass's copy of the smoothing width in octaves (0 = unsmoothed); analysis thread, at the
    // hand-off.
    std::atomic<double> WorkerSmoothOctaves{0.0};
    // Where the pass's capture began (CaptureState::FramesCaptured at its first sample, -1 unknown);
    // written at the hand-off, stamped on the pass's result.
    std::atomic<std::int64_t> WorkerCaptureStart{-1};
    // Band factor of the smoothed spectrum (spectrum page); written by the preparation.
    std::atomic<double> SpectrumBandFactor{125.82 * 0.9547};

    // --- the waterfall link (WaterfallLink.h) -----------------------------------------------------------
    // One-shot request of the waterfall window (window thread raises it); the pass that serves it
    // clears it (analysis thread).
    std::atomic<bool> WaterfallRecalc{false};
    // Wavelet resolution setting 0..3 (work lengths 4096, 8192, 16384, 32768 x RateFactor); window
    // thread.
    std::atomic<int> WaveletResolution{0};
    // The window's settings the computation reads (window thread publishes; the pass that serves a
    // request copies them once).
    PublishedRecord<WaterfallSettings> WaterfallView;
    // The installed computation (null until the waterfall window installs it; window thread).
    std::atomic<WaterfallComputeFn> WaterfallCompute{nullptr};
    // The last result of the computation, published whole by the pass that served the request (a
    // request that gives no result leaves it as it was); the window adopts it between two drawings.
    AtomicSharedPtr<const WaterfallResult> WaterfallLatest;

    // --- the rate's band lists (BandTables.h) -------------------------------------------------------------
    // The rate set-up (window thread, streams stopped) publishes them whole; a pass or a view takes one
    // copy and keeps it throughout.
    void PublishBands(BandTables bands) {
        Bands_.store(std::make_shared<const BandTables>(std::move(bands)));
    }
    // The last published lists; empty lists (no band, DecayLastIndex -1) before the first publication.
    std::shared_ptr<const BandTables> CurrentBands() const {
        if (auto b = Bands_.load()) return b;
        static const auto none = std::make_shared<const BandTables>();
        return none;
    }

private:
    AtomicSharedPtr<const BandTables> Bands_;
};

// The state of the current measurement session.
AnalysisState& Analysis();

} // namespace kel
