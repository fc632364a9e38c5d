#pragma once
// The page's class; the window's handlers reach its charts and controls through it. Window thread only.

#include "mainwindow/LivePages.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace kel {

class KChartView;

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
};

} // namespace kel
