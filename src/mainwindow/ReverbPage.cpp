/*
 * Builds the reverberation page and ties its controls to the analysis state. A changed control
 * goes through its handler into Analysis(), for the passes to use; a pass's result comes back
 * through DrawReverb, which sets the title and refills the decay series. The view choice is the
 * centre: View() turns three radio buttons into 0, 1 or 2, and rgEtcRT60Click and cbFullBWClick
 * derive visibility and pass flags from it. A click into the decay keeps a pixel and a result
 * number, from which DrawSlope paints its line.
 */
#include "mainwindow/ReverbPage.h"
#include "mainwindow/PageParts.h"

#include "dsp/DataMath.h"
#include "dsp/Envelope.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/ResultStore.h"
#include "io/DataMathText.h"
#include "mainwindow/ChartAxisControls.h"
#include "mainwindow/SpeedButtons.h"
#include "mainwindow/UiText.h"
#include "widgets/KChartView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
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
    // The column holds the controls of all three views: choosing a view changes nothing of its width.
    QVBoxLayout* col = SideColumn(row, true);
    // Has to come before BuildExpectedRT60, which connects to rbRT60.
    col->addWidget(BuildViewChoice());
    cbFullBW = new QCheckBox("Full Bandwidth", page);
    cbFullBW->setObjectName("cbFullBW");
    cbFullBW->setChecked(true);
    col->addWidget(cbFullBW);
    col->addWidget(BuildExpectedRT60());
    col->addWidget(BuildSti());
    lbETCSmooth = new QLabel("smoothing", page);
    lbETCSmooth->setObjectName("lbETCSmooth");
    col->addWidget(lbETCSmooth);
    cboxSmoothETC = new QComboBox(page);
    cboxSmoothETC->setObjectName("cboxSmoothETC");
    cboxSmoothETC->addItems({"none", "200usec", "500usec", "1msec", "2msec", "5msec"});
    col->addWidget(cboxSmoothETC);
    col->addWidget(BuildBand());
    col->addStretch();
    seriesRT60->SetShowInLegend(false); // a live series

    // toggled fires when ETC is chosen and when it is left, so the menus follow both ways.
    QObject::connect(rbETC, &QRadioButton::toggled, page, [this] { host_.Call(host_.ApplyPageMenus); });
    QObject::connect(cbFullBW, &QCheckBox::clicked, page, [this] { cbFullBWClick(); });
    for (QRadioButton* r : {rbRT60, rbETC, rbLogIR})
        // Also when the view is set without a click (settings, the picture mode).
        QObject::connect(r, &QRadioButton::toggled, page, [this](bool on) {
            // A change of view toggles two buttons, one off and one on; acting on the one switched
            // on runs the handler once, when View() already gives the new view.
            if (on) rgEtcRT60Click();
        });
    // activated comes from a choice by the user; setting the index in code does not reach the
    // analysis through this connection.
    QObject::connect(cboxSmoothETC, &QComboBox::activated, page, [this](int i) { cboxSmoothETCChange(i); });
    BuildSlopeReadout();
    BuildSpanButtons();
    BuildEtcButtons();
    // Comes last because it uses widgets from all the builders above: the start buttons, the slope
    // hint, the band panel and the STI group. It also stores the first pass flags.
    rgEtcRT60Click();
}

// The three buttons share the group as parent, which makes them exclusive in Qt; View() relies on
// that. RT60 is checked before the constructor connects any handler.
QWidget* ReverbPage::BuildViewChoice() {
    auto* group = new QGroupBox(widget_);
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
    return group;
}

QWidget* ReverbPage::BuildExpectedRT60() {
    // The decay's integration limit (RT60 view only): the expected reverberation time in tenths of a
    // second; the decay integration and its noise estimate follow it on the next pass.
    Panel3 = new QWidget(widget_);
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
    // The stored time is in seconds and the slider in tenths: 0.6 becomes position 6. The slider
    // clamps to 1..30, and the call below writes the clamped value back.
    tbExpRT60->setValue(static_cast<int>(std::lround(Analysis().ExpectedRT60.load() * 10.0)));
    // Called by hand, since the signal is not connected yet; and a value equal to the slider's
    // present one would give no signal anyway.
    tbExpRT60Change();
    QObject::connect(tbExpRT60, &QSlider::valueChanged, Panel3, [this] { tbExpRT60Change(); });
    QObject::connect(rbRT60, &QRadioButton::toggled, Panel3, [this](bool on) { Panel3->setVisible(on); });
    return Panel3;
}

