#pragma once
// The page's class; the window's handlers reach its charts and controls through it. Window thread only.

#include "mainwindow/LivePages.h"

class QCheckBox;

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
    QCheckBox* cbAutoScope = nullptr;
};

} // namespace kel
