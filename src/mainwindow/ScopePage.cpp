/*
 * Builds the oscilloscope page and draws its trace. The controls pass their changes on at once:
 * trigger and high-pass go into the capture's pass settings, the time span into the rate
 * configuration. Drawing is kept apart from the page object: DrawScope gets the pass results,
 * finds its series by role and takes the auto-scale choice from options that the page filled in.
 * The page descriptor at the end joins the drawing function, the capture settings, the menu states
 * and the factory that creates the page.
 */
#include "mainwindow/ScopePage.h"
#include "mainwindow/PageParts.h"

#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "engine/capture/CaptureState.h"
#include "io/DataMathText.h"
#include "mainwindow/AutoScale.h"
#include "mainwindow/SpeedButtons.h"
#include "widgets/KChartView.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kel {

ScopePage::ScopePage(const PageHost& host) : LivePage(Page::Scope, "tsScope", host) {
    QWidget* page = widget_;
    auto* row = new QHBoxLayout(page);
    chScope = NewChart(page, "chScope", false, "Time [msec]", "[Pa]", {-2, 50}, {-1, 1});
    chScope->LeftAxis().SetIncrement(0.2);
    // The roles given to Own are the ones DrawScope looks its series up by, so the two must stay
    // in step.
    ChartSeries* ScopeSeries = Own(SeriesRole::Scope, NewSeries(chScope, "ScopeSeries", 0xFFFFFF));
    ScopeSeries->SetLive(true);
    Own(SeriesRole::ScopeZero, NewSeries(chScope, "seZeroMsec", 0x0000FF, 3));
    row->addWidget(chScope, 1);
    QVBoxLayout* col = SideColumn(row);
    cbAutoScope = NewCheck(page, "cbAutoScope", "auto", true);
    col->addWidget(cbAutoScope);
    col->addWidget(BuildTrigger());
    cbUseHP10 = NewCheck(page, "cbUseHP10", "10Hz HighPass Filter");
    col->addWidget(cbUseHP10);
    col->addStretch();
    ScopeSeries->SetShowInLegend(false); // a live series
    BuildSpeedButtons();
    // The 10 Hz high-pass switch, read by the capture processing with every buffer.
    QObject::connect(cbUseHP10, &QCheckBox::clicked, page, [this](bool on) {
        // The handler hangs on clicked, which Qt emits for user action and not for setChecked, so
        // setting the box from code leaves the pass settings alone.
        Capture().UpdatePassSettings([on](PassSettings& s) { s.UseHP10 = on; });
        host_.Call(host_.FocusWindow);
    });
    QObject::connect(
        chScope, &KChartView::MouseDown, page,
        [this](Qt::MouseButton b, Qt::KeyboardModifiers, int, int y) { chScopeMouseDown(b, y); });
}

void ScopePage::BuildSpeedButtons() {
    // The amplitude per division, and the time span, which sets the capture length.
    auto amplitude = [this](ScopeAmplitude step) {
        // An empty result from the step function leaves the axis as it is. With "auto" checked,
        // the next drawn pass runs the auto-scaling again and may replace limits chosen here.
        if (auto a = StepScopeAmplitude(LeftLimits(chScope), step)) SetLeft(chScope, *a);
    };
    sbExpScope = AddSpeedButton(chScope, "sbExpScope", "+", SpeedPlace::VExp,
                                [amplitude] { amplitude(ScopeAmplitude::Expand); });
    sbExpScope->setToolTip("expand the amplitude scale");
    sbComScope = AddSpeedButton(chScope, "sbComScope", "\u2212", SpeedPlace::VCom,
                                [amplitude] { amplitude(ScopeAmplitude::Compress); });
    sbComScope->setToolTip("compress the amplitude scale");
    auto span = [this](bool longer) {
        // Only the right end of the time axis moves; its left end keeps its value. An empty result
        // stops before the axis or the rate configuration is touched.
        const auto v = StepScopeSpan(chScope->BottomAxis().Maximum(), longer);
        if (!v) return;
        chScope->BottomAxis().SetMaximum(*v);
        // The length is worked out inside the update from the sample rate of the very
        // configuration being changed, so both values belong together.
        UpdateRate([v](RateConfig& c) { c.CaptureLength = ScopeCaptureLength(*v, c.SampleRate); });
        // The capture group follows the new length at once.
        if (host_.Current() == Page::Scope) host_.Call(host_.CaptureLengthChanged);
    };
    sbScopeLt = AddSpeedButton(chScope, "sbScopeLt", "\u25C0", SpeedPlace::HighLt, [span] { span(false); });
    sbScopeLt->setToolTip("shorter time span");
    sbScopeRight =
        AddSpeedButton(chScope, "sbScopeRight", "\u25B6", SpeedPlace::HighRt, [span] { span(true); });
    sbScopeRight->setToolTip("longer time span");
}

