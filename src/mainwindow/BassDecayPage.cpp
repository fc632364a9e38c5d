/*
 * Builds the bass-decay page with its three charts and fills them along two paths. DrawBassDecay,
 * reached through the page entry at the end, copies a pass's decay times and response into their
 * series. PassFinished leads to ShowBassImpulse, which takes the latest stored result, keeps it in
 * bassLast_ and draws the impulse trace from it, so the time buttons can redraw without a new
 * pass. The reference level and the adjust switch travel the other way, from the controls into the
 * values held by Analysis().
 */
#include "mainwindow/BassDecayPage.h"
#include "mainwindow/PageParts.h"
#include "mainwindow/SpeedButtons.h"

#include "dsp/DataMath.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/ResultStore.h"
#include "widgets/KChartView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kel {

// The three Build calls come last because they need what is made here: the row for the response
// box, the charts that carry buttons and the BassIR series registered through Own.
BassDecayPage::BassDecayPage(const PageHost& host) : LivePage(Page::BD, "tsBD", host) {
    QWidget* page = widget_;
    auto* grid = new QVBoxLayout(page);
    chBassMode = NewChart(page, "chBassMode", true, "Frequency [Hz]", "[msec]", {5, 600}, {0, 1000});
    Own(SeriesRole::BassDecay0, NewSeries(chBassMode, "BD0dB", 0x000000, 2));
    Own(SeriesRole::BassDecay5, NewSeries(chBassMode, "BD5dB", 0x0000FF));
    Own(SeriesRole::BassDecay10, NewSeries(chBassMode, "BD10dB", 0x008000));
    Own(SeriesRole::BassDecay15, NewSeries(chBassMode, "BD15dB", 0xFF0000));
    auto* lower = new QHBoxLayout;
    chIRBD = NewChart(page, "chIRBD", false, "Time [msec]", "", {-10, 500}, {-1, 1});
    Own(SeriesRole::BassIR, NewSeries(chIRBD, "seIRBD", 0x000000));
    chBassResponse = NewChart(page, "chBassResponse", true, "Frequency [Hz]", "[dBSPL]", {5, 600}, {20, 95});
    Own(SeriesRole::BassResponse, NewSeries(chBassResponse, "seBassResponse", 0x000000, 2));
    // The response chart's box stands in a line of its own above the chart, clear of its frame.
    auto* response = new QVBoxLayout;
    response->setSpacing(0);
    responseBoxRow_ = new QHBoxLayout;
    responseBoxRow_->addStretch(1);
    response->addLayout(responseBoxRow_);
    response->addWidget(chBassResponse, 1);
    lower->addWidget(chIRBD, 1);
    lower->addLayout(response, 1);
    // The stretch factors 3 and 2 share the spare height between the decay chart and the lower
    // pair.
    grid->addWidget(chBassMode, 3);
    grid->addLayout(lower, 2);
    BuildDecayButtons();
    BuildResponseControls();
    BuildImpulseButtons();
}

void BassDecayPage::BuildDecayButtons() {
    // The frequency range (of the decay and the response chart together) and the decay's top.
    auto low = [this](bool up) {
        // The step is worked out from the decay chart alone and the result is given to both
        // charts, so their frequency ranges stay equal. When the helper yields no value, neither
        // axis moves.
        if (auto v =
                StepBassMinimum(chBassMode->BottomAxis().Minimum(), chBassMode->BottomAxis().Maximum(), up)) {
            chBassMode->BottomAxis().SetMinimum(*v);
            chBassResponse->BottomAxis().SetMinimum(*v);
        }
    };
    auto high = [this](bool up) {
        if (auto v =
                StepBassMaximum(chBassMode->BottomAxis().Minimum(), chBassMode->BottomAxis().Maximum(), up)) {
            chBassMode->BottomAxis().SetMaximum(*v);
            chBassResponse->BottomAxis().SetMaximum(*v);
        }
    };
    // Only the top of the decay chart moves; its lower end and the response chart's level axis
    // stay as they are.
    auto level = [this](bool up) {
        if (auto v = StepBassDecayMaximum(chBassMode->LeftAxis().Maximum(), up))
            chBassMode->LeftAxis().SetMaximum(*v);
    };
    // The handlers hold copies of low, high and level, because those are locals that end with this
    // function.
    AddSpeedButton(chBassMode, "sbLowBDLeft", "\u25C0", SpeedPlace::LowLt, [low] { low(false); });
    AddSpeedButton(chBassMode, "sbLowBDRight", "\u25B6", SpeedPlace::LowRt, [low] { low(true); });
    AddSpeedButton(chBassMode, "sbHiBDLeft", "\u25C0", SpeedPlace::HighLt, [high] { high(false); });
    AddSpeedButton(chBassMode, "sbHiBDRight", "\u25B6", SpeedPlace::HighRt, [high] { high(true); });
    AddSpeedButton(chBassMode, "sbBDUp", "\u25B2", SpeedPlace::VUp, [level] { level(true); });
    AddSpeedButton(chBassMode, "sbBDDn", "\u25BC", SpeedPlace::VDn, [level] { level(false); });
}

