#include "mainwindow/EAmain.h"
#include "mainwindow/LivePages.h"
#include "mainwindow/PageParts.h"

#include "widgets/KChartView.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kel {

ReverbPage::ReverbPage(TEasyAnalyzerForm& form) : LivePage(Page::RT60, "tsRT60") {
    QWidget* page = widget_;
    auto* row = new QHBoxLayout(page);
    chRT60 = NewChart(page, "chRT60", false, "Time [msec]", "[dB]", {0, 1000}, {-80, 0});
    seriesRT60 = NewSeries(chRT60, "seriesRT60", 0x000000, 2);
    row->addWidget(chRT60, 1);
    QVBoxLayout* col = SideColumn(row);
    auto* group = new QGroupBox(page);
    group->setObjectName("rgEtcRT60");
    auto* g = new QVBoxLayout(group);
    rbRT60 = new QRadioButton("RT60", group);
    rbETC = new QRadioButton("ETC", group);
    rbLogIR = new QRadioButton("LogIR", group);
    rbRT60->setChecked(true);
    g->addWidget(rbRT60);
    g->addWidget(rbETC);
    g->addWidget(rbLogIR);
    auto* sti = new QGroupBox("STI", page);
    sti->setObjectName("rgSTI");
    auto* s = new QVBoxLayout(sti);
    for (const char* item : {"STI", "RASTI", "none"}) s->addWidget(new QRadioButton(item, sti));
    rgSTI = sti;
    rgSTI->setVisible(false);
    cboxSmoothETC = new QComboBox(page);
    cboxSmoothETC->setObjectName("cboxSmoothETC");
    cboxSmoothETC->addItems({"none", "200usec", "500usec", "1msec", "2msec", "5msec"});
    col->addWidget(group);
    col->addWidget(sti);
    col->addWidget(cboxSmoothETC);
    col->addStretch();
    QObject::connect(rbETC, &QRadioButton::toggled, &form,
                     [&form] { form.applyPageMenus(form.CurrentPage()); });
    seriesRT60->SetShowInLegend(false); // a live series
}

KChartView* ReverbPage::Chart(ChartRole role) const {
    return role == ChartRole::EnergyTime ? chRT60 : nullptr;
}

void ReverbPage::FillTargets(TLiveViewTargets& t) const {
    t.chRT60 = chRT60;
    t.seriesRT60 = seriesRT60;
}

void ReverbPage::ReadOptions(TLiveViewOptions& o) const {
    o.EtcView = rbETC->isChecked() ? 1 : rbLogIR->isChecked() ? 2 : 0;
}

} // namespace kel
