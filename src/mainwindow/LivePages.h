#pragma once
// The six live pages of the main window, one class each. A page builds and owns its charts, series and
// controls, hands them to the live views (FillTargets), reads its controls into the view options and the
// settings of its pass (ReadOptions), draws a pass's result and says its caption, mode, capture and menu
// entries (its PageInfo, in its own file). Its series it keeps by role (Series): a series is named in
// its page's file only. The main window holds the pages in its tab control and reaches their parts
// through them.
//
// To add a page: one file with its class (derived from LivePage) and its PageInfo, plus its kind in
// Page and its line in the page list (PageTable). The classes below are declared here only because the
// window's handlers reach their controls. Window thread only.

#include "features/FeatureHost.h"
#include "mainwindow/LiveViews.h"
#include "mainwindow/PageTable.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;
class QWidget;

namespace kel {

class ChartSeries;
class KChartView;
class TChIRframe;
class TEasyAnalyzerForm;

class LivePage {
public:
    LivePage(Page kind, const char* objectName);
    virtual ~LivePage() = default;
    LivePage(const LivePage&) = delete;
    LivePage& operator=(const LivePage&) = delete;

    Page Kind() const { return kind_; }
    // The page's widget (the tab control owns it once added).
    QWidget* Widget() const { return widget_; }
    // The page's chart of a role; null when it has none.
    virtual KChartView* Chart(ChartRole role) const = 0;
    // Its main chart (PageInfo::MainChart).
    KChartView* MainChart() const;
    // The page's series of a role; null when it has none.
    ChartSeries* Series(SeriesRole role) const { return series_[static_cast<std::size_t>(role)]; }
    // Its charts, labels and series for the live views.
    void FillTargets(TLiveViewTargets& t) const;
    // Its controls into the options the live views read.
    virtual void ReadOptions(TLiveViewOptions& o) const;
    // Which menu entries and controls it shows.
    PageMenus Menus(const PageMenuInputs& in) const { return PageMenusFor(kind_, in); }

protected:
    // Keeps a series the page made under its role.
    ChartSeries* Own(SeriesRole role, ChartSeries* s);
    virtual void FillCharts(TLiveViewTargets& t) const = 0;

    QWidget* widget_;

private:
    Page kind_;
    std::array<ChartSeries*, kSeriesRoleCount> series_{};
};

// "Frequency Response": the response with its phase and, below it, the impulse response.
class FrequencyResponsePage : public LivePage {
public:
    explicit FrequencyResponsePage(TEasyAnalyzerForm& form);
    KChartView* Chart(ChartRole role) const override;
    void FillCharts(TLiveViewTargets& t) const override;
    void ReadOptions(TLiveViewOptions& o) const override;
    // The live magnitude and phase traces from the views' assembled response; PhaseOnly redraws the
    // phase (debounced by FRnospinTimer while it runs).
    static void RedrawLive(TLiveViews& v, bool PhaseOnly);
    // The impulse response, its window and the window's outline.
    static void RefreshIR(TLiveViews& v, const TLivePassResults& R, bool RecomputeWindow);

    KChartView *chFResp = nullptr, *chIR = nullptr;
    TChIRframe* irFrame = nullptr;
    QCheckBox *cbAutFR = nullptr, *cbShowPhase = nullptr, *cbAutWE = nullptr;
    QComboBox* cbSmoothFR = nullptr;
    QRadioButton *rbAll = nullptr, *rbWindowed = nullptr, *rbBlended = nullptr;
    QRadioButton *rbPN = nullptr, *rbSweep = nullptr;
    QWidget* pFRStim = nullptr;
};

// "SPL/Spectrum": the spectrum or the analyser bands, beside the level meter.
class SpectrumPage : public LivePage {
public:
    explicit SpectrumPage(TEasyAnalyzerForm& form);
    KChartView* Chart(ChartRole role) const override;
    void FillCharts(TLiveViewTargets& t) const override;
    void ReadOptions(TLiveViewOptions& o) const override;
    // The averaged spectrum from the views' arrays (and the tone-excluded trace with its noise floor).
    static void RefreshDisplay(TLiveViews& v);

    KChartView* chSpectrum = nullptr;
    QCheckBox *cbAutSA = nullptr, *cbExcludeTones = nullptr;
    QComboBox* cbSmoothSA = nullptr;
    QRadioButton *rbFFT = nullptr, *rbRTA = nullptr; // rgFFTRTA: "FFT (per Hertz)", "RTA (per octave)"
};

// "H.Distortion": the fundamental, the harmonics and the total distortion.
class DistortionPage : public LivePage {
public:
    explicit DistortionPage(TEasyAnalyzerForm& form);
    KChartView* Chart(ChartRole role) const override;
    void FillCharts(TLiveViewTargets& t) const override;
    void ReadOptions(TLiveViewOptions& o) const override;
    // "Show As %": the distortion traces on the right-hand percent axis, else on the dB axis.
    void ApplyPercentAxis();

    KChartView* chDist = nullptr;
    QCheckBox *cbAutHD = nullptr, *cbGraphPC = nullptr, *cbSweepLength = nullptr;
    QComboBox* cbSmoothHD = nullptr;
};

// "Reverb/ETC": the decay, the energy-time curve or the logarithmic impulse response.
class ReverbPage : public LivePage {
public:
    explicit ReverbPage(TEasyAnalyzerForm& form);
    KChartView* Chart(ChartRole role) const override;
    void FillCharts(TLiveViewTargets& t) const override;
    void ReadOptions(TLiveViewOptions& o) const override;

    KChartView* chRT60 = nullptr;
    QRadioButton *rbRT60 = nullptr, *rbETC = nullptr, *rbLogIR = nullptr;
    QWidget* rgSTI = nullptr;
    QComboBox* cboxSmoothETC = nullptr;
    // The expected reverberation time: position / 10 seconds into ExpectedRT60, the label showing
    // position * 100 + 350 msec.
    QWidget* Panel3 = nullptr;
    QSlider* tbExpRT60 = nullptr;
    QLabel* lbExpRT60 = nullptr;
    void tbExpRT60Change();
};

} // namespace kel
