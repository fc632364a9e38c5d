/*
 * Runs a window that redraws the live frequency response on a chart whose height is computed from
 * its width, so that a decade of frequency and a number of decibels keep a fixed ratio. Live
 * updates are copied into liveF_, liveMag_ and livePhase_ even while the window is hidden, and
 * drawn from those copies when it is visible. Changes of span, aspect, level or window width end
 * in FitChartAspect, while a change of curve sets Refit and lets UpdateGraph do the fitting.
 * Overlay curves are mirrored slot by slot from the shared store. Printing and snapshots paint the
 * same chart.
 */
#include "views3d/IEC263.h"

#include "curves/AddedCurveStore.h"
#include "curves/ChartSnapshot.h"
#include "curves/CurveMaths.h"
#include "curves/OverlayCurves.h"
#include "curves/Printing.h"
#include "features/FeatureHost.h"
#include "widgets/AppMessage.h"
#include "widgets/KChartView.h"
#include "widgets/LogFreqGrid.h"
#include "widgets/SaveFileDialog.h"
#include "widgets/UseHTMLHelp.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <span>

namespace kel {

namespace {

// The help context of the graph.
constexpr int kIecHelpContext = 101;

// Red is in the lowest byte, the reverse of the usual RGB order: 0x0000FF gives pure red and
// 0xFF0000 pure blue.
QColor ColourOfBgr(std::int32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

} // namespace

// Only the error of the plot's height is added to the chart's height. With a decade of 200 px, 40
// dB shown and 25 dB per decade, the plot should be 320 px high; if it is 300 px in a chart of
// 400, the answer is 420. The result 0 means that no fit is possible, and the negated comparisons
// send NaN there too.
int IecFittedHeight(int ChartHeight, double DecadePx, double SpanPx, double SpanDB, double DBPerDecade) {
    if (!(DecadePx >= 2.0) || !(SpanPx >= 2.0) || !(SpanDB > 0.0) || !(DBPerDecade > 0.0)) return 0;
    const double ideal = DecadePx * SpanDB / DBPerDecade;
    const long h = ChartHeight + std::lround(ideal - SpanPx);
    return h >= 1 && h <= 100000 ? static_cast<int>(h) : 0;
}

// Builds the controls first, then the chart, and connects to the host last, so that a live update
// or a resize finds the chart and its series in place. The menu items take their first check marks
// from SpanDB and DBPerDecade, so the defaults in the class decide what is ticked.
TIEC263::TIEC263(FeatureHost& Host, OverlayCurves* Overlays)
    : QMainWindow(nullptr), host_(Host), overlays_(Overlays) {
    setObjectName("IEC263");
    setWindowTitle(" IEC 263 Graph");
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu("File");
    auto named = [](QAction* a, const char* name) {
        a->setObjectName(name);
        return a;
    };
    PrinterSetup1 =
        named(file->addAction("Printer Setup", this, [this] { PrinterSetup1Click(); }), "PrinterSetup1");
    PrintGraph1 = named(file->addAction("Print Graph", this, [this] { PrintGraph1Click(); }), "PrintGraph1");
    Snapshot1 = named(file->addAction("Snapshot", this, [this] { Snapshot1Click(); }), "Snapshot1");
    QMenu* span = bar->addMenu("Span");
    auto* spans = new QActionGroup(this);
    auto spanItem = [&](const char* name, const char* caption, int value) {
        QAction* a = named(span->addAction(caption, this, [this, value] { N60dB1Click(value); }), name);
        a->setCheckable(true);
        a->setChecked(value == SpanDB);
        spans->addAction(a);
        return a;
    };
    N20dB1 = spanItem("N20dB1", "20dB", 20);
    N40dB1 = spanItem("N40dB1", "40dB", 40);
    N60dB1 = spanItem("N60dB1", "60dB", 60);
    QMenu* aspect = bar->addMenu("Aspect");
    auto* aspects = new QActionGroup(this);
    // Comparing doubles for equality works here because the values are the exact constants 10, 25
    // and 50, passed on unchanged.
    auto aspectItem = [&](const char* name, const char* caption, double value) {
        QAction* a =
            named(aspect->addAction(caption, this, [this, value] { N25dBdecade1Click(value); }), name);
        a->setCheckable(true);
        a->setChecked(value == DBPerDecade);
        aspects->addAction(a);
        return a;
    };
    N10dBdecade1 = aspectItem("N10dBdecade1", "10 dB/decade", 10.0);
    N25dBdecade1 = aspectItem("N25dBdecade1", "25dB/decade", 25.0);
    N50dBdecade1 = aspectItem("N50dBdecade1", "50dB/decade", 50.0);
    About1 = named(bar->addAction("Help", this, [this] { About1Click(); }), "About1");

    auto* panel = new QWidget(this);
    setCentralWidget(panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    auto* group = new QGroupBox(panel);
    group->setObjectName("rgCurveSelect");
    auto* radios = new QHBoxLayout(group);
    radios->setContentsMargins(6, 2, 6, 2);
    rbMag = new QRadioButton("Mag", group);
    rbPhase = new QRadioButton("Phase", group);
    rbBoth = new QRadioButton("Both", group);
    // Checked before the signals are connected: the handler uses chTarlo, which does not exist yet
    // at this point.
    rbMag->setChecked(true);
    for (QRadioButton* r : {rbMag, rbPhase, rbBoth}) {
        radios->addWidget(r);
        // A change of choice toggles two buttons, the one released and the one pressed. Acting on
        // the pressed one alone redraws once.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) rgCurveSelectClick();
        });
    }
    row->addWidget(group);
    auto step = [&](const char* name, const QString& text, const QString& hint, bool up) {
        auto* b = new QToolButton(panel);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, up] { sbVUpFRespClick(up); });
        row->addWidget(b);
        return b;
    };
    sbVUpFResp = step("sbVUpFResp", "\u25B2", "move the curve up 5 dB", true);
    sbVDnFResp = step("sbVDnFResp", "\u25BC", "move the curve down 5 dB", false);
    row->addStretch(1);
    column->addLayout(row);

    scroll_ = new QScrollArea(panel);
    scroll_->setObjectName("sbTarlo");
    // The scroll area must not size the chart itself, or it would overwrite the height set by
    // FitChartAspect.
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so that fitting the height never changes the width it was fitted to.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll_, 1);

    chTarlo = new KChartView;
    chTarlo->setObjectName("chTarlo");
    chTarlo->SetLegendVisible(false);
    chTarlo->BottomAxis().SetLogarithmic(true);
    chTarlo->BottomAxis().SetMinMax(20.0, 20000.0);
    chTarlo->BottomAxis().SetTitle("Frequency - Hz");
    chTarlo->LeftAxis().SetMinMax(BottomDB, TopDB);
    chTarlo->LeftAxis().SetIncrement(10.0);
    chTarlo->LeftAxis().SetTitle("SPL - dB");
    chTarlo->RightAxis().SetMinMax(-180.0, 180.0);
    chTarlo->RightAxis().SetIncrement(45.0);
    chTarlo->RightAxis().SetTitle("Phase - deg");
    chTarlo->RightAxis().SetVisible(true);
    chTarlo->RightAxis().SetGridVisible(false);
    InstallLogFreqGrid(*chTarlo, 4);
    chTarlo->resize(680, 400);
    // The chart is created without a parent; the scroll area takes ownership of it here.
    scroll_->setWidget(chTarlo);
    scroll_->viewport()->installEventFilter(this);

    // One entry per overlay slot, so that a slot number indexes these lists and the overlay store
    // alike. SyncMirrors creates the series when a slot comes into use.
    IecMagSeries.assign(AddedCurveSlots, nullptr);
    IecPhaseSeries.assign(AddedCurveSlots, nullptr);
    seDB = &chTarlo->AddSeries(SeriesStyle::Line, "seDB");
    seDB->SetColor(Qt::red);
    seDB->SetPenWidth(2);
    seDB->SetLive(true);
    seDegree = &chTarlo->AddSeries(SeriesStyle::Line, "seDegree");
    seDegree->SetColor(QColor(0, 0, 160));
    seDegree->SetVertAxis(VertAxis::Right);
    seDegree->SetLive(true);
    ApplyAxisColours();

    ChooseSnapshotFile = [this] {
        QString filter = SnapshotDefaultFilter();
        // The dialog writes the filter the user picked back into filter, and that filter supplies
        // the extension when the name was typed without one.
        QString name = ChooseSaveFileName(this, "Save Graph to File", SnapshotFileFilter(), QString(),
                                          QString(), &filter);
        if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += "." + SnapshotFilterExtension(filter);
        return name;
    };
    AskPrinter = [this](QPrinter& p) {
        QPrintDialog d(&p, this);
        return d.exec() == QDialog::Accepted;
    };
    resize(720, 540);

    host_.AddWindow(this);
    host_.OnLiveUpdate([this](const LiveUpdateInfo& info) { UpdateGraph(info); });
    frChart_ = host_.Chart(ChartRole::FrequencyResponse);
    if (frChart_ != nullptr) {
        IECbtn = new QToolButton(frChart_);
        IECbtn->setObjectName("IECbtn");
        IECbtn->setText("IEC");
        IECbtn->setToolTip("IEC 263 graph");
        IECbtn->setCheckable(true);
        IECbtn->setFocusPolicy(Qt::NoFocus);
        IECbtn->setFixedSize(30, 18);
        connect(IECbtn, &QToolButton::clicked, this, [this] { IECbtnClick(); });
        // The button is placed by coordinates inside the host's chart, outside any layout, so it
        // has to be moved whenever the plot rectangle changes.
        connect(frChart_, &KChartView::ChartRectChanged, this, [this] { PlaceButton(); });
        PlaceButton();
        IECbtn->show();
    }
    if (overlays_ != nullptr)
        connect(overlays_, &OverlayCurves::CurvesChanged, this, [this] {
            // Changes made while the window is hidden are skipped; showEvent copies the overlays
            // again when it opens.
            if (isVisible()) SyncMirrors();
        });
}

