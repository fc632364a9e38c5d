// The six pages with their charts, series and controls, the menus, and what changing the page does.

#include "mainwindow/EAmain.h"
#include "mainwindow/FrameChIR.h"
#include "mainwindow/VoltScale.h"

#include "engine/DistortionPass.h"

#include "dsp/Colors.h"
#include "dsp/FFT.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/RateGlobals.h"
#include "engine/CaptureBlock.h"
#include "engine/EngineSettings.h"
#include "engine/HeavyLiftingThread.h"
#include "engine/ModePasses.h"
#include "engine/RecordGain.h"
#include "engine/Stimuli.h"
#include "engine/ToneSets.h"
#include "mainwindow/EngineFacade.h"
#include "mainwindow/LiveViewsHost.h"
#include "widgets/AppMessage.h"
#include "widgets/KChartView.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kel {

namespace {

QColor Bgr(std::int32_t bgr) {
    return QColor::fromRgb(RgbHexFromBgr(bgr));
}

KChartView* NewChart(QWidget* parent, const char* name, bool logBottom, const QString& bottomTitle,
                     const QString& leftTitle, AxisRange bottom, AxisRange left) {
    auto* c = new KChartView(parent);
    c->setObjectName(name);
    c->SetLegendVisible(false);
    c->BottomAxis().SetLogarithmic(logBottom);
    c->BottomAxis().SetAutomatic(false);
    c->LeftAxis().SetAutomatic(false);
    c->BottomAxis().SetMinMax(bottom.min, bottom.max);
    c->LeftAxis().SetMinMax(left.min, left.max);
    c->BottomAxis().SetTitle(bottomTitle);
    c->LeftAxis().SetTitle(leftTitle);
    c->setMinimumSize(200, 120);
    return c;
}

ChartSeries* NewSeries(KChartView* c, const char* title, std::int32_t bgr, int width = 1,
                       SeriesStyle style = SeriesStyle::Line) {
    ChartSeries& s = c->AddSeries(style, QString::fromLatin1(title));
    s.SetColor(Bgr(bgr));
    s.SetPenWidth(width);
    return &s;
}

QComboBox* NewSmoothingBox(QWidget* parent, const char* name, const char* lastItem) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems({"none", "1/96 octave", "1/48 octave", "1/24 octave", "1/12 octave", "1/6 octave",
                   "1/3 octave", QString::fromLatin1(lastItem)});
    box->setCurrentIndex(5);
    return box;
}

QCheckBox* NewCheck(QWidget* parent, const char* name, const char* caption, bool checked = false) {
    auto* b = new QCheckBox(QString::fromLatin1(caption), parent);
    b->setObjectName(name);
    b->setChecked(checked);
    return b;
}

QAction* NewAction(QMenu* menu, const char* name, const char* caption, bool checkable = false) {
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(name);
    a->setCheckable(checkable);
    return a;
}

// A column of controls beside a chart.
QVBoxLayout* SideColumn(QHBoxLayout* row) {
    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    row->addLayout(col);
    return col;
}

} // namespace

void TEasyAnalyzerForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    File1 = bar->addMenu("File");
    File1->setObjectName("File1");
    Save2 = NewAction(File1, "Save2", "Save FRD Curve");
    SaveAverage1 = NewAction(File1, "SaveAverage1", "Save Avg FRD Curve");
    LoadToAvgCurve1 = NewAction(File1, "LoadToAvgCurve1", "Load To Avg Curve");
    PhaseRestore1 = NewAction(File1, "PhaseRestore1", "Phase Restore an FRD file");
    SaveIR1 = NewAction(File1, "SaveIR1", "Save Impulse Response curve");
    SaveIRasWAVfile1 = NewAction(File1, "SaveIRasWAVfile1", "Save IR as WAV file");
    savplaywav = NewAction(File1, "savplaywav", "Save Stimulus as WAV");
    EditanFRDfile1 = NewAction(File1, "EditanFRDfile1", "Edit an FRD file");
    File1->addSeparator();
    QAction* exitItem = File1->addAction("Exit");
    connect(exitItem, &QAction::triggered, this, &QWidget::close);

    Curves1 = bar->addMenu("Curves");
    Curves1->setObjectName("Curves1");
    Waterfalls1 = NewAction(Curves1, "Waterfalls1", "Waterfalls");
    FilesintoAverage1 = NewAction(Curves1, "FilesintoAverage1", "make Weighted Average");
    space2 = bar->addAction("  ");
    space2->setObjectName("space2");
    space2->setEnabled(false);
    Math1 = bar->addMenu("MainCurve");
    Math1->setObjectName("Math1");
    for (const char* item : {"Normalize", "Filter", "Sum", "Adjust Delay", "Flip", "Evaluate within"})
        Math1->addAction(item);
    N3Dplot = bar->addMenu("3Dplot");
    N3Dplot->setObjectName("N3Dplot");
    AddedETC1 = bar->addMenu("AddedETC");
    AddedETC1->setObjectName("AddedETC1");
    AddedBassCurves1 = bar->addMenu("AddedBass");
    AddedBassCurves1->setObjectName("AddedBassCurves1");

    Config1 = bar->addMenu("Configuration");
    Config1->setObjectName("Config1");
    Adjust = NewAction(Config1, "Adjust", "    >Adjust Sensitivity");
    Microphoneselector1 = NewAction(Config1, "Microphoneselector1", "    >Microphone selector");
    Invertcapturephasepolarity1 =
        NewAction(Config1, "Invertcapturephasepolarity1", "Invert capture phase polarity", true);
    InvertPhasePolarity2 = NewAction(Config1, "InvertPhasePolarity2", "    >Invert Mic Polarity", true);
    Config1->addSeparator();
    PlaySoundcard1 = NewAction(Config1, "PlaySoundcard1", "PLAY from Soundcard (now off)");
    Playbacksoundcard1 = NewAction(Config1, "Playbacksoundcard1", "    >Select soundcard");
    menuPlayLevel = NewAction(Config1, "menuPlayLevel", "    >Soundcard Output");
    mSpkrPower = NewAction(Config1, "mSpkrPower", "       >Set Sweep Power");
    InvertPlayLevel1 = NewAction(Config1, "InvertPlayLevel1", "    >Invert Play Polarity", true);
    mnPBMixer = NewAction(Config1, "mnPBMixer", "    >Soundcard settings");
    AudioSettings1 = NewAction(Config1, "AudioSettings1", "   >Audio Settings");
    mnStimToWAV = NewAction(Config1, "mnStimToWAV", "    >Save Stimulus to WAV");
    mnCompression = NewAction(Config1, "mnCompression", "    >Compression Test");
    Config1->addSeparator();
    Generator1 = NewAction(Config1, "Generator1", "Generator");
    WhiteBackgroundforFR1 = NewAction(Config1, "WhiteBackgroundforFR1", "Use white backgrounds", true);
    whitescope = NewAction(Config1, "whitescope", "white scope background", true);
    Scopethicktrace1 = NewAction(Config1, "Scopethicktrace1", "Scope thick trace", true);
    Thicktraces1 = NewAction(Config1, "Thicktraces1", "Thick traces", true);
    ShowCurveangles1 = NewAction(Config1, "ShowCurveangles1", "Show Curve angles", true);
    ShowLiveCurve1 = NewAction(Config1, "ShowLiveCurve1", "Show Live Curve", true);
    ShowLiveCurve1->setChecked(true);
    BigSPL = NewAction(Config1, "BigSPL", "Show Large SPL", true);
    mIRshift = NewAction(Config1, "mIRshift", "IR shift = 0");
    FMSplit = NewAction(Config1, "FMSplit", "FMsplit");
    FMlpf = NewAction(Config1, "FMlpf", "FMlpf");
    userID1 = NewAction(Config1, "userID1", "UserID");
    DriverFileMode1 = NewAction(Config1, "DriverFileMode1", "Driver Meas Guide");
    DriverFileMode1->setVisible(false);
    DEBUG1 = NewAction(Config1, "DEBUG1", "DEBUG");
    DEBUG1->setVisible(false);
    Config1->addSeparator();
    RESETSYSTEM1 = NewAction(Config1, "RESETSYSTEM1", "RESET SYSTEM");

    HelpMenu = bar->addMenu("Help");
    HelpMenu->setObjectName("HelpMenu");
    Help1 = NewAction(HelpMenu, "Help1", "Help");
    About1 = NewAction(HelpMenu, "About1", "About");

    // Commands of these Parts; the other entries are wired by their own modules.
    connect(RESETSYSTEM1, &QAction::triggered, this, [this] { RESETSYSTEM1Click(); });
    Help1->setShortcut(QKeySequence(Qt::Key_F1));
    connect(Help1, &QAction::triggered, this, [this] { Help1Click(); });
    connect(WhiteBackgroundforFR1, &QAction::triggered, this, [this] {
        ApplyChartColors();
        SaveViewSettings();
    });
    connect(whitescope, &QAction::triggered, this, [this] {
        ApplyChartColors();
        SaveViewSettings();
    });
    connect(ShowCurveangles1, &QAction::triggered, this, [this](bool on) {
        ShowCurveAngles = on;
        SaveViewSettings();
    });
    connect(Scopethicktrace1, &QAction::triggered, this,
            [this](bool on) { ScopeSeries->SetPenWidth(on ? 2 : 1); });
    connect(ShowLiveCurve1, &QAction::triggered, this, [this](bool on) { seriesRT60->SetActive(on); });
}

