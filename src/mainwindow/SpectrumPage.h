#pragma once
// The page's class; the window's handlers reach its charts and controls through it. Window thread only.

#include "mainwindow/LivePages.h"

#include <functional>
#include <initializer_list>

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;
class QComboBox;
class QLabel;
class QRadioButton;

namespace kel {

class KChartView;
class TSplMeterPanel;

// "SPL/Spectrum": the spectrum or the analyser bands, beside the level meter.
class SpectrumPage : public LivePage {
public:
    explicit SpectrumPage(const PageHost& host);
    KChartView* Chart(ChartRole role) const override;
    void FillCharts(TLiveViewTargets& t) const override;
    void ReadOptions(TLiveViewOptions& o) const override;
    // The averaged spectrum from the views' arrays (and the tone-excluded trace with its noise floor).
    static void RefreshDisplay(TLiveViews& v);

    KChartView* chSpectrum = nullptr;
    QCheckBox *cbAutSA = nullptr, *cbExcludeTones = nullptr;
    QComboBox* cbSmoothSA = nullptr;
    QWidget* rgFFTRTA = nullptr;
    QRadioButton *rbFFT = nullptr, *rbRTA = nullptr; // rgFFTRTA: "FFT (per Hertz)", "RTA (per octave)"
    // The spectrum kind: the pass's FFT/RTA switch, the smoothing box, the axis title.
    void rgFFTRTAClick();
    // Whether the smoothed spectrum is read as noise or as tones; shown with the smoothed FFT spectrum.
    QWidget* TonesNoise = nullptr;
    QRadioButton *rbNoise = nullptr, *rbTones = nullptr;
    QLabel* Label10 = nullptr; // "smoothing", the label of cbSmoothSA
    // The level meter with its readouts (the live views fill it); its range steps by hand while its
    // "auto range" is off.
    TSplMeterPanel* Meter = nullptr;
    QToolButton *sbSPLRangeUp = nullptr, *sbSPLRangeDn = nullptr;
    // "Show Large SPL": the readout large over the whole page.
    void ShowBigSPL(bool on);

    // The spectrum's averaging time and impulse flag (before any click: the shortest meaningful time
    // with the impulse flag set).
    QButtonGroup* rgSpectrumSpeed = nullptr;
    double SpectrumTau = 0.035;
    bool SpectrumImpulse = true;
    void rbSslowestClick(int item);
    // The level's weighting and damping.
    QButtonGroup *rgWeighting = nullptr, *rgDamping = nullptr;
    void rgWeightingClick(int item);
    void rgDampingClick(int item);
    // The sound exposure: "begin" and "end" of the integration, with its time.
    QButtonGroup* rgIntegrate = nullptr;
    QWidget* rgIntegrateBox = nullptr;
    QLabel* lbSELTime = nullptr;
    void rgIntegrateClick(int item);
    // The moment of the last "begin" (seconds on the steady clock); negative before the first.
    double IntegrateStartSec = -1.0;
    std::function<double()> NowSec; // the steady clock (tests step it)
    // The level's min/max reset and the system's recording settings (the input devices of the volume
    // control, or a message saying what to install).
    QPushButton *btnMinMaxReset = nullptr, *VISTA = nullptr;
    void VISTAClick();

private:
    QWidget* RadioGroup(const char* name, const char* title, std::initializer_list<const char*> items,
                        int checked, QButtonGroup*& g, int columns, bool framed = true);
    QWidget* BuildRangeButtons();
    QWidget* BuildAveraging();
    QWidget* BuildWeighting();
    QWidget* BuildDamping();
    // The sound exposure interval and, in one row, the meter's range buttons (`range`), its reset and the
    // system's recording settings.
    void BuildSoundExposure(QVBoxLayout* col, QWidget* range);
};

} // namespace kel
