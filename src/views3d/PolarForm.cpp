/*
 * Runs one window that shows either the polar response of the added curves or a level-compression
 * map, chosen by LevelCompressionMode. Handlers change Settings, Compression or the shared rate
 * configuration and call Redraw, which computes the plot into bitmap_ and a status text into
 * reason_. The paint box then calls PaintPicture, which draws the frame around that stored bitmap;
 * snapshot and print use PaintPicture too. PolarViewActive lets curve changes trigger a redraw
 * while a picture is up, and PolarTooFewCurves blocks Redraw until the window has put itself away.
 */
#include "views3d/PolarForm.h"
#include "views3d/PaintText.h"

#include "curves/ChartSnapshot.h"
#include "curves/OverlayCurves.h"
#include "curves/Printing.h"
#include "dsp/RateConfig.h"
#include "features/FeatureHost.h"
#include "views3d/ColorScale.h"
#include "views3d/CompressionRender.h"
#include "widgets/AppMessage.h"
#include "widgets/SaveFileDialog.h"
#include "widgets/TitleEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kel {

// The paint box: frame, plot bitmap and caption; its resize recomputes the picture.
class TPolarPaintBox : public QWidget {
public:
    TPolarPaintBox(TPolarForm& Form, QWidget* parent) : QWidget(parent), form_(Form) {
        setObjectName("pbPolar");
        // With this attribute Qt does not clear the background first, so PaintPicture has to cover
        // the whole widget, or old pixels stay on screen.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        form_.PaintPicture(p);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // The bitmap in hand was computed for the old size. The flag stays set until Redraw has
        // computed one for the new size.
        form_.PolarResized = true;
        form_.PlaceControls();
        // While the window is hidden the computation is left out, because the show event draws the
        // picture anyway.
        if (form_.isVisible()) form_.Redraw();
    }

private:
    TPolarForm& form_;
};

namespace {

using views3d::NewButton;

} // namespace

