/*
 * Shows the decay, energy-storage and wavelet pictures in their own window, with the controls that
 * change their ranges. Controls write into S, PublishSettings copies S to the engine, and the
 * WaterfallRecalc flag asks for a new result. LiveUpdate lets HandShake decide whether RepaintBBMP
 * takes the latest result and renders it into backBitmap_, which paintEvent copies to the screen.
 * That bitmap covers the whole box for the two 3-D pictures but just the plot area for the wavelet
 * map. closeEvent drops the renderer and the data and sets the type to 0, so EnsureRenderer has to
 * run at the next opening to restore the type.
 */
#include "views3d/WaterfallForm.h"
#include "views3d/PaintText.h"

#include "curves/ChartSnapshot.h"
#include "curves/Printing.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/ResultStore.h"
#include "engine/capture/CaptureState.h"
#include "features/FeatureHost.h"
#include "views3d/ColorScale.h"
#include "views3d/WaterfallCompute.h"
#include "widgets/AppMessage.h"
#include "widgets/SaveFileDialog.h"
#include "widgets/WholeSpinBox.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace kel {

// The paint box: the picture, mouse clicks on it, and its size (the wavelet map's counts).
class TWFPaintBox : public QWidget {
public:
    TWFPaintBox(TWFform& Form, QWidget* parent) : QWidget(parent), form_(Form) {
        setObjectName("PaintBox1");
        // Qt does not erase the box before paintEvent with this attribute, so the painting has to
        // cover the background itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Room for the buttons placed on the box: the level column at the left clears the bottom row.
        setMinimumSize(WaterfallBoxMinWidth, WaterfallBoxMinHeight);
    }

protected:
    // Copies what is already rendered and computes nothing, so a repaint asked for by the window
    // system stays cheap. The wavelet frame is the exception: it is drawn anew from the present
    // size and settings, and the held map is laid into it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int type = form_.HandShake.WaterfallType;
        if (type == kWaterfallWavelet) {
            const WaterfallFrameLayout L = form_.FrameLayout();
            DrawWaterfallFrame(p, L, form_.FrameSettings());
            // After a resize the held map no longer has the plot's size. It is then left out
            // rather than stretched, and the frame stays empty until a map with the new counts has
            // been painted. The offset of 1 puts the map just inside the plot's left and top edge.
            const QImage& map = form_.backBitmap_;
            if (L.HasPlot() && map.size() == QSize(L.PlotWidth, L.PlotHeight))
                p.drawImage(L.PlotLeft + 1, L.PlotTop + 1, map);
            return;
        }
        // The bitmap can be null after a type change, or smaller than the box while the window
        // grows, so the background is filled first.
        p.fillRect(rect(), palette().color(QPalette::Button));
        if (!form_.backBitmap_.isNull()) p.drawImage(0, 0, form_.backBitmap_);
    }
    // Box pixels are also picture pixels, because the bitmap is drawn at (0, 0); the renderer's
    // look-ups can take them unchanged.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            form_.PaintBox1MouseDown(e->position().toPoint().x(), e->position().toPoint().y());
    }
    // The buttons lie on the box without a layout, so they are moved by hand at each new size,
    // before the picture is drawn again.
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        form_.PlaceControls();
        // The decay and energy-storage pictures are redrawn at the new size from the data they hold; the
        // wavelet map needs new counts, which the next computation brings.
        if (form_.isVisible() && form_.HandShake.WaterfallType != kWaterfallWavelet) form_.RepaintBBMP();
        if (form_.HandShake.WaterfallType == kWaterfallWavelet) form_.PublishSettings();
    }

private:
    TWFform& form_;
};