QWidget* TEasyAnalyzerForm::BuildFRespPage() {
    auto* page = new QWidget;
    page->setObjectName("tsFResp");
    auto* row = new QHBoxLayout(page);
    auto* charts = new QVBoxLayout;
    row->addLayout(charts, 1);
    const ViewDesign d = DesignAxes(ViewSection::FR, RateFactor.load());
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
    auto* irFrame = new TChIRframe(page);
    chIR = irFrame->chIR;
    SeriesIR = irFrame->SeriesIR;
    xseriesIR = irFrame->xseriesIR;
    seWindowShape = irFrame->seWindowShape;
    seWindowShapeL = irFrame->seWindowShapeL;
    rbAll = irFrame->rbAll;
    rbWindowed = irFrame->rbWindowed;
    rbBlended = irFrame->rbBlended;
    cbAutWE = irFrame->cbAutWE;
    connect(rbAll, &QRadioButton::toggled, this, [this] { applyPageMenus(CurrentPage()); });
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
    connect(cbAutFR, &QCheckBox::clicked, this, [this] { SaveViewSettings(); });
    connect(cbSmoothFR, &QComboBox::activated, this, [this] { onSmoothingChanged(cbSmoothFR); });
    return page;
}

QWidget* TEasyAnalyzerForm::BuildSplPage() {
    auto* page = new QWidget;
    page->setObjectName("tsSPL");
    auto* row = new QHBoxLayout(page);
    const ViewDesign d = DesignAxes(ViewSection::Specan, RateFactor.load());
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
    connect(cbAutSA, &QCheckBox::clicked, this, [this] { SaveViewSettings(); });
    connect(cbSmoothSA, &QComboBox::activated, this, [this] { onSmoothingChanged(cbSmoothSA); });
    for (QRadioButton* b : {rbFFT, rbRTA})
        connect(b, &QRadioButton::clicked, this, [this] { rgFFTRTAClick(); });
    return page;
}

