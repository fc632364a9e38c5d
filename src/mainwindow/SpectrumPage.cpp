#include "mainwindow/EAmain.h"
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

SpectrumPage::SpectrumPage(TEasyAnalyzerForm& form) : LivePage(Page::SPL, "tsSPL") {
    QWidget* page = widget_;
    auto* row = new QHBoxLayout(page);
    const ViewDesign d = DesignAxes(ViewSection::Specan, CurrentRate()->RateFactor);
    chSpectrum =
        NewChart(page, "chSpectrum", true, "Frequency [Hz]", "[dBSPL, 1/6 oct BW]", d.bottom, d.left);
    LiveTrace = NewSeries(chSpectrum, "LiveTrace", 0xFF0000, 2, SeriesStyle::Area);
    LiveTraceFFT = NewSeries(chSpectrum, "LiveTraceFFT", 0x0000FF);
    LiveTrace->SetLive(true);
    LiveTraceFFT->SetLive(true);
    seExcl = NewSeries(chSpectrum, "seExcl", 0x808080);
    row->addWidget(chSpectrum, 1);
    QVBoxLayout* col = SideColumn(row);
    cbAutSA = NewCheck(page, "cbAutSA", "auto", true);
    cbSmoothSA = NewSmoothingBox(page, "cbSmoothSA", "1/2 octave");
    cbExcludeTones = NewCheck(page, "cbExcludeTones", "Spectral Contam");
    auto* kind = new QGroupBox(page);
    kind->setObjectName("rgFFTRTA");
    auto* kindCol = new QVBoxLayout(kind);
    rbFFT = new QRadioButton("FFT (per Hertz)", kind);
    rbFFT->setObjectName("rbFFT");
    rbRTA = new QRadioButton("RTA (per octave)", kind);
    rbRTA->setObjectName("rbRTA");
    rbFFT->setChecked(true);
    kindCol->addWidget(rbFFT);
    kindCol->addWidget(rbRTA);
    auto* meter = new QLabel("--.-", page);
    meter->setObjectName("stDBSPL");
    QFont f = meter->font();
    f.setPointSize(20);
    f.setBold(true);
    meter->setFont(f);
    auto* unit = new QLabel("dB SPL", page);
    unit->setObjectName("Label5");
    for (QWidget* w : std::initializer_list<QWidget*>{meter, unit, cbAutSA, new QLabel("smoothing", page),
                                                      cbSmoothSA, kind, cbExcludeTones})
        col->addWidget(w);
    col->addStretch();
    QObject::connect(cbAutSA, &QCheckBox::clicked, &form, [&form] { form.SaveViewSettings(); });
    QObject::connect(cbSmoothSA, &QComboBox::activated, &form,
                     [&form, box = cbSmoothSA] { form.onSmoothingChanged(box); });
    for (QRadioButton* b : {rbFFT, rbRTA})
        QObject::connect(b, &QRadioButton::clicked, &form, [&form] { form.rgFFTRTAClick(); });

    LiveTraceFFT->SetShowInLegend(false); // a live series
}

KChartView* SpectrumPage::Chart(ChartRole role) const {
    return role == ChartRole::Spectrum ? chSpectrum : nullptr;
}

void SpectrumPage::FillTargets(TLiveViewTargets& t) const {
    t.chSpectrum = chSpectrum;
    t.LiveTrace = LiveTrace;
    t.LiveTraceFFT = LiveTraceFFT;
    t.seExcl = seExcl;
}

void SpectrumPage::ReadOptions(TLiveViewOptions& o) const {
    o.AutSA = cbAutSA->isChecked();
    o.RTA = rbRTA->isChecked();
}

} // namespace kel