namespace {

using views3d::NewButton;

// Radio buttons exclude each other among those with the same parent. The polarity and the log/lin
// buttons therefore need separate parent widgets, or choosing "lin" would clear the polarity.
// Without focus they leave the keys to the form's keyPressEvent.
QRadioButton* NewRadio(QWidget* parent, QBoxLayout* row, const char* name, const QString& text) {
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(name);
    r->setFocusPolicy(Qt::NoFocus);
    row->addWidget(r);
    return r;
}

// The clicked signal carries no modifiers, so the keyboard state is asked for at the time of the
// click.
bool ShiftHeld() {
    return QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

} // namespace

// The menus must be built before the controls: BuildControls ends with ApplyWaterfallType, which
// shows or hides the smoothing menu and sets the check marks of the type items.
TWFform::TWFform(FeatureHost& Host) : QMainWindow(nullptr), host_(Host) {
    setObjectName("TWFform");
    setWindowTitle("Kelvora - Waterfall");
    FillColorTable();
    BuildMenus();
    BuildControls();
    ChooseSnapshotFile = [this]() -> std::pair<QString, SnapshotKind> {
        QString filter = SnapshotDefaultFilter();
        QString name = ChooseSaveFileName(this, "Save Graph or Data to File", SnapshotFileFilter(), QString(),
                                          QString(), &filter);
        // The kind comes from the filter and not from the typed name, which may lack an extension.
        // The made-up stem gives SnapshotKindOfName a full file name to judge: an extension png
        // becomes "x.png".
        return {name, SnapshotKindOfName("x." + SnapshotFilterExtension(filter))};
    };
    AskPrinter = [this](QPrinter& p) { return QPrintDialog(&p, this).exec() == QDialog::Accepted; };
    host_.OnLiveUpdate([this](const LiveUpdateInfo& info) { LiveUpdate(info); });
    resize(900, 720);
}

TWFform::~TWFform() = default;

void TWFform::BuildMenus() {
    QMenuBar* bar = menuBar();
    Print1 = bar->addAction("Print", this, [this] { Print1Click(); });
    Print1->setObjectName("Print1");
    Print1->setToolTip("Send graph to printer");
    Snapshot1 = bar->addAction("Snapshot", this, [this] { Snapshot1Click(); });
    Snapshot1->setObjectName("Snapshot1");
    Snapshot1->setToolTip("Save a picture of the graph(s)");
    WaterfallType1 = bar->addMenu("Waterfall Type");
    WaterfallType1->setObjectName("WaterfallType1");
    auto* types = new QActionGroup(this);
    // The action group is exclusive, and Qt has already checked the clicked item when PickType
    // runs. That is why PickType sets the marks back when the hand-shake refuses the change.
    auto type = [&](const char* name, const char* caption, int t) {
        QAction* a = WaterfallType1->addAction(caption, this, [this, t] { PickType(t); });
        a->setObjectName(name);
        a->setCheckable(true);
        types->addAction(a);
        return a;
    };
    CSD1 = type("CSD1", "CSD", kWaterfallCsd);
    EnergyStorage1 = type("EnergyStorage1", "Energy Storage", kWaterfallEnergyStorage);
    WaveletSpectrogram1 = type("WaveletSpectrogram1", "Wavelet Spectrogram", kWaterfallWavelet);
    Smoothing1 = bar->addMenu("Smoothing");
    Smoothing1->setObjectName("Smoothing1");
    auto* smoothing = new QActionGroup(this);
    const char* captions[] = {"1/96", "1/48", "1/24", "1/12", "1/6", "1/3"};
    // Captions and kCSDSmoothingItems belong together by index, and SmoothingClick gets the same
    // index. A new step has to be added to both, and to the limit of 6 here and in SmoothingClick.
    for (int i = 0; i < 6; ++i) {
        QAction* a = Smoothing1->addAction(captions[i], this, [this, i] { SmoothingClick(i); });
        a->setObjectName(QString("Smoothing%1").arg(i));
        a->setCheckable(true);
        a->setChecked(kCSDSmoothingItems[i] == S.CSDSmoothingMenu);
        smoothing->addAction(a);
    }
    // Goes through closeEvent like the window's own close button, so the hand-over back takes the
    // same path.
    ReturntoFR1 = bar->addAction("Return to FR", this, [this] { close(); });
    ReturntoFR1->setObjectName("ReturntoFR1");
    Help1 = bar->addAction("Help", this, [this] { host_.ShowHelp(); });
    Help1->setObjectName("Help1");
    About1 = bar->addAction("About", this, [this] { host_.ShowAbout(); });
    About1->setObjectName("About1");
}

// Builds the choices row, the paint box and the frame host from top to bottom. The step buttons
// are children of the paint box and get their places from PlaceControls.
void TWFform::BuildControls() {
    auto* central = new QWidget(this);
    central->setObjectName("WFMain");
    setCentralWidget(central);
    auto* col = new QVBoxLayout(central);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // The top row: the main window's tool strip (lent by the hand-over) and the view's own choices.
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 4, 0);
    WFPanel = new QWidget(central);
    WFPanel->setObjectName("WFPanel");
    auto* strip = new QHBoxLayout(WFPanel);
    strip->setContentsMargins(0, 0, 0, 0);
    top->addWidget(WFPanel);
    top->addStretch(1);
    // The controls of one type share one place as wide as the widest of them, so that a type change
    // never changes the row's width (and with it the window's).
    auto* typeBox = new QWidget(central);
    typeBox->setObjectName("WFTypeControls");
    auto* typeRow = new QHBoxLayout(typeBox);
    typeRow->setContentsMargins(0, 0, 0, 0);
    AutoWFt = new QCheckBox("auto", central);
    AutoWFt->setObjectName("AutoWFt");
    AutoWFt->setChecked(S.AutoTimeSpan);
    AutoWFt->setFocusPolicy(Qt::NoFocus);
    // The clicked signal is not sent by setChecked, so StepDepthButton can refresh the box without
    // coming back here. This handler, like those for the cycles, the smoothing and the EQ choice,
    // changes just S; the engine sees the published values at the next PublishSettings.
    connect(AutoWFt, &QCheckBox::clicked, this, [this](bool on) { S.AutoTimeSpan = on; });
    typeRow->addWidget(AutoWFt);
    seCycles = new WholeSpinBox(central);
    seCycles->setObjectName("seCycles");
    // A burst of no cycle has no frequency: the spin edit keeps the count within 1 .. 100.
    seCycles->setRange(1, 100);
    // The range has to be set before the value: a spin box starts with 0 .. 99 and would cut a
    // stored 100 down to 99. The value is set before the connect, so that it does not run the
    // handler.
    seCycles->setValue(S.BurstCycles);
    seCycles->setSuffix(" cycles");
    connect(seCycles, &QSpinBox::valueChanged, this, [this](int v) { S.BurstCycles = BurstCyclesOf(v); });
    typeRow->addWidget(seCycles);
    cbSmoothWS = new QComboBox(central);
    cbSmoothWS->setObjectName("cbSmoothWS");
    cbSmoothWS->addItems({"1/6 octave", "1/4 octave", "1/2 octave", "1 octave", "2 octave"});
    cbSmoothWS->setToolTip("Smoothing amount for frequency response curve");
    // Index 3 counts from 0 and is "1 octave". It is set before the connect, so building the
    // window does not write S.WaveletSmoothing.
    cbSmoothWS->setCurrentIndex(3);
    cbSmoothWS->setFocusPolicy(Qt::NoFocus);
    connect(cbSmoothWS, &QComboBox::currentIndexChanged, this,
            [this](int i) { S.WaveletSmoothing = WaveletSmoothingOfItem(i); });
    typeRow->addWidget(cbSmoothWS);
    typeBox->setFixedWidth(std::max(
        {AutoWFt->sizeHint().width(), seCycles->sizeHint().width(), cbSmoothWS->sizeHint().width()}));
    top->addWidget(typeBox);
    cbEQ = new QCheckBox("EQ flat", central);
    cbEQ->setObjectName("cbEQ");
    cbEQ->setFocusPolicy(Qt::NoFocus);
    connect(cbEQ, &QCheckBox::clicked, this, [this](bool on) { S.EQFlat = on; });
    top->addWidget(cbEQ);
    prbPol = new QWidget(central);
    prbPol->setObjectName("prbPol");
    auto* pol = new QHBoxLayout(prbPol);
    pol->setContentsMargins(4, 0, 4, 0);
    rbPosNegW = NewRadio(prbPol, pol, "rbPosNegW", "+/-");
    rbPosW = NewRadio(prbPol, pol, "rbPosW", "+");
    rbNegW = NewRadio(prbPol, pol, "rbNegW", "-");
    rbPosNegW->setChecked(true);
    top->addWidget(prbPol);
    prbLogLin = new QWidget(central);
    prbLogLin->setObjectName("prbLogLin");
    auto* loglin = new QHBoxLayout(prbLogLin);
    loglin->setContentsMargins(4, 0, 4, 0);
    rbLogW = NewRadio(prbLogLin, loglin, "rbLogW", "log");
    rbLinW = NewRadio(prbLogLin, loglin, "rbLinW", "lin");
    rbLogW->setChecked(true);
    top->addWidget(prbLogLin);
    // Turns the radio buttons into the two values and reports them through the callback. Polarity
    // is 0 for both signs, 1 for "+" and 2 for "-", the same coding SetRadios reads. While
    // SetRadios is at work nothing is reported, so a choice handed in from outside is not sent
    // back.
    auto choices = [this] {
        if (settingRadios_) return;
        IRPolarity = rbPosW->isChecked() ? 1 : rbNegW->isChecked() ? 2 : 0;
        IRLinearScale = rbLinW->isChecked();
        if (onIRChoices_) onIRChoices_(IRPolarity, IRLinearScale);
    };
    for (QRadioButton* r : {rbPosNegW, rbPosW, rbNegW, rbLogW, rbLinW})
        connect(r, &QRadioButton::clicked, this, choices);
    col->addLayout(top);