QWidget* TEasyAnalyzerForm::BuildScopePage() {
    auto* page = new QWidget;
    page->setObjectName("tsScope");
    auto* row = new QHBoxLayout(page);
    chScope = NewChart(page, "chScope", false, "Time [msec]", "[Pa]", {-2, 50}, {-1, 1});
    chScope->LeftAxis().SetIncrement(0.2);
    ScopeSeries = NewSeries(chScope, "ScopeSeries", 0xFFFFFF);
    ScopeSeries->SetLive(true);
    seZeroMsec = NewSeries(chScope, "seZeroMsec", 0x0000FF, 3);
    row->addWidget(chScope, 1);
    QVBoxLayout* col = SideColumn(row);
    cbAutoScope = NewCheck(page, "cbAutoScope", "auto", true);
    col->addWidget(cbAutoScope);
    col->addWidget(NewCheck(page, "cbUseHP10", "10Hz HighPass Fillter"));
    col->addStretch();
    return page;
}

QWidget* TEasyAnalyzerForm::BuildDistoPage() {
    auto* page = new QWidget;
    page->setObjectName("tsDisto");
    auto* row = new QHBoxLayout(page);
    const ViewDesign d = DesignAxes(ViewSection::HD, RateFactor.load());
    chDist = NewChart(page, "chDist", true, "Frequency [Hz]", "[dBSPL]", d.bottom, d.left);
    chDist->RightAxis().SetAutomatic(false);
    chDist->RightAxis().SetMinMax(-100, 0);
    chDist->RightAxis().SetVisible(false);
    seFund = NewSeries(chDist, "seFund", 0x000000, 2);
    seHD2 = NewSeries(chDist, "seHD2", 0x0000FF);
    seHD3 = NewSeries(chDist, "seHD3", 0x008000);
    seHD4 = NewSeries(chDist, "seHD4", 0xFF0000);
    seHD5 = NewSeries(chDist, "seHD5", 0x800080);
    seTHD = NewSeries(chDist, "seTHD", 0x808000, 2);
    seIP2 = NewSeries(chDist, "seIP2", 0x008080);
    seIP3 = NewSeries(chDist, "seIP3", 0x404040);
    row->addWidget(chDist, 1);
    QVBoxLayout* col = SideColumn(row);
    cbAutHD = NewCheck(page, "cbAutHD", "auto", true);
    cbSmoothHD = NewSmoothingBox(page, "cbSmoothHD", "1 octave");
    cbGraphPC = NewCheck(page, "cbGraphPC", "Show As %");
    cbSweepLength = NewCheck(page, "cbSweepLength", "Ultra-Long Sweep");
    // The distortion analysis only knows the long sweep: the doubled one is not offered.
    cbSweepLength->setEnabled(UltraLongSweepAvailable);
    for (QWidget* w : std::initializer_list<QWidget*>{cbAutHD, new QLabel("smoothing", page), cbSmoothHD,
                                                      cbGraphPC, cbSweepLength})
        col->addWidget(w);
    col->addStretch();
    connect(cbAutHD, &QCheckBox::clicked, this, [this] { SaveViewSettings(); });
    connect(cbSmoothHD, &QComboBox::activated, this, [this] { onSmoothingChanged(cbSmoothHD); });
    connect(cbSweepLength, &QCheckBox::clicked, this, [this] {
        if (CurrentPage() == Page::Disto) PageControl1Change(PageChangeSender::Control);
    });
    return page;
}

QWidget* TEasyAnalyzerForm::BuildRT60Page() {
    auto* page = new QWidget;
    page->setObjectName("tsRT60");
    auto* row = new QHBoxLayout(page);
    chRT60 = NewChart(page, "chRT60", false, "Time [msec]", "[dB]", {0, 1000}, {-80, 0});
    seriesRT60 = NewSeries(chRT60, "seriesRT60", 0x000000, 2);
    row->addWidget(chRT60, 1);
    QVBoxLayout* col = SideColumn(row);
    auto* group = new QGroupBox(page);
    group->setObjectName("rgEtcRT60");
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
    col->addWidget(group);
    col->addWidget(sti);
    col->addWidget(cboxSmoothETC);
    col->addStretch();
    connect(rbETC, &QRadioButton::toggled, this, [this] { applyPageMenus(CurrentPage()); });
    return page;
}

