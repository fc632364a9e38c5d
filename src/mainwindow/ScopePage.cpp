#include "mainwindow/LivePages.h"
#include "mainwindow/PageParts.h"

#include "widgets/KChartView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kel {

ScopePage::ScopePage(TEasyAnalyzerForm&) : LivePage(Page::Scope, "tsScope") {
    QWidget* page = widget_;
    auto* row = new QHBoxLayout(page);
    chScope = NewChart(page, "chScope", false, "Time [msec]", "[Pa]", {-2, 50}, {-1, 1});
    chScope->LeftAxis().SetIncrement(0.2);
    ScopeSeries = NewSeries(chScope, "ScopeSeries", 0xFFFFFF);
    ScopeSeries->SetLive(true);
    seZeroMsec = NewSeries(chScope, "seZeroMsec", 0x0000FF, 3);
    row->addWidget(chScope, 1);
    QVBoxLayout* col = SideColumn(row);
    cbAutoScope = NewCheck(page, "cbAutoScope", "auto", true);
    col->addWidget(cbAutoScope);
    col->addWidget(NewCheck(page, "cbUseHP10", "10Hz HighPass Fillter"));
    col->addStretch();
    ScopeSeries->SetShowInLegend(false); // a live series
}

KChartView* ScopePage::Chart(ChartRole role) const {
    return role == ChartRole::Scope ? chScope : nullptr;
}

void ScopePage::FillTargets(TLiveViewTargets& t) const {
    t.chScope = chScope;
    t.ScopeSeries = ScopeSeries;
    t.seZeroMsec = seZeroMsec;
}

void ScopePage::ReadOptions(TLiveViewOptions& o) const {
    o.AutoScope = cbAutoScope->isChecked();
}

} // namespace kel