// Order matters here: menus, paint box and buttons have to exist before ApplyControlVisibility
// runs near the end, since it dereferences them without checks. The QObject children belong to
// their Qt parents, so the raw pointers are not deleted here.
TPolarForm::TPolarForm(FeatureHost& Host, OverlayCurves& Overlays)
    : QMainWindow(nullptr), host_(Host), overlays_(Overlays),
      source_(std::make_unique<AddedCurveSource>(Overlays.Store())) {
    setObjectName("PolarForm");
    setWindowTitle("Polar Frequency Response");
    // The colour scale exists before any view draws with it.
    FillColorTable();
    Settings.MaxFreq = MaxFreqB();

    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu("File");
    Title1 = file->addAction("Title", this, [this] { Title1Click(); });
    Title1->setObjectName("Title1");
    Snapshot1 = file->addAction("Snapshot", this, [this] { Snapshot1Click(); });
    Snapshot1->setObjectName("Snapshot1");
    Print1 = file->addAction("Print", this, [this] { Print1Click(); });
    Print1->setObjectName("Print1");
    PolarType1 = bar->addAction("Polar Type", this, [this] { PolarType1Click(); });
    PolarType1->setObjectName("PolarType1");
    Contours1 = bar->addAction("Contours", this, [this] { Contours1Click(); });
    Contours1->setObjectName("Contours1");
    Contours1->setCheckable(true);
    // Setting a check mark from code does not emit triggered, so Contours1Click does not run; this
    // mark has to agree with the default of Settings.Contours.
    Contours1->setChecked(false);
    Density1 = bar->addMenu("Density");
    Density1->setObjectName("Density1");
    // An action group is exclusive by default, so choosing one density clears the mark of the
    // other.
    auto* group = new QActionGroup(this);
    auto density = [&](const char* name, const char* caption, double value) {
        QAction* a = Density1->addAction(caption, this, [this, value] { Low1Click(value); });
        a->setObjectName(name);
        a->setCheckable(true);
        // Exact comparison works because 0.5, 1.0 and 2.0 have exact binary forms. The entry
        // matching the default density starts out checked.
        a->setChecked(value == Settings.Density);
        group->addAction(a);
        return a;
    };
    Low1 = density("Low1", "Low", 0.5);
    Mid1 = density("Mid1", "Mid", 1.0);
    High1 = density("High1", "High", 2.0);

    // The level-compression map's menus.
    auto named = [](QAction* a, const char* name) {
        a->setObjectName(name);
        return a;
    };
    SPLorW = bar->addMenu("Plot vs(dBSPL)");
    SPLorW->setObjectName("SPLorW");
    dBSPL1 = named(SPLorW->addAction("dB SPL", this, [this] { dBSPL1Click(); }), "dBSPL1");
    // The number is the load in ohms that PlotVsDriveClick stores; 0 stands for the volts axis,
    // which needs no load.
    Voltsrms1 = named(SPLorW->addAction("Volts rms", this, [this] { PlotVsDriveClick(0); }), "Voltsrms1");
    Wat4ohm1 = named(SPLorW->addAction("Watts (4 ohm)", this, [this] { PlotVsDriveClick(4); }), "Wat4ohm1");
    Wat8ohm1 = named(SPLorW->addAction("Watts (8 ohm)", this, [this] { PlotVsDriveClick(8); }), "Wat8ohm1");
    CompContour = bar->addMenu("Contour (off))");
    CompContour->setObjectName("CompContour");
    cont1dB = named(CompContour->addAction("1 dB", this, [this] { ContourClick(1.0); }), "cont1dB");
    ContHalfdB = named(CompContour->addAction("0.5 dB", this, [this] { ContourClick(0.5); }), "ContHalfdB");
    ContOff = named(CompContour->addAction("Off", this, [this] { ContourClick(-1.0); }), "ContOff");
    Options1 = bar->addMenu("Options");
    Options1->setObjectName("Options1");
    ForceMonotonic1 = named(Options1->addAction("Force Monotonic", this, [this] { ForceMonotonic1Click(); }),
                            "ForceMonotonic1");
    ForceMonotonic1->setCheckable(true);
    // As with the contours entry, the handler does not run here, so this mark has to agree with
    // the default of Compression.ForceMonotonic.
    ForceMonotonic1->setChecked(true);
    Fileselect1 = named(bar->addAction("Select File", this, [this] { Fileselect1Click(); }), "Fileselect1");

    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    setCentralWidget(panel);
    // The paint box is created before the buttons, so these later siblings of the same panel lie
    // above it. Created after them, it would cover them.
    pbPolar_ = new TPolarPaintBox(*this, panel);
    auto* fill = new QVBoxLayout(panel);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(pbPolar_);

    // The buttons are in no layout; PlaceControls moves them by hand over the margins of the plot.
    sbAngleCollapse = NewButton(panel, "sbAngleCollapse", "+", "wider angle span");
    sbAngleExpand = NewButton(panel, "sbAngleExpand", "-", "narrower angle span");
    sbDBCollapse = NewButton(panel, "sbDBCollapse", "-", "smaller dB range");
    sbDBExpand = NewButton(panel, "sbDBExpand", "+", "larger dB range");
    sbStartFreqDown = NewButton(panel, "sbStartFreqDown", "<", "lower start frequency");
    sbStartFreqUp = NewButton(panel, "sbStartFreqUp", ">", "higher start frequency");
    sbStopFreqDown = NewButton(panel, "sbStopFreqDown", "<", "lower stop frequency");
    sbStopFreqUp = NewButton(panel, "sbStopFreqUp", ">", "higher stop frequency");
    btnRotCCW = NewButton(panel, "btnRotCCW", "\u21BA", "rotate +15\u00B0");
    btnRotCW = NewButton(panel, "btnRotCW", "\u21BB", "rotate -15\u00B0");
    btnCylLFDn = NewButton(panel, "btnCylLFDn", "v", "lower start frequency");
    btnCylLFUp = NewButton(panel, "btnCylLFUp", "^", "higher start frequency");
    btnCylHFDn = NewButton(panel, "btnCylHFDn", "v", "lower stop frequency");
    btnCylHFUp = NewButton(panel, "btnCylHFUp", "^", "higher stop frequency");
    sbSPLup = NewButton(panel, "sbSPLup", "^", "move the dB SPL window up");
    sbSPLdn = NewButton(panel, "sbSPLdn", "v", "move the dB SPL window down");
    connect(sbSPLup, &QToolButton::clicked, this, [this] { sbSPLupClick(); });
    connect(sbSPLdn, &QToolButton::clicked, this, [this] { sbSPLdnClick(); });
    stRot = new QLabel(panel);
    stRot->setObjectName("stRot");
    connect(sbAngleCollapse, &QToolButton::clicked, this, [this] { sbAngleCollapseClick(); });
    connect(sbAngleExpand, &QToolButton::clicked, this, [this] { sbAngleExpandClick(); });
    connect(sbDBCollapse, &QToolButton::clicked, this, [this] { sbDBCollapseClick(); });
    connect(sbDBExpand, &QToolButton::clicked, this, [this] { sbDBExpandClick(); });
    // The flat views and the perspective view have their own pairs of frequency buttons at
    // different places. Both pairs lead to the same handler, and ApplyControlVisibility shows one
    // pair at a time.
    for (QToolButton* b : {sbStartFreqDown, btnCylLFDn})
        connect(b, &QToolButton::clicked, this, [this] { sbStartFreqDownClick(); });
    for (QToolButton* b : {sbStartFreqUp, btnCylLFUp})
        connect(b, &QToolButton::clicked, this, [this] { sbStartFreqUpClick(); });
    for (QToolButton* b : {sbStopFreqDown, btnCylHFDn})
        connect(b, &QToolButton::clicked, this, [this] { sbStopFreqDownClick(); });
    for (QToolButton* b : {sbStopFreqUp, btnCylHFUp})
        connect(b, &QToolButton::clicked, this, [this] { sbStopFreqUpClick(); });
    connect(btnRotCCW, &QToolButton::clicked, this, [this] { btnRotCCWClick(); });
    connect(btnRotCW, &QToolButton::clicked, this, [this] { btnRotCWClick(); });

    // After the too-few-curves message the window puts itself away shortly.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
    Timer1->setSingleShot(true);
    // The window is hidden from the event loop, after the timeout handler has returned. The flag
    // is cleared after hide, so a Redraw caused by the hiding is still refused.
    connect(Timer1, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                hide();
                PolarTooFewCurves = false;
            },
            Qt::QueuedConnection);
    });

    setMinimumSize(PolarMinWindowSize, PolarMinWindowSize);
    resize(700, 560);
    ApplyControlVisibility();

    // Every change of the overlays is followed while a picture is up; a burst of changes redraws once.
    connect(&Overlays, &OverlayCurves::CurvesChanged, this, [this] {
        if (!PolarViewActive || redrawQueued_) return;
        // The first change of a burst queues the call and the others return above: five changes in
        // a row give one redraw. The flag is cleared before the redraw, so a change arriving
        // during it queues another. UpdatePolarView checks PolarViewActive again, as the window
        // may have been hidden in between.
        redrawQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                redrawQueued_ = false;
                UpdatePolarView();
            },
            Qt::QueuedConnection);
    });

    ChooseSnapshotFile = [this] {
        // The filter goes in as the default and is passed by pointer, so that it can come back as
        // the kind picked in the dialog; the extension below is taken from it.
        QString filter = SnapshotDefaultFilter();
        QString name =
            ChooseSaveFileName(this, "Save Polar Plot", SnapshotFileFilter(), QString(), QString(), &filter);
        // A name typed without an extension takes the kind chosen in the dialog.
        if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += "." + SnapshotFilterExtension(filter);
        return name;
    };
    host_.AddWindow(this);
    // The host may return a null action, so the object name is set only after a check.
    Polar1 = host_.AddMenuAction(MenuRole::Plot3D, "Polar Plot", [this] { btnPolarClick(); });
    if (Polar1 != nullptr) Polar1->setObjectName("Polar1");
    Comnpression1 = host_.AddMenuAction(MenuRole::Plot3D, "Compression", [this] { Comnpression1Click(); });
    if (Comnpression1 != nullptr) Comnpression1->setObjectName("Comnpression1");
}

