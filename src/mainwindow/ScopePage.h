#pragma once
// The page's class; the window's handlers reach its charts and controls through it. Window thread only.

#include "mainwindow/LivePages.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QWidget;

namespace kel {

class KChartView;

// "Oscilloscope".
class ScopePage : public LivePage {
public:
    explicit ScopePage(const PageHost& host);
    KChartView* Chart(ChartRole role) const override;
    void FillCharts(TLiveViewTargets& t) const override;
    void ReadOptions(TLiveViewOptions& o) const override;

    KChartView* chScope = nullptr;
    QCheckBox *cbAutoScope = nullptr, *cbUseHP10 = nullptr;
    // The trigger: off, on the rising or the falling edge, at the level clicked into the chart.
    QRadioButton *rbTriggerOff = nullptr, *rbTrigRise = nullptr, *rbTrigFall = nullptr;
    QLineEdit* edTrigLev = nullptr;
    void rbTrigRiseClick();
    void chScopeMouseDown(Qt::MouseButton button, int y);

    // The amplitude's expand and compress, the time span's shorter and longer.
    QToolButton *sbExpScope = nullptr, *sbComScope = nullptr, *sbScopeLt = nullptr, *sbScopeRight = nullptr;

private:
    QWidget* BuildTrigger();
    void BuildSpeedButtons();
};

} // namespace kel
