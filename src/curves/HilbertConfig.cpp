/*
 * Runs the dialog in which a response is given tails below and above chosen limits, so that a
 * phase can be derived from it. SetCurve must come before the window is shown, because showing it
 * loads the boxes, sets the scale and draws. After that the boxes write into tails_, which does
 * the calculation, and the handlers redraw what depends on the change: limits and slopes redraw
 * tails and derived phase, delay and inversion the phase alone. The ok button closes the window
 * only if tails_ accepts.
 */
#include "curves/HilbertConfig.h"

#include "dsp/RateConfig.h"
#include "io/DataMathText.h"
#include "widgets/ChartSeries.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "widgets/NumberBoxWidth.h"
#include "widgets/UseHTMLHelp.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

TEditRealSpin* NewSpin(QWidget* parent, const char* name, const QString& units, double lo, double hi,
                       StepModeT mode) {
    auto* s = new TEditRealSpin(parent);
    s->setObjectName(name);
    s->SetUnits(units);
    s->SetMinValue(lo);
    s->SetMaxValue(hi);
    s->SetStepMode(mode);
    s->setFixedWidth(110);
    // The limits are read to many digits ("478.47366 [Hz]"): the box shows the whole value.
    FitNumberBox(*s);
    return s;
}

ChartSeries* NewSeries(KChartView* c, const QColor& color, int width, Qt::PenStyle style, bool right) {
    ChartSeries& s = c->AddSeries(SeriesStyle::Line);
    s.SetColor(color);
    s.SetPenWidth(width);
    s.SetPenStyle(style);
    s.SetShowInLegend(false);
    if (right) s.SetVertAxis(VertAxis::Right);
    return &s;
}

} // namespace

// The chart is built before the controls because their handlers draw into its series and the focus
// handler tests graph_.
THilbertConfig::THilbertConfig(QWidget* parent) : QDialog(parent) {
    setObjectName("THilbertConfig");
    setWindowTitle("Define Response Tails");
    setMinimumSize(668, 392);
    resize(820, 500);

    auto* col = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    QMenu* scale = bar->addMenu("Scale");
    scale->setObjectName("Scale1");
    QAction* vc = scale->addAction("Vertical Center");
    vc->setObjectName("VerticalCenter1");
    connect(vc, &QAction::triggered, this, [this] { VerticalCenter1Click(); });
    col->setMenuBar(bar);

    col->addWidget(BuildGraph(), 1);
    col->addLayout(BuildControls());
    ersLowerSlope_->SetRealValue(tails_.LowerSlope);
    // The box shows the upper slope with the opposite sign to tails_: a stored 12 dB/oct reads
    // -12.
    ersUpperSlope_->SetRealValue(-tails_.UpperSlope);
}

// Levels in dB use the left axis and phases the right one. The left range is not set here, since
// SetVerticalCentre does that once the curve is known.
KChartView* THilbertConfig::BuildGraph() {
    graph_ = new KChartView(this);
    graph_->setObjectName("Graph");
    graph_->SetLegendVisible(false);
    graph_->BottomAxis().SetLogarithmic(true);
    graph_->BottomAxis().SetAutomatic(false);
    graph_->BottomAxis().SetMinMax(5.0, 40000.0);
    graph_->BottomAxis().SetTitle("Frequency [Hz]");
    graph_->LeftAxis().SetAutomatic(false);
    graph_->LeftAxis().SetTitle("[dB]");
    graph_->RightAxis().SetAutomatic(false);
    graph_->RightAxis().SetMinMax(-180.0, 180.0);
    graph_->RightAxis().SetIncrement(45.0);
    graph_->RightAxis().SetTitle("Phase [deg]");
    graph_->RightAxis().SetVisible(true);
    graph_->setMinimumSize(400, 220);
    magSeries_ = NewSeries(graph_, Qt::red, 2, Qt::SolidLine, false);
    origPhaseSeries_ = NewSeries(graph_, Qt::red, 1, Qt::DotLine, true);
    origPhaseSeries_->SetActive(false);
    upperTail_ = NewSeries(graph_, Qt::blue, 2, Qt::SolidLine, false);
    lowerTail_ = NewSeries(graph_, Qt::blue, 2, Qt::SolidLine, false);
    derivedSeries_ = NewSeries(graph_, QColor(0, 160, 0), 1, Qt::DotLine, true);

    readout_ = new QLabel(graph_);
    readout_->setObjectName("ReadoutHint");
    readout_->setStyleSheet("background-color: #ffff00; color: black; padding: 1px 3px;");
    readout_->setMaximumWidth(200);
    readout_->hide();
    ReadoutTimer = new QTimer(this);
    // Each mouse move starts the timer again, so the readout vanishes one second after the last
    // move, not the first.
    ReadoutTimer->setSingleShot(true);
    ReadoutTimer->setInterval(1000);
    connect(ReadoutTimer, &QTimer::timeout, readout_, &QLabel::hide);
    connect(graph_, &KChartView::MouseMove, this,
            [this](int x, int y, Qt::KeyboardModifiers) { GraphMouseMove(x, y); });
    connect(graph_, &KChartView::MouseDown, this,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) { GraphMouseDown(x, y); });
    connect(graph_, &KChartView::MouseLeave, readout_, &QLabel::hide);
    return graph_;
}