QWidget* ScopePage::BuildTrigger() {
    auto* trig = new QGroupBox("trigger", widget_);
    trig->setObjectName("gbTrigger");
    auto* tl = new QVBoxLayout(trig);
    tl->setContentsMargins(4, 2, 4, 2);
    rbTriggerOff = new QRadioButton("off", trig);
    rbTriggerOff->setObjectName("rbTriggerOff");
    rbTrigRise = new QRadioButton("rising", trig);
    rbTrigRise->setObjectName("rbTrigRise");
    rbTrigFall = new QRadioButton("falling", trig);
    rbTrigFall->setObjectName("rbTrigFall");
    edTrigLev = new QLineEdit(trig);
    edTrigLev->setObjectName("edTrigLev");
    edTrigLev->setReadOnly(true);
    edTrigLev->setText("0 Pa");
    edTrigLev->setToolTip("click into the scope to set the trigger level");
    edTrigLev->setMaximumWidth(110);
    // The sign alone selects the button: above zero rising, below zero falling, zero off.
    const int trigger = Capture().CurrentPassSettings().TriggerMode;
    (trigger > 0 ? rbTrigRise : trigger < 0 ? rbTrigFall : rbTriggerOff)->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{rbTriggerOff, rbTrigRise, rbTrigFall, edTrigLev})
        tl->addWidget(w);
    for (QRadioButton* b : {rbTriggerOff, rbTrigRise, rbTrigFall})
        QObject::connect(b, &QRadioButton::clicked, trig, [this] { rbTrigRiseClick(); });
    // Setting a button checked does not emit clicked, so the handler is called by hand to give the
    // level field its matching colour.
    rbTrigRiseClick();
    return trig;
}

// Serves all three trigger buttons and reads their state instead of being told which one was
// clicked.
void ScopePage::rbTrigRiseClick() {
    const bool edge = rbTrigRise->isChecked() || rbTrigFall->isChecked();
    QPalette pal = edTrigLev->palette();
    // With the trigger off, the level field takes the button colour and so looks inactive; its
    // text and the stored level remain.
    pal.setColor(QPalette::Base, edge ? QApplication::palette().color(QPalette::Base)
                                      : QApplication::palette().color(QPalette::Button));
    edTrigLev->setPalette(pal);
    // Stored before the new mode is published below. Each click on an edge button sets the count
    // to 2 again, even if that edge was already chosen; "off" leaves it alone.
    if (edge) Capture().SkipCaptures.store(2);
    const int mode = rbTrigRise->isChecked() ? 1 : rbTrigFall->isChecked() ? -1 : 0;
    Capture().UpdatePassSettings([mode](PassSettings& s) { s.TriggerMode = mode; });
}

void ScopePage::chScopeMouseDown(Qt::MouseButton button, int y) {
    // The right button is left out; any other button sets the level.
    if (button == Qt::RightButton) return;
    const ChartAxis& left = chScope->LeftAxis();
    const double level = left.CalcPosPoint(y);
    // A click above or below the axis range is ignored, while the limits themselves still count as
    // valid levels.
    if (level < left.Minimum() || level > left.Maximum()) return;
    std::string s;
    FloatToStrTrimmed(5, s, level);
    edTrigLev->setText(QString::fromStdString(s) + " Pa");
    // The settings receive the unshortened level, not the number parsed back from the field. It is
    // stored in every trigger mode, so a level can be picked before an edge is chosen.
    Capture().UpdatePassSettings([level](PassSettings& s) { s.TriggerLevel = level; });
}

KChartView* ScopePage::Chart(ChartRole role) const {
    // Other roles give a null pointer, which the caller has to expect.
    return role == ChartRole::Scope ? chScope : nullptr;
}

void ScopePage::FillCharts(TLiveViewTargets& t) const {
    t.chScope = chScope;
}

void ScopePage::ReadOptions(TLiveViewOptions& o) const {
    o.AutoScope = cbAutoScope->isChecked();
}