TPolarForm::~TPolarForm() = default;

QWidget* TPolarForm::PaintBox() const {
    return pbPolar_;
}

// Computed from the present size of the paint box at each call and not kept. A layout taken in
// Redraw can therefore differ from one taken in a later paint, which is why PaintPicture compares
// sizes.
PolarLayout TPolarForm::Layout() const {
    return ComputePolarLayout(pbPolar_->width(), pbPolar_->height());
}

// The stop frequency lives in the shared rate configuration and not in this window;
// Settings.MaxFreq is a copy that Redraw refreshes before a polar picture.
double TPolarForm::MaxFreqB() const {
    return CurrentRate()->MaxFreqB;
}

void TPolarForm::SetMaxFreqB(double F) {
    UpdateRate([F](RateConfig& c) { c.MaxFreqB = F; });
}

// ---- showing and redrawing --------------------------------------------------------------------------

void TPolarForm::btnPolarClick() {
    // The mode is reset before the window is shown, because FormShow and Redraw choose the kind of
    // picture by it.
    LevelCompressionMode = false;
    // Hiding first makes the show below a real one: a window already visible would get no show
    // event and so no new picture. It also leaves the window hidden when there are too few curves.
    // Two curves give the message, three go on; whether their angles differ is found out later in
    // Redraw.
    hide();
    if (overlays_.Store().AddedCurveCount <= 2) {
        ShowAppMessage("For Polar display, must have 3 or more added curves with different angles assigned!");
        return;
    }
    show(); // its show handler draws the picture
    raise();
    activateWindow();
    host_.SetRunning(false);
}

