#include "mainwindow/ReverbPage.h"
#include "mainwindow/PageParts.h"

#include "dsp/DataMath.h"
#include "dsp/Envelope.h"
#include "dsp/Rounding.h"
#include "engine/analysis/AnalysisState.h"
#include "io/DataMathText.h"
#include "mainwindow/UiText.h"
#include "widgets/KChartView.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kel {

ReverbPage::ReverbPage(const PageHost& host) : LivePage(Page::RT60, "tsRT60", host) {
    QWidget* page = widget_;
    auto* row = new QHBoxLayout(page);
    chRT60 = NewChart(page, "chRT60", false, "Time [msec]", "[dB]", {0, 1000}, {-80, 0});
    ChartSeries* seriesRT60 = Own(SeriesRole::Decay, NewSeries(chRT60, "seriesRT60", 0x000000, 2));
    row->addWidget(chRT60, 1);
    QVBoxLayout* col = SideColumn(row);
    auto* group = new QGroupBox(page);
    group->setObjectName("rgEtcRT60");
    rgEtcRT60 = group;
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
    tbExpRT60->setValue(static_cast<int>(std::lround(Analysis().ExpectedRT60.load() * 10.0)));
    tbExpRT60Change();
    QObject::connect(tbExpRT60, &QSlider::valueChanged, Panel3, [this] { tbExpRT60Change(); });
    QObject::connect(rbRT60, &QRadioButton::toggled, Panel3, [this](bool on) { Panel3->setVisible(on); });

    col->addWidget(group);
    col->addWidget(Panel3);
    col->addWidget(sti);
    col->addWidget(cboxSmoothETC);
    col->addStretch();
    QObject::connect(rbETC, &QRadioButton::toggled, page, [this] { host_.Call(host_.ApplyPageMenus); });
    seriesRT60->SetShowInLegend(false); // a live series
}

void ReverbPage::tbExpRT60Change() {
    const int position = tbExpRT60->value();
    lbExpRT60->setText(QString::number(position * 100 + 350) + " msec");
    Analysis().ExpectedRT60.store(position / 10.0);
}

KChartView* ReverbPage::Chart(ChartRole role) const {
    return role == ChartRole::EnergyTime ? chRT60 : nullptr;
}

void ReverbPage::FillCharts(TLiveViewTargets& t) const {
    t.chRT60 = chRT60;
}

void ReverbPage::ReadOptions(TLiveViewOptions& o) const {
    o.EtcView = rbETC->isChecked() ? 1 : rbLogIR->isChecked() ? 2 : 0;
}

namespace {

// The title of the view chosen (with the speech index on the energy-time curve) and the decay, the
// energy-time curve or the logarithmic impulse response in dB.
void DrawReverb(TLiveViews& v, const TLivePassResults& R) {
    const TLiveViewTargets& T = v.T;
    const TLiveViewOptions& O = v.O;
    if (T.chRT60 != nullptr) {
        QString title;
        if (O.EtcView == 1) {
            title = QStringLiteral("Energy-Time Curve");
            if (R.STIKind == 1 && R.STIValue >= 0.0)
                title = QStringLiteral("Energy-Time Curve, STI = ") + FixedDotText(4, R.STIValue);
            else if (R.STIKind == 2 && R.RASTIValue >= 0.0)
                title = QStringLiteral("Energy-Time Curve, RASTI = ") + FixedDotText(4, R.RASTIValue);
        } else if (O.EtcView == 2) {
            title = QStringLiteral("Impulse Response");
        } else {
            title = QStringLiteral("Reverberation Decay: ") + TrimmedText(2, O.BandOctaves) + " octaves at " +
                    O.CentreCaption;
        }
        T.chRT60->SetTitle(title);
    }
    // The decay outlasted the expected time: the pass integrated it as for a longer one, and says so.
    SetVisible(T.lbRT60Fit, R.DecayLongerThanExpected && O.EtcView == 0);
    if (R.Etc.size() < 2) return;
    ColumnDecimator& columns = v.Columns;
    columns.Reset();
    SetVisible(T.lbSynchRT60, !R.ImpulseFound && O.MicDetected);
    ChartSeries* s = T.S(SeriesRole::Decay);
    if (R.TailTooShort || s == nullptr) return;
    s->Clear();
    const double periodMs = 1000.0 / R.SampleRate;
    const double bMax = T.chRT60 != nullptr ? T.chRT60->BottomAxis().Maximum() : 1000.0;
    const long long last = std::min<long long>(RoundToInt(bMax / 1000.0 * R.SampleRate),
                                               static_cast<long long>(R.Etc.size()) - 1);
    const double norm = R.Etc[0];
    for (long long i = 0; i <= last; ++i) {
        const double x = static_cast<double>(i) * periodMs;
        const double y = PowerToDB(SafeDivide(R.Etc[static_cast<std::size_t>(i)], norm));
        columns.Add(y, x, s->CalcXPosValue(x), [s](double px, double pv) { s->Add(px, pv); });
    }
    columns.Flush([s](double px, double pv) { s->Add(px, pv); });
}

} // namespace

extern const PageInfo kReverbPageInfo;
constinit const PageInfo kReverbPageInfo{
    .Kind = Page::RT60,
    .Caption = "Reverb/ETC",
    .MeasMode = 4,
    .MainChart = &TLiveViewTargets::chRT60,
    .Save2Caption = "Save ETC Curve",
    .Menus =
        [](PageMenus& m, const PageMenuInputs& in) {
            m.AddedETC1 = in.etcSelected;
            m.Save2 = true;
            // The STI choice follows the view's own RT60/ETC switch.
            m.rgSTI = true;
        },
    .Capture =
        [](PageCaptureSettings& s, const PageChangeInputs& in) {
            const int k = in.rateFactor;
            s.captureLength = 262144 * k;
            s.levelStepPosition = 242944 * k;
            s.freeRunCapture = false;
            s.syncCapture = true;
            s.skipCaptures = 1;
            s.samples100ms = 9600 * k;
        },
    .Prompt =
        [](int, bool) {
            return SourcePrompt{"Use ONLY Kelvora  LONG sweep tracks", 0xFFFFFF};
        },
    .Draw = DrawReverb,
    .Make = [](const PageHost& host) -> std::unique_ptr<LivePage> {
        return std::make_unique<ReverbPage>(host);
    },
};

} // namespace kel