QWidget* TEasyAnalyzerForm::BuildBDPage() {
    auto* page = new QWidget;
    page->setObjectName("tsBD");
    auto* grid = new QVBoxLayout(page);
    chBassMode = NewChart(page, "chBassMode", true, "Frequency [Hz]", "[msec]", {5, 600}, {0, 1000});
    BD0dB = NewSeries(chBassMode, "BD0dB", 0x000000, 2);
    BD5dB = NewSeries(chBassMode, "BD5dB", 0x0000FF);
    BD10dB = NewSeries(chBassMode, "BD10dB", 0x008000);
    BD15dB = NewSeries(chBassMode, "BD15dB", 0xFF0000);
    auto* lower = new QHBoxLayout;
    chIRBD = NewChart(page, "chIRBD", false, "Time [msec]", "", {-10, 500}, {-1, 1});
    seIRBD = NewSeries(chIRBD, "seIRBD", 0x000000);
    chBassResponse = NewChart(page, "chBassResponse", true, "Frequency [Hz]", "[dBSPL]", {5, 600}, {20, 95});
    seBassResponse = NewSeries(chBassResponse, "seBassResponse", 0x000000, 2);
    lower->addWidget(chIRBD, 1);
    lower->addWidget(chBassResponse, 1);
    grid->addWidget(chBassMode, 3);
    grid->addLayout(lower, 2);
    return page;
}

QWidget* TEasyAnalyzerForm::BuildStatusStrip() {
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 2, 4, 2);
    sbRun = new QToolButton(strip);
    sbRun->setObjectName("sbRun");
    sbRun->setText("|> Run");
    sbPause = new QToolButton(strip);
    sbPause->setObjectName("sbPause");
    sbPause->setText("|| Pause");
    pAcq = new QLabel(strip);
    pAcq->setObjectName("pAcq");
    pAcq->setFixedSize(14, 14);
    pAcq->setAutoFillBackground(true);
    QSizePolicy lampPolicy = pAcq->sizePolicy();
    lampPolicy.setRetainSizeWhenHidden(true); // the blinking lamp keeps its place
    pAcq->setSizePolicy(lampPolicy);
    pSourcePrompt = new QLabel("-- starting up, please wait  --", strip);
    pSourcePrompt->setObjectName("pSourcePrompt");
    pSourcePrompt->setAutoFillBackground(true);
    pSourcePrompt->setFrameShape(QFrame::Panel);
    pSourcePrompt->setMinimumWidth(260);
    tbRecLevel = new QSlider(Qt::Horizontal, strip);
    tbRecLevel->setObjectName("tbRecLevel");
    tbRecLevel->setRange(0, 44);
    tbRecLevel->setMaximumWidth(120);
    cbAutoGain = NewCheck(strip, "cbAutoGain", "AutoGain");
    pAlarm = new QLabel("INPUT OVERDRIVE!", this);
    pAlarm->setObjectName("pAlarm");
    pAlarm->setVisible(false);
    for (QWidget* w : std::initializer_list<QWidget*>{sbRun, sbPause, pAcq, pSourcePrompt}) row->addWidget(w);
    row->addStretch();
    row->addWidget(tbRecLevel);
    row->addWidget(cbAutoGain);
    return strip;
}