// Qt marks the widget visible before it sends this event, so the Redraw in FormShow sees isVisible
// true and sets PolarViewActive.
void TPolarForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    FormShow();
}

// Sets what depends on the mode alone, then redraws. Menus and buttons that also depend on the
// settings are left to ApplyControlVisibility, which runs within Redraw.
void TPolarForm::FormShow() {
    const bool comp = LevelCompressionMode;
    setWindowTitle(comp ? "Level Compression" : "Polar Frequency Response");
    PolarType1->setVisible(!comp);
    Contours1->setVisible(!comp);
    // A menu in the bar is shown or hidden through its menuAction; the visibility of the QMenu
    // itself is that of the popup.
    CompContour->menuAction()->setVisible(comp);
    Options1->menuAction()->setVisible(comp);
    Fileselect1->setVisible(comp);
    Redraw();
}

void TPolarForm::closeEvent(QCloseEvent* e) {
    PolarViewActive = false;
    QMainWindow::closeEvent(e);
}

void TPolarForm::hideEvent(QHideEvent* e) {
    // Hidden by any way: no more redraws until it is shown again.
    PolarViewActive = false;
    QMainWindow::hideEvent(e);
}

void TPolarForm::resizeEvent(QResizeEvent* e) {
    // The correction below is queued so that it does not resize the window inside its own resize
    // event. It reads the size again when it runs and raises only the side that is too small.
    QMainWindow::resizeEvent(e);
    // The minimum size is only a hint to the window manager; a resize that ignores it is raised here.
    if (width() < PolarMinWindowSize || height() < PolarMinWindowSize)
        QMetaObject::invokeMethod(
            this,
            [this] { resize(std::max(width(), PolarMinWindowSize), std::max(height(), PolarMinWindowSize)); },
            Qt::QueuedConnection);
}

void TPolarForm::UpdatePolarView() {
    if (PolarViewActive) Redraw();
}

void TPolarForm::ShowPolarCurvesMissing() {
    ShowAppMessage("For Polar plotting:\r\nThere must be at least three \"added\" curves with different "
                   "assigned angles\r\nGo to the \"Curves\" menu and assign angles to each curve");
    // From here on Redraw returns at once. The timer hides the window after about 100 ms and lifts
    // the block.
    PolarTooFewCurves = true;
    Timer1->start();
}