// The group starts hidden with "none" chosen; cbFullBWClick decides when it shows. The clicked
// signal keeps the initial setChecked from counting as a choice.
QWidget* ReverbPage::BuildSti() {
    auto* sti = new QGroupBox("STI", widget_);
    sti->setObjectName("rgSTI");
    auto* s = new QVBoxLayout(sti);
    const char* items[] = {"STI", "RASTI", "none"};
    for (int i = 0; i < 3; ++i) {
        rbSTI[i] = new QRadioButton(items[i], sti);
        rbSTI[i]->setObjectName(QStringLiteral("rbSTI%1").arg(i));
        rbSTI[i]->setChecked(i == 2);
        s->addWidget(rbSTI[i]);
        QObject::connect(rbSTI[i], &QRadioButton::clicked, sti, [this, i] { rgSTIClick(i); });
    }
    rgSTI = sti;
    rgSTI->setVisible(false);
    return sti;
}

void ReverbPage::tbExpRT60Change() {
    const int position = tbExpRT60->value();
    // The caption runs 350 ms above the stored time: position 6 reads "950 msec" and stores 0.6.
    lbExpRT60->setText(QString::number(position * 100 + 350) + " msec");
    Analysis().ExpectedRT60.store(position / 10.0);
}

QWidget* ReverbPage::BuildBand() {
    // The band: two bars in third-octave steps, their edges, the centre and the width with its lock.
    pBand = new QWidget(widget_);
    pBand->setObjectName("pRt60Oct");
    auto* b = new QVBoxLayout(pBand);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(1);
    auto bar = [&](const char* name, int max) {
        auto* s = new QSlider(Qt::Horizontal, pBand);
        s->setObjectName(name);
        s->setRange(0, max);
        s->setPageStep(1);
        return s;
    };
    auto label = [&](const char* name) {
        auto* l = new QLabel(pBand);
        l->setObjectName(name);
        return l;
    };
    // The low bar can reach 32, one more than MoveLowBar accepts; such a move is refused and
    // ShowBand puts the bar back.
    tbLFLimit = bar("tbLFLimit", ReverbBand::kLowMax + 1);
    tbHFLimit = bar("tbHFLimit", ReverbBand::kHighMax);
    lbLFLimit = label("lbLFLimit");
    lbHFLimit = label("lbHFLimit");
    lbCF = label("lbCF");
    lbSpan = label("lbSpan");
    lbCF->setCursor(Qt::PointingHandCursor);
    lbSpan->setCursor(Qt::PointingHandCursor);
    // Labels have no click signal, so a press on the centre or width caption is caught here and
    // does the same as the lock button. Returning true uses the press up.
    OnMousePress(pBand,
                 [this](QObject*, QMouseEvent*) {
                     pRt60OctClick();
                     return true;
                 },
                 {lbCF, lbSpan});
    Image1 = new QToolButton(pBand);
    Image1->setObjectName("Image1");
    Image1->setToolTip("lock the band's width");
    btnOctDown = new QToolButton(pBand);
    btnOctDown->setObjectName("btnOctDown");
    btnOctDown->setArrowType(Qt::LeftArrow);
    btnOctDown->setToolTip("move the band down by its width");
    btnOctUp = new QToolButton(pBand);
    btnOctUp->setObjectName("btnOctUp");
    btnOctUp->setArrowType(Qt::RightArrow);
    btnOctUp->setToolTip("move the band up by its width");
    b->addWidget(new QLabel("low edge", pBand));
    b->addWidget(tbLFLimit);
    b->addWidget(lbLFLimit);
    b->addWidget(new QLabel("high edge", pBand));
    b->addWidget(tbHFLimit);
    b->addWidget(lbHFLimit);
    auto* centre = new QHBoxLayout;
    centre->addWidget(btnOctDown);
    centre->addWidget(Image1);
    centre->addWidget(btnOctUp);
    b->addLayout(centre);
    b->addWidget(lbCF);
    b->addWidget(lbSpan);

    {
        QSignalBlocker l(tbLFLimit), h(tbHFLimit);
        tbLFLimit->setValue(Band.Low);
        tbHFLimit->setValue(Band.High);
    }
    // Besides filling the captions, this hands the initial band to the analysis, so that its edges
    // agree with the bars before anything is moved.
    ShowBand();

    QObject::connect(tbLFLimit, &QSlider::valueChanged, pBand, [this](int v) { tbLFLimitChange(true, v); });
    QObject::connect(tbHFLimit, &QSlider::valueChanged, pBand, [this](int v) { tbLFLimitChange(false, v); });
    QObject::connect(Image1, &QToolButton::clicked, pBand, [this] { pRt60OctClick(); });
    QObject::connect(btnOctUp, &QToolButton::clicked, pBand, [this] { btnOctClick(true); });
    QObject::connect(btnOctDown, &QToolButton::clicked, pBand, [this] { btnOctClick(false); });
    return pBand;
}

