#pragma once
// The main window's side of the live views: after each completed analysis pass (the analysis thread
// waits meanwhile) the pass's result is taken from the engine's result store, the page controls are read, and
// the views of the page shown are redrawn; after each capture block the SPL meter, the overdrive alarm and
// the acquisition lamp follow the input.
//
// InstallLiveViews adds the meter panel and the few labels the views write to the window's pages and
// becomes the analysis thread's view sink.

#include "engine/analysis/AnalysisResults.h"
#include "engine/session/HeavyLiftingThread.h"
#include "mainwindow/LiveViews.h"
#include "mainwindow/SplReadout.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace kel {

class TEasyAnalyzerForm;
struct EngineMessage;

// A pass's result as the views read it: TLivePassResults views the arrays of the result it holds (and
// of the last frequency-response result, whose impulse response the impulse view keeps).
struct TEnginePassResults {
    TLivePassResults R;
    std::shared_ptr<const PassResult> result;
    std::shared_ptr<const FrequencyResponseResult> frequencyResponse;
    DataArray specCorr;
};
// Fills Out from a published result, with the main curve's offset in dB; a null result gives a record
// that no view draws.
void ViewOfResult(std::shared_ptr<const PassResult> Result, TEnginePassResults& Out, double MainOffset);

// The frequency-response update's settings for the next pass: the sync polarity chosen on the impulse
// frame (0 both, 1 positive, 2 negative) becomes the peak search's, and the window never starts before
// the response (WindowLeft at least -IRShift ms).
void ApplyFrequencyResponseSettings(TAnalysisSnapshot& Live, int SyncPolarity);

// Time spent in the live update per pass (window thread).
struct TLiveUpdateStats {
    int Passes = 0;
    double TotalMs = 0.0; // in the update, with the chart repaints the update before it caused
    double MaxMs = 0.0;
    double LastMs = 0.0;
    std::chrono::steady_clock::time_point First{}, Last{};
    // Share of the window thread's time between the first and the last pass spent in the updates.
    double Share() const;
};

class TLiveViewHost : public ViewSink {
public:
    explicit TLiveViewHost(TEasyAnalyzerForm& Form);
    ~TLiveViewHost() override;

    void passFinished() override;
    void resetDeadman() override;
    // A redraw from the last results outside a pass (the alternative units changed). Nothing while a
    // pass is pending or running: that pass's own update follows. evenPaused draws the shown result
    // again while paused too (a display choice changed). False when the page has nothing to draw:
    // no result of its mode.
    bool RedrawDirect(bool evenPaused = false);
    // The WM_APP+0x6F handler: readout, alarm, lamp.
    void SplMessage(long long PeakSampleValue);

    TLiveViews Views;
    TSplMeterPanel* Meter = nullptr;
    TLiveUpdateStats Stats;
    // When the spectrum was last averaged (or its page shown); the next average weighs by the time since.
    std::chrono::steady_clock::time_point SpectrumUpdateTime{};

private:
    void ReadOptions();
    TEasyAnalyzerForm& form_;
    void AutomaticGain();
    // Largest absolute sample since the last update (-1: none).
    double peakSinceUpdate_ = -1.0;
    std::unique_ptr<QObject> alarmFilter_;
    double paintMsSeen_ = 0.0; // KChartView::ScreenPaintMs at the last update
    std::chrono::steady_clock::time_point integrateStart_{};
    bool integrating_ = false;
};

// Adds the live views to the window and installs them as the analysis thread's view sink and the
// handler of the SPL message. Returns the host (owned by the window).
TLiveViewHost* InstallLiveViews(TEasyAnalyzerForm& Form);
// With KELVORA_SHOTS_DIR set: pictures of every page after it measured for a while (debugging aid).
void StartLiveViewShots(TEasyAnalyzerForm& Form);
// The host of the last window that installed the live views (nullptr when none).
TLiveViewHost* CurrentLiveViews();

} // namespace kel