// frChart_ is a QPointer and turns null if the host's chart is destroyed first. The button, a
// child of that chart, is then already gone and must not be deleted again.
TIEC263::~TIEC263() {
    // The chart goes with the scroll area; the button with the host's chart.
    if (IECbtn != nullptr && frChart_ != nullptr) delete IECbtn;
}

void TIEC263::PlaceButton() {
    if (IECbtn == nullptr || frChart_ == nullptr) return;
    // Top right of the plot, under the thin/thick trace button.
    const QRect r = frChart_->ChartRect();
    // With a plot whose right edge is 600 and top is 10, the button of 30 by 18 pixels goes to x =
    // 568, y = 32.
    IECbtn->move(r.right() - IECbtn->width() - 2, r.top() + 2 + 18 + 2);
    IECbtn->raise();
}

// ---- showing and fitting ------------------------------------------------------------------------

void TIEC263::IECbtnClick() {
    if (isVisible()) {
        hide();
    } else {
        show();
        raise();
        // The window has to be shown before this point, because UpdateGraph, reached through
        // rgCurveSelectClick, draws nothing while it is hidden.
        FitChartAspect();
        rgCurveSelectClick();
    }
    // The button is released at once: it starts a command, it does not hold a state.
    if (IECbtn != nullptr) IECbtn->setChecked(false);
}

