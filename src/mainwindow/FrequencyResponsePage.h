#pragma once
// The page's class; the window's handlers reach its charts and controls through it. Window thread only.

#include "mainwindow/IrWindow.h"
#include "mainwindow/LivePages.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QString;
class QVBoxLayout;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kel {

class KChartView;
class TChIRframe;
class TEditRealSpin;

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
    QLabel* Label4 = nullptr; // "smoothing", the label of cbSmoothFR
    // Where the average curve's panel goes (below the stimulus choice).
    QVBoxLayout* AverageSlot = nullptr;
    // The row of the response chart, where the overlays' legend goes.
    QHBoxLayout* LegendRow = nullptr;
    // The averaging controls follow the phase box and the view choice (set by the average curve).
    std::function<void()> ViewChoiceChanged;
    void PassFinished(bool drawn, int measMode) override;

    // --- impulse-response window ---
    IrWindowState Ir;
    QLineEdit* edWinEdge = nullptr;
    // A press into the impulse-response chart at pixel (x, y).
    void chIRMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    void rbAllClick();
    void rbFullWindowClick();
    void cbAutWEClick();
    // A plain click on the window-length box: the focus goes to the impulse response (or the window).
    void edWinEdgeClick();
    // Ctrl-click on the window-length box: the three parameters of the automatic window, one dialog
    // after the other. The dialog is a seam: tests answer it (caption, unit, min, max, step, value ->
    // the value chosen).
    void edWinEdgeMouseDown(Qt::KeyboardModifiers mods);
    std::function<double(const QString& caption, const QString& unit, bool prefixes, double min, double max,
                         double step, double value)>
        AskAutoWinValue;
    void SetAutoWinMinLength(double v);
    void SetAutoWinHeightRatio(double v);
    void SetAutoWinBeforePeak(double v);
    // The settings file was read: the automatic-window box and the window-length box follow it.
    void SettingsRead();
    // The window-length box after automatic edges arrived.
    void ShowWindowLength();

    // --- stimulus: pseudo noise or sweep ---
    void rgFRStimClick();

    // --- phase and its delay ---
    bool ShowPhase = false;
    TEditRealSpin* ersDelay = nullptr;
    void cbShowPhaseClick();
    bool NeedsPhaseAxis() const;
    double DelaySec() const;
    // The edges in Ir go to the passes and the window-length box (and into "Kelvora.ini" as WinEdge).
    void WindowToSnapshot();

private:
    void BuildIrWindow();
    QWidget* BuildDelay();
    void ConnectPhase();
    void IrTimeButtonPressed(IrTimeButton which, bool rightOrShift);
    void WriteAutoWindowing();

    int irStep_ = 1;
};

} // namespace kel
