#pragma once
// The page's class; the window's handlers reach its charts and controls through it. Window thread only.

#include "mainwindow/LivePages.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QWidget;

namespace kel {

class KChartView;

// The distortion chart's title while a pass drew the fundamental but no distortion trace yet.
inline constexpr const char* kHarmonicsToCome = "Wait for the harmonics to show!";

// "H.Distortion": the fundamental, the harmonics and the total distortion.
class DistortionPage : public LivePage {
public:
    explicit DistortionPage(const PageHost& host);
    KChartView* Chart(ChartRole role) const override;
    void FillCharts(TLiveViewTargets& t) const override;
    void ReadOptions(TLiveViewOptions& o) const override;
    // "Show As %": the distortion traces on the right-hand percent axis, else on the dB axis.
    void ApplyPercentAxis();

    KChartView* chDist = nullptr;
    QCheckBox *cbAutHD = nullptr, *cbGraphPC = nullptr, *cbSweepLength = nullptr;
    QComboBox* cbSmoothHD = nullptr;
    QPushButton* btnDbSensHD = nullptr; // "dB Sensitivity -DISABLED-"
    std::function<void()> DbSensClick;  // handed to the driver window
    // Which traces are shown: each harmonic, the total, the intermodulation products.
    QCheckBox *cbHD2 = nullptr, *cbHD3 = nullptr, *cbHD4 = nullptr, *cbHD5 = nullptr, *cbTHD = nullptr,
              *cbIP2 = nullptr, *cbIP3 = nullptr;
    void cbHD2Click(QCheckBox* box);
    // "correct for response": offered, it changes nothing yet.
    QCheckBox* cbTemme = nullptr;

private:
    QWidget* BuildHarmonicBoxes();
};

} // namespace kel