// The box serves as the context of both connections, so they end with it. The level is loaded
// last, so that the line stands at the analysis's current value before the first click.
void BassDecayPage::BuildResponseControls() {
    cbBDUseResp = new QCheckBox("adjust for response", widget_);
    cbBDUseResp->setObjectName("cbBDUseResp");
    cbBDUseResp->setToolTip("scale each decay by the response at its frequency; click the chart to set "
                            "the reference level");
    responseBoxRow_->addWidget(cbBDUseResp);
    // The clicked signal comes from the user's action only; a setChecked from code would not reach
    // the handler and so would not store the switch.
    QObject::connect(cbBDUseResp, &QCheckBox::clicked, cbBDUseResp, [this] { cbBDUseRespClick(); });
    QObject::connect(chBassResponse, &KChartView::MouseDown, cbBDUseResp,
                     [this](Qt::MouseButton button, Qt::KeyboardModifiers, int, int y) {
                         chBassResponseMouseDown(button, y);
                     });
    // Drawing after the chart itself puts the line on top of the response curve.
    chBassResponse->SetOnAfterDraw([this](QPainter& p) { DrawBDReferenceLine(p); });
    BDRefLevel = Analysis().DecayRefLevel.load();
}

// A left click on a time button arrives twice: first as a mouse press, which settles the step in
// bassStep_, then as clicked, which uses that step. The right button gives no clicked signal, so
// it works through the press alone.
void BassDecayPage::BuildImpulseButtons() {
    // Looked up once and kept; the two functions that fill the trace test it for null.
    bassIRSeries_ = Series(SeriesRole::BassIR);
    chIRBD->SetTitle("Impulse Response (below 750 Hz)");
    // Replaces the range given in the constructor and agrees with the starting value of
    // BassIRBounds, which holds until a result brings its own bounds.
    chIRBD->BottomAxis().SetMinMax(-20, 300);
    // The time buttons act on this chart's own axis (not on the frequency-response page's chart,
    // whose window they would otherwise move from a page that does not show it). A click into
    // the chart sets no window edge: the bass-decay pass uses none.
    struct B {
        QToolButton** b;
        const char* name;
        Qt::ArrowType arrow;
        const char* tip;
        IrTimeButton which;
    };
    // Each row carries the address of the member that receives the button, since the placing code
    // below reaches the buttons by those members.
    const B buttons[] = {
        {&SpeedButton1, "SpeedButton1", Qt::LeftArrow, "start earlier", IrTimeButton::EarlyLeft},
        {&SpeedButton2, "SpeedButton2", Qt::RightArrow, "start later", IrTimeButton::EarlyRight},
        {&SpeedButton3, "SpeedButton3", Qt::LeftArrow, "end earlier", IrTimeButton::LateLeft},
        {&SpeedButton4, "SpeedButton4", Qt::RightArrow, "end later", IrTimeButton::LateRight}};
    std::vector<std::pair<QToolButton*, IrTimeButton>> made;
    for (const B& x : buttons) {
        auto* b = new QToolButton(chIRBD);
        b->setObjectName(x.name);
        b->setArrowType(x.arrow);
        b->setFixedSize(18, 18);
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(QString::fromUtf8(x.tip) + "; right button or Shift: 20 ms");
        *x.b = b;
        // The press handler takes a copy of this list, so it must be complete before OnMousePress
        // is called.
        made.emplace_back(b, x.which);
        const IrTimeButton which = x.which;
        // bassStep_ is read when the click happens, not when the connection is made, so it holds
        // what the press just before it stored.
        QObject::connect(b, &QToolButton::clicked, b,
                         [this, which] { BassTimeButton(which, bassStep_, false); });
    }
    OnMousePress(chIRBD,
                 [this, made](QObject* w, QMouseEvent* e) {
                     // The far step is 20 and the near one 1, in milliseconds like the axis.
                     // BassTimeButton recognises the far case by the value 20, so both places must
                     // change together.
                     const bool far = e->button() == Qt::RightButton || (e->modifiers() & Qt::ShiftModifier);
                     for (const auto& [b, which] : made)
                         if (b == w) BassTimeButton(which, far ? 20 : 1, true);
                     return false;
                 },
                 {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4});
    // Two buttons stand in each lower corner, 2 pixels from the edges and from each other. With a
    // plot from 40 to 440 across and its bottom at 300, y is 280 and the buttons start at x 42,
    // 62, 400 and 420.
    const auto placeTimeButtons = [this](const QRect& plot) {
        const int y = plot.bottom() - 18 - 2;
        SpeedButton1->move(plot.left() + 2, y);
        SpeedButton2->move(plot.left() + 4 + 18, y);
        SpeedButton3->move(plot.right() - 2 * 18 - 4, y);
        SpeedButton4->move(plot.right() - 18 - 2, y);
        for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) b->raise();
    };
    QObject::connect(chIRBD, &KChartView::ChartRectChanged, SpeedButton1, placeTimeButtons);
    // The signal reports later changes of the chart rectangle; this call places the buttons for
    // the present one.
    placeTimeButtons(chIRBD->ChartRect());
}

