#pragma once
// The main window's side of the live views: after each completed analysis pass (the analysis thread
// waits meanwhile) the results are taken from the engine, the page controls are read, and the views
// of the page shown are redrawn; after each capture block the SPL meter, the overdrive alarm and the
// acquisition lamp follow the input.
//
// InstallLiveViews adds the meter panel and the few labels the views write to the window's pages and
// becomes the analysis thread's view sink.

#include "engine/HeavyLiftingThread.h"
#include "mainwindow/LiveViews.h"
#include "mainwindow/SplReadout.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace kel {

class TEasyAnalyzerForm;
struct EngineMessage;

// The results the last pass left, as views of the engine's arrays (valid while the analysis thread
// waits in its synchronised call). Holds the published arrays it loaded.
struct TEnginePassResults {
    TLivePassResults R;
    std::shared_ptr<const DataArray> octave, bandFreqs, decayFreqs, harmonicAxis, hd[4];
    DataArray specCorr;
};
void CollectEngineResults(TEnginePassResults& Out);

// Time spent in the live update per pass (window thread).
struct TLiveUpdateStats {
    int Passes = 0;
    double TotalMs = 0.0; // in the update, with its chart repaints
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
    // pass is pending or running: that pass's own update follows.
    void RedrawDirect();
    // The WM_APP+0x6F handler: readout, alarm, lamp.
    void SplMessage(long long PeakSampleValue);

    TLiveViews Views;
    TSplMeterPanel* Meter = nullptr;
    TLiveUpdateStats Stats;

private:
    void ReadOptions();
    TEasyAnalyzerForm& form_;
    void AutomaticGain();
    std::chrono::steady_clock::time_point lastSpectrum_{};
    // Largest absolute sample since the last update (-1: none).
    double peakSinceUpdate_ = -1.0;
    std::unique_ptr<QObject> alarmFilter_;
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
