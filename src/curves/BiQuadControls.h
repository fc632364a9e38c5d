#pragma once
// "Equalizer Configuration (operates on Average Curve)": the equalizer designer's window. Six sections
// set by hand or placed by the section search (one pass per 250 ms tick, so the window stays usable),
// the target by slope or file, the boost limits, the DSP rate, and the exports (coefficient listing and
// the ideal response file). The numbers are the EqDesigner model's; this window mirrors its edits,
// reads the average through AverageCurveFeature and draws into the frequency-response chart's
// equalized and target series, which the main window hands over.
//
// BiQuadControls.cpp builds the window (each control group with its handlers' connections);
// BiQuadControlsDrawing.cpp shows the edits and draws the curves; BiQuadControlsSearch.cpp runs the search
// on its timer; BiQuadControlsFiles.cpp takes the target and boost-limit files and writes the exports.
//
// Window thread only.

#include "curves/EqDesign.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kel {

class AverageCurveFeature;
class ChartSeries;
class FeatureHost;
class TBQExportForm;
class TEditRealSpin;

// What the main window hands the designer: its two series and the dialogs that live beside the window.
struct EqualizerLinks {
    ChartSeries* EQdCurve = nullptr;      // the average with the equalizer applied
    ChartSeries* EQTargetCurve = nullptr; // the target
    // The three-button question of the guided file choice: 1 "Use Existing File As-Is", -1 "Edit Existing
    // File", 3 "Create New File", 2 cancel.
    std::function<int(const QString& question)> AskFileChoice;
    // The text editor, shown modally with a caption and a text; nothing when cancelled.
    std::function<std::optional<QString>(const QString& caption, const QString& text)> EditText;
};

class TBQForm : public QWidget {
    Q_OBJECT
public:
    TBQForm(FeatureHost& Host, AverageCurveFeature& Average, EqualizerLinks Links, QWidget* parent = nullptr);
    ~TBQForm() override;

    EqDesigner& Model() { return eq_; }

    // "Show Equalizer" (checkable), added to the host's curves menu.
    QAction* ShowEqualizer1 = nullptr;
    TBQExportForm* BQExportForm = nullptr;

    // File choosers (OpenDialog1, SaveDialog1); tests replace them. Empty text: cancelled.
    std::function<QString(const QString& title)> ChooseOpenFile;
    std::function<QString(const QString& title)> ChooseSaveFile;

    // --- controls ---
    std::array<QGroupBox*, EqSectionCount> GroupBoxes{};
    std::array<QComboBox*, EqSectionCount> KindBoxes{};
    std::array<QButtonGroup*, EqSectionCount> ModeGroups{};
    std::array<TEditRealSpin*, EqSectionCount> FreqEdits{}, QEdits{}, GainEdits{};
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox *rgTargetCurve = nullptr, *rgBoostLimits = nullptr;
    QRadioButton *rbTargetSlope = nullptr, *rbTargetFile = nullptr, *rbBoostFixed = nullptr,
                 *rbBoostFile = nullptr;
    QWidget *pTargetSlope = nullptr, *pTargetFile = nullptr, *pBoostFixed = nullptr, *pBoostFile = nullptr;
    QPushButton *OpenTargFileBtn = nullptr, *OpenBoostFileBtn = nullptr;
    QLabel *stEQTarget = nullptr, *stBoostLimit = nullptr, *lblMaxPer = nullptr, *lbErrVal = nullptr;
    // Says when the band reaches beyond the measured curve (or the target file).
    QLabel* lbCoverage = nullptr;
    TEditRealSpin *ersTargetSlope = nullptr, *ersTargetOffset = nullptr, *ersMaxAll = nullptr,
                  *ersMaxPer = nullptr;
    TEditRealSpin *ersOptFStart = nullptr, *ersOptFStop = nullptr;
    QCheckBox *cbLockTarget = nullptr, *cbShowEQFilters = nullptr, *chbAutoEQ = nullptr;
    QPushButton *btnAllMan = nullptr, *btnAllByp = nullptr, *btnAllAuto = nullptr;
    QComboBox* ddboxSR = nullptr;
    QPushButton *btnInitAutoEQ = nullptr, *Optimize = nullptr, *btnStopOpt = nullptr;
    QPushButton *btnViewBQs = nullptr, *btnExportEQ = nullptr;
    QTimer* Timer1 = nullptr;

    // --- handlers ---
    void ShowEqualizer1Click();
    // The average changed (or was cleared): refreshed while shown; without an average the window closes
    // and both curves are cleared.
    void AverageChanged();
    void PrepareEqData();
    void RefreshEqCurve();
    void chbAutoEQClick();
    void rgTargetCurveClick();
    void rgBoostLimitsClick();
    void ddboxSRChange(int index);
    void btnInitAutoEQClick();
    void OptimizeClick();
    void btnStopOptClick();
    void Timer1Timer();
    void OpenTargFileBtnClick();
    void OpenBoostFileBtnClick();
    void btnViewBQsClick();
    void btnExportEQClick();
    // Puts the model's edits into the controls (without running their handlers).
    void ShowEdits();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Each control group builds its controls and connects their handlers.
    QGroupBox* BuildTargetBox();
    QGroupBox* BuildBoostBox();
    QHBoxLayout* BuildBandRow();
    QHBoxLayout* BuildRunRow();
    QHBoxLayout* BuildOutputRow();
    QGroupBox* BuildSections();
    QGroupBox* BuildSection(int n);
    void SectionModeChanged(int n);
    void SyncAutoCheck();
    void UpdateOptimizeControls();
    void ApplyHeight();
    void StartSearch(bool Seed);
    bool AverageUsable() const;
    void ReadAverage();
    // The guided choice of a target (Target) or boost-limit file; false when nothing was taken.
    bool ChooseCurveFile(bool Target);
    bool LoadCurveFile(const QString& path, bool Target);

    FeatureHost& host_;
    AverageCurveFeature& average_;
    EqualizerLinks links_;
    EqDesigner eq_;
    bool activated_ = false;
};

} // namespace kel