void TIEC263::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    FollowViewport();
    SyncMirrors();
}

bool TIEC263::eventFilter(QObject* watched, QEvent* e) {
    // The resize is only observed: the event still goes on to the base class, so the scroll area
    // handles it as usual.
    if (scroll_ != nullptr && watched == scroll_->viewport() && e->type() == QEvent::Resize) FollowViewport();
    return QMainWindow::eventFilter(watched, e);
}

void TIEC263::FollowViewport() {
    // Resizing the chart during a fit may bring another resize of the viewport; the flag stops
    // that from starting a second fit inside the first.
    if (fitting_ || scroll_ == nullptr) return;
    const int w = scroll_->viewport()->width();
    // The width is set before the fit, since the length of a decade, and with it the wanted
    // height, depends on it.
    if (w > 0 && w != chTarlo->width()) chTarlo->resize(w, chTarlo->height());
    FitChartAspect();
}

// Repeats measuring the plot and resizing the chart until the wanted height equals the present
// one, in at most 12 passes. Measuring again after a resize covers a layout that does not follow
// the height pixel for pixel. The result is also false when the passes run out or a fit is already
// running; the chart then keeps the last height it was given.
bool TIEC263::FitChartAspect() {
    Refit = false;
    if (fitting_) return false;
    fitting_ = true;
    bool fitted = false;
    // The chart's own maps give the plot at once; no event is processed while fitting.
    for (int i = 0; i < 12; ++i) {
        const QRect r = chTarlo->ChartRect();
        if (r.width() < 2 || r.height() < 2) break;
        const ChartAxis& b = chTarlo->BottomAxis();
        const ChartAxis& l = chTarlo->LeftAxis();
        // Pixels across the whole axis divided by the decades it covers: 20 to 20000 Hz is three
        // decades, so an axis 600 px long gives 200 px per decade.
        const double decade = std::fabs(b.CalcPosValueF(b.Maximum()) - b.CalcPosValueF(b.Minimum())) /
                              std::log10(b.Maximum() / b.Minimum());
        const double spanPx = std::fabs(l.CalcPosValueF(l.Maximum()) - l.CalcPosValueF(l.Minimum()));
        const int h =
            IecFittedHeight(chTarlo->height(), decade, spanPx, l.Maximum() - l.Minimum(), DBPerDecade);
        if (h <= 0) break;
        if (h == chTarlo->height()) {
            fitted = true;
            break;
        }
        chTarlo->resize(chTarlo->width(), h);
    }
    fitting_ = false;
    return fitted;
}