    PaintBox1 = new TWFPaintBox(*this, central);
    // The stretch factors 3 and 2 share the height between the picture and the frame host: 500
    // free pixels become about 300 and 200, as far as the minimum sizes allow.
    col->addWidget(PaintBox1, 3);
    frameHost_ = new QWidget(central);
    frameHost_->setObjectName("WFFrameHost");
    auto* frame = new QVBoxLayout(frameHost_);
    frame->setContentsMargins(0, 0, 0, 0);
    col->addWidget(frameHost_, 2);

    QWidget* box = PaintBox1;
    sbVUpFResp = NewButton(box, "sbVUpFResp", "\u25B2", "levels up");
    sbVDnFResp = NewButton(box, "sbVDnFResp", "\u25BC", "levels down");
    sbVExpFResp = NewButton(box, "sbVExpFResp", "+", "fewer dB per division");
    sbVComFResp = NewButton(box, "sbVComFResp", "-", "more dB per division");
    sbLowFRespLt = NewButton(box, "sbLowFRespLt", "<", "lower start frequency");
    sbLowFRespRt = NewButton(box, "sbLowFRespRt", ">", "higher start frequency");
    sbHighFRespLt = NewButton(box, "sbHighFRespLt", "<", "lower end frequency");
    sbHighFRespRt = NewButton(box, "sbHighFRespRt", ">", "higher end frequency");
    sbDepthDecr = NewButton(box, "sbDepthDecr", "+", "deeper (Shift: more)");
    sbDepthIncr = NewButton(box, "sbDepthIncr", "-", "shallower (Shift: more)");
    sbWSTimeDown = NewButton(box, "sbWSTimeDown", "<", "shorter time span");
    sbWSTimeUp = NewButton(box, "sbWSTimeUp", ">", "longer time span");
    sbDBExpand = NewButton(box, "sbDBExpand", "+", "larger dB range");
    sbDBCollapse = NewButton(box, "sbDBCollapse", "-", "smaller dB range");
    sbWSFMaxup = NewButton(box, "sbWSFMaxup", "\u25B2", "higher top frequency");
    sbWSFMaxdn = NewButton(box, "sbWSFMaxdn", "\u25BC", "lower top frequency");
    sbWSFMinup = NewButton(box, "sbWSFMinup", "\u25B2", "higher bottom frequency");
    sbWSFMinDn = NewButton(box, "sbWSFMinDn", "\u25BC", "lower bottom frequency");
    // Each step function changes S and returns whether it did; AfterStep publishes when the answer
    // is true. f is captured by value because the lambda outlives this call.
    auto step = [this](QToolButton* b, std::function<bool()> f) {
        connect(b, &QToolButton::clicked, this, [this, f] { AfterStep(f()); });
    };
    step(sbVUpFResp, [this] { return ShiftLevel(S, true); });
    step(sbVDnFResp, [this] { return ShiftLevel(S, false); });
    // The flag means more dB per division, so the "-" button passes true and the "+" button false.
    step(sbVComFResp, [this] { return StepDBPerDivision(S, true); });
    step(sbVExpFResp, [this] { return StepDBPerDivision(S, false); });
    step(sbLowFRespLt, [this] { return StepFreqMin(S, false); });
    step(sbLowFRespRt, [this] { return StepFreqMin(S, true); });
    step(sbHighFRespLt, [this] { return StepFreqMax(S, false); });
    step(sbHighFRespRt, [this] { return StepFreqMax(S, true); });
    // The depth buttons do not use step: they need the Shift state, and a depth step also has to
    // refresh the "auto" box.
    connect(sbDepthDecr, &QToolButton::clicked, this, [this] { StepDepthButton(true, ShiftHeld()); });
    connect(sbDepthIncr, &QToolButton::clicked, this, [this] { StepDepthButton(false, ShiftHeld()); });
    // The right button steps the depth as Shift does.
    sbDepthDecr->installEventFilter(this);
    sbDepthIncr->installEventFilter(this);
    step(sbWSTimeDown, [this] { return StepWaveletTime(S, false); });
    step(sbWSTimeUp, [this] { return StepWaveletTime(S, true); });
    step(sbDBExpand, [this] { return StepWaveletDBRange(S, true); });
    step(sbDBCollapse, [this] { return StepWaveletDBRange(S, false); });
    step(sbWSFMaxup, [this] { return StepWaveletMaxFreq(S, true); });
    step(sbWSFMaxdn, [this] { return StepWaveletMaxFreq(S, false); });
    step(sbWSFMinup, [this] { return StepWaveletMinFreq(S, true); });
    step(sbWSFMinDn, [this] { return StepWaveletMinFreq(S, false); });
    // Has to stay last, since it shows, hides and places the widgets created above.
    ApplyWaterfallType();
}