void TEasyAnalyzerForm::BuildPages() {
    auto* central = new QWidget(this);
    auto* col = new QVBoxLayout(central);
    col->setContentsMargins(2, 2, 2, 2);
    col->addWidget(BuildStatusStrip());
    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName("PageControl1");
    pages = {BuildFRespPage(), BuildSplPage(),  BuildScopePage(),
             BuildDistoPage(), BuildRT60Page(), BuildBDPage()};
    for (int i = 0; i < kPageCount; ++i)
        PageControl1->addTab(pages[static_cast<size_t>(i)], PageCaption(static_cast<Page>(i)));
    col->addWidget(PageControl1, 1);
    setCentralWidget(central);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (!inPageChange_) PageControl1Change(PageChangeSender::Control);
    });

    // Until the first watchdog tick the views and run controls stay hidden.
    PageControl1->setVisible(false);
    pSourcePrompt->setVisible(false);
    sbRun->setVisible(false);
    sbPause->setVisible(false);
    tbRecLevel->setVisible(false);
    cbAutoGain->setVisible(false);

    // The live series carry no legend entries.
    for (ChartSeries* s : {LiveTraceFFT, FastFRSeries, FastPRSeries, ScopeSeries, seFund, seHD2, seHD3, seHD4,
                           seHD5, seTHD, seriesRT60, FastFRHoldSeries, EQdCurve, EQTargetCurve})
        s->SetShowInLegend(false);
}

void TEasyAnalyzerForm::ApplyChartColors() {
    const bool white = WhiteBackgroundforFR1->isChecked();
    auto back = [&](KChartView* c, std::int32_t bgr) {
        c->SetBackgroundColor(Bgr(white ? 0xFFFFFF : bgr));
        c->SetPlotBackgroundColor(Bgr(white ? 0xFFFFFF : bgr));
    };
    back(chFResp, 0xF5F5D8);
    back(chIR, 0xD0F8CD);
    back(chRT60, 0xFFE0D7);
    back(chBassResponse, 0xBDFDFC);
    back(chBassMode, 0xBDFDFC);
    const bool whiteScope = whitescope->isChecked();
    chScope->SetBackgroundColor(Bgr(whiteScope ? 0xFFFFFF : 0x72C501));
    chScope->SetPlotBackgroundColor(Bgr(whiteScope ? 0xFFFFFF : 0x72C501));
    chScope->LeftAxis().SetGridColor(Bgr(0x808080));
    ScopeSeries->SetColor(Bgr(whiteScope ? 0x800000 : 0xFFFFFF));
}

Page TEasyAnalyzerForm::CurrentPage() const {
    return static_cast<Page>(std::max(0, PageControl1->currentIndex()));
}

int TEasyAnalyzerForm::MeasModeNow() const {
    return MeasMode.load();
}

void TEasyAnalyzerForm::ShowPage(Page p, PageChangeSender sender) {
    {
        inPageChange_ = true;
        PageControl1->setCurrentIndex(static_cast<int>(p));
        inPageChange_ = false;
    }
    PageControl1Change(sender);
}

KChartView* TEasyAnalyzerForm::Chart(ChartId id) const {
    switch (id) {
    case ChartId::Spectrum:
        return chSpectrum;
    case ChartId::Scope:
        return chScope;
    case ChartId::FResp:
        return chFResp;
    case ChartId::Dist:
        return chDist;
    case ChartId::RT60:
        return chRT60;
    case ChartId::BassMode:
        return chBassMode;
    }
    return chSpectrum;
}

KChartView* TEasyAnalyzerForm::ActiveChart() const {
    return Chart(ActiveChartOfMode(MeasMode.load()));
}