void ReverbPage::BuildSlopeReadout() {
    // Qt::ToolTip makes the label a top-level window of its own, which may reach beyond the chart
    // and is placed in screen coordinates. The main window owns it as its parent.
    SlopeHint = new QLabel(host_.Window, Qt::ToolTip);
    SlopeHint->setObjectName("SlopeHint");
    SlopeHint->setStyleSheet("background: white; color: black; border: 1px solid black; padding: 2px;");
    SlopeHint->hide();
    QObject::connect(chRT60, &KChartView::MouseDown, chRT60,
                     [this](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
                         chRT60MouseDown(button, x, y);
                     });
    QObject::connect(chRT60, &KChartView::MouseLeave, chRT60, [this] { ReleaseSlopeHint(); });
    // Drawn after the chart on each repaint, so the line lies on top of the curve and needs no
    // series of its own.
    chRT60->SetOnAfterDraw([this](QPainter& p) { DrawSlope(p); });
}

void ReverbPage::BuildSpanButtons() {
    auto step = [this](bool longer) {
        ChartAxis& bottom = chRT60->BottomAxis();
        // An empty result means that there is no further step, and the axis stays as it is.
        // Maximum and increment change together so that the ticks suit the new span.
        if (auto r = StepRT60Maximum({bottom.Minimum(), bottom.Maximum(), bottom.Increment()}, longer)) {
            bottom.SetMaximum(r->max);
            bottom.SetIncrement(r->increment);
        }
    };
    sbRT60Lt = AddSpeedButton(chRT60, "sbRT60Lt", "\u25C0", SpeedPlace::HighLt, [step] { step(false); });
    sbRT60Lt->setToolTip("shorter time span");
    sbRT60Rt = AddSpeedButton(chRT60, "sbRT60Rt", "\u25B6", SpeedPlace::HighRt, [step] { step(true); });
    sbRT60Rt->setToolTip("longer time span");
}

void ReverbPage::BuildEtcButtons() {
    // The start of the ETC and LogIR views, in the row of the time-span buttons at the axis's other end.
    auto etcButton = [this](const char* name, const char* text, const char* tip, bool later) {
        auto* b = new QToolButton(chRT60);
        b->setObjectName(name);
        b->setText(QString::fromUtf8(text));
        b->setFixedSize(18, 18);
        // Without focus the button leaves the keyboard to whatever had it before the click.
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(tip);
        QObject::connect(b, &QToolButton::clicked, b, [this, later] { sbETCLeftClick(later); });
        return b;
    };
    sbETCLeft = etcButton("sbETCLeft", "\u25C0", "start 10 ms earlier", false);
    sbETCRight = etcButton("sbETCRight", "\u25B6", "start 10 ms later", true);
    QObject::connect(chRT60, &KChartView::ChartRectChanged, sbETCLeft,
                     [this](const QRect& r) { PlaceEtcButtons(r); });
    // The signal reports later changes; the rectangle the chart has now needs this first call.
    PlaceEtcButtons(chRT60->ChartRect());
}