// Computes the picture for the present size and settings and asks for a repaint. It also works on
// a hidden window, which SaveSnapshot relies on, but then leaves PolarViewActive as it was.
void TPolarForm::Redraw() {
    if (PolarTooFewCurves) return;
    // Override cursors form a stack, so every way out after this line needs its own restore; the
    // compression branch has one before its return.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (LevelCompressionMode) {
        // The axis is settled before the frame, so captions, labels and map always agree.
        ResolveCompressionAxis(Compression);
        // The frame comes before the controls and the map: ApplyControlVisibility takes the menu
        // caption from it, and the map is computed to its measures.
        compFrame_ = MakeCompressionFrame(pbPolar_->width(), pbPolar_->height(), Compression);
        ApplyControlVisibility();
        LastCompression = ComputeCompressionMap(CompressionSet, Compression, compFrame_, bitmap_);
        reason_ = QString::fromStdString(CompressionStatusText(LastCompression));
        PolarResized = false;
        PolarBitmapValid = true;
        if (isVisible()) PolarViewActive = true;
        pbPolar_->update();
        QApplication::restoreOverrideCursor();
        return;
    }
    // The rate configuration can change elsewhere, so the stop frequency is fetched afresh for
    // each polar picture.
    Settings.MaxFreq = MaxFreqB();
    const PolarLayout L = Layout();
    ApplyControlVisibility();
    LastPicture = Settings.Perspective ? PaintPolarPerspective(*source_, Settings, L, bitmap_)
                                       : PaintPolarRectangular(*source_, Settings, L, bitmap_);
    PolarResized = false;
    // Without a picture the plot stays blank and says why, never keeping a picture of other curves.
    reason_ = PolarStatusText(LastPicture.Status);
    PolarBitmapValid = true;
    // A picture drawn for a snapshot of the hidden window does not make it follow the curves.
    if (isVisible()) PolarViewActive = true;
    pbPolar_->update();
    QApplication::restoreOverrideCursor();
    // Done last, when the wait cursor is gone and the blank plot with its reason is already
    // stored, as this puts up a message and blocks further redraws.
    if (LastPicture.Status == PolarStatus::TooFewAngles) ShowPolarCurvesMissing();
}

// Draws stored results and computes nothing, so screen, snapshot and print agree. It has to cope
// with a bitmap that does not belong to the present size, since a paint can come between a resize
// and the next Redraw.
void TPolarForm::PaintPicture(QPainter& P) {
    const PolarLayout L = Layout();
    if (LevelCompressionMode) {
        // The frame saved by Redraw is used instead of a new one, because the bitmap was computed
        // for it. If the size has changed since, the frame is drawn without the map.
        const CompressionFrame& F = compFrame_;
        const bool fits =
            F.L.PW == L.PW && F.L.PH == L.PH && bitmap_.width() == F.L.W && bitmap_.height() == F.L.H;
        DrawCompressionFrame(P, F, Compression, PolarBitmapValid && fits ? &bitmap_ : nullptr,
                             palette().color(QPalette::Button));
        if (!reason_.isEmpty()) {
            P.save();
            P.setPen(Qt::black);
            P.drawText(QRect(L.X0 + 1, L.Y0 + 1, L.W, L.H), Qt::AlignCenter | Qt::TextWordWrap, reason_);
            P.restore();
        }
        return;
    }
    // A side of zero or less is compared as 1, so with L.W of 0 a bitmap one pixel wide still
    // counts as fitting.
    const bool fits = bitmap_.width() == std::max(L.W, 1) && bitmap_.height() == std::max(L.H, 1);
    DrawPolarFrame(P, L, Settings, PolarTitle, PolarBitmapValid && fits ? &bitmap_ : nullptr);
    // The caption needs a finished picture as well as the mirrored mark, so it does not appear
    // over a blank plot.
    if (LastPicture.Status == PolarStatus::Ok && LastPicture.Mirrored)
        DrawPolarCaption(P, L, PolarMirroredCaption(Settings));
    if (!reason_.isEmpty()) {
        P.save();
        P.setPen(Qt::black);
        P.drawText(QRect(L.X0 + 1, L.Y0 + 1, L.W, L.H), Qt::AlignCenter | Qt::TextWordWrap, reason_);
        P.restore();
    }
}

// ---- controls -----------------------------------------------------------------------------------