QWidget* TWFform::PaintBox() const {
    return PaintBox1;
}

// PlaceControls uses the same computation on the same size, so the buttons, the painted map and
// the counts published to the engine agree on where the plot lies.
WaterfallFrameLayout TWFform::FrameLayout() const {
    return ComputeWaterfallFrame(PaintBox1->width(), PaintBox1->height());
}

WaveletFrameSettings TWFform::FrameSettings() const {
    WaveletFrameSettings f;
    f.MinFreq = S.WaveletMinFreq;
    f.MaxFreq = S.WFMaxFreq;
    f.TimeSpan = S.WaveletTimeSpan;
    f.DBRange = S.WaveletDBRange;
    return f;
}

// Moves the buttons of all types, hidden ones too. In a box of 600 x 400 the bottom row lies at y
// = 380, the two end-frequency buttons at x = 552 and 575, and the depth buttons at y = 180 and
// 200. The wavelet buttons follow the plot edges of the frame instead of the box edges.
void TWFform::PlaceControls() {
    const int W = PaintBox1->width(), H = PaintBox1->height();
    // Below the product label at (10, 35).
    sbVUpFResp->move(2, 58);
    sbVDnFResp->move(2, 77);
    sbVExpFResp->move(2, 102);
    sbVComFResp->move(2, 121);
    sbLowFRespLt->move(2, H - 20);
    sbLowFRespRt->move(25, H - 20);
    sbHighFRespLt->move(W - 48, H - 20);
    sbHighFRespRt->move(W - 25, H - 20);
    sbDepthDecr->move(W - 25, H / 2 - 20);
    sbDepthIncr->move(W - 25, H / 2);
    const WaterfallFrameLayout L = ComputeWaterfallFrame(W, H);
    sbWSFMaxup->move(L.PlotLeft + 2, 24);
    sbWSFMaxdn->move(L.PlotLeft + 25, 24);
    // Right of the product label at the bottom left.
    sbWSFMinup->move(L.PlotLeft + 24, H - 20);
    sbWSFMinDn->move(L.PlotLeft + 47, H - 20);
    sbWSTimeDown->move(L.PlotRight - 48, H - 20);
    sbWSTimeUp->move(L.PlotRight - 25, H - 20);
    sbDBCollapse->move(L.PlotRight - 48, 24);
    sbDBExpand->move(L.PlotRight - 25, 24);
}

// ---- the hand-over's calls ----------------------------------------------------------------------------