void TEasyAnalyzerForm::applyPageMenus(Page p) {
    PageMenuInputs in;
    in.windowModeAll = rbAll->isChecked();
    in.etcSelected = rbETC->isChecked();
    in.toneSetActive = false;
    in.frStimulus = FRStimulus.load();
    const PageMenus m = PageMenusFor(p, in);
    SaveAverage1->setVisible(m.SaveAverage1);
    LoadToAvgCurve1->setVisible(m.LoadToAvgCurve1);
    PhaseRestore1->setVisible(m.PhaseRestore1);
    SaveIR1->setVisible(m.SaveIR1);
    SaveIRasWAVfile1->setVisible(m.SaveIRasWAVfile1);
    cbAutWE->setVisible(m.cbAutWE);
    AddedBassCurves1->menuAction()->setVisible(m.AddedBassCurves1);
    AddedETC1->menuAction()->setVisible(m.AddedETC1);
    Scopethicktrace1->setVisible(m.Scopethicktrace1);
    whitescope->setVisible(m.whitescope);
    mIRshift->setVisible(m.mIRshift);
    Curves1->menuAction()->setVisible(m.Curves1);
    space2->setVisible(m.space2);
    Math1->menuAction()->setVisible(m.Math1);
    N3Dplot->menuAction()->setVisible(m.N3Dplot);
    FilesintoAverage1->setVisible(m.FilesintoAverage1);
    Save2->setVisible(m.Save2);
    if (*Save2Caption(p)) Save2->setText(Save2Caption(p));
    Generator1->setVisible(m.Generator1);
    WhiteBackgroundforFR1->setVisible(m.WhiteBackgroundforFR1);
    ShowCurveangles1->setVisible(m.ShowCurveangles1);
    DriverFileMode1->setVisible(m.DriverFileMode1);
    BigSPL->setVisible(m.BigSPL);
    mnCompression->setVisible(m.mnCompression);
    mSpkrPower->setVisible(m.mSpkrPower);
    if (!m.rgSTI) rgSTI->setVisible(false);
}

void TEasyAnalyzerForm::PublishPageCapture(const PageCaptureSettings& s) {
    if (s.freeRunCapture) FreeRunCapture.store(*s.freeRunCapture);
    SyncCapture.store(s.syncCapture);
    if (s.levelStepPosition) LevelStepPosition.store(*s.levelStepPosition);
    SkipCaptures.store(s.skipCaptures);
    CaptureConfig c = CurrentCaptureConfig();
    c.MeasMode = s.measMode;
    c.CaptureLength = s.captureLength;
    if (s.samples100ms) c.Samples100ms = *s.samples100ms;
    c.PhotoSyncAlign = s.syncCapture;
    c.KeepOverlap = FreeRunCapture.load();
    // One group, and a restart of the collection: no set begun under the old settings is handed over.
    PublishCaptureConfig(c, true);
    CaptureFill.store(0);
}

void TEasyAnalyzerForm::PageControl1Change(PageChangeSender sender) {
    const Page p = CurrentPage();
    SweepFound.store(false);
    fast_.autoGainTicks = 0;
    fast_.autoGainWarningsOff = false;
    applyPageMenus(p);

    PageChangeInputs in;
    in.rateFactor = RateFactor.load();
    in.sampleRate = SampleRate.load();
    in.blockLength = BlockLength.load();
    in.scopeAxisMaxMs = chScope->BottomAxis().Maximum();
    in.ultraLongSweep = UltraLongSweepAvailable && cbSweepLength->isChecked();
    in.frStimulus = FRStimulus.load();
    in.previousMeasMode = MeasMode.load();
    in.sender = sender;
    auto points = [](const AtomicSharedPtr<const TSineTable>& t) {
        auto p = t.load();
        return p ? static_cast<int>(p->Sin.size()) : 0;
    };
    in.mainSineTableLength = points(FFTSinTable);
    in.halfSineTableLength = points(FFTSinTableHalf);
    in.longInverseLength = in.rateFactor * 262144; // the inverse sweeps rebuild themselves with the stimuli
    in.shortInverseLength = in.rateFactor * 131072;
    const PageCaptureSettings s = PageCaptureSettingsFor(p, in);

    if (s.sampleRateFFromRate) SampleRateF.store(static_cast<double>(SampleRate.load()));
    if (s.viewsDirty) ViewsDirty.store(*s.viewsDirty);
    if (s.axisRebuildRequest) AxisRebuildRequested.store(true);
    if (s.smoothingReapplied) {
        QComboBox* box = p == Page::SPL ? cbSmoothSA : p == Page::Disto ? cbSmoothHD : cbSmoothFR;
        onSmoothingChanged(box);
    }
    if (p == Page::Scope) {
        whitescope->setVisible(true);
        Scopethicktrace1->setVisible(true);
    }
    if (s.rebuildMainSineTable) FFTSinTable.store(MakeSineTable(262144 * in.rateFactor));
    if (s.rebuildHalfSineTable) FFTSinTableHalf.store(MakeSineTable(131072 * in.rateFactor));

    if (sender != PageChangeSender::None && !IsPaused.load()) UpdateSourcePrompt();
    PublishPageCapture(s);
    previousMeasMode_ = s.measMode;

    if (p != Page::SPL) {
        cbExcludeTones->blockSignals(true);
        cbExcludeTones->setChecked(false);
        cbExcludeTones->blockSignals(false);
    }
    // Stimulus buffers the page does not play are released (the output path holds its own reference
    // for the block it is filling).
    if (p != Page::RT60 && p != Page::Disto) SweepStimulus.store(nullptr);
    if (p != Page::BD) ShortSweepStimulus.store(nullptr);
    if (p == Page::FResp) FRNoise.store(FRStimulus.load() == 0);
}