// Creates the boxes and connects them; the caller puts the returned grid into the window's layout.
// The handlers are set last, when all the widgets they read exist.
QGridLayout* THilbertConfig::BuildControls() {
    auto* grid = new QGridLayout;
    ersLowerF_ = NewSpin(this, "ersLowerF", "Hz", 1.0, 200000.0, smLog);
    ersUpperF_ = NewSpin(this, "ersUpperF", "Hz", 1.0, 200000.0, smLog);
    ersLowerSlope_ = NewSpin(this, "ersLowerSlope", "dB/oct", 0.0, 96.0, smIntRound);
    // The box takes positive values, but ersLowerSlopeValChange puts them back to 0.
    ersUpperSlope_ = NewSpin(this, "ersUpperSlope", "dB/oct", -96.0, 96.0, smIntRound);
    ersDelayHP_ = NewSpin(this, "ersDelayHP", "in", -100000.0, 100000.0, smReal);
    ersDelayOP_ = NewSpin(this, "ersDelayOP", "in", -100000.0, 100000.0, smReal);
    invertHP_ = new QCheckBox("invert", this);
    invertHP_->setObjectName("InvertHP");
    label5_ = new QToolButton(this);
    label5_->setObjectName("Label5");
    label5_->setText("delay by:");
    label5_->setAutoRaise(true);
    label5_->setToolTip("click: no delay");
    showOrigP_ = new QCheckBox("show orig phase", this);
    showOrigP_->setObjectName("ShowOrigP");
    invertOP_ = new QCheckBox("inverted", this);
    invertOP_->setObjectName("InvertOP");
    delayOP_ = new QLabel("delayed by", this);
    delayOP_->setObjectName("delayOP");
    ok_ = new QPushButton("ok", this);
    ok_->setObjectName("BitBtn1");
    help_ = new QPushButton("Help", this);
    help_->setObjectName("BitBtn2");

    grid->addWidget(new QLabel("lower limit", this), 0, 0);
    grid->addWidget(ersLowerF_, 0, 1);
    grid->addWidget(new QLabel("lower slope", this), 1, 0);
    grid->addWidget(ersLowerSlope_, 1, 1);
    grid->addWidget(new QLabel("upper limit", this), 0, 2);
    grid->addWidget(ersUpperF_, 0, 3);
    grid->addWidget(new QLabel("upper slope", this), 1, 2);
    grid->addWidget(ersUpperSlope_, 1, 3);
    grid->addWidget(new QLabel("derived phase:", this), 0, 4);
    grid->addWidget(invertHP_, 0, 5);
    grid->addWidget(label5_, 1, 4);
    grid->addWidget(ersDelayHP_, 1, 5);
    grid->addWidget(ok_, 0, 7);
    grid->addWidget(help_, 1, 7);
    // The loaded phase's own line below.
    grid->addWidget(showOrigP_, 2, 0, 1, 2);
    grid->addWidget(invertOP_, 2, 2);
    grid->addWidget(delayOP_, 2, 4);
    grid->addWidget(ersDelayOP_, 2, 5);
    grid->setColumnStretch(6, 1);

    ersLowerF_->EditReal()->OnValChange = [this](TEditReal*, double) { ersLowerFValChange(); };
    ersUpperF_->EditReal()->OnValChange = [this](TEditReal*, double) { ersLowerFValChange(); };
    ersLowerSlope_->EditReal()->OnValChange = [this](TEditReal*, double) { ersLowerSlopeValChange(); };
    ersUpperSlope_->EditReal()->OnValChange = [this](TEditReal*, double) { ersLowerSlopeValChange(); };
    ersDelayHP_->EditReal()->OnValChange = [this](TEditReal*, double) { ersDelayHPValChange(); };
    ersDelayOP_->EditReal()->OnValChange = [this](TEditReal*, double) { ShowOrigPClick(); };
    connect(invertHP_, &QCheckBox::clicked, this, [this] { ersDelayHPValChange(); });
    connect(showOrigP_, &QCheckBox::clicked, this, [this] { ShowOrigPClick(); });
    connect(invertOP_, &QCheckBox::clicked, this, [this] { ShowOrigPClick(); });
    connect(label5_, &QToolButton::clicked, this, [this] { Label5Click(); });
    connect(ok_, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(help_, &QPushButton::clicked, this, [] {
        TUseHTMLHelp::SetHelpFile(QDir(QCoreApplication::applicationDirPath()).filePath("Kelvora Help.chm"));
        ShowHelpContext(65);
    });
    // The limit box last in focus takes a frequency clicked on the chart.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (TEditRealSpin* s : {ersLowerF_, ersUpperF_})
            if (now != nullptr && (now == s || s->isAncestorOf(now))) lastLimitBox_ = s;
        // Moving to the chart keeps the remembered box, or a click there could not use it. Focus
        // leaving the application, with now null, keeps it as well; going to any other widget
        // clears it.
        if (now != nullptr && now != graph_ && !graph_->isAncestorOf(now) && now != ersLowerF_ &&
            !ersLowerF_->isAncestorOf(now) && now != ersUpperF_ && !ersUpperF_->isAncestorOf(now))
            lastLimitBox_ = nullptr;
    });
    return grid;
}