// Works on a copy of the axis range, lets the helper move one end within BassIRBounds and writes
// the range back only when it changed. A press also records the step for the click that follows.
void BassDecayPage::BassTimeButton(IrTimeButton which, int step, bool press) {
    IrAxisRange r{chIRBD->BottomAxis().Minimum(), chIRBD->BottomAxis().Maximum()};
    if (press)
        bassStep_ = IrTimeButtonPress(r, which, step == 20, BassIRBounds);
    else
        IrTimeButtonClick(r, which, step, BassIRBounds);
    // r was filled from these same axis values, so an untouched range compares exactly equal and
    // the redraw is saved.
    if (r.Min == chIRBD->BottomAxis().Minimum() && r.Max == chIRBD->BottomAxis().Maximum()) return;
    chIRBD->BottomAxis().SetMinMax(r.Min, r.Max);
    // The series holds only the visible part of the response: fill it again for the new range.
    DrawBassImpulse();
}

// The stored flag is what the analysis reads; the repaint makes the reference line appear or
// vanish at once, without waiting for a pass.
void BassDecayPage::cbBDUseRespClick() {
    Analysis().DecayNormalise.store(cbBDUseResp->isChecked());
    chBassResponse->update();
    host_.Call(host_.FocusWindow);
}

// Turns the height of a left click into a level. Clicks count only while the box is checked, as
// the line is not drawn otherwise.
void BassDecayPage::chBassResponseMouseDown(Qt::MouseButton button, int y) {
    if (button != Qt::LeftButton || !cbBDUseResp->isChecked()) return;
    const double level = chBassResponse->LeftAxis().CalcPosPoint(y);
    // A click beside the level axis's range, such as in the margin, leaves the old reference in
    // place.
    if (!Inside(chBassResponse->LeftAxis(), level)) return;
    // The level is held twice, here for drawing and in the analysis state for the calculation.
    // Both must be set together, or the line would show a level that is not in use.
    BDRefLevel = level;
    Analysis().DecayRefLevel.store(level);
    chBassResponse->update();
}