namespace {

// The captured samples, trigger at sample 96 (0 ms at every rate), at most about 4000 points.
void DrawScope(TLiveViews& v, const TLivePassResults& R) {
    const TLiveViewTargets& T = v.T;
    ChartSeries* s = T.S(SeriesRole::Scope);
    const std::size_t n = R.Scope.size();
    // Integer division sets the stride: 10000 samples give k = 2 and 5000 points, while 7999
    // samples keep k = 1 and all their points. Samples in between are dropped, not averaged, so
    // the peak is taken over the drawn points.
    const std::size_t k = std::max<std::size_t>(1, n / 4000);
    double largest = 0.0;
    if (s != nullptr) {
        // Rounds up to match the loops, which start at sample 0: 10001 samples with k = 2 make
        // 5001 points.
        const std::size_t points = (n + k - 1) / k;
        // At 48000 Hz this is -96 * 1000 / 48000 = -2 ms. It depends on the sample rate alone, so
        // a changed rate leads to a rebuild. The exact comparison below works because the rebuild
        // computes its first x with the same arithmetic.
        const double x0 = -96.0 * 1000.0 / R.SampleRate;
        if (s->Count() == points && points > 0 && s->XValue(0) == x0) {
            for (std::size_t i = 0, j = 0; i < n; i += k, ++j) {
                s->SetYValue(j, R.Scope[i]);
                largest = std::max(largest, std::fabs(R.Scope[i]));
            }
        } else {
            // An empty capture also lands here, and replacing with empty arrays clears the old
            // trace.
            DataArray xs, ys;
            xs.reserve(points);
            ys.reserve(points);
            for (std::size_t i = 0; i < n; i += k) {
                xs.push_back((static_cast<double>(i) - 96.0) * 1000.0 / R.SampleRate);
                ys.push_back(R.Scope[i]);
                largest = std::max(largest, std::fabs(R.Scope[i]));
            }
            s->Replace(xs, ys);
        }
    }
    // An empty capture gets a level far below any real one, which sets it apart from silence with
    // its peak of 0. The value must be in place before the auto-scaling that follows.
    v.Scaler.ScopePeakLevel = n > 0 ? largest : -1e20;
    if (v.O.AutoScope && T.chScope != nullptr) v.Scaler.AutoScaleScope(T.chScope->LeftAxis());
    ChartSeries* zero = T.S(SeriesRole::ScopeZero);
    if (zero != nullptr && T.chScope != nullptr) {
        // Read after the auto-scaling, so the marker follows the new limits. It reaches five times
        // beyond them: an axis from -1 to 1 gives a line from -5 to 5, which fills the full height
        // of the plot.
        const double y0 = 5.0 * T.chScope->LeftAxis().Minimum(), y1 = 5.0 * T.chScope->LeftAxis().Maximum();
        // The marker lies in the chart's cached layer: rewritten only when it changes, so that a pass
        // redraws just the trace over that layer.
        const bool same = zero->Count() == 2 && zero->XValue(0) == -0.0001 && zero->YValue(0) == y0 &&
                          zero->XValue(1) == 0.0001 && zero->YValue(1) == y1 && zero->PenWidth() == 3 &&
                          zero->Color() == kTraceRed;
        // Width and colour are part of the comparison, so a marker restyled elsewhere gets its own
        // look back.
        if (!same) {
            zero->Clear();
            zero->SetPenWidth(3);
            zero->SetColor(kTraceRed);
            zero->Add(-0.0001, y0);
            zero->Add(0.0001, y1);
        }
    }
}

} // namespace

// A const object at namespace scope has internal linkage by default; this prior extern declaration
// lets other source files link to it.
extern const PageInfo kScopePageInfo;
// Being constinit, the table is ready before any dynamic initialization, whatever the order of the
// source files. As an example of its capture rule, a 50 ms span at 48000 Hz gives 0.0012 * 50 *
// 48000 + 96 = 2976 samples.
constinit const PageInfo kScopePageInfo{
    .Kind = Page::Scope,
    .Caption = "Oscilloscope",
    .MeasMode = 1,
    .MainChart = &TLiveViewTargets::chScope,
    .Save2Caption = "",
    .Menus =
        [](PageMenus& m, const PageMenuInputs& in) {
            m.Scopethicktrace1 = true;
            m.whitescope = true;
            m.Generator1 = !in.toneSetActive;
            m.WhiteBackgroundforFR1 = false;
        },
    .Capture =
        [](PageCaptureSettings& s, const PageChangeInputs& in) {
            // 1.2 times the displayed span (the axis counts milliseconds) plus 96 samples.
            s.captureLength = static_cast<int>(RoundToInt(0.0012 * in.scopeAxisMaxMs * in.sampleRate + 96));
            s.syncCapture = false;
        },
    .Prompt =
        [](int, bool) {
            return SourcePrompt{"Monitor ANY sounds", 0xFFFFFF};
        },
    .Draw = DrawScope,
    .Make = [](const PageHost& host) -> std::unique_ptr<LivePage> {
        // Ownership of the new page passes to the caller.
        return std::make_unique<ScopePage>(host);
    },
};

} // namespace kel