void ReverbPage::PlaceEtcButtons(const QRect& plot) {
    // Same row and size as the time-span buttons at the right end of the axis.
    const int y = plot.bottom() - 18 - 2;
    sbETCLeft->move(plot.left() + 2, y);
    sbETCRight->move(plot.left() + 4 + 18, y);
    sbETCLeft->raise();
    sbETCRight->raise();
}

// Serves both start buttons; later tells them apart. Only the start and the increment change, the
// end of the axis stays, and an empty step leaves everything alone.
void ReverbPage::sbETCLeftClick(bool later) {
    ChartAxis& bottom = chRT60->BottomAxis();
    const auto a = StepEtcMinimum({bottom.Minimum(), bottom.Maximum(), bottom.Increment()}, later);
    if (!a) return;
    bottom.SetMinimum(a->min);
    bottom.SetIncrement(a->increment);
    chRT60->update();
}

// Brings the page in line with the chosen view. It runs on each change of view, by click or by
// code, and ends in cbFullBWClick, because the pass flags depend on the view as well as on the
// box.
void ReverbPage::rgEtcRT60Click() {
    const int view = View();
    cbFullBW->setVisible(view != 0);
    lbETCSmooth->setVisible(view == 1);
    // The start moves only in the ETC and LogIR views; the decay always starts at 0.
    sbETCLeft->setVisible(view != 0);
    sbETCRight->setVisible(view != 0);
    cboxSmoothETC->setVisible(view == 1);
    if (view == 0) {
        ChartAxis& bottom = chRT60->BottomAxis();
        // The other views may have moved the start, and its buttons are hidden now, so it is reset
        // here. The time span chosen by the user stays.
        bottom.SetMinMax(0.0, bottom.Maximum());
    }
    // The slope was read from the curve of the view being left.
    ReleaseSlopeHint();
    cbFullBWClick();
}

// Stores what the next pass computes. With ETC and a ticked box, the envelope and the full band
// are on and the band controls hide; in the RT60 view the hidden box is ignored, so the band stays
// in force and visible.
void ReverbPage::cbFullBWClick() {
    const int view = View();
    const EtcPassChoice c = EtcPassFor(view, cbFullBW->isChecked());
    pBand->setVisible(!c.FullBand);
    Analysis().EtcFullBand.store(c.FullBand);
    Analysis().EnvelopeMode.store(c.EnvelopeMode);
    Analysis().SquaredMode.store(c.SquaredMode);
    // The speech index is offered for the energy-time curve at full bandwidth, and below only
    // while this page is the one shown.
    const bool sti = view == 1 && cbFullBW->isChecked();
    rgSTI->setVisible(sti && host_.Current() == Page::RT60);
}

void ReverbPage::cboxSmoothETCChange(int item) {
    // The sample rate goes along as it is at the moment of the choice.
    Analysis().SetETCSmoothing(EtcSmoothingSeconds(item), CurrentRate()->SampleRate);
}

void ReverbPage::rgSTIClick(int item) {
    // Buttons 0, 1 and 2 become kinds 1 (STI), 2 (RASTI) and 0 (none), the codes DrawReverb tests
    // in the result.
    Analysis().STIKind.store(item == 0 ? 1 : item == 1 ? 2 : 0);
    // The focus leaves the radio buttons, so that the window's keys work again.
    host_.Call(host_.FocusStrip);
}

// Makes the bars, the captions and the analysis follow Band. Each handler that changes Band has to
// end here, otherwise the pass keeps working with the old edges.
void ReverbPage::ShowBand() {
    {
        // Without the blockers, setting a bar would call tbLFLimitChange again and start another
        // move from inside this one.
        QSignalBlocker l(tbLFLimit), h(tbHFLimit);
        tbLFLimit->setValue(Band.Low);
        tbHFLimit->setValue(Band.High);
    }
    lbLFLimit->setText(BandHzText(Band.LowHz()));
    lbHFLimit->setText(BandHzText(Band.HighHz()));
    lbCF->setText(BandHzText(BandCentreHz(Band)));
    lbSpan->setText(BandSpanText(Band.Octaves()));
    Image1->setText(Band.Locked ? QStringLiteral("locked") : QStringLiteral("free"));
    Analysis().BandLowFreq.store(Band.LowHz());
    Analysis().BandHighFreq.store(Band.HighHz());
}