void BassDecayPage::DrawBDReferenceLine(QPainter& p) {
    if (!cbBDUseResp->isChecked()) return;
    const QRect r = chBassResponse->ChartRect();
    const double y = chBassResponse->LeftAxis().CalcPosValueF(BDRefLevel);
    // A level outside the plot, for instance after the axis moved up, is left undrawn rather than
    // pinned to the edge; the stored value stays valid.
    if (y < r.top() || y > r.bottom()) return;
    p.save();
    // The flat cap ends the line exactly at the plot's sides, where a square one would reach a
    // pixel beyond.
    p.setPen(QPen(Bgr(0xF4B86F), 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    p.restore();
}

// Both arguments are ignored. A result that arrives while another page is shown is not lost: its
// sequence number is still new when a pass ends with this page open.
void BassDecayPage::PassFinished(bool, int) {
    if (host_.Current() == Page::BD) ShowBassImpulse();
}

void BassDecayPage::ShowBassImpulse() {
    // Filled from the latest bass-decay result when a new one arrived (after each pass).
    if (bassIRSeries_ == nullptr) return;
    const auto r = EngineResults().Latest<BassDecayResult>();
    // No result, one already shown or one without samples leaves the trace, the bounds and the
    // level axis as they are.
    if (!r || r->Sequence == bassSequence_ || r->DecimatedIR.empty()) return;
    bassSequence_ = r->Sequence;
    KeepBassResponseOnChart(*r);
    // Holding the shared pointer keeps these samples alive for the time buttons even after the
    // store has moved on to a newer result.
    bassLast_ = r;
    // The time buttons reach as far as the response does.
    if (r->DecimatedRate > 0.0) {
        // Times count from the peak, so the floor is the first sample and the cap the last. With
        // 3000 samples at 6000 Hz and the peak at 600, the floor is -100 ms and the cap 2399 / 6,
        // about 399.8 ms.
        BassIRBounds.Floor = -r->DecimatedPeakIndex * 1000.0 / r->DecimatedRate;
        BassIRBounds.Cap = (static_cast<double>(r->DecimatedIR.size()) - 1.0 - r->DecimatedPeakIndex) *
                           1000.0 / r->DecimatedRate;
    }
    DrawBassImpulse();
}

// Refills the trace from the kept result for the range the axis has now, so the axis must be set
// before this is called.
void BassDecayPage::DrawBassImpulse() {
    if (!bassLast_ || bassIRSeries_ == nullptr) return;
    const BassDecayResult* r = bassLast_.get();
    const DataArray& v = r->DecimatedIR;
    const double rate = r->DecimatedRate;
    const double peakAt = r->DecimatedPeakIndex;
    double peak = 0.0;
    // The peak is sought in the whole response, not just the visible part, so the trace keeps its
    // height while the time range moves.
    for (double x : v) peak = std::max(peak, std::fabs(x));
    // A response of zeros keeps the former trace and would otherwise lead to a division by zero.
    if (!(peak > 0.0)) return;
    const ChartAxis& bottom = chIRBD->BottomAxis();
    DataArray xs, ys;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The peak sits at 0 ms: at 6000 Hz with the peak at 600, sample 660 falls at 10 ms.
        const double t = (static_cast<double>(i) - peakAt) * 1000.0 / rate;
        if (t < bottom.Minimum() || t > bottom.Maximum()) continue;
        xs.push_back(t);
        // Dividing by the largest magnitude keeps the values within -1 to 1, the chart's vertical
        // range.
        ys.push_back(v[i] / peak);
    }
    bassIRSeries_->Replace(xs, ys);
    chIRBD->update();
}

void BassDecayPage::KeepBassResponseOnChart(const BassDecayResult& r) {
    // The response is what this chart exists to show: when its peak rises above the level axis, the
    // axis moves up (in steps of 10 dB, its span kept) rather than cutting the top off.
    double top = -HUGE_VAL;
    // Zero powers have no finite level and are passed over. If none is positive, top stays
    // infinite and the test below ends the function.
    for (double p : r.DispPower)
        if (p > 0.0) top = std::max(top, PowerToDB(p));
    ChartAxis& left = chBassResponse->LeftAxis();
    if (!std::isfinite(top) || top <= left.Maximum()) return;
    const double span = left.Maximum() - left.Minimum();
    // The added 1 dB keeps the peak clear of the top edge. On an axis of 20 to 95, a peak of 97.3
    // gives a maximum of 100 and a range of 25 to 100; a peak of 99.5 gives 110.
    const double max = 10.0 * std::ceil((top + 1.0) / 10.0);
    left.SetMinMax(max - span, max);
    chBassResponse->update();
}

KChartView* BassDecayPage::Chart(ChartRole role) const {
    switch (role) {
    case ChartRole::BassDecay:
        return chBassMode;
    case ChartRole::BassImpulse:
        return chIRBD;
    case ChartRole::BassResponse:
        return chBassResponse;
    default:
        return nullptr;
    }
}

// chIRBD is left out because the page fills that chart itself from the stored result.
void BassDecayPage::FillCharts(TLiveViewTargets& t) const {
    t.chBassMode = chBassMode;
    t.chBassResponse = chBassResponse;
}

namespace {

// The low-frequency response and, per analysis frequency, the times to -5, -10, -15 and -20 dB.
void DrawBassDecay(TLiveViews& v, const TLivePassResults& R) {
    const TLiveViewTargets& T = v.T;
    const TDAArray* times = R.DecayTimes;
    // The size tests come before the fourth slice is looked at. When one fails, the function ends
    // with the curves and the sync label as last drawn.
    if (R.DecayFreqs.size() < 5 || times == nullptr || times->size() < 5 || (*times)[3].size() < 4) return;
    // The label shows only when a microphone was detected but no impulse was found.
    SetVisible(T.lbSynchBD, !R.ImpulseFound && v.O.MicDetected);
    if (ChartSeries* response = T.S(SeriesRole::BassResponse)) {
        DataArray xs, ys;
        // The shorter length counts, so a mismatch between frequencies and powers cannot read past
        // either array.
        const std::size_t n = std::min(R.OctaveFreqs.size(), R.DispPower.size());
        xs.reserve(n);
        ys.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            xs.push_back(R.OctaveFreqs[i]);
            ys.push_back(PowerToDB(R.DispPower[i]));
        }
        response->Replace(xs, ys);
    }
    // Entry j of a slice goes to series j, so this order must match the order of the times within
    // a slice.
    ChartSeries* bd[4] = {T.S(SeriesRole::BassDecay0), T.S(SeriesRole::BassDecay5),
                          T.S(SeriesRole::BassDecay10), T.S(SeriesRole::BassDecay15)};
    // Add appends, so the points of the previous pass have to go first.
    for (ChartSeries* s : bd)
        if (s != nullptr) s->Clear();
    const std::size_t slices = std::min(R.DecayFreqs.size(), times->size());
    for (std::size_t i = 0; i < slices; ++i) {
        const DataArray& d = (*times)[i];
        // A slice with fewer than four times is skipped whole, and the four curves simply lack
        // that frequency.
        if (d.size() < 4) continue;
        for (int j = 0; j < 4; ++j)
            if (bd[j] != nullptr) bd[j]->Add(R.DecayFreqs[i], d[static_cast<std::size_t>(j)] * 1000.0);
    }
}

} // namespace

