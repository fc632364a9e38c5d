#include "mainwindow/EAmain.h"
#include "mainwindow/LivePages.h"
#include "mainwindow/PageParts.h"

#include "dsp/Envelope.h"
#include "widgets/KChartView.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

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
    // The decay's integration limit (RT60 view only): the expected reverberation time in tenths of a
    // second; the decay integration and its noise estimate follow it on the next pass.
    Panel3 = new QWidget(page);
    Panel3->setObjectName("Panel3");
    auto* p3 = new QVBoxLayout(Panel3);
    p3->setContentsMargins(0, 0, 0, 0);
    tbExpRT60 = new QSlider(Qt::Horizontal, Panel3);
    tbExpRT60->setObjectName("tbExpRT60");
    tbExpRT60->setRange(1, 30);
    tbExpRT60->setPageStep(1);
    lbExpRT60 = new QLabel(Panel3);
    lbExpRT60->setObjectName("lbExpRT60");
    p3->addWidget(tbExpRT60);
    p3->addWidget(lbExpRT60);
    tbExpRT60->setValue(static_cast<int>(std::lround(ExpectedRT60.load() * 10.0)));
    tbExpRT60Change();
    QObject::connect(tbExpRT60, &QSlider::valueChanged, Panel3, [this] { tbExpRT60Change(); });
    QObject::connect(rbRT60, &QRadioButton::toggled, Panel3, [this](bool on) { Panel3->setVisible(on); });

    col->addWidget(group);
    col->addWidget(Panel3);
    col->addWidget(sti);
    col->addWidget(cboxSmoothETC);
    col->addStretch();
    QObject::connect(rbETC, &QRadioButton::toggled, &form,
                     [&form] { form.applyPageMenus(form.CurrentPage()); });
    seriesRT60->SetShowInLegend(false); // a live series
}

void ReverbPage::tbExpRT60Change() {
    const int position = tbExpRT60->value();
    lbExpRT60->setText(QString::number(position * 100 + 350) + " msec");
    ExpectedRT60.store(position / 10.0);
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