void ReverbPage::tbLFLimitChange(bool lowBar, int position) {
    if (lowBar)
        MoveLowBar(Band, position);
    else
        MoveHighBar(Band, position);
    // Runs after a refused move too: the slider already stands at the refused position and has to
    // go back to the accepted one.
    ShowBand();
}

void ReverbPage::pRt60OctClick() {
    // The edges stay; the lock takes effect at the next move of a bar.
    Band.Locked = !Band.Locked;
    ShowBand();
}

void ReverbPage::btnOctClick(bool up) {
    ShiftBand(Band, up);
    // ShiftBand also switches the lock on, so the lock button's text changes along with the edges.
    ShowBand();
}

// Reads a reverberation time from a left click in the RT60 view. The pixel is converted to time
// and level through the axes, and a click outside their limits is ignored.
void ReverbPage::chRT60MouseDown(Qt::MouseButton button, int x, int y) {
    if (button != Qt::LeftButton || rbRT60 == nullptr || !rbRT60->isChecked()) return;
    const double t = chRT60->BottomAxis().CalcPosPoint(x);
    const double level = chRT60->LeftAxis().CalcPosPoint(y);
    if (!Inside(chRT60->BottomAxis(), t) || !Inside(chRT60->LeftAxis(), level)) return;
    slopeEnd_ = {x, y};
    // Remembers which result the slope belongs to, so that DrawSlope can tell when a newer one has
    // arrived.
    slopeSequence_ = EngineResults().LastSequence();
    const QString text = RT60ReadoutText(t, level);
    // Requested before the text is checked: a click too close to the start gives no readout, but
    // its line is still drawn.
    chRT60->update();
    if (text.isEmpty()) return;
    SlopeHint->setText(text);
    SlopeHint->setFixedWidth(200);
    SlopeHint->adjustSize();
    const QPoint g = chRT60->mapToGlobal(QPoint(x, y));
    // Above and to the right of the pointer, so that the hint does not cover the point clicked.
    SlopeHint->move(g.x() + 20, g.y() - 10 - SlopeHint->height());
    SlopeHint->show();
    // For example "Reverberation Decay: 1.00 octaves at 841.8Hz, RT60 = 600 msec". The next drawn
    // result sets the title anew without the readout.
    chRT60->SetTitle(QStringLiteral("Reverberation Decay: ") + QString::number(Band.Octaves(), 'f', 2) +
                     " octaves at " + lbCF->text() + ", " + text);
}

// An x of -1 means that there is no slope. No repaint is requested here, so a line already on
// screen goes with the chart's next one.
void ReverbPage::ReleaseSlopeHint() {
    if (SlopeHint != nullptr) SlopeHint->hide();
    slopeEnd_ = {-1, -1};
}

void ReverbPage::DrawSlope(QPainter& p) {
    const ChartSeries* decay = Series(SeriesRole::Decay);
    if (slopeEnd_.x() < 0 || decay->Count() == 0) return;
    // The next pass's result replaces the curve the slope was read from.
    if (EngineResults().LastSequence() != slopeSequence_ && !SlopeHint->isVisible()) {
        slopeEnd_ = {-1, -1};
        return;
    }
    // The line starts at the curve's first point, which DrawReverb uses as its 0 dB reference, and
    // so shows the slope the readout was computed from.
    const double x0 = decay->XValue(0), y0 = decay->YValue(0);
    const QPointF from(chRT60->BottomAxis().CalcPosValueF(x0), chRT60->LeftAxis().CalcPosValueF(y0));
    p.save();
    p.setPen(QPen(Qt::red, 2));
    // The start follows the axes at each repaint, while the end stays at the clicked pixel, even
    // if the time span has changed since.
    p.drawLine(from, QPointF(slopeEnd_));
    p.restore();
}

KChartView* ReverbPage::Chart(ChartRole role) const {
    // This page answers for one role; callers get null for the others.
    return role == ChartRole::EnergyTime ? chRT60 : nullptr;
}