THilbertConfig::~THilbertConfig() = default;

// Only stores the data: nothing is drawn until the next show event runs FormShow.
void THilbertConfig::SetCurve(const CurvePoints& C, const QString& FileName) {
    tails_.Curve = C;
    fileName_ = FileName;
}

void THilbertConfig::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

// Starts tails_ from the stored curve and brings the boxes and series in line with it. Both delays
// return to 0 and the derived phase's inversion is unchecked each time the window is shown.
void THilbertConfig::FormShow() {
    graph_->SetTitle(QFileInfo(fileName_).completeBaseName() + " dB and Derived Phase");
    tails_.RateFactor = CurrentRate()->RateFactor;
    // This is a copy because Start works on the object that holds Curve; the points drawn below
    // stay the same whatever it does.
    const CurvePoints c = tails_.Curve;
    tails_.Start(c, fileName_.toStdString());
    ersLowerF_->SetRealValue(tails_.LowF);
    ersUpperF_->SetRealValue(tails_.HighF);
    ersLowerSlope_->SetRealValue(tails_.LowerSlope);
    ersUpperSlope_->SetRealValue(-tails_.UpperSlope);
    ersDelayHP_->SetRealValue(0.0);
    ersDelayOP_->SetRealValue(0.0);
    {
        const QSignalBlocker block(invertHP_);
        invertHP_->setChecked(false);
    }
    magSeries_->Clear();
    origPhaseSeries_->Clear();
    ShowOrigPClick();
    // The start value lies below any real level, so the first point replaces it. An empty curve
    // uses a level of 0 dB instead.
    double top = -1e300;
    for (double m : c.Mag) top = std::max(top, m);
    SetVerticalCentre(VerticalCentreFor(c.Mag.empty() ? 0.0 : top));
    magSeries_->Replace(c.Freq, c.Mag);
    magSeries_->SetActive(true);
    RedrawTails();
}

