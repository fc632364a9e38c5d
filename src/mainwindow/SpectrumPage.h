#pragma once
// The page's class; the window's handlers reach its charts and controls through it. Window thread only.

#include "mainwindow/LivePages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace kel {

class KChartView;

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
    // Whether the smoothed spectrum is read as noise or as tones; shown with the smoothed FFT spectrum.
    QWidget* TonesNoise = nullptr;
    QRadioButton *rbNoise = nullptr, *rbTones = nullptr;
    // The plain level readout and its unit; the live views' meter panel takes their place.
    QLabel *stDBSPL = nullptr, *Label5 = nullptr;
    QLabel* Label10 = nullptr; // "smoothing", the label of cbSmoothSA
};

} // namespace kel