void TWFform::EnsureRenderer() {
    // closeEvent discards the renderer, so each opening makes a new one here; a second call during
    // the same opening keeps it and its data.
    if (!Waterfall3D) Waterfall3D = std::make_unique<T3D>();
    // The view opens with the type it was last closed with.
    if (HandShake.WaterfallType == 0) {
        HandShake.WaterfallType = HandShake.SavedWaterfallType;
        HandShake.WaterfallTypeChanged = false;
    }
    // Settings and type go out before the flag is raised, so that a pass which sees the request
    // also finds what to compute.
    PublishSettings();
    PublishType();
    Analysis().WaterfallRecalc.store(true);
}

// Gives the new renderer a first decay picture without waiting for a pass. EnsureRenderer comes
// first because it publishes the settings that are loaded below. Without a frequency-response
// result, or when the computation returns null, the renderer keeps what it has.
void TWFform::ComputeWaterfall() {
    EnsureRenderer();
    const auto fr = host_.Results().Latest<FrequencyResponseResult>();
    if (!fr) return;
    if (WaterfallResultPtr r = ComputeFromResult(kWaterfallCsd, *fr, *Analysis().WaterfallView.Load()))
        Waterfall3D->Adopt(std::move(r));
}

void TWFform::DrawWaveletFrame() {
    // The frame's layout sets the counts the next computation makes the map with.
    PublishSettings();
    PaintBox1->update();
}

// The normal bounds are set before maximizing, so that leaving the maximized state returns to
// them. Before the first close savedBounds_ is invalid and the size from the constructor stays. A
// window that was not maximized is still hidden on return.
void TWFform::RestoreFormBounds() {
    hide();
    if (savedBounds_.isValid()) setGeometry(savedBounds_);
    if (wasMaximized_) showMaximized();
}

// Takes the choices from outside without calling onIRChoices_, so the two sides cannot answer each
// other endlessly.
void TWFform::SetIRChoices(int polarityMode, bool linear) {
    IRPolarity = polarityMode;
    IRLinearScale = linear;
    SetRadios();
}

// settingRadios_ must be set around the changes, since the handler of the radio buttons checks it
// before it reports a choice.
void TWFform::SetRadios() {
    settingRadios_ = true;
    (IRPolarity == 1 ? rbPosW : IRPolarity == 2 ? rbNegW : rbPosNegW)->setChecked(true);
    (IRLinearScale ? rbLinW : rbLogW)->setChecked(true);
    settingRadios_ = false;
}

void TWFform::SetHandOverCallbacks(std::function<void()> onClose,
                                   std::function<void(int, bool)> onIRChoices) {
    // Either callback may be empty; both are tested before they are called.
    onClose_ = std::move(onClose);
    onIRChoices_ = std::move(onIRChoices);
}

// Fits the window to the type in HandShake: visible controls, menus, check marks. The bitmap has
// to go as well, because a wavelet map covers the plot area and a 3-D picture the whole box, so
// one type's bitmap cannot serve the other.
void TWFform::ApplyWaterfallType() {
    HandShake.Applied();
    const int t = HandShake.WaterfallType;
    AutoWFt->setVisible(t == kWaterfallCsd);
    seCycles->setVisible(t == kWaterfallEnergyStorage);
    for (QToolButton* b : {sbVUpFResp, sbVDnFResp, sbVExpFResp, sbVComFResp, sbLowFRespLt, sbLowFRespRt,
                           sbHighFRespLt, sbHighFRespRt, sbDepthDecr, sbDepthIncr})
        b->setVisible(t != kWaterfallWavelet);
    for (QToolButton* b :
         {sbWSTimeDown, sbWSTimeUp, sbDBExpand, sbDBCollapse, sbWSFMaxup, sbWSFMaxdn, sbWSFMinup, sbWSFMinDn})
        b->setVisible(t == kWaterfallWavelet);
    cbSmoothWS->setVisible(t == kWaterfallWavelet);
    // Hiding the menu's own action takes its title out of the menu bar.
    Smoothing1->menuAction()->setVisible(t == kWaterfallCsd);
    CheckTypeItems();
    // Until the new type's first picture arrives the box shows nothing of the old one.
    backBitmap_ = QImage();
    PlaceControls();
    PaintBox1->update();
}

// setChecked does not send triggered, so this never leads back into PickType. Type 0, a closed
// view, matches none and leaves the three items unchecked.
void TWFform::CheckTypeItems() {
    const int t = HandShake.WaterfallType;
    CSD1->setChecked(t == kWaterfallCsd);
    EnergyStorage1->setChecked(t == kWaterfallEnergyStorage);
    WaveletSpectrogram1->setChecked(t == kWaterfallWavelet);
}

// ---- commands -------------------------------------------------------------------------------------

void TWFform::PickType(int Type) {
    if (!HandShake.PickType(Type)) {
        // Nothing changes; the menu's check mark goes back to the current type.
        CheckTypeItems();
        return;
    }
    // Selections belong to the picture they were made on.
    Selection = {};
    PublishType();
    ApplyWaterfallType();
}

// Writes just S; LiveUpdate publishes it after the next pass, and the computation then takes it.
void TWFform::SmoothingClick(int Item) {
    if (Item < 0 || Item >= 6) return;
    S.CSDSmoothingMenu = kCSDSmoothingItems[Item];
}

void TWFform::AfterStep(bool Taken) {
    // The new range shows at the next drawing; the computation takes it with its next request.
    if (Taken) PublishSettings();
}