// ---- the live curve -----------------------------------------------------------------------------

void TIEC263::UpdateGraph(const LiveUpdateInfo& Info) {
    if (Info.MeasMode != 2 || Info.FRLiveFreqs == nullptr || Info.FRLiveMag == nullptr ||
        Info.FRLivePhase == nullptr)
        return;
    // The three arrays are cut to the shortest, so that a frequency is not stored without its
    // magnitude and phase.
    const std::size_t n =
        std::min({Info.FRLiveFreqs->size(), Info.FRLiveMag->size(), Info.FRLivePhase->size()});
    if (n < 2) return;
    // Copied rather than referenced, because the curve is drawn again later, when the window opens
    // or another curve is chosen, without a new update.
    liveF_.assign(Info.FRLiveFreqs->begin(), Info.FRLiveFreqs->begin() + static_cast<std::ptrdiff_t>(n));
    liveMag_.assign(Info.FRLiveMag->begin(), Info.FRLiveMag->begin() + static_cast<std::ptrdiff_t>(n));
    livePhase_.assign(Info.FRLivePhase->begin(), Info.FRLivePhase->begin() + static_cast<std::ptrdiff_t>(n));
    UpdateGraph();
}

void TIEC263::UpdateGraph() {
    if (!isVisible()) return;
    RepaintGate gate(*chTarlo);
    // Both series are emptied first, so a curve that is not selected, or one with fewer than two
    // points stored, leaves nothing behind.
    seDB->Clear();
    seDegree->Clear();
    if (liveF_.size() >= 2) {
        if (!rbPhase->isChecked()) seDB->Replace(liveF_, liveMag_);
        if (!rbMag->isChecked()) seDegree->Replace(liveF_, livePhase_);
    }
    // FitChartAspect clears the flag, so ordinary live updates do not pay for a fit. It starts out
    // true, which makes the first visible update fit the chart.
    if (Refit) {
        FitChartAspect();
        ApplyAxisColours();
    }
}

void TIEC263::ApplyAxisColours() {
    // Labels of the axis not shown are drawn in the background colour: hidden, room and grid kept.
    const QColor hidden = chTarlo->BackgroundColor();
    // With "Both" chosen neither of the other two buttons is checked, so both flags come out true.
    const bool mag = !rbPhase->isChecked(), phase = !rbMag->isChecked();
    chTarlo->LeftAxis().SetLabelColor(mag ? QColor(Qt::black) : hidden);
    chTarlo->LeftAxis().SetTitleColor(mag ? QColor(Qt::black) : hidden);
    chTarlo->RightAxis().SetLabelColor(phase ? QColor(Qt::black) : hidden);
    chTarlo->RightAxis().SetTitleColor(phase ? QColor(Qt::black) : hidden);
    seDB->SetActive(mag);
    seDegree->SetActive(phase);
}

void TIEC263::rgCurveSelectClick() {
    // Set before UpdateGraph, which acts on it. If the window is hidden, the flag stays set until
    // the next update that finds it visible.
    Refit = true;
    ApplyAxisColours();
    UpdateGraph();
    chTarlo->Repaint();
}

void TIEC263::SyncMirrors() {
    if (overlays_ == nullptr) return;
    const AddedCurveStore& st = overlays_->Store();
    RepaintGate gate(*chTarlo);
    const int width = AddedTraceWidth(overlays_->ThickTraces);
    for (std::size_t s = 0; s < IecMagSeries.size(); ++s) {
        const TAddedCurve& c = st.AddedCurves[s];
        // References to the list entries, so that creating or removing a series below also updates
        // the list.
        ChartSeries*& mag = IecMagSeries[s];
        ChartSeries*& ph = IecPhaseSeries[s];
        // A released slot gives up its series, and both pointers are cleared so that later use of
        // the slot creates a new pair.
        if (!c.AddedUsed) {
            if (mag != nullptr) chTarlo->RemoveSeries(mag);
            if (ph != nullptr) chTarlo->RemoveSeries(ph);
            mag = ph = nullptr;
            continue;
        }
        // The two series of a slot are created and removed together, so testing the magnitude
        // pointer is enough for both.
        if (mag == nullptr) {
            mag = &chTarlo->AddSeries(SeriesStyle::Line);
            ph = &chTarlo->AddSeries(SeriesStyle::Line);
            ph->SetVertAxis(VertAxis::Right);
            ph->SetPenStyle(Qt::DotLine);
        }
        const QColor col = ColourOfBgr(c.AddedColor);
        mag->SetColor(col);
        mag->SetPenWidth(width);
        mag->Replace(c.AddedSeries.X, c.AddedSeries.Y);
        mag->SetActive(c.AddedSeries.Active);
        ph->SetColor(col);
        ph->Replace(c.AddedPhaseSeries.X, c.AddedPhaseSeries.Y);
        ph->SetActive(c.AddedPhaseSeries.Active);
    }
}

