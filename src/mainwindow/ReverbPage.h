#pragma once
// The page's class; the window's handlers reach its charts and controls through it. Window thread only.

#include "mainwindow/LivePages.h"

class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;
class QWidget;

namespace kel {

class KChartView;

// What the RT60 view and its export say when the decay outlasted the expected reverberation time (the
// pass then integrated it as for a longer one).
inline constexpr const char* kDecayLongerThanExpected = "decay longer than the expected RT60: raise it";

// "Reverb/ETC": the decay, the energy-time curve or the logarithmic impulse response.
class ReverbPage : public LivePage {
public:
    explicit ReverbPage(const PageHost& host);
    KChartView* Chart(ChartRole role) const override;
    void FillCharts(TLiveViewTargets& t) const override;
    void ReadOptions(TLiveViewOptions& o) const override;

    KChartView* chRT60 = nullptr;
    QRadioButton *rbRT60 = nullptr, *rbETC = nullptr, *rbLogIR = nullptr;
    QWidget *rgEtcRT60 = nullptr, *rgSTI = nullptr;
    QComboBox* cboxSmoothETC = nullptr;
    // The expected reverberation time: position / 10 seconds into ExpectedRT60, the label showing
    // position * 100 + 350 msec.
    QWidget* Panel3 = nullptr;
    QSlider* tbExpRT60 = nullptr;
    QLabel* lbExpRT60 = nullptr;
    void tbExpRT60Change();
};

} // namespace kel