// The measuring pass learns the wanted picture from its own settings and not from the waterfall
// settings. closeEvent uses the same way to announce type 0.
void TWFform::PublishType() {
    const int t = HandShake.WaterfallType;
    Capture().UpdatePassSettings([t](PassSettings& s) { s.WaterfallType = t; });
}

// Copies the values the computation depends on in a single update. The dB range, dB per division
// and level shift are left out: they affect the drawing alone and are read from S there.
void TWFform::PublishSettings() {
    const WaterfallFrameLayout L = FrameLayout();
    Analysis().WaveletResolution.store(S.WaveletFFTMode);
    Analysis().WaterfallView.Update([&](WaterfallSettings& w) {
        w.TimeSpan = S.TimeSpan;
        w.CSDSmoothing = S.CSDSmoothingMenu;
        w.EQFlat = S.EQFlat;
        w.BurstCycles = S.BurstCycles;
        w.Cycles = S.Cycles;
        w.FreqMin = S.FreqMin;
        w.FreqMax = S.FreqMax;
        w.WaveletMinFreq = S.WaveletMinFreq;
        w.WaveletMaxFreq = S.WFMaxFreq;
        w.WaveletTimeSpan = S.WaveletTimeSpan;
        w.WaveletSmoothing = S.WaveletSmoothing;
        w.WaveletFFTMode = S.WaveletFFTMode;
        // One frequency per pixel row and one time per pixel column: a plot 500 wide and 300 high
        // asks for 300 frequencies and 500 times. Both are 0 when the box has no room for a plot.
        w.WaveletFreqCount = L.HasPlot() ? L.PlotHeight : 0;
        w.WaveletTimeCount = L.HasPlot() ? L.PlotWidth : 0;
    });
}

void TWFform::AdoptLatest() {
    WaterfallResultPtr latest = Analysis().WaterfallLatest.load();
    // adopted_ remembers the last result taken. Without this test a wavelet map that was painted
    // and let go would be picked up and painted again at the next call.
    if (!latest || latest == adopted_) return;
    // Has to come before the moves below, which leave latest empty.
    adopted_ = latest;
    if (latest->Type == kWaterfallWavelet)
        wavelet_ = std::move(latest);
    else if (Waterfall3D)
        Waterfall3D->Adopt(std::move(latest));
}

void TWFform::DrawLabel(QPainter& P) const {
    QFont f("Arial");
    f.setPixelSize(13);
    f.setItalic(true);
    P.save();
    P.setFont(f);
    P.setPen(QColor(0, 0, 255));
    // drawText takes the baseline, so the ascent is added to put the top of the text at y = 35: an
    // ascent of 12 gives 47. The metrics are those of the painter's device, since the label also
    // goes into snapshot files.
    P.drawText(10, 35 + QFontMetrics(f, P.device()).ascent(), "Kelvora");
    P.restore();
}

// Takes the latest result and renders it into backBitmap_; the box itself is repainted later
// through update(). It also serves to redraw held 3-D data after a resize or a new selection.
void TWFform::RepaintBBMP() {
    if (!Waterfall3D) Waterfall3D = std::make_unique<T3D>();
    AdoptLatest();
    const int type = HandShake.WaterfallType;
    if (type == kWaterfallWavelet) {
        const WaterfallFrameLayout L = FrameLayout();
        // wavelet_ may be empty here, for example when the last map was painted and no new one has
        // arrived. The return value tells whether backBitmap_ now holds a new map.
        const WaveletPaint r = DrawWaveletSpectrogram(wavelet_.get(), L, S.WaveletDBRange, backBitmap_);
        // Painted or not, the next computation is asked for (with the frame's counts when they differ).
        Analysis().WaterfallRecalc.store(true);
        if (r != WaveletPaint::Painted) {
            if (r == WaveletPaint::Mismatch) PublishSettings();
            return;
        }
        // The map now lives in the bitmap, so the data are let go and not painted a second time.
        wavelet_.reset();
        PaintBox1->update();
        return;
    }
    // Type 0 ends here, so a late call on a closed view draws nothing.
    if (type != kWaterfallCsd && type != kWaterfallEnergyStorage) return;
    // A new QImage has undefined pixels. PaintPicture fills the whole area first because its last
    // argument is true.
    QImage image(PaintBox1->size(), QImage::Format_RGB32);
    QPainter p(&image);
    PaintPicture(p, image.size(), true);
    // The painter must let go of the image before the image is moved away.
    p.end();
    backBitmap_ = std::move(image);
    PaintBox1->update();
}