// A const object at namespace scope is private to its source file by default; this declaration
// gives it external linkage.
extern const PageInfo kBassDecayPageInfo;
// constinit demands initialisation at compile time, so other files' start-up code can use the
// entry whatever the order.
constinit const PageInfo kBassDecayPageInfo{
    .Kind = Page::BD,
    .Caption = "Bass Decay",
    .MeasMode = 5,
    .MainChart = &TLiveViewTargets::chBassMode,
    .Save2Caption = "",
    .Menus = [](PageMenus&, const PageMenuInputs&) {},
    .Capture =
        [](PageCaptureSettings& s, const PageChangeInputs& in) {
            // Sample counts grow with the rate factor. For a factor of 2 the capture is 262144
            // samples and the level step position 257344, always 2400 * k before the end, twice
            // samples100ms.
            const int k = in.rateFactor;
            s.sampleRateFFromRate = false; // the pass analyses a decimated response
            s.captureLength = 131072 * k;
            s.levelStepPosition = 128672 * k;
            s.freeRunCapture = false;
            s.syncCapture = true;
            MarkModeChange(s, in);
            s.axisRebuildRequest = in.sender != PageChangeSender::Curves1;
            s.skipCaptures = 1;
            s.samples100ms = 1200 * k;
            // The tables are rebuilt only when their present length does not fit; at a factor of 1
            // the half-sine table needs 131072 / 4 + 1 = 32769 entries.
            s.rebuildHalfSineTable = in.halfSineTableLength != 131072 * k / 4 + 1;
            s.rebuildShortInverse = in.shortInverseLength != 131072 * k;
        },
    .Prompt =
        [](int, bool) {
            return SourcePrompt{"Use ONLY Kelvora  bass sweep tracks", 0xFFFFFF};
        },
    .Draw = DrawBassDecay,
    .Make = [](const PageHost& host) -> std::unique_ptr<LivePage> {
        return std::make_unique<BassDecayPage>(host);
    },
};

} // namespace kel
