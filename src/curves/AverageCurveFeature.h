#pragma once
// The average curve on the frequency-response page: the averaging buttons, the "Load", "Load To Avg
// Curve" and "make Weighted Average" commands, the weighted-average window and the response-tails
// command, all on one model (HoldAverage and WeightedAverage). The page that builds it hands over the
// series and controls the averaging governs; everything else comes through the FeatureHost.
//
// Window thread only.

#include "curves/AverageCurve.h"
#include "curves/WeightedAverage.h"

#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QAbstractButton;
class QWidget;

namespace kel {

class ChartSeries;
class FeatureHost;
class KChartView;
class TAvgConfigForm;
class TFormSaveAvg;
struct AverageSaveOptions;
class THilbertConfig;

// The hold button: a press (not a click) adds to the average, and the right button takes the last
// overlay instead of the live curve.
class HoldButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    std::function<void(Qt::MouseButton)> OnPress;

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// What the page hands the feature: the series and controls the averaging shows, hides or reads.
// Any of them may be null (the control is then left alone).
struct AveragePageLinks {
    KChartView* Chart = nullptr;      // chFResp
    ChartSeries* Live = nullptr;      // the live magnitude
    ChartSeries* LivePhase = nullptr; // the live phase
    ChartSeries* Average = nullptr;   // the average
    QCheckBox* cbShowPhase = nullptr;
    QWidget* ersDelay = nullptr;
    QAbstractButton* rbAll = nullptr;
    QAction* Waterfalls1 = nullptr;
    std::function<bool()> IsFrequencyResponsePage; // the controls are kept only on that page
    std::function<int()> AdjPhaseIndex;            // the driver-measurement window's phase-delay choice
    std::function<bool()> Closing;
    // The last added overlay (magnitude, ascending frequencies); none when no overlay is added.
    std::function<std::optional<CurvePoints>()> LastAddedCurve;
    // After the average changed while the equalizer designer is shown.
    std::function<void()> RefreshEqualizer;
};

class AverageCurveFeature : public QObject {
    Q_OBJECT
public:
    AverageCurveFeature(FeatureHost& Host, AveragePageLinks Links, QObject* parent = nullptr);
    ~AverageCurveFeature() override;

    // The column of averaging buttons for the page to place (btnHold, btnClearHold, btnHideMain).
    QWidget* Panel() const { return panel_; }
    HoldButton* btnHold() const { return btnHold_; }
    QPushButton* btnClearHold() const { return btnClearHold_; }
    QPushButton* btnHideMain() const { return btnHideMain_; }
    TAvgConfigForm* AvgConfigForm() const { return avgForm_; }
    THilbertConfig* HilbertConfig() const { return hilbert_; }

    HoldAverage& Hold() { return hold_; }
    // The equalizer designer is built after this feature: it hooks its refresh in here.
    void SetRefreshEqualizer(std::function<void()> refresh) { links_.RefreshEqualizer = std::move(refresh); }
    WeightedAverage& Weighted() { return weighted_; }

    // The file choosers (open, starting in folder or the current one, and save); tests replace them.
    // Empty text: cancelled.
    std::function<QString(const QString& caption, const QString& folder, const QString& filter)>
        ChooseOpenFile;
    std::function<QString(const QString& caption, const QString& suggested)> ChooseSaveFile;

    // --- the commands ---
    void btnHoldMouseDown(Qt::MouseButton button);
    void btnClearHoldClick();
    void btnHideMainClick();
    void UpdateAverageControls();
    // The page's phase-delay entry is built with the chart controls, after this feature.
    void SetDelayControl(QWidget* ersDelay);
    void LoadToAvgCurve1Click();
    void Load1Click();
    void FilesintoAverage1Click(); // "make Weighted Average": shows the window
    void PhaseRestore1Click();     // "Phase Restore an FRD file"
    // Loads a file into the tails window and shows it modally; true when it closed with "ok" and the
    // window's curve holds the result.
    bool RunPhaseRestore(const QString& path);
    // The same for a curve already read (the save commands' hook): on "ok" the arrays get the tails
    // and the derived phase and true is returned; otherwise they are left as they were.
    bool RunResponseTails(DataArray& Freq, DataArray& Mag, DataArray& Phase, const QString& Name);
    // The average's save options ("Save Average Curve: options"), modally; false on "Cancel".
    bool AskAverageOptions(AverageSaveOptions& Options);
    TFormSaveAvg* FormSaveAvg() const { return formSaveAvg_; }

    // The page's smoothing box chose a width: a new width restarts the count (the curves that follow
    // are smoothed otherwise than those in the average).
    void SmoothingChanged();

    // The weighted window's "Clear all" (with its question); the average controls call it too. False
    // when the operator answered "No" (nothing changed); true when the rows were cleared or held no file.
    bool ClearWeightedRows();
    // A row's Load button, its clear button and its weight.
    void LoadWeightedRow(int row);
    void ClearWeightedRow(int row);
    void SetWeightedRowWeight(int row, double weight);

    // The live curve as the hold button reads it (the points of the live magnitude).
    CurvePoints LiveCurve() const;

private:
    AveragePageInputs PageInputs() const;
    void ApplyControls();
    void AverageChanged();
    void ReflectRows();
    std::optional<CurvePoints> ReadCurve(const QString& path) const;

    FeatureHost& host_;
    AveragePageLinks links_;
    HoldAverage hold_;
    WeightedAverage weighted_;
    QPointer<QWidget> panel_; // the page takes it; freed here only when never placed
    HoldButton* btnHold_ = nullptr;
    QPushButton* btnClearHold_ = nullptr;
    QPushButton* btnHideMain_ = nullptr;
    TAvgConfigForm* avgForm_ = nullptr;
    THilbertConfig* hilbert_ = nullptr;
    TFormSaveAvg* formSaveAvg_ = nullptr;
    double smoothOctaves_ = 0.0;
};

} // namespace kel