// Draws the current type onto any painter, for the screen bitmap as well as for snapshot files. It
// leaves its mark on the renderer: the axis positions used for mouse clicks are those of the last
// drawing, whatever size that had.
void TWFform::PaintPicture(QPainter& P, QSize Size, bool BesideButtons) {
    const int type = HandShake.WaterfallType;
    if (type == kWaterfallWavelet) {
        const WaterfallFrameLayout L = ComputeWaterfallFrame(Size.width(), Size.height());
        DrawWaterfallFrame(P, L, FrameSettings());
        if (L.HasPlot() && backBitmap_.size() == QSize(L.PlotWidth, L.PlotHeight))
            P.drawImage(L.PlotLeft + 1, L.PlotTop + 1, backBitmap_);
        return;
    }
    if (!Waterfall3D) Waterfall3D = std::make_unique<T3D>();
    T3D& v = *Waterfall3D;
    // The renderer has its own copies of the ranges. They are refreshed before each drawing, so a
    // step button's change shows even while the data are still the old ones.
    v.FreqMin = S.FreqMin;
    v.FreqMax = S.FreqMax;
    v.DBPerDivision = S.DBPerDivision;
    v.LevelShift = S.LevelShift;
    v.TimeSpan = S.TimeSpan;
    v.Cycles = S.Cycles;
    // On screen the picture keeps clear of the button column at the right and the button row at the
    // bottom, which would otherwise cover its right-hand labels and its frequency labels.
    QSize box = Size;
    if (BesideButtons && (type == kWaterfallCsd || type == kWaterfallEnergyStorage)) {
        P.fillRect(QRect(QPoint(0, 0), Size), palette().color(QPalette::Button));
        // At least 2 pixels remain in each direction, the smallest drawing box the renderer works
        // with.
        box = QSize(std::max(Size.width() - WaterfallButtonColumn, 2),
                    std::max(Size.height() - WaterfallButtonRow, 2));
    }
    if (type == kWaterfallCsd)
        v.DrawCSD(P, box, Selection);
    else if (type == kWaterfallEnergyStorage)
        v.DrawEnergyStorage(P, box, Selection);
    else
        P.fillRect(QRect(QPoint(0, 0), Size), palette().color(QPalette::Button));
    DrawLabel(P);
}

void TWFform::LiveUpdate(const LiveUpdateInfo& Info) {
    // Updates of another mode, or ones that were not drawn, neither redraw the picture nor ask for
    // a computation.
    if (Info.MeasMode != 2 || !Info.Drawn) return;
    // The computation reads the settings as they are now, the decay smoothing chosen in the menu among
    // them.
    PublishSettings();
    // None ends the matter without a new request. Skip asks for the next computation but leaves
    // the picture alone. Draw shows the latest result first and then asks for the next one.
    switch (HandShake.OnLiveUpdate(isVisible())) {
    case WaterfallHandShake::Update::None:
        return;
    case WaterfallHandShake::Update::Skip:
        break;
    case WaterfallHandShake::Update::Draw:
        RepaintBBMP();
        break;
    }
    Analysis().WaterfallRecalc.store(true);
}

// Turns a click on or near an axis into a selection. The renderer is missing after a close, and
// the wavelet map has no such selection, so both cases return at once.
void TWFform::PaintBox1MouseDown(int X, int Y) {
    const int type = HandShake.WaterfallType;
    if (!Waterfall3D || (type != kWaterfallCsd && type != kWaterfallEnergyStorage)) return;
    const T3D& v = *Waterfall3D;
    // These positions belong to the renderer's last drawing, which therefore has to be the one on
    // the screen; Snapshot1Click redraws at its end for this reason.
    AxisHitGeometry g;
    g.FreqX0 = v.FrequencyAxisMinX();
    g.FreqX1 = v.FrequencyAxisMaxX();
    g.FreqLine = v.FrequencyAxisLine();
    g.DepthY0 = v.DepthAxisFrontY();
    g.DepthY1 = v.DepthAxisBackY();
    g.DepthLine = v.DepthAxisLine();
    SelectionLookUps look;
    // The lambdas hold a reference to the renderer, which is enough because look does not outlive
    // this call.
    look.TimeAt = [&v](int y) { return v.TimeAt(y); };
    look.CyclesAt = [&v](int y, int f) { return v.CyclesAt(y, f); };
    look.FrequencyAt = [&v](int x) { return v.FrequencyAt(x); };
    SelectAt(Selection, type, g, look, X, Y);
    // The selection shows on the picture held (the data are not computed again for it).
    RepaintBBMP();
}

// ---- snapshot and print --------------------------------------------------------------------------

namespace {

// Pauses the measurement when it runs and resumes it on every way out.
class PauseScope {
public:
    // Remembers whether the measurement ran, so that one already stopped is not started by the
    // destructor.
    explicit PauseScope(FeatureHost& h) : host_(h), paused_(h.Running()) {
        if (paused_) host_.SetRunning(false);
    }
    ~PauseScope() {
        if (paused_) host_.SetRunning(true);
    }
    // A copy would resume the measurement a second time, possibly while the original still needs
    // the pause.
    PauseScope(const PauseScope&) = delete;
    PauseScope& operator=(const PauseScope&) = delete;

private:
    FeatureHost& host_;
    bool paused_;
};

} // namespace

// Paints the picture anew at the size of the box, without the margins kept for the buttons on
// screen, as a file shows no buttons. Without a screen 96 dpi is assumed.
bool TWFform::SaveSnapshot(const QString& FileName, SnapshotKind Kind, QString& Why) {
    const double dpi = screen() != nullptr ? screen()->logicalDotsPerInchY() : 96.0;
    // A name of a kind the writer knows is written as that kind; any other takes the given kind.
    const SnapshotKind byName = SnapshotKindOfName(FileName);
    const SnapshotKind kind = byName != SnapshotKind::Unknown ? byName : Kind;
    return WritePicture(
        PaintBox1->size(), [this](QPainter& p) { PaintPicture(p, PaintBox1->size()); }, FileName, kind, dpi,
        "Kelvora waterfall", Why);
}

