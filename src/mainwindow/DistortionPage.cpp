#include "mainwindow/EAmain.h"
#include "mainwindow/LivePages.h"
#include "mainwindow/PageParts.h"

#include "dsp/RateConfig.h"
#include "engine/analysis/DistortionPass.h"
#include "widgets/KChartView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kel {

DistortionPage::DistortionPage(TEasyAnalyzerForm& form) : LivePage(Page::Disto, "tsDisto") {
    QWidget* page = widget_;
    auto* row = new QHBoxLayout(page);
    const ViewDesign d = DesignAxes(ViewSection::HD, CurrentRate()->RateFactor);
    chDist = NewChart(page, "chDist", true, "Frequency [Hz]", "[dBSPL]", d.bottom, d.left);
    chDist->RightAxis().SetAutomatic(false);
    chDist->RightAxis().SetMinMax(-100, 0);
    chDist->RightAxis().SetVisible(false);
    seFund = NewSeries(chDist, "seFund", 0x000000, 2);
    seHD2 = NewSeries(chDist, "seHD2", 0x0000FF);
    seHD3 = NewSeries(chDist, "seHD3", 0x008000);
    seHD4 = NewSeries(chDist, "seHD4", 0xFF0000);
    seHD5 = NewSeries(chDist, "seHD5", 0x800080);
    seTHD = NewSeries(chDist, "seTHD", 0x808000, 2);
    seIP2 = NewSeries(chDist, "seIP2", 0x008080);
    seIP3 = NewSeries(chDist, "seIP3", 0x404040);
    row->addWidget(chDist, 1);
    QVBoxLayout* col = SideColumn(row);
    cbAutHD = NewCheck(page, "cbAutHD", "auto", true);
    cbSmoothHD = NewSmoothingBox(page, "cbSmoothHD", "1 octave");
    cbGraphPC = NewCheck(page, "cbGraphPC", "Show As %");
    cbSweepLength = NewCheck(page, "cbSweepLength", "Ultra-Long Sweep");
    // The distortion analysis only knows the long sweep: the doubled one is not offered.
    cbSweepLength->setEnabled(UltraLongSweepAvailable);
    for (QWidget* w : std::initializer_list<QWidget*>{cbAutHD, new QLabel("smoothing", page), cbSmoothHD,
                                                      cbGraphPC, cbSweepLength})
        col->addWidget(w);
    col->addStretch();
    QObject::connect(cbAutHD, &QCheckBox::clicked, &form, [&form] { form.SaveViewSettings(); });
    QObject::connect(cbSmoothHD, &QComboBox::activated, &form,
                     [&form, box = cbSmoothHD] { form.onSmoothingChanged(box); });
    QObject::connect(cbSweepLength, &QCheckBox::clicked, &form, [&form] {
        if (form.CurrentPage() == Page::Disto) form.PageControl1Change(PageChangeSender::Control);
    });
    // The live series carry no legend entries.
    for (ChartSeries* s : {seFund, seHD2, seHD3, seHD4, seHD5, seTHD}) s->SetShowInLegend(false);
}

KChartView* DistortionPage::Chart(ChartRole role) const {
    return role == ChartRole::Distortion ? chDist : nullptr;
}

void DistortionPage::FillTargets(TLiveViewTargets& t) const {
    t.chDist = chDist;
    t.seFund = seFund;
    t.seHD2 = seHD2;
    t.seHD3 = seHD3;
    t.seHD4 = seHD4;
    t.seHD5 = seHD5;
    t.seTHD = seTHD;
}

void DistortionPage::ApplyPercentAxis() {
    const bool percent = cbGraphPC->isChecked();
    chDist->RightAxis().SetVisible(percent);
    for (ChartSeries* s : {seTHD, seHD2, seHD3, seHD4, seHD5})
        s->SetVertAxis(percent ? VertAxis::Right : VertAxis::Left);
}

void DistortionPage::ReadOptions(TLiveViewOptions& o) const {
    o.AutHD = cbAutHD->isChecked();
    o.GraphPC = cbGraphPC->isChecked();
}

} // namespace kel