// Redraws tails and derived phase after a change of limits or slopes. Automatic repainting is off
// while the series are emptied and refilled, so no half-built chart shows and one repaint at the
// end is enough.
void THilbertConfig::RedrawTails() {
    if (tails_.Curve.empty()) {
        // Nothing to restore: the window has no business open.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    graph_->SetAutoRepaint(false);
    lowerTail_->Clear();
    upperTail_->Clear();
    if (const auto t = tails_.LowerTail()) {
        lowerTail_->Add(t->F2, t->M2);
        lowerTail_->Add(t->F1, t->M1);
    }
    if (const auto t = tails_.UpperTail()) {
        upperTail_->Add(t->F1, t->M1);
        upperTail_->Add(t->F2, t->M2);
    }
    // The model has to take in the new limits and slopes before PlotDerivedPhase reads the phase
    // from it.
    tails_.RedrawTails();
    PlotDerivedPhase();
    graph_->SetAutoRepaint(true);
    graph_->Repaint();
}

// The phase may have fewer points than the curve, so the span takes just the first p.size()
// frequencies and both arrays match in length. The ok button is enabled only while there is a
// derived phase.
void THilbertConfig::PlotDerivedPhase() {
    const DataArray p = tails_.PlottedPhase();
    derivedSeries_->Replace(std::span<const double>(tails_.Curve.Freq.data(), p.size()), p);
    ok_->setEnabled(tails_.HasDerivedPhase());
}

// Clearing first means that an unchecked box or an empty phase leaves no old line on the chart.
void THilbertConfig::PlotLoadedPhase() {
    origPhaseSeries_->Clear();
    if (!showOrigP_->isChecked()) return;
    const DataArray p = tails_.LoadedPhase(invertOP_->isChecked(), ersDelayOP_->RealValue());
    if (!p.empty()) origPhaseSeries_->Replace(tails_.Curve.Freq, p);
}

void THilbertConfig::ersLowerFValChange() {
    tails_.LowF = ersLowerF_->RealValue();
    tails_.HighF = std::fabs(ersUpperF_->RealValue());
    RedrawTails();
}

// An upper slope above 0 is put back to 0 before it is read: entering 6 gives 0, while -12 stays.
// For the lower slope only the size counts, not the sign.
void THilbertConfig::ersLowerSlopeValChange() {
    if (ersUpperSlope_->RealValue() >= 0.0) ersUpperSlope_->SetRealValue(0.0);
    tails_.LowerSlope = std::fabs(ersLowerSlope_->RealValue());
    tails_.UpperSlope = UpperSlopeFromBox(ersUpperSlope_->RealValue());
    RedrawTails();
}

// Delay and inversion alter only the phase as plotted, so the tails are not worked out again.
void THilbertConfig::ersDelayHPValChange() {
    tails_.DelayInches = ersDelayHP_->RealValue();
    tails_.Invert = invertHP_->isChecked();
    PlotDerivedPhase();
}

void THilbertConfig::Label5Click() {
    ersDelayHP_->SetRealValue(0.0);
    ersDelayHPValChange();
}

// Also serves the delay box and the inverted check box, and is called by FormShow, so the line's
// points and the visibility of its controls are set in one place.
void THilbertConfig::ShowOrigPClick() {
    const bool on = showOrigP_->isChecked();
    ersDelayOP_->setVisible(on);
    invertOP_->setVisible(on);
    delayOP_->setVisible(on);
    origPhaseSeries_->SetActive(on);
    PlotLoadedPhase();
}

// The view spans 60 dB: a centre of 80 shows 50 to 110 dB.
void THilbertConfig::SetVerticalCentre(int Centre) {
    centre_ = Centre;
    graph_->LeftAxis().SetMinMax(centre_ - 30.0, centre_ + 30.0);
}

void THilbertConfig::VerticalCenter1Click() {
    QInputDialog dlg(this);
    dlg.setWindowTitle("Vertical Center value");
    dlg.setLabelText("Vertical Center value");
    dlg.setInputMode(QInputDialog::IntInput);
    dlg.setIntRange(-30, 200);
    dlg.setIntStep(5);
    dlg.setIntValue(centre_);
    dlg.move(mapToGlobal(QPoint(0, 0)) - QPoint(5, 5));
    connect(&dlg, &QInputDialog::intValueChanged, this, [this](int v) { SetVerticalCentre(v); });
    dlg.exec();
}

// Converts the pixel position to axis values and tests them against the axis limits. The frequency
// is written even when the result is false, so callers use it only after true.
bool THilbertConfig::InsideAxes(int x, int y, double& f) const {
    f = graph_->XScreenToValue(x);
    const double db = graph_->YScreenToValue(y);
    const ChartAxis& b = graph_->BottomAxis();
    const ChartAxis& l = graph_->LeftAxis();
    return f >= b.Minimum() && f <= b.Maximum() && db >= l.Minimum() && db <= l.Maximum();
}

void THilbertConfig::GraphMouseMove(int x, int y) {
    double f = 0.0;
    if (!InsideAxes(x, y, f)) {
        readout_->hide();
        return;
    }
    std::string s;
    FormatSI4(s, f);
    readout_->setText(QString::fromStdString(s) + "Hz");
    readout_->adjustSize();
    const QRect r = graph_->ChartRect();
    // The readout sits in the top right corner of the plot, 5 pixels from its edge. Its width
    // enters the sum, so adjustSize must come first.
    readout_->move(r.right() - 5 - readout_->width(), r.top() + 1);
    readout_->show();
    readout_->raise();
    ReadoutTimer->start();
}

// Puts the clicked frequency into the limit box that last had the focus. A click outside the axes,
// or with no box remembered, does nothing.
void THilbertConfig::GraphMouseDown(int x, int y) {
    double f = 0.0;
    if (lastLimitBox_ == nullptr || !InsideAxes(x, y, f)) return;
    // The cast holds because the focus handler stores only ersLowerF_ or ersUpperF_ here.
    auto* box = static_cast<TEditRealSpin*>(lastLimitBox_);
    box->SetRealValue(f);
    ersLowerFValChange();
}

// If tails_ refuses the settings, the window stays open so they can be changed.
void THilbertConfig::BitBtn1Click() {
    if (!tails_.Accept()) return;
    done(QDialog::Accepted);
}

} // namespace kel