void TWFform::Snapshot1Click() {
    // The pause begins before the dialog opens, because the dialog runs its own event loop and
    // live updates could otherwise change the picture meanwhile.
    PauseScope pause(host_);
    const auto [name, kind] = ChooseSnapshotFile ? ChooseSnapshotFile() : std::pair<QString, SnapshotKind>{};
    // An empty name means the dialog was cancelled or no chooser is set; the pause still ends
    // through the destructor.
    if (name.isEmpty()) return;
    // The file holds the picture the screen shows: the last finished result is taken and drawn on the
    // screen first, so that neither shows a picture the other does not.
    RepaintBBMP();
    // repaint() paints at once, whereas the update() inside RepaintBBMP would wait until after the
    // file is written.
    PaintBox1->repaint();
    QString why;
    if (!SaveSnapshot(name, kind, why)) ShowAppMessage(why);
    // SaveSnapshot drew into a box without button margins and so moved the renderer's axis
    // positions. Drawing the screen picture again makes mouse clicks fit once more.
    RepaintBBMP();
}

bool TWFform::PrintTo(QPrinter& Printer) {
    Printer.setPageOrientation(QPageLayout::Portrait);
    const double dpi = screen() != nullptr ? screen()->logicalDotsPerInchY() : 96.0;
    // The page comes from an image of the form and not from PaintPicture, so the caller brings the
    // box up to date first.
    return PrintFormImage(Printer, GetFormImage(this, nullptr), dpi, PrintScale::Proportional);
}

void TWFform::Print1Click() {
    {
        PauseScope pause(host_);
        QPrinter printer;
        if (AskPrinter && AskPrinter(printer)) {
            RepaintBBMP();
            if (!PrintTo(printer)) ShowAppMessage("The printer could not start the page.");
        }
    }
    // Runs after the inner block, when the measurement has already been resumed, and also when the
    // print dialog was cancelled.
    RepaintBBMP();
}

// ---- window -----------------------------------------------------------------------------------------

void TWFform::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    PlaceControls();
}

void TWFform::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    prbPol->raise();
    prbLogLin->raise();
    // The layouts' minimum (the borrowed tool strip, the choices, the picture's buttons side by side) is
    // only a hint to the window manager; a resize that ignores it is raised here.
    const QSize least = minimumSize().expandedTo(minimumSizeHint());
    // The correction is queued so that the window is not resized from within its own resize event.
    // With a least size of 700 x 500, a window of 650 x 600 becomes 700 x 600; the next resize
    // event then finds nothing to raise, which ends the sequence.
    if (width() < least.width() || height() < least.height())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Measured again because the limits may have changed before the queued call runs.
                const QSize l = minimumSize().expandedTo(minimumSizeHint());
                resize(std::max(width(), l.width()), std::max(height(), l.height()));
            },
            Qt::QueuedConnection);
}

// Shared by the left click and the right-button filter. A step can change S.AutoTimeSpan, so the
// box is set from S whether or not the step was taken.
void TWFform::StepDepthButton(bool Deeper, bool Shift) {
    const bool taken = StepDepth(S, HandShake.WaterfallType, Deeper, Shift);
    AutoWFt->setChecked(S.AutoTimeSpan);
    AfterStep(taken);
}

// A tool button sends clicked for the left button alone, so right presses are caught here.
// Returning true stops the event; everything else goes on to the base class.
bool TWFform::eventFilter(QObject* watched, QEvent* e) {
    if ((watched == sbDepthDecr || watched == sbDepthIncr) && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        StepDepthButton(watched == sbDepthDecr, true);
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

// The main window's keys work here too; a key is passed on to Qt when the host has not used it.
void TWFform::keyPressEvent(QKeyEvent* e) {
    if (host_.MainKeyDown(e->key(), e->modifiers())) return;
    QMainWindow::keyPressEvent(e);
}

// Ends one opening while the settings in S stay for the next. The pass is told to stop before the
// data are dropped.
void TWFform::closeEvent(QCloseEvent* e) {
    QMainWindow::closeEvent(e);
    wasMaximized_ = isMaximized();
    // The bounds of a maximized window are not kept, so savedBounds_ still holds the last normal
    // ones for RestoreFormBounds.
    if (!wasMaximized_) savedBounds_ = geometry();
    // The pass stops computing pictures; the data of this opening go with it.
    HandShake.WaterfallType = 0;
    HandShake.WaterfallTypeChanged = false;
    PublishType();
    Analysis().WaterfallRecalc.store(false);
    Waterfall3D.reset();
    wavelet_.reset();
    adopted_.reset();
    backBitmap_ = QImage();
    Selection = {};
    // Called last, so the receiver finds the view already shut down and may open it again.
    if (onClose_) onClose_();
}

// The computation is installed together with the form, so that passes can serve it from its first
// opening.
std::unique_ptr<WaterfallViewWindow> MakeWaterfallForm(FeatureHost& Host) {
    InstallWaterfallComputation();
    return std::make_unique<TWFform>(Host);
}

// Hands over the function alone; no window exists until it is called.
void RegisterWaterfallForm() {
    RegisterWaterfallWindow(&MakeWaterfallForm);
}

} // namespace kel