// ---- menus and buttons --------------------------------------------------------------------------

void TIEC263::N60dB1Click(int Span) {
    SpanDB = Span;
    for (QAction* a : {N20dB1, N40dB1, N60dB1})
        a->setChecked(a == (Span == 20 ? N20dB1 : Span == 60 ? N60dB1 : N40dB1));
    // The top level stays and the bottom moves: with a top of 100 dB, a span of 60 shows 40 to
    // 100.
    BottomDB = TopDB - SpanDB;
    chTarlo->LeftAxis().SetMinMax(BottomDB, TopDB);
    FitChartAspect();
    // The second call continues from the height the first one reached, which gives a fit that has
    // not settled 12 more passes. A settled one ends on its first pass.
    FitChartAspect();
}

void TIEC263::N25dBdecade1Click(double PerDecade) {
    // More decibels per decade make a lower chart: with a decade of 200 px and a span of 40 dB,
    // the plot is 800 px high at 10 dB per decade, 320 at 25 and 160 at 50.
    DBPerDecade = PerDecade;
    N10dBdecade1->setChecked(PerDecade == 10.0);
    N25dBdecade1->setChecked(PerDecade == 25.0);
    N50dBdecade1->setChecked(PerDecade == 50.0);
    FitChartAspect();
    FitChartAspect();
}

// Lowering the axis limits moves the curve up on the screen: from 60 to 100 dB, one press of the
// up button gives 55 to 95.
void TIEC263::sbVUpFRespClick(bool Up) {
    // The window moves by 5 dB and keeps the span chosen in the menu.
    TopDB += Up ? -5 : 5;
    BottomDB = TopDB - SpanDB;
    chTarlo->LeftAxis().SetMinMax(BottomDB, TopDB);
    FitChartAspect();
}

// ---- output -------------------------------------------------------------------------------------

QPrinter& TIEC263::Printer() {
    // Created on first use and then kept, so what is chosen in the page setup still applies when
    // the graph is printed later.
    if (!printer_) printer_ = MakePrinter ? MakePrinter() : std::make_unique<QPrinter>();
    return *printer_;
}

void TIEC263::PrinterSetup1Click() {
    QPageSetupDialog d(&Printer(), this);
    d.exec();
}

bool TIEC263::PrintTo(QPrinter& P) {
    SnapshotContent c;
    c.Chart = chTarlo;
    return PrintPicture(P, SnapshotPictureSize(c), [&](QPainter& p) { PaintSnapshot(p, c); });
}

void TIEC263::PrintGraph1Click() {
    QPrinter& p = Printer();
    // A cancelled dialog ends the command without a message. With no AskPrinter set, printing goes
    // ahead without asking.
    if (AskPrinter && !AskPrinter(p)) return;
    if (!PrintTo(p)) ShowAppMessage("The printer could not start the page.");
}

bool TIEC263::SaveSnapshot(const QString& FileName, QString& Why) {
    SnapshotContent c;
    c.Chart = chTarlo;
    // Falls back to 96 dots per inch when the window has no screen to ask.
    const double dpi = screen() != nullptr ? screen()->logicalDotsPerInchY() : 96.0;
    return WriteSnapshot(c, FileName, SnapshotKind::Unknown, dpi, Why);
}

void TIEC263::Snapshot1Click() {
    const QString name = ChooseSnapshotFile ? ChooseSnapshotFile() : QString();
    // An empty name, from a cancelled dialog or from no ChooseSnapshotFile being set, ends the
    // command silently; a failed write shows the reason returned in why.
    if (name.isEmpty()) return;
    QString why;
    if (!SaveSnapshot(name, why)) ShowAppMessage(why);
}

void TIEC263::About1Click() {
    // This request only: the other windows keep the program's help file.
    const QString before = TUseHTMLHelp::HelpFile();
    TUseHTMLHelp::SetHelpFile(QDir(QCoreApplication::applicationDirPath()).filePath("Kelvora Help.chm"));
    ShowHelpContext(kIecHelpContext);
    TUseHTMLHelp::SetHelpFile(before);
}

} // namespace kel
