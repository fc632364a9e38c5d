#pragma once
// "Define Response Tails": the user bounds the trustworthy part of a response, straight tails replace
// it beyond the bounds, and the minimum phase of the tailed response is derived (with a delay and a
// polarity inversion). The caller fills the curve, shows the window modally and, on "ok" (result
// Accepted), takes the curve back with the tails and the derived phase.
//
// Window thread only.

#include "curves/ResponseTails.h"

#include <QDialog>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace kel {

class ChartSeries;
class KChartView;
class TEditRealSpin;

class THilbertConfig : public QDialog {
    Q_OBJECT
public:
    explicit THilbertConfig(QWidget* parent = nullptr);
    ~THilbertConfig() override;

    // The caller's contract: the curve (frequencies ascending) and its file name before showing.
    void SetCurve(const CurvePoints& Curve, const QString& FileName);
    // After "ok": the magnitude with its tails and the derived phase; before, the curve as given.
    const CurvePoints& Curve() const { return tails_.Curve; }
    const ResponseTails& Tails() const { return tails_; }
    int VerticalCentre() const { return centre_; }

    // Handlers (public so that tests drive them as the controls do).
    void FormShow();
    void RedrawTails();
    void ersLowerFValChange();
    void ersLowerSlopeValChange();
    void ersDelayHPValChange();
    void ShowOrigPClick();
    void Label5Click();
    void SetVerticalCentre(int Centre);
    void VerticalCenter1Click();
    void BitBtn1Click();
    void GraphMouseMove(int x, int y);
    void GraphMouseDown(int x, int y);

    KChartView* Graph() const { return graph_; }
    TEditRealSpin* ersLowerF() const { return ersLowerF_; }
    TEditRealSpin* ersUpperF() const { return ersUpperF_; }
    TEditRealSpin* ersLowerSlope() const { return ersLowerSlope_; }
    TEditRealSpin* ersUpperSlope() const { return ersUpperSlope_; }
    TEditRealSpin* ersDelayHP() const { return ersDelayHP_; }
    TEditRealSpin* ersDelayOP() const { return ersDelayOP_; }
    QCheckBox* InvertHP() const { return invertHP_; }
    QCheckBox* ShowOrigP() const { return showOrigP_; }
    QCheckBox* InvertOP() const { return invertOP_; }
    QPushButton* BitBtn1() const { return ok_; }
    QLabel* ReadoutHint() const { return readout_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The chart with its series and readout; the limits, slopes and delays with their handlers.
    KChartView* BuildGraph();
    QGridLayout* BuildControls();
    void PlotDerivedPhase();
    void PlotLoadedPhase();
    bool InsideAxes(int x, int y, double& f) const;

    ResponseTails tails_;
    QString fileName_;
    int centre_ = 90;
    KChartView* graph_ = nullptr;
    ChartSeries* magSeries_ = nullptr;
    ChartSeries* origPhaseSeries_ = nullptr;
    ChartSeries* upperTail_ = nullptr;
    ChartSeries* lowerTail_ = nullptr;
    ChartSeries* derivedSeries_ = nullptr;
    TEditRealSpin *ersLowerF_ = nullptr, *ersUpperF_ = nullptr, *ersLowerSlope_ = nullptr,
                  *ersUpperSlope_ = nullptr, *ersDelayHP_ = nullptr, *ersDelayOP_ = nullptr;
    QCheckBox *invertHP_ = nullptr, *showOrigP_ = nullptr, *invertOP_ = nullptr;
    QLabel* delayOP_ = nullptr;
    QToolButton* label5_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* help_ = nullptr;
    QLabel* readout_ = nullptr;
    QTimer* ReadoutTimer = nullptr;
    QWidget* lastLimitBox_ = nullptr;
};

} // namespace kel
