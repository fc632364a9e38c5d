#pragma once
// The six live pages of the main window, one class each. A page builds and owns its charts, series and
// controls, hands them to the live views (FillTargets), reads its controls into the view options and the
// settings of its pass (ReadOptions), and says which menu entries it shows (Menus). The main window holds
// the pages in its tab control and reaches their parts through them.
//
// To add a page: a class here, its .cpp beside the others, and its entry in the page table (PageTable).
// Window thread only.

#include "features/FeatureHost.h"
#include "mainwindow/LiveViews.h"
#include "mainwindow/PageTable.h"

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
    // Its charts and series for the live views.
    virtual void FillTargets(TLiveViewTargets& t) const = 0;
    // Its controls into the options the live views read.
    virtual void ReadOptions(TLiveViewOptions& o) const;
    // Which menu entries and controls it shows.
    PageMenus Menus(const PageMenuInputs& in) const { return PageMenusFor(kind_, in); }

protected:
    QWidget* widget_;

private:
    Page kind_;
};

// "Frequency Response": the response with its phase and, below it, the impulse response.
class FrequencyResponsePage : public LivePage {
public:
    explicit FrequencyResponsePage(TEasyAnalyzerForm& form);
    KChartView* Chart(ChartRole role) const override;
    void FillTargets(TLiveViewTargets& t) const override;
    void ReadOptions(TLiveViewOptions& o) const override;

    KChartView *chFResp = nullptr, *chIR = nullptr;
    ChartSeries *FastFRSeries = nullptr, *FastPRSeries = nullptr, *FastFRHoldSeries = nullptr,
                *seShiftedCurve = nullptr, *EQdCurve = nullptr, *EQTargetCurve = nullptr;
    ChartSeries *SeriesIR = nullptr, *xseriesIR = nullptr, *seWindowShape = nullptr,
                *seWindowShapeL = nullptr;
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
    void FillTargets(TLiveViewTargets& t) const override;
    void ReadOptions(TLiveViewOptions& o) const override;

    KChartView* chSpectrum = nullptr;
    ChartSeries *LiveTrace = nullptr, *LiveTraceFFT = nullptr, *seExcl = nullptr;
    QCheckBox *cbAutSA = nullptr, *cbExcludeTones = nullptr;
    QComboBox* cbSmoothSA = nullptr;
    QRadioButton *rbFFT = nullptr, *rbRTA = nullptr; // rgFFTRTA: "FFT (per Hertz)", "RTA (per octave)"
};

// "Oscilloscope".
class ScopePage : public LivePage {
public:
    explicit ScopePage(TEasyAnalyzerForm& form);
    KChartView* Chart(ChartRole role) const override;
    void FillTargets(TLiveViewTargets& t) const override;
    void ReadOptions(TLiveViewOptions& o) const override;

    KChartView* chScope = nullptr;
    ChartSeries *ScopeSeries = nullptr, *seZeroMsec = nullptr;
    QCheckBox* cbAutoScope = nullptr;
};

// "H.Distortion": the fundamental, the harmonics and the total distortion.
class DistortionPage : public LivePage {
public:
    explicit DistortionPage(TEasyAnalyzerForm& form);
    KChartView* Chart(ChartRole role) const override;
    void FillTargets(TLiveViewTargets& t) const override;
    void ReadOptions(TLiveViewOptions& o) const override;
    // "Show As %": the distortion traces on the right-hand percent axis, else on the dB axis.
    void ApplyPercentAxis();

    KChartView* chDist = nullptr;
    ChartSeries *seFund = nullptr, *seHD2 = nullptr, *seHD3 = nullptr, *seHD4 = nullptr, *seHD5 = nullptr,
                *seTHD = nullptr, *seIP2 = nullptr, *seIP3 = nullptr;
    QCheckBox *cbAutHD = nullptr, *cbGraphPC = nullptr, *cbSweepLength = nullptr;
    QComboBox* cbSmoothHD = nullptr;
};

// "Reverb/ETC": the decay, the energy-time curve or the logarithmic impulse response.
class ReverbPage : public LivePage {
public:
    explicit ReverbPage(TEasyAnalyzerForm& form);
    KChartView* Chart(ChartRole role) const override;
    void FillTargets(TLiveViewTargets& t) const override;
    void ReadOptions(TLiveViewOptions& o) const override;

    KChartView* chRT60 = nullptr;
    ChartSeries* seriesRT60 = nullptr;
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

// "Bass Decay": decay times per frequency, the impulse response and the low-frequency response.
class BassDecayPage : public LivePage {
public:
    explicit BassDecayPage(TEasyAnalyzerForm& form);
    KChartView* Chart(ChartRole role) const override;
    void FillTargets(TLiveViewTargets& t) const override;

    KChartView *chBassMode = nullptr, *chIRBD = nullptr, *chBassResponse = nullptr;
    ChartSeries *BD0dB = nullptr, *BD5dB = nullptr, *BD10dB = nullptr, *BD15dB = nullptr,
                *seBassResponse = nullptr, *seIRBD = nullptr;
};

} // namespace kel