void ReverbPage::FillCharts(TLiveViewTargets& t) const {
    t.chRT60 = chRT60;
}

// These numbers are shared with EtcPassFor and with the EtcView option that DrawReverb reads, so a
// new view has to be added in all three places.
int ReverbPage::View() const {
    return rbETC->isChecked() ? 1 : rbLogIR->isChecked() ? 2 : 0;
}

void ReverbPage::ReadOptions(TLiveViewOptions& o) const {
    o.EtcView = View();
}

// A pass that drew nothing leaves the old curve, and with it the slope, in place. Mode 4 is this
// page's MeasMode.
void ReverbPage::PassFinished(bool drawn, int measMode) {
    // The next curve replaces the one the slope was read from.
    if (drawn && measMode == 4) ReleaseSlopeHint();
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
            // The kind comes from the result, not from the buttons, so the title names what this
            // pass computed. A negative value stands for no index, and the plain title stays.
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
    // The title has been set by now, but without at least two values the old curve stays.
    if (R.Etc.size() < 2) return;
    ColumnDecimator& columns = v.Columns;
    // The decimator belongs to the live views and outlives this call, so points from an earlier
    // curve have to go first.
    columns.Reset();
    SetVisible(T.lbSynchRT60, !R.ImpulseFound && O.MicDetected);
    ChartSeries* s = T.S(SeriesRole::Decay);
    // Returns before Clear(), so a tail that is too short keeps the previous curve on the chart.
    if (R.TailTooShort || s == nullptr) return;
    s->Clear();
    const double periodMs = 1000.0 / R.SampleRate;
    const double bMax = T.chRT60 != nullptr ? T.chRT60->BottomAxis().Maximum() : 1000.0;
    // Stops at the end of the axis or of the data, whichever comes first: 1000 ms at 48000 Hz asks
    // for index 48000, but 30000 values end at 29999.
    const long long last = std::min<long long>(RoundToInt(bMax / 1000.0 * R.SampleRate),
                                               static_cast<long long>(R.Etc.size()) - 1);
    // Dividing by the first value makes the curve relative to its start, as the slope readout
    // expects.
    const double norm = R.Etc[0];
    for (long long i = 0; i <= last; ++i) {
        const double x = static_cast<double>(i) * periodMs;
        const double y = PowerToDB(SafeDivide(R.Etc[static_cast<std::size_t>(i)], norm));
        // Value and time are passed with the sample's pixel position, so that many samples falling
        // on one pixel column can be thinned out. The callback takes time first, then value.
        columns.Add(y, x, s->CalcXPosValue(x), [s](double px, double pv) { s->Add(px, pv); });
    }
    // Hands over what the decimator still holds for the last column; without it the end of the
    // curve could be lost.
    columns.Flush([s](double px, double pv) { s->Add(px, pv); });
}

} // namespace

// A const object at namespace scope is private to its source file by default. This declaration
// gives it external linkage, which PageTable.cpp needs to link against it.
extern const PageInfo kReverbPageInfo;
// constinit has the table filled at compile time, so it is ready before any start-up code asks for
// it. The lambdas capture nothing and therefore convert to plain function pointers.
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
            // The sample counts grow with the rate factor: at 2 the capture takes 524288 samples
            // and the level step sits at 485888.
            const int k = in.rateFactor;
            s.captureLength = 262144 * k;
            s.levelStepPosition = 242944 * k;
            s.freeRunCapture = false;
            s.syncCapture = true;
            // Replaces the 3 that PageCaptureSettingsFor sets before calling this.
            s.skipCaptures = 1;
            s.samples100ms = 9600 * k;
        },
    .Prompt =
        [](int, bool) {
            // Both arguments are ignored: the prompt is the same for either stimulus and sweep
            // length.
            return SourcePrompt{"Use ONLY Kelvora  LONG sweep tracks", 0xFFFFFF};
        },
    .Draw = DrawReverb,
    .Make = [](const PageHost& host) -> std::unique_ptr<LivePage> {
        return std::make_unique<ReverbPage>(host);
    },
};

} // namespace kel
