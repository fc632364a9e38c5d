#pragma once
// The page's class; the window's handlers reach its charts and controls through it. Window thread only.

#include "mainwindow/LivePages.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kel {

class KChartView;
class TChIRframe;

// "Frequency Response": the response with its phase and, below it, the impulse response.
class FrequencyResponsePage : public LivePage {
public:
    explicit FrequencyResponsePage(const PageHost& host);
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
    // The driver measurement's buttons and the photo-sync level bar; the clicks go to the driver window.
    QPushButton *btnPhotosync = nullptr, *btnDbSens = nullptr;
    QProgressBar* pbPhotosnc = nullptr;
    std::function<void()> PhotosyncClick, DbSensClick;
};

} // namespace kel