void TPolarForm::ApplyControlVisibility() {
    // Brings menus and buttons in line with the mode and settings. It runs in each Redraw that is
    // not blocked, since a click can change what the axis or the view offers.
    const bool comp = LevelCompressionMode;
    const bool persp = Settings.Perspective && !comp;
    SPLorW->menuAction()->setVisible(comp);
    // The caption is taken only in compression mode, where Redraw has just made the frame.
    if (comp) SPLorW->setTitle(QString::fromStdString(compFrame_.MenuCaption));
    // Moving the SPL window makes sense only on the dB SPL axis, so both buttons go when the map
    // is plotted against drive.
    const bool splButtons = comp && !CompressionAgainstDrive(Compression);
    sbSPLup->setVisible(splButtons);
    sbSPLdn->setVisible(splButtons);
    // These stay visible in compression mode too, where the Step methods give them the meaning of
    // zoom and of the map's own frequency limits.
    for (QToolButton* b :
         {sbAngleCollapse, sbAngleExpand, sbStartFreqUp, sbStartFreqDown, sbStopFreqUp, sbStopFreqDown})
        b->setVisible(!persp);
    for (QToolButton* b : {btnRotCW, btnRotCCW, btnCylLFDn, btnCylLFUp, btnCylHFDn, btnCylHFUp})
        b->setVisible(persp);
    Density1->menuAction()->setVisible(persp);
    stRot->setVisible(persp);
    stRot->setText("Rotation: " + QString::fromStdString(PolarDegreesText(Settings.Rotation)));
    // The label is in no layout and its text grows and shrinks with the angle, so it has to be
    // fitted to the text by hand.
    stRot->adjustSize();
    PlaceControls();
}

// Positions follow from the fixed button size of 22 by 18 with a gap of one pixel: neighbours in a
// row are 23 apart, as X0 + 10 and X0 + 33, and stacked ones 19 apart, as Y0 - 40 and Y0 - 21.
void TPolarForm::PlaceControls() {
    if (pbPolar_ == nullptr) return;
    const PolarLayout L = Layout();
    if (LevelCompressionMode) {
        // Clear of the axis caption in the top left corner.
        sbAngleCollapse->move(2, L.Y0 - 21);
        sbAngleExpand->move(25, L.Y0 - 21);
        sbSPLup->move(L.X0 + 10, L.Y0 - 21);
        sbSPLdn->move(L.X0 + 33, L.Y0 - 21);
    } else {
        sbAngleCollapse->move(2, L.Y0 - 40);
        sbAngleExpand->move(2, L.Y0 - 21);
    }
    // Left of the colour bar, clear of the "[dB]" caption of the perspective view.
    sbDBExpand->move(L.X1 - 46, L.Y0 - 21);
    sbDBCollapse->move(L.X1 - 23, L.Y0 - 21);
    // The start buttons share the space of the rotation buttons and label below. That works
    // because ApplyControlVisibility shows the one group only outside the perspective view and the
    // other only inside it.
    sbStartFreqDown->move(L.X0 + 40, L.PH - 21);
    sbStartFreqUp->move(L.X0 + 63, L.PH - 21);
    sbStopFreqDown->move(L.X1 - 85, L.PH - 21);
    sbStopFreqUp->move(L.X1 - 62, L.PH - 21);
    btnRotCCW->move(L.X0 + 10, L.PH - 21);
    btnRotCW->move(L.X0 + 33, L.PH - 21);
    stRot->move(L.X0 + 60, L.PH - 19);
    // The buttons at the left edge follow the two ends of the upright axis, whose drawn length
    // shrinks with the cosine of the tilt. With Tilt 60, C 200, H 300 and Y0 40 the offset is 50,
    // so yb is 40 + 1 + 200 = 241 and yt is 40 + 1 + 100 = 141. The lower pair then sits at 261
    // and 280, the upper at 85 and 104.
    const double t = Settings.Tilt * 3.14159265358979323846 / 180.0;
    const int yb = L.Y0 + 1 + static_cast<int>(std::nearbyint(std::cos(t) * L.C * 0.5 + L.H / 2));
    const int yt = L.Y0 + 1 + static_cast<int>(std::nearbyint(-std::cos(t) * L.C * 0.5 + L.H / 2));
    btnCylLFUp->move(2, yb + 20);
    btnCylLFDn->move(2, yb + 39);
    btnCylHFUp->move(2, yt - 56);
    btnCylHFDn->move(2, yt - 37);
}

void TPolarForm::PolarType1Click() {
    Settings.Perspective = !Settings.Perspective;
    Redraw();
}

void TPolarForm::Rotate(double By) {
    // There is no branch for the compression map, because the rotation buttons show only in the
    // perspective view. One click is 15 degrees, positive for btnRotCCW.
    Settings.Rotation = RotatePolar(Settings.Rotation, By);
    Redraw();
}