void TEasyAnalyzerForm::UpdateSourcePrompt() {
    SourcePromptDirty.store(false);
    const SourcePrompt sp = SourcePromptFor(CurrentPage(), IsPaused.load(), FRStimulus.load(),
                                            UltraLongSweepAvailable && cbSweepLength->isChecked());
    QPalette pal = pSourcePrompt->palette();
    pal.setColor(QPalette::Window, Bgr(static_cast<std::int32_t>(sp.background)));
    pSourcePrompt->setPalette(pal);
    QFont f = pSourcePrompt->font();
    if (!IsPaused.load()) f.setPointSize(10);
    pSourcePrompt->setFont(f);
    pSourcePrompt->setText(QString::fromLatin1(sp.text));
    if (CurrentPage() == Page::FResp) FRNoise.store(FRStimulus.load() == 0);
}

void TEasyAnalyzerForm::rgFFTRTAClick() {
    const int item = rbRTA->isChecked() ? 1 : 0;
    if (item != SpectrumView) {
        if (TLiveViewHost* h = CurrentLiveViews()) h->Views.SpecMarkers = TMarkerTable{};
    }
    SpectrumView = item;
    const bool fft = item == 0;
    if (!fft) {
        ToneSetActive.store(false);
        QSignalBlocker block(cbExcludeTones);
        cbExcludeTones->setChecked(false);
    }
    cbExcludeTones->setVisible(fft);
    cbSmoothSA->setEnabled(fft);
    // The pass computes the FFT spectrum (smoothed when a width is chosen) or, without it, the band
    // levels of the analyser.
    SpectrumSmoothingOn.store(fft);
    chSpectrum->LeftAxis().SetTitle(UseVoltScale.load() ? QString::fromStdString(VertUnitsText)
                                    : fft               ? QStringLiteral("[dBSPL, 1.47Hz BW]")
                                                        : QStringLiteral("[dBSPL, 1/6 oct BW]"));
    SkipCaptures.store(3);
    setFocus();
    if (!IsPaused.load()) {
        QPalette pal = pSourcePrompt->palette();
        pal.setColor(QPalette::Window, Bgr(0x00FFFF));
        pSourcePrompt->setPalette(pal);
        pSourcePrompt->setText("-- please wait -");
    }
}

void TEasyAnalyzerForm::onSmoothingChanged(QComboBox* box) {
    // The three boxes move together (the last one read wins at start-up).
    const int item = box->currentIndex();
    static constexpr double kWidth[] = {0, 1.0 / 96, 1.0 / 48, 1.0 / 24, 1.0 / 12, 1.0 / 6, 1.0 / 3, 0.5};
    SmoothOctaves.store(item >= 0 && item < 8 ? kWidth[item] : 0.0);
    for (QComboBox* other : {cbSmoothFR, cbSmoothSA, cbSmoothHD}) {
        if (other == box) continue;
        QSignalBlocker block(other);
        other->setCurrentIndex(item);
    }
    SaveViewSettings();
}

} // namespace kel
