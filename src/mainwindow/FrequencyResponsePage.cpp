#include "mainwindow/EAmain.h"
#include "mainwindow/FrameChIR.h"
#include "mainwindow/LivePages.h"
#include "mainwindow/PageParts.h"

#include "dsp/RateConfig.h"
#include "widgets/KChartView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kel {

FrequencyResponsePage::FrequencyResponsePage(TEasyAnalyzerForm& form) : LivePage(Page::FResp, "tsFResp") {
    QWidget* page = widget_;
    auto* row = new QHBoxLayout(page);
    auto* charts = new QVBoxLayout;
    row->addLayout(charts, 1);
    const ViewDesign d = DesignAxes(ViewSection::FR, CurrentRate()->RateFactor);
    chFResp = NewChart(page, "chFResp", true, "Frequency [Hz]", "[dBSPL]", d.bottom, d.left);
    chFResp->RightAxis().SetAutomatic(false);
    chFResp->RightAxis().SetMinMax(-180, 180);
    chFResp->RightAxis().SetTitle("Phase [deg]");
    chFResp->RightAxis().SetVisible(false);
    FastFRSeries = NewSeries(chFResp, "FastFRSeries", 0x0000FF, 2);
    FastPRSeries = NewSeries(chFResp, "FastPRSeries", 0x808080);
    // The live traces change with every pass: drawn over the cached grid, axes and stored curves.
    FastFRSeries->SetLive(true);
    FastPRSeries->SetLive(true);
    FastPRSeries->SetVertAxis(VertAxis::Right);
    FastFRHoldSeries = NewSeries(chFResp, "FastFRHoldSeries", 0x008000);
    seShiftedCurve = NewSeries(chFResp, "seShiftedCurve", 0x800080);
    EQdCurve = NewSeries(chFResp, "EQdCurve", 0x800000);
    EQTargetCurve = NewSeries(chFResp, "EQTargetCurve", 0x008080);
    charts->addWidget(chFResp, 3);

    // The impulse-response frame holds the chart and the controls beside it.
    irFrame = new TChIRframe(page);
    chIR = irFrame->chIR;
    SeriesIR = irFrame->SeriesIR;
    xseriesIR = irFrame->xseriesIR;
    seWindowShape = irFrame->seWindowShape;
    seWindowShapeL = irFrame->seWindowShapeL;
    rbAll = irFrame->rbAll;
    rbWindowed = irFrame->rbWindowed;
    rbBlended = irFrame->rbBlended;
    cbAutWE = irFrame->cbAutWE;
    QObject::connect(rbAll, &QRadioButton::toggled, &form,
                     [&form] { form.applyPageMenus(form.CurrentPage()); });
    charts->addWidget(irFrame, 2);

    QVBoxLayout* col = SideColumn(row);
    cbAutFR = NewCheck(page, "cbAutFR", "auto", true);
    cbSmoothFR = NewSmoothingBox(page, "cbSmoothFR", "ERB");
    cbShowPhase = NewCheck(page, "cbShowPhase", "phase");
    pFRStim = new QGroupBox("stimulus", page);
    pFRStim->setObjectName("pFRStim");
    auto* stim = new QVBoxLayout(pFRStim);
    rbPN = new QRadioButton("pseudo noise", pFRStim);
    rbPN->setObjectName("rbPN");
    rbSweep = new QRadioButton("sweep", pFRStim);
    rbSweep->setObjectName("rgSweep");
    rbSweep->setChecked(true);
    stim->addWidget(rbPN);
    stim->addWidget(rbSweep);
    for (QWidget* w : std::initializer_list<QWidget*>{cbAutFR, new QLabel("smoothing", page), cbSmoothFR,
                                                      cbShowPhase, pFRStim})
        col->addWidget(w);
    col->addStretch();
    QObject::connect(cbAutFR, &QCheckBox::clicked, &form, [&form] { form.SaveViewSettings(); });
    QObject::connect(cbSmoothFR, &QComboBox::activated, &form,
                     [&form, box = cbSmoothFR] { form.onSmoothingChanged(box); });

    // The live series carry no legend entries.
    for (ChartSeries* s : {FastFRSeries, FastPRSeries, FastFRHoldSeries, EQdCurve, EQTargetCurve})
        s->SetShowInLegend(false);
}

KChartView* FrequencyResponsePage::Chart(ChartRole role) const {
    return role == ChartRole::FrequencyResponse ? chFResp
           : role == ChartRole::ImpulseResponse ? chIR
                                                : nullptr;
}

void FrequencyResponsePage::FillTargets(TLiveViewTargets& t) const {
    t.chFResp = chFResp;
    t.chIR = chIR;
    t.FastFRSeries = FastFRSeries;
    t.FastPRSeries = FastPRSeries;
    t.seShiftedCurve = seShiftedCurve;
    t.SeriesIR = SeriesIR;
    t.xseriesIR = xseriesIR;
    t.seWindowShape = seWindowShape;
    t.seWindowShapeL = seWindowShapeL;
}

void FrequencyResponsePage::ReadOptions(TLiveViewOptions& o) const {
    o.ShowPhase = cbShowPhase->isChecked();
    o.Windowed = rbWindowed->isChecked();
    o.IRAll = rbAll->isChecked();
    o.AutFR = cbAutFR->isChecked();
}

} // namespace kel