void TPolarForm::Low1Click(double Density) {
    Settings.Density = Density;
    // The marks are set here as well, so that a call from code keeps the menu right. A density
    // other than these three would leave all of them unchecked.
    Low1->setChecked(Density == 0.5);
    Mid1->setChecked(Density == 1.0);
    High1->setChecked(Density == 2.0);
    Redraw();
}

void TPolarForm::Contours1Click() {
    // The entry has toggled its check mark when it was triggered.
    Settings.Contours = Contours1->isChecked();
    Redraw();
}

// One pair of buttons serves both modes: the angle span of the polar views, or the zoom of the
// compression map. The compression step tells whether it changed anything, and without a change
// the map is not computed again.
void TPolarForm::StepAngle(bool Up) {
    if (LevelCompressionMode) {
        if (StepCompressionZoom(Compression, Up)) Redraw();
        return;
    }
    Settings.AngleSpan = StepAngleSpan(Settings.AngleSpan, Up);
    Redraw();
}

// Steps the dB range of the polar views or the colour range of the compression map, with the same
// rule for redrawing as StepAngle.
void TPolarForm::StepRange(bool Up) {
    if (LevelCompressionMode) {
        if (StepCompressionColourRange(Compression, Up)) Redraw();
        return;
    }
    Settings.DBRange = StepDBRange(Settings.DBRange, Up);
    Redraw();
}

void TPolarForm::StepStart(bool Up) {
    if (LevelCompressionMode) {
        if (StepCompressionStart(Compression, Up)) Redraw();
        return;
    }
    // The result is empty when no step is possible; then neither the setting nor the picture
    // changes.
    if (const auto f = StepStartFreq(Settings.StartFreq, MaxFreqB(), Up)) {
        Settings.StartFreq = *f;
        Redraw();
    }
}

void TPolarForm::StepStop(bool Up) {
    if (LevelCompressionMode) {
        if (StepCompressionStop(Compression, Up)) Redraw();
        return;
    }
    if (const auto f = StepStopFreq(Settings.StartFreq, MaxFreqB(), Up)) {
        // Unlike the start frequency this goes into the shared rate configuration, so it reaches
        // beyond this window. Redraw then copies it back into Settings.MaxFreq.
        SetMaxFreqB(*f);
        Redraw();
    }
}

// ---- the level-compression map ------------------------------------------------------------------

void TPolarForm::ShowCompressionMap(const CompressionFileSet& Set) {
    // The set and its header values are taken over and the axis is settled before the mode
    // changes, so the first drawing in the new mode finds them complete.
    CompressionSet = Set.Set;
    Compression.PowerRef = Set.PowerRef;
    Compression.PlotVsDrive = Set.PlotVsDrive;
    Compression.FullBand = Set.FullBand;
    Compression.BandLow = Set.BandLow;
    Compression.BandHigh = Set.BandHigh;
    Compression.SetRate = Set.FilterRate;
    ResolveCompressionAxis(Compression);
    LevelCompressionMode = true;
    // Without this, a block left by the too-few-curves message would make Redraw return before
    // drawing the map.
    PolarTooFewCurves = false;
    // A visible window gets no show event from show, so the handler is called directly; otherwise
    // the titles and menus of the polar view would remain.
    if (isVisible())
        FormShow();
    else
        show(); // its show handler draws the map
    raise();
}

void TPolarForm::Comnpression1Click() {
    sbSPLdn->setVisible(true);
    sbSPLup->setVisible(true);
    // Calling an empty std::function throws, hence the check. While no selection is connected, the
    // click only refreshes the buttons.
    if (SelectCompressionSet) SelectCompressionSet();
    // A set that was taken has redrawn the window; after a pick that failed or was cancelled the
    // buttons go back to what the axis shown offers (none beside a drive axis).
    ApplyControlVisibility();
}

void TPolarForm::Fileselect1Click() {
    if (SelectCompressionSet) SelectCompressionSet();
}

void TPolarForm::ContourClick(double Step) {
    Compression.ContourStep = Step;
    // The values come as exact constants from the menu, so comparing them directly works: 0.5
    // gives the half dB title, and -1.0 falls through to the off title.
    CompContour->setTitle(Step == 1.0 ? "Contour(1dB)" : Step == 0.5 ? "Contour(.5dB)" : "Contour (off))");
    Redraw();
}

void TPolarForm::ForceMonotonic1Click() {
    // The entry has toggled its check mark when it was triggered.
    Compression.ForceMonotonic = ForceMonotonic1->isChecked();
    Redraw();
}

void TPolarForm::dBSPL1Click() {
    Compression.PlotVsDrive = false;
    Redraw();
}

// The test is written as a negated greater-than so that a NaN reference is refused along with zero
// and negative ones. A refused click leaves axis and load as they were.
void TPolarForm::PlotVsDriveClick(int Ohms) {
    // Without a drive reference there is no drive axis.
    if (!(Compression.PowerRef > 0.0)) return;
    Compression.PlotVsDrive = true;
    Compression.LoadOhms = Ohms;
    Redraw();
}

void TPolarForm::sbSPLupClick() {
    // The mode is tested first, so a click in the polar view cannot move the map's window.
    // Comnpression1Click can show these buttons before a map is up.
    if (LevelCompressionMode && StepCompressionSPL(Compression, true)) Redraw();
}

void TPolarForm::sbSPLdnClick() {
    if (LevelCompressionMode && StepCompressionSPL(Compression, false)) Redraw();
}

// ---- title, snapshot, print ---------------------------------------------------------------------

void TPolarForm::Title1Click() {
    TTitleEditForm d(this);
    d.setWindowTitle(LevelCompressionMode ? "Level Compression: Title" : "Polar Frequency Response: Title");
    d.SetInstruction("Enter the Title to display on this plot:");
    // Each mode keeps its own title, so editing one leaves the other alone.
    d.Edit1->setText(LevelCompressionMode ? QString::fromStdString(Compression.Title) : PolarTitle);
    d.exec();
    // Whatever closed the dialog, its text is the title.
    if (LevelCompressionMode)
        Compression.Title = d.Edit1->text().toStdString();
    else
        PolarTitle = d.Edit1->text();
    d.SetInstruction(QString());
    d.Edit1->clear();
    // A repaint is enough, because the title is drawn with the frame at paint time and is not part
    // of the computed bitmap.
    pbPolar_->update();
}

QImage TPolarForm::PictureImage() {
    QImage image(pbPolar_->size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn on it.
    image.fill(Qt::white);
    QPainter p(&image);
    PaintPicture(p);
    return image;
}

bool TPolarForm::SaveSnapshot(const QString& FileName, QString& Why) {
    // The picture as it is now, computed afresh.
    Redraw();
    const double dpi = screen() != nullptr ? screen()->logicalDotsPerInchY() : 96.0;
    // Redraw has already stored the new bitmap, so the drawing function does not have to wait for
    // the repaint it requested. SnapshotKind::Unknown leaves the kind to the file name, and 96 dpi
    // stands in when the window has no screen.
    return WritePicture(
        pbPolar_->size(), [this](QPainter& p) { PaintPicture(p); }, FileName, SnapshotKind::Unknown, dpi,
        "Kelvora polar plot", Why);
}

void TPolarForm::Snapshot1Click() {
    // An empty name means the choice was cancelled or no chooser is set; nothing is written then
    // and no message appears.
    const QString name = ChooseSnapshotFile ? ChooseSnapshotFile() : QString();
    if (!name.isEmpty()) {
        QString why;
        if (!SaveSnapshot(name, why)) ShowAppMessage(why);
    }
    Redraw();
}

bool TPolarForm::PrintTo(QPrinter& Printer) {
    // The orientation is set before PrintFormImage starts on the page. The picture is the one
    // already computed, as no Redraw happens here.
    Printer.setPageOrientation(QPageLayout::Portrait);
    const double dpi = screen() != nullptr ? screen()->logicalDotsPerInchY() : 96.0;
    return PrintFormImage(Printer, PictureImage(), dpi, PrintScale::Proportional);
}

void TPolarForm::Print1Click() {
    QPrinter printer;
    // The dialog writes the chosen printer and its options into the local printer object, which
    // PrintTo then uses; nothing of the choice is kept for the next time.
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (!PrintTo(printer)) ShowAppMessage("The printer could not start the page.");
}

} // namespace kel
