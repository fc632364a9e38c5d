/*
 * Runs a microphone calibration station as a window of tabs that leads from settings through
 * reference and unit measurements to a finished .kvm file. Measurement passes arrive in
 * LiveUpdate, which keeps the latest usable curve; SaveRef stores it as a reference, and
 * CheckUutShapeNow compares it with that reference to get the unit's own curve. MeasureUut and
 * btnSPLokClick add accepted results to a partial file for the serial number, and BuildCombined
 * joins them for btnGenFileClick. UpdateStationTabs derives the visible tabs from this state, so
 * it must run after each change to it, and PageControlPCChange does the work of entering a page.
 * The chart is borrowed on the first show and given back in closeEvent.
 */
#include "windows/CalCtl.h"

#include "dsp/DataMath.h"
#include "dsp/RateConfig.h"
#include "dsp/Spline.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/CalibrationState.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/MicCalibration.h"
#include "engine/devices/RecordGain.h"
#include "engine/stimuli/ShapedSweeps.h"
#include "engine/streaming/WaveStreaming.h"
#include "features/FeatureHost.h"
#include "io/DataMathText.h"
#include "io/FrdFile.h"
#include "io/Paths.h"
#include "io/TextFile.h"
#include "widgets/ChartSeries.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "widgets/Prompter.h"
#include "widgets/SaveFileDialog.h"
#include "widgets/TitleEdit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace kel {

namespace {

// The order must follow the Page values: the constructor uses one index for caption and page, and
// CurrentPage casts the tab index back to a Page.
const char* const kPageCaptions[TfrmCalCtl::PageCount] = {
    "Config and Utility", "choose UUT",     "get REF HF curve", "get REF LF curve",
    "UUT measure HF",     "UUT LF Measure", "SPL cal",          "Save .kvm file"};

const char* const WaitCurveText = "Wait for curve to show!";

bool IsUutPage(int p) {
    return p == TfrmCalCtl::tsUutHF || p == TfrmCalCtl::tsUutLF;
}

// A verdict keeps the height of its longest text, so that the controls below it keep their place.
void KeepHeightOfLines(QLabel* l, int lines) {
    // The label is filled with placeholder lines for measuring and then gets its own text back;
    // lines = 2 measures "X", a line break and "X".
    const QString text = l->text();
    l->setText(QString("X") + QString("\nX").repeated(lines - 1));
    l->setMinimumHeight(l->sizeHint().height());
    l->setText(text);
}

bool IsCurvePage(int p) {
    return p == TfrmCalCtl::tsRefHF || p == TfrmCalCtl::tsRefLF || p == TfrmCalCtl::tsUutHF ||
           p == TfrmCalCtl::tsUutLF;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// ClearVerdict is the counterpart: it must take away the colour as well as the text, or an empty
// label would still look like a pass or a failure.
void SetVerdict(QLabel* l, const QString& text, bool pass) {
    l->setText(text);
    l->setStyleSheet(pass ? "background-color: #00FFFF;" : "background-color: #FF0000;");
}

std::string Fixed(double v, int digits) {
    std::string s;
    FloatToStrFixedDot(digits, s, v);
    return s;
}

// The button starts without a parent and is adopted by the widget its layout ends up on, so a row
// layout has to be added to a page's layout later. The connection ends with ctx, which lets f
// capture ctx.
QPushButton* Button(QLayout* l, const char* caption, QObject* ctx, std::function<void()> f) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    QObject::connect(b, &QPushButton::clicked, ctx, [f = std::move(f)] { f(); });
    l->addWidget(b);
    return b;
}

// Pages as tall as the page shown (a tab widget asks for its tallest page), so that the chart below
// them gets the rest of the window.
class PageTabs final : public QTabWidget {
public:
    QSize sizeHint() const override { return Fit(QTabWidget::sizeHint()); }
    QSize minimumSizeHint() const override { return Fit(QTabWidget::minimumSizeHint()); }

private:
    // Only the height is replaced; the width stays that of the widest page, as the base class
    // gives it. Since the result depends on the current page, PageControlPCChange calls
    // updateGeometry on each change.
    QSize Fit(QSize s) const {
        if (const QWidget* page = currentWidget()) {
            const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
            s.setHeight(tabBar()->sizeHint().height() + page->sizeHint().height() + frame);
        }
        return s;
    }
};

} // namespace

// Builds all pages once. Widgets that handlers use are created in an order that matters in places,
// because setting a control here can already run its handler. Values from the settings file come
// later, in ReadSettings on the first show.
TfrmCalCtl::TfrmCalCtl(FeatureHost& host, CalStationMainSide& side, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host), side_(side) {
    setWindowTitle(CalStationCaption(Devices().Is96kMic.load()));
    setObjectName("frmCalCtl");
    auto* top = new QVBoxLayout(this);
    lbRefMicWarning = new QLabel("REFERENCE MIC NOT LOADED");
    lbRefMicWarning->setStyleSheet("color: white; background-color: #FF0000; font-weight: bold;");
    top->addWidget(lbRefMicWarning);
    PageControlPC = new PageTabs;
    top->addWidget(PageControlPC);
    for (int i = 0; i < PageCount; ++i) {
        pages[i] = new QWidget;
        pages[i]->setObjectName(QString("ts%1").arg(i));
        PageControlPC->addTab(pages[i], kPageCaptions[i]);
    }
    ChartHost = new QWidget;
    new QVBoxLayout(ChartHost);
    ChartHost->layout()->setContentsMargins(0, 0, 0, 0);
    top->addWidget(ChartHost, 1);

    // Config and Utility
    {
        auto* l = new QVBoxLayout(pages[tsConfig]);
        pnConfig = new QLabel("CONFIG");
        pnConfig->setObjectName("pnConfig");
        pnConfig->setFrameShape(QFrame::Panel);
        pnConfig->setAlignment(Qt::AlignCenter);
        // A label has no click signal, so its mouse presses are caught in eventFilter and go to
        // ConfigPanelMouseDown.
        pnConfig->installEventFilter(this);
        l->addWidget(pnConfig);
        stRefMicFile = new QLabel;
        l->addWidget(new QLabel("Reference microphone:"));
        l->addWidget(stRefMicFile);
        Button(l, "select kvm file", this, [this] { SelectRefMicFile(); });
        stOutputFolder = new QLabel;
        l->addWidget(new QLabel("Output folder:"));
        l->addWidget(stOutputFolder);
        Button(l, "Select Folder", this, [this] { SelectOutputFolder(); });
        stWorkingFolder = new QLabel;
        l->addWidget(new QLabel("Working folder:"));
        l->addWidget(stWorkingFolder);
        Button(l, "Select Folder", this, [this] { SelectWorkingFolder(); });
        Button(l, "empty folder", this, [this] { EmptyFolder(); });
        cbUseDefaultLF = new QCheckBox("Use Default LF Resp");
        l->addWidget(cbUseDefaultLF);
        // The entries take numbers as every number box does ("." or "," as the decimal mark, powers of
        // ten, their unit typed out: "94 dB", "1.5 kHz") and refuse what is out of range. The two edges
        // also take and show a prefix letter ("1.5k"), as the program's other frequency boxes do.
        auto spin = [](QBoxLayout* into, const char* caption, const char* units, double lo, double hi,
                       StepModeT mode) {
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(caption));
            auto* s = new TEditRealSpin;
            s->SetUnits(units);
            s->SetEngUnits(false);
            s->SetMinValue(lo);
            s->SetMaxValue(hi);
            s->SetRealValue(lo);
            s->SetStepMode(mode);
            s->setMinimumWidth(120);
            row->addWidget(s);
            into->addLayout(row);
            return s;
        };
        EdgeEditors = new QWidget;
        auto* edges = new QVBoxLayout(EdgeEditors);
        edges->setContentsMargins(0, 0, 0, 0);
        ersHFedge = spin(edges, "HF edge (Hz)", "Hz", 200, 2000, smLog);
        ersHFedge->SetRealMult(1.02);
        ersLFedge = spin(edges, "LF edge (Hz)", "Hz", 60, 1000, smReal);
        ersLFedge->SetRealInc(10);
        for (TEditRealSpin* edge : {ersHFedge, ersLFedge}) edge->SetEngUnits(true);
        configLayout_ = l;
        // Noted before the editors are added, so that PlaceEdgeEditors can later put them back at
        // the same place, above the photo threshold.
        edgeIndex_ = l->count();
        l->addWidget(EdgeEditors);
        ersPSthresh = spin(l, "Photo threshold (dB)", "dB", 10, 100, smIntRound);
        ersPSthresh->SetIntOnly(true);
        ersPSthresh->SetEnabled(false);
        cbEnLimit = new QCheckBox("change limit");
        l->addWidget(cbEnLimit);
        connect(cbEnLimit, &QCheckBox::clicked, this, [this] { cbEnLimitClick(); });
        // changing_ is set while ShowFolders fills the editors; values coming from the settings
        // are then not written back to the file.
        ersPSthresh->EditReal()->OnValChange = [this](TEditReal*, double v) {
            if (changing_) return;
            Settings.PhotoThreshold = static_cast<int>(std::lround(v));
            SaveStationSettings();
        };
        ersSPLref = spin(l, "Calibrator level (dB SPL)", "dB SPL", 74, 124, smReal);
        ersSPLref->SetRealInc(0.05);
        // Both edges are read on a change of either one. While the save page is locked the joined
        // curve is built again at once, so the operator sees the new edge on the chart.
        auto edgeChanged = [this](TEditReal*, double) {
            if (changing_) return;
            Settings.HFEdge = ersHFedge->RealValue();
            Settings.LFEdge = ersLFedge->RealValue();
            if (SaveLock) BuildCombined();
            SaveStationSettings();
        };
        ersHFedge->EditReal()->OnValChange = edgeChanged;
        ersLFedge->EditReal()->OnValChange = edgeChanged;
        ersSPLref->EditReal()->OnValChange = [this](TEditReal*, double v) {
            if (!changing_) Settings.SPLRefLevel = v;
        };
        connect(cbUseDefaultLF, &QCheckBox::toggled, this, [this](bool on) {
            if (changing_) return;
            Settings.UseDefaultLF = on;
            RadioGroup1[1]->setText(on ? "[Low Freq use def]" : "Low Freq Nearfield ");
            // The low frequency test has no page while the default response is in use, so a
            // selection standing on it moves on to the SPL test.
            if (on && RadioGroup1[1]->isChecked()) RadioGroup1[2]->setChecked(true);
            SaveStationSettings();
            UpdateStationTabs();
        });
        auto* soundRow = new QHBoxLayout;
        Button(soundRow, "(sound reset)", this, [this] {
            side_.ResetSystem();
            MarkCurvesStale();
        });
        Button(soundRow, "select sound play device", this, [this] { side_.SelectPlayDevice(); });
        Button(soundRow, "Sound play settings", this, [this] { side_.PlaySettings(); });
        l->addLayout(soundRow);
        l->addStretch();
    }
    // choose UUT
    {
        auto* l = new QVBoxLayout(pages[tsNewUUT]);
        auto* g = new QGroupBox("calibration function");
        auto* gl = new QVBoxLayout(g);
        const char* items[3] = {"High Freq 60cm", "Low Freq Nearfield ", "SPL Sensitivity"};
        for (int i = 0; i < 3; ++i) {
            RadioGroup1[i] = new QRadioButton(items[i]);
            gl->addWidget(RadioGroup1[i]);
            // toggled comes for the button switched off as well as for the one switched on; only
            // the latter counts. When the low frequency choice is refused, checking the SPL button
            // runs this handler again with i = 2, and that run updates the tabs, hence the early
            // return.
            connect(RadioGroup1[i], &QRadioButton::toggled, this, [this, i](bool on) {
                if (!on) return;
                if (i == 1 && Settings.UseDefaultLF) {
                    Tell("The \"Use Default LF Resp\" checkbox\r\n(config tab) is checked.\r\n...so the Low "
                         "Freq "
                         "Nearfield test is disabled");
                    RadioGroup1[2]->setChecked(true);
                    return;
                }
                UpdateStationTabs();
            });
        }
        // This runs the handler above and with it UpdateStationTabs and StationProgress, before
        // the progress indicators below are made. All three radio buttons must exist by now, and
        // StationProgress tests its indicators for null.
        RadioGroup1[0]->setChecked(true);
        l->addWidget(g);
        EditSerno = new QLineEdit;
        EditSerno->setPlaceholderText("UUT Serial Number");
        connect(EditSerno, &QLineEdit::returnPressed, this, [this] { btnSnOKClick(); });
        l->addWidget(EditSerno);
        Button(l, "Serial Number OK", this, [this] { btnSnOKClick(); });
        Button(l, "Choose from \r\ncalibration in progress", this, [this] { ChooseFromInProgress(); });
        Button(l, "Restart", this, [this] { btnRestartClick(); });
        stUUTSerno = new QLabel;
        l->addWidget(stUUTSerno);
        auto* progress = new QHBoxLayout;
        // Pointers to the member pointers, so that the loop can store each new box in its member.
        const std::pair<QCheckBox**, const char*> indicators[] = {
            {&CheckHF, "HF"}, {&checkLF, "LF"}, {&checkSPL, "SPL"}};
        for (const auto& [box, caption] : indicators) {
            *box = new QCheckBox(caption);
            (*box)->setChecked(true);
            // An indicator: it shows, the operator does not switch it.
            (*box)->setAttribute(Qt::WA_TransparentForMouseEvents);
            (*box)->setFocusPolicy(Qt::NoFocus);
            (*box)->hide();
            progress->addWidget(*box);
        }
        progress->addStretch();
        l->addLayout(progress);
        l->addStretch();
    }
    // Reference pages
    for (const bool hf : {true, false}) {
        auto* l = new QVBoxLayout(pages[hf ? tsRefHF : tsRefLF]);
        // Slots 0 and 1 of cbPlay and lbWaitCurve belong to the HF and LF reference pages, 2 and 3
        // to the HF and LF unit pages. Later loops go through both arrays without a null test, so
        // no slot may stay empty.
        l->addWidget(cbPlay[hf ? 0 : 1] = new QCheckBox("Play Sound"));
        l->addWidget(lbWaitCurve[hf ? 0 : 1] = new QLabel(WaitCurveText));
        Button(l, hf ? "Save new  REF HF Sample" : "Save REF LF Sample", this, [this, hf] { SaveRef(hf); });
        Button(l, "Use most recent REF curve", this, [this, hf] { UseRecentRef(hf); });
    }
    // UUT pages
    for (const bool hf : {true, false}) {
        auto* l = new QVBoxLayout(pages[hf ? tsUutHF : tsUutLF]);
        l->addWidget(cbPlay[hf ? 2 : 3] = new QCheckBox("Play Sound"));
        l->addWidget(lbWaitCurve[hf ? 2 : 3] = new QLabel(WaitCurveText));
        auto* shape = new QLabel(ShapeFailText);
        (hf ? pShapePF : pShapePFL) = shape;
        // One line or two ("Shape: --fail--" and why).
        KeepHeightOfLines(shape, 2);
        l->addWidget(shape);
        if (hf) {
            lbPSense = new QLabel;
            KeepHeightOfLines(lbPSense, 1);
            l->addWidget(lbPSense);
        }
        Button(l, hf ? "Measure UUT" : "Measure UUT LF ", this, [this, hf] { MeasureUut(hf); });
    }
    // SPL cal
    {
        auto* l = new QVBoxLayout(pages[tsRefSPL]);
        gbMeasuredSpl = new QGroupBox("measured dBSPL");
        new QVBoxLayout(gbMeasuredSpl);
        l->addWidget(gbMeasuredSpl);
        lbLevel = new QLabel;
        llbSensFactor = new QLabel;
        lbSensPF = new QLabel;
        l->addWidget(lbLevel);
        l->addWidget(llbSensFactor);
        l->addWidget(lbSensPF);
        Button(l, "SPL OK", this, [this] { btnSPLokClick(); });
        l->addStretch();
    }
    // Save .kvm file
    {
        saveLayout_ = new QVBoxLayout(pages[tsSaveKvm]);
        auto* buttons = new QHBoxLayout;
        btnGenFile = Button(buttons, "Generate the .KVM file", this, [this] { btnGenFileClick(); });
        Button(buttons, "(cancel)", this, [this] { Cancel(); });
        saveLayout_->addLayout(buttons);
    }
    lbSerial = new QLabel;
    top->insertWidget(1, lbSerial);

    // The state is set before the signal is connected, and clicked comes only from the operator,
    // so a box that is set from code does not run PlayBoxClick.
    for (QCheckBox* box : cbPlay) {
        box->setChecked(Devices().PlayEnabled.load());
        connect(box, &QCheckBox::clicked, this, [this](bool on) { PlayBoxClick(on); });
        side_.RegisterPlayBox(box);
    }
    // Gives back the dialog's result and the text typed. cbEnLimitClick takes a result of 1 as
    // confirmed. As a member it can be replaced by a function that needs no dialog.
    AskCode = [this](const QString& instruction) {
        TTitleEditForm dlg(this);
        dlg.SetInstruction(instruction);
        const int r = dlg.exec();
        return std::pair<int, QString>{r, dlg.Text()};
    };

    // The waiting line keeps its place when it goes, so that the buttons below it do not move.
    for (QLabel* l : lbWaitCurve) {
        QSizePolicy keep = l->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        l->setSizePolicy(keep);
    }
    // Connected only now: adding tabs and hiding them above already changes the current tab, and
    // PageControlPCChange needs widgets from all the pages.
    connect(PageControlPC, &QTabWidget::currentChanged, this, [this](int i) { PageControlPCChange(i); });
    host_.OnLiveUpdate([this](const LiveUpdateInfo& info) { LiveUpdate(info); });
    resize(900, 800);
}

// closeEvent clears this flag too; the destructor covers a window that is deleted without being
// closed.
TfrmCalCtl::~TfrmCalCtl() {
    Devices().CalStationVisible.store(false);
}

// ---- Messages ----------------------------------------------------------------------------------

bool TfrmCalCtl::AskYes(const std::string& text) {
    // Anything but Yes counts as no, so each question must be worded so that no is the answer that
    // changes nothing.
    MessageBoxRequest r;
    r.text = Q(text);
    r.buttons = BoxButtons::YesNo;
    r.parent = this;
    return GetPrompter().ShowMessageBox(r) == IdYes;
}

void TfrmCalCtl::Tell(const std::string& text) {
    MessageBoxRequest r;
    r.text = Q(text);
    r.parent = this;
    GetPrompter().ShowMessageBox(r);
}

// ---- Settings and folders ----------------------------------------------------------------------

void TfrmCalCtl::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The microphone may have changed since the window was made.
    setWindowTitle(CalStationCaption(Devices().Is96kMic.load()));
    // The main window is hidden while the station is shown: the station stands as the program's
    // window, so that closing a message box that has no parent does not end the program.
    if (QWindow* w = windowHandle()) w->setTransientParent(nullptr);
    Devices().CalStationVisible.store(true);
    // Loans and set-up happen once, however often the window is hidden and shown. If no chart is
    // lent, the series stay null, which is why the drawing code tests for them.
    if (firstShow_) {
        firstShow_ = false;
        Chart = side_.LendChart(ChartHost);
        side_.LendSmoothingBox(pages[tsConfig]);
        side_.SetUpStationMeasurement();
        side_.LendSplReadout(gbMeasuredSpl, [this](double level) { ShowSensFactor(level); });
        if (Chart) {
            seUut = &Chart->AddSeries(SeriesStyle::Line, "UUT");
            seHFPart = &Chart->AddSeries(SeriesStyle::Line, "HF part");
            seLFPart = &Chart->AddSeries(SeriesStyle::Line, "LF part");
            seLimitUp = &Chart->AddSeries(SeriesStyle::Line, "upper limit");
            seLimitLow = &Chart->AddSeries(SeriesStyle::Line, "lower limit");
        }
        // The output plays this sweep while the station is shown; without it the station would
        // measure silence.
        InstallCalStationSweep();
        // The reference microphone's calibration speaks for the level here: no trim, and the input
        // scale follows at once.
        SetMicTrim(0.0);
        // The station's record gain from the start, as a reset would set it.
        SetStationGainPosition();
        // Has to come before UpdateStationTabs below, which shows the measuring tabs only when the
        // reference microphone file and both folders are known.
        ReadSettings();
        side_.HideMainWindow();
    }
    side_.HideStationControls();
    UpdateStationTabs();
    // The current tab has not changed, so no signal comes; the work of entering the page is
    // started by hand.
    PageControlPCChange(PageControlPC->currentIndex());
}

void TfrmCalCtl::closeEvent(QCloseEvent* e) {
    side_.HideMainWindow();
    // The station's series are taken off the chart before GiveBack returns it, since the chart
    // goes on living in the main window. The pointers are cleared so that a late update draws
    // nothing.
    if (Chart) {
        for (ChartSeries* s : {seUut, seHFPart, seLFPart, seLimitUp, seLimitLow}) Chart->RemoveSeries(s);
        seUut = seHFPart = seLFPart = seLimitUp = seLimitLow = nullptr;
    }
    side_.GiveBack();
    Chart = nullptr;
    if (!SavedMicFileName.empty()) Calibration().MicCalFileName = SavedMicFileName;
    Devices().CalStationVisible.store(false);
    Devices().CalStationOnUutHFPage.store(false);
    e->accept();
    side_.CloseProgram();
}

// PublicFolder is put directly before the file names, so it must end in a separator. Without a
// folder nothing is loaded and SaveStationSettings later writes nothing.
void TfrmCalCtl::ReadSettings() {
    GetPublicDataFolder(PublicFolder);
    if (PublicFolder.empty()) {
        Tell("ERROR: Cannot open INI file!");
        return;
    }
    const std::string ini = PublicFolder + StationSettingsFileName;
    Settings = ReadStationSettings(ini);
    // The folders are settled before the working folder is copied to Partial, so that both hold
    // the same path.
    if (ResolveStationFolders(PublicFolder, Settings)) WriteStationSettings(ini, Settings);
    Partial.WorkingFolder = Settings.WorkingFolder;
    RefHFFile = PublicFolder + "REF_HF.frd";
    RefLFFile = PublicFolder + "REF_LF.frd";
    ShowFolders();
    LoadRefMicCalibration();
}

void TfrmCalCtl::ShowFolders() {
    changing_ = true;
    stOutputFolder->setText(Q(Settings.OutputFolder));
    stWorkingFolder->setText(Q(Settings.WorkingFolder));
    stRefMicFile->setText(Q(Settings.RefMicFile));
    cbUseDefaultLF->setChecked(Settings.UseDefaultLF);
    RadioGroup1[1]->setText(Settings.UseDefaultLF ? "[Low Freq use def]" : "Low Freq Nearfield ");
    ersHFedge->SetRealValue(Settings.HFEdge);
    ersLFedge->SetRealValue(Settings.LFEdge);
    ersPSthresh->SetRealValue(Settings.PhotoThreshold);
    ersSPLref->SetRealValue(Settings.SPLRefLevel);
    changing_ = false;
}

void TfrmCalCtl::SaveStationSettings() {
    if (PublicFolder.empty() || !DirectoryExists(PublicFolder)) return;
    WriteStationSettings(PublicFolder + StationSettingsFileName, Settings);
}

// The warning goes away only when a file is named, exists and loads. Its visibility is also the
// state that RefMicMissingGoOn asks for later. The input scale is updated in either case.
void TfrmCalCtl::LoadRefMicCalibration() {
    bool loaded = false;
    if (!Settings.RefMicFile.empty()) {
        SavedMicFileName = Calibration().MicCalFileName;
        if (FileThere(Settings.RefMicFile) && LoadMicCalFile(Settings.RefMicFile, false)) {
            CheckDeviceRateChange();
            loaded = true;
        }
        // The user's own file is loaded again at the next start.
        host_.Settings().WriteString("MicPars", "LastMicFileName", SavedMicFileName);
    }
    UpdateInputScale();
    lbRefMicWarning->setVisible(!loaded);
}

// Asks only while the warning is in view; with the reference loaded the caller goes on without a
// question.
bool TfrmCalCtl::RefMicMissingGoOn() {
    if (!lbRefMicWarning->isVisible()) return true;
    return AskYes(
        "REFERENCE MIC NOT LOADED\r\nThe result is relative to the calibration loaded now.\r\nContinue?");
}

void TfrmCalCtl::SelectOutputFolder() {
    const std::string dir = ChooseFolder ? ChooseFolder(Settings.OutputFolder)
                                         : ChooseFolderName(this, {}, Q(Settings.OutputFolder)).toStdString();
    // An empty path means the choice was cancelled. When the folder is refused because it is the
    // other one, the setting stays and ShowFolders shows the folder still in force.
    if (!dir.empty()) {
        if (SameFolder(dir, Settings.WorkingFolder))
            Tell("folders must be different.");
        else
            Settings.OutputFolder = dir;
    }
    ShowFolders();
    SaveStationSettings();
    UpdateStationTabs();
}

void TfrmCalCtl::SelectWorkingFolder() {
    const std::string dir = ChooseFolder ? ChooseFolder(Settings.OutputFolder)
                                         : ChooseFolderName(this, {}, Q(Settings.OutputFolder)).toStdString();
    // The path is kept twice, in Settings for the file and in Partial for the functions that
    // handle partial files. Both must change together.
    if (!dir.empty()) {
        if (SameFolder(dir, Settings.OutputFolder))
            Tell("folders must be different.");
        else
            Partial.WorkingFolder = Settings.WorkingFolder = dir;
    }
    ShowFolders();
    SaveStationSettings();
    UpdateStationTabs();
}

void TfrmCalCtl::SelectRefMicFile() {
    const char* filter = "mic kvm files (*.kvm);;.dat files (*.dat);;any old file -caution!-  (*.*)";
    const std::string f = ChooseFile
                              ? ChooseFile(Settings.RefMicFile, filter)
                              : ChooseOpenFileName(this, {}, filter, Q(Settings.RefMicFile)).toStdString();
    if (f.empty()) return;
    // Compared before the setting is overwritten. Choosing the same file again reloads the
    // calibration but keeps the reference curves.
    const bool changed = f != Settings.RefMicFile;
    Settings.RefMicFile = f;
    LoadRefMicCalibration();
    SaveStationSettings();
    if (changed) {
        // Reference curves taken with another microphone do not fit the new one. The flags hide
        // the unit pages at the next UpdateStationTabs, and deleting the files keeps UseRecentRef
        // from bringing the old curves back. A file that is not there is no error, so ec is not
        // looked at.
        RefHFValid = RefLFValid = false;
        std::error_code ec;
        std::filesystem::remove(RefHFFile, ec);
        std::filesystem::remove(RefLFFile, ec);
    }
    ShowFolders();
    UpdateStationTabs();
}

// There are two kinds of failure: a false result means the folder could not be emptied at all,
// while a true result with names in failed means that just those files stayed behind.
void TfrmCalCtl::EmptyFolder() {
    if (!AskYes("ARE YOU SURE that you want to empty directory\r\n" + Settings.WorkingFolder + "\r\n??"))
        return;
    std::vector<std::string> failed;
    if (!EmptyWorkingFolder(Settings.WorkingFolder, failed)) {
        Tell("unable to empty folder \"" + Settings.WorkingFolder + "\"");
        return;
    }
    if (failed.empty()) {
        Tell("folder \"" + Settings.WorkingFolder + "\" files are now moved to backup");
        return;
    }
    std::string names;
    for (const auto& n : failed) names += "\r\n" + n;
    Tell("folder \"" + Settings.WorkingFolder + "\": " + std::to_string(failed.size()) +
         " files could not be moved to backup:" + names);
}

// ---- Serial ------------------------------------------------------------------------------------

void TfrmCalCtl::btnSnOKClick() {
    const std::string serial = EditSerno->text().trimmed().toStdString();
    const SerialCheck check = CheckSerial(serial);
    // A serial that is no serial is refused before it can name other units' files.
    if (check == SerialCheck::Invalid) {
        Tell(SerialInvalidMessage);
        EditSerno->clear();
        EditSerno->setFocus();
        return;
    }
    if (check == SerialCheck::ValidNoLookup) Tell(SerialLookupWarning);
    // An earlier calibration of this serial is looked for before anything is reset. When several
    // files are found, the last one in the list is offered.
    const auto found = FindPartialFiles(Settings.WorkingFolder, serial);
    if (!found.empty()) {
        const std::string& file = found.back();
        const int flags = PartialFlags(file);
        std::string parts;
        if (flags & PartialHF) parts += "HF\r\n";
        if (flags & PartialLF) parts += "LF\r\n";
        if (flags & PartialSens) parts += "SPL\r\n";
        std::string name;
        NameFromPath(file, name);
        if (AskYes("There is already a calibration file in progress for that serial number:\r\n" + name +
                   "\r\n" + parts + "Do you want to continue with that?")) {
            ContinuePartialFile(file);
            return;
        }
    }
    // Reached with no earlier file, or when the operator declines it; a declined file is not
    // deleted here, only left unused. The old progress is dropped before the new serial is set, so
    // that results of the last unit cannot be joined to this one.
    UutHFDone = UutLFDone = false;
    Partial.CurrentPartialFile.clear();
    Partial.CombinedHeader.clear();
    UutSerial = serial;
    stUUTSerno->setText(Q(serial));
    UpdateStationTabs();
    OpenFunctionPage();
}

void TfrmCalCtl::ChooseFromInProgress() {
    const std::string f =
        ChooseFile ? ChooseFile(Settings.WorkingFolder, "*.kvp")
                   : ChooseOpenFileName(this, "Choose the file for the  UUT Serial Number to be calibrated",
                                        "*.kvp", Q(Settings.WorkingFolder))
                         .toStdString();
    if (!f.empty()) ContinuePartialFile(f);
}

// Takes up a partial file and opens the page that comes next. UutSerial is set only after
// ContinuePartial succeeds, so a refused file leaves the unit in work as it was.
void TfrmCalCtl::ContinuePartialFile(const std::string& path) {
    PartialScanQuestions q;
    q.Combine = [this](const std::string& n) {
        return AskYes("There is another file for this Serial Number!: \r\n" + n +
                      "\r\nCombine with selected data?");
    };
    q.DeleteOther = [this](const std::string& n) { return AskYes("Delete the other file?\r\n" + n); };
    q.Report = [this](const std::string& t) { Tell(t); };
    std::string serial;
    if (!ContinuePartial(Partial, path, q, serial)) {
        Tell(SerialInvalidMessage);
        return;
    }
    UutSerial = serial;
    EditSerno->setText(Q(serial));
    stUUTSerno->setText(Q(serial));
    UpdateStationTabs();
    // With all parts present this opens the save page. Otherwise it lands on the choice page, and
    // the next line goes on to the test that is selected there.
    OpenNextPage();
    if (CurrentPage() == tsNewUUT) OpenFunctionPage();
}

// Opens the page for the selected test, or the matching reference page when its reference curve is
// still needed. The SPL test works without a reference curve. The page is opened before the
// message, so the operator reads it with the right buttons in view.
void TfrmCalCtl::OpenFunctionPage() {
    const int f = Function();
    if ((f == 0 && !RefHFValid) || (f == 1 && !RefLFValid)) {
        GoTo(f == 0 ? tsRefHF : tsRefLF);
        Tell(f == 0 ? "There is no HF reference curve yet:\r\nsave a new REF HF sample or use the most "
                      "recent one."
                    : "There is no LF reference curve yet:\r\nsave a new REF LF sample or use the most "
                      "recent one.");
        return;
    }
    GoTo(f == 0 ? tsUutHF : f == 1 ? tsUutLF : tsRefSPL);
}

void TfrmCalCtl::btnRestartClick() {
    // The serial is cleared before GoTo, whose tab update then hides the unit and SPL pages.
    EditSerno->clear();
    UutSerial.clear();
    GoTo(tsNewUUT);
    UutHFDone = UutLFDone = false;
}

// ---- Pages -------------------------------------------------------------------------------------

int TfrmCalCtl::Function() const {
    for (int i = 0; i < 3; ++i)
        if (RadioGroup1[i]->isChecked()) return i;
    return 0;
}

int TfrmCalCtl::StationProgress() {
    // The finished parts are read from the partial file's path and count only while that file
    // exists. With the default LF response in use the LF part counts as done, so HF and SPL are
    // enough to open the save page.
    int p = PartialFlags(Partial.CurrentPartialFile);
    if (!FileThere(Partial.CurrentPartialFile)) p = 0;
    if (Settings.UseDefaultLF) p |= PartialLF;
    const std::pair<QCheckBox*, int> indicators[] = {
        {CheckHF, PartialHF}, {checkLF, PartialLF}, {checkSPL, PartialSens}};
    for (const auto& [box, bit] : indicators)
        if (box) box->setVisible((p & bit) != 0);
    return p;
}

void TfrmCalCtl::UpdateStationTabs() {
    PageControlPC->setTabText(tsRefHF, RefHFValid ? "get REF HF curve (ok)" : "get REF HF curve");
    PageControlPC->setTabText(tsRefLF, RefLFValid ? "get REF LF curve (ok)" : "get REF LF curve");
    const bool ready =
        !Settings.RefMicFile.empty() && !Settings.OutputFolder.empty() && !Settings.WorkingFolder.empty();
    const bool serial = !UutSerial.empty();
    // Only the pages of the selected test are shown. With HF selected, for example, the HF
    // reference page appears once the settings are complete, and the HF unit page also needs a
    // valid reference and a serial number. With the default LF response in use, neither LF page is
    // shown.
    const int f = Function();
    const bool vis[PageCount] = {
        true,
        ready,
        ready && f == 0,
        ready && f == 1 && !Settings.UseDefaultLF,
        ready && f == 0 && RefHFValid && serial,
        ready && f == 1 && !Settings.UseDefaultLF && RefLFValid && serial,
        ready && f == 2 && serial,
        StationProgress() == PartialAll,
    };
    // Hiding the current tab makes the tab widget select another, and changing_ keeps that from
    // counting as a page change by the operator. The flag is no counter: it is false after this,
    // so do not call this method from a block that still needs it set.
    changing_ = true;
    for (int i = 0; i < PageCount; ++i) PageControlPC->setTabVisible(i, vis[i]);
    changing_ = false;
}

TfrmCalCtl::Page TfrmCalCtl::CurrentPage() const {
    return static_cast<Page>(PageControlPC->currentIndex());
}

// The tabs are brought up to date first, so state set just before the call counts. A page that is
// still hidden is not opened and the current one stays. For the page already open setCurrentIndex
// sends no signal, so its entry work is run directly.
void TfrmCalCtl::GoTo(Page p) {
    UpdateStationTabs();
    if (!PageControlPC->isTabVisible(p)) return;
    if (PageControlPC->currentIndex() == p)
        PageControlPCChange(p);
    else
        PageControlPC->setCurrentIndex(p);
}

// Goes to the save page once all parts are there, else back to the choice of the next test.
void TfrmCalCtl::OpenNextPage() {
    UpdateStationTabs();
    GoTo(StationProgress() == PartialAll ? tsSaveKvm : tsNewUUT);
}

void TfrmCalCtl::PageControlPCChange(int index) {
    if (changing_) return;
    // While the save page is locked, the tab bar is put back to it under changing_, so that this
    // correction is not handled as another change. Cancel releases the lock, also after a
    // successful save.
    if (SaveLock && index != tsSaveKvm) {
        changing_ = true;
        PageControlPC->setCurrentIndex(tsSaveKvm);
        changing_ = false;
        Tell("To change tab pages, you have to either Generate the .KVM file, or cancel");
        return;
    }
    lastPage_ = index;
    // A curve measured on the last page says nothing about this one, so every page starts by
    // waiting for a new pass.
    MarkCurvesStale();
    PlaceEdgeEditors(index);
    PageControlPC->updateGeometry(); // its height follows the page shown
    const bool measuring =
        index == tsRefHF || index == tsRefLF || index == tsUutHF || index == tsUutLF || index == tsRefSPL;
    Devices().CalStationOnUutHFPage.store(index == tsUutHF);
    host_.SetRunning(measuring);
    side_.ShowMeasurementPage(index == tsRefSPL);
    ChartHost->setVisible(index != tsRefSPL && index != tsConfig && index != tsNewUUT);
    const bool ref = index == tsRefHF || index == tsRefLF;
    lbSerial->setText(ref ? "REFERENCE MIC" : Q(UutSerial));
    if (Chart) {
        if (index == tsRefHF || index == tsUutHF) Chart->BottomAxis().SetMinMax(200.0, 40000.0);
        if (index == tsRefLF || index == tsUutLF) Chart->BottomAxis().SetMinMax(5.0, 400.0);
        if (index == tsSaveKvm) Chart->BottomAxis().SetMinMax(5.0, 40000.0);
        Chart->LeftAxis().SetAutomatic(ref);
        if (ref) {
            // The reference pages show 30 dB to each side of a centre: 40 to 100 for HF and 55 to
            // 115 for LF.
            const double c = index == tsRefHF ? 70.0 : 85.0;
            Chart->LeftAxis().SetMinMax(c - 30.0, c + 30.0);
        }
    }
    // A unit's page shows its scale and limits at once, not only from the first pass on; the limits
    // are shown only where the unit is judged against them.
    if (!IsUutPage(index)) ShowLimits(false);
    // The curve has just been marked stale, so on a unit page this only sets the scale and draws
    // the limits; on other pages it returns at once.
    CheckUutShapeNow();
    if (index == tsSaveKvm) {
        // The lock is set even if BuildCombined then fails. The operator can change the edges, try
        // to generate again or cancel.
        SaveLock = true;
        BuildCombined();
        SaveStationSettings();
        if (Chart) Chart->LeftAxis().SetMinMax(-7.0, 5.0);
    }
}

// ---- Measurement -------------------------------------------------------------------------------

void TfrmCalCtl::PlaceEdgeEditors(int page) {
    // One pair of editors: on the save page the operator sets the edges against the joined curve.
    QVBoxLayout* into = page == tsSaveKvm ? saveLayout_ : page == tsConfig ? configLayout_ : nullptr;
    // Nothing is moved on other pages or when the editors are already in place.
    if (!into || into->indexOf(EdgeEditors) >= 0) return;
    for (QVBoxLayout* l : {configLayout_, saveLayout_}) l->removeWidget(EdgeEditors);
    if (into == configLayout_)
        into->insertWidget(edgeIndex_, EdgeEditors);
    else
        into->addWidget(EdgeEditors);
    // Moving a widget to another parent hides it, so it has to be shown again.
    EdgeEditors->show();
}

// Both arrays must have the same length, since they are read point by point as pairs. The waiting
// lines go away here and come back in MarkCurvesStale.
void TfrmCalCtl::TakeLiveCurve(const DataArray& freqs, const DataArray& db, bool overdriven) {
    LiveFreqs = freqs;
    LiveDB = db;
    curveFresh_ = true;
    curveOverdriven_ = overdriven;
    for (QLabel* l : lbWaitCurve) l->hide();
}

// Forgets the live curve and sets the earliest capture start that LiveUpdate will accept. It has
// to run after the change that makes old passes useless, because freshFrom_ is read at that
// moment. Stored reference curves are not touched.
void TfrmCalCtl::MarkCurvesStale() {
    freshFrom_ = Capture().FreshCaptureFrom();
    curveFresh_ = false;
    curveOverdriven_ = false;
    LiveFreqs.clear();
    LiveDB.clear();
    UutCurve.clear();
    // On the save page this series holds the joined curve, which has to stay.
    if (seUut && IsCurvePage(CurrentPage())) seUut->Clear();
    for (QLabel* l : lbWaitCurve) l->show();
    // No verdict on a curve that is not there, nor on a photodiode level measured before now.
    for (QLabel* l : {pShapePF, pShapePFL, lbPSense}) ClearVerdict(l);
}

void TfrmCalCtl::LiveUpdate(const LiveUpdateInfo& info) {
    if (!isVisible()) return;
    if (info.MeasMode == static_cast<int>(MeasMode::FrequencyResponse) ||
        info.MeasMode == static_cast<int>(MeasMode::Distortion))
        side_.HideSyncWarnings();
    if (info.MeasMode == static_cast<int>(MeasMode::Distortion) && info.Result) {
        // A result of another type gives null and is treated as no pass at all.
        const auto* r = dynamic_cast<const DistortionResult*>(info.Result.get());
        // While the operator is asked about the curve on the chart, that curve and its verdict stay.
        if (asking_) return;
        // Sound off (or paused) forgets the curve; a pass that began before the last page change or
        // sound switch is not taken.
        if (r && !Devices().SoundcardPlaying.load()) MarkCurvesStale();
        // All three conditions are needed: a distortion result, sound still playing, and a capture
        // that began no earlier than freshFrom_. A pass that started before a page change can
        // arrive after it and is dropped here.
        const bool fresh = r && Devices().SoundcardPlaying.load() && r->CaptureStart >= freshFrom_;
        if (fresh) {
            // A capture that overdrove the input says nothing of the unit, nor of its photodiode.
            const bool overdriven = Capture().OverdrivenSince(r->CaptureStart);
            // Only the HF unit page judges the photodiode level.
            if (CurrentPage() == tsUutHF) {
                if (overdriven)
                    ClearVerdict(lbPSense);
                else
                    CheckPhotoLevel(r->PhotoLevel);
            }
            // With smoothing on, the spectrum belongs to the octave points, otherwise to the
            // harmonic ones; the wrong list would put the levels at wrong frequencies.
            const DataArray* f = r->SmoothOctaves > 0.0 ? r->OctaveFreqs.get() : r->HarmonicFreqs.get();
            if (f) {
                // The fundamental up to 40 kHz (the station's sweep reaches that far), points above -100 dB.
                DataArray lf, ldb;
                // The shorter length bounds the loop, so lists of different size are not read past
                // their end. A point at 0 Hz, at 45 kHz or at -120 dB is left out, and frequency
                // and level are added together so that they stay paired.
                const std::size_t n = std::min(f->size(), r->FundamentalSpectrum.size());
                for (std::size_t i = 0; i < n; ++i)
                    if ((*f)[i] > 0.0 && (*f)[i] <= 40000.0 && r->FundamentalSpectrum[i] > -100.0) {
                        lf.push_back((*f)[i]);
                        ldb.push_back(r->FundamentalSpectrum[i]);
                    }
                TakeLiveCurve(lf, ldb, overdriven);
                // The live curve itself only on the reference pages: the UUT pages draw the unit's
                // difference, and the save page keeps the joined curve while a last pass comes in.
                if (seUut && (CurrentPage() == tsRefHF || CurrentPage() == tsRefLF)) seUut->Replace(lf, ldb);
            }
        }
    }
    side_.HideStationControls();
    // Runs after every update that gets this far, also without a new curve, so limits and verdict
    // follow the current reference.
    CheckUutShapeNow();
}

// Judges the live curve against the reference of the current unit page and keeps the difference in
// UutCurve, which is what MeasureUut stores. Does nothing on other pages.
void TfrmCalCtl::CheckUutShapeNow() {
    const Page p = CurrentPage();
    if (p != tsUutHF && p != tsUutLF) return;
    const bool hf = p == tsUutHF;
    const DataArray& rf = hf ? RefHFFreqs : RefLFFreqs;
    const DataArray& rdb = hf ? RefHFDB : RefLFDB;
    // Must come before ShowLimits and CheckUutShape, as both use the limits that are fitted here
    // to the points of this reference.
    FitReferenceExtras(rf);
    ShowLimits(true);
    if (Chart) Chart->LeftAxis().SetMinMax(-13.0, 11.0);
    if (!CurveFresh()) {
        UutCurve.clear();
        return;
    }
    const ShapeResult s = CheckUutShape(hf, CurrentRate()->RateFactor, LiveFreqs, LiveDB, rf, rdb,
                                        RefMicCalOnRef, LimitUpper, LimitLower);
    QLabel* verdict = hf ? pShapePF : pShapePFL;
    // Overdrive comes first: such a curve is shown as failed even when its shape would pass.
    if (curveOverdriven_)
        SetVerdict(verdict, QString(ShapeFailText) + "\n" + OverdriveVerdictText, false);
    else if (s.AxisMismatch)
        SetVerdict(verdict, QString(ShapeFailText) + "\n" + NewReferenceText, false);
    else
        SetVerdict(verdict, s.Pass ? ShapePassText : ShapeFailText, s.Pass);
    UutCurve = s.UUT;
    if (seUut) {
        seUut->Replace(s.AxisMismatch ? DataArray{} : rf, s.UUT);
        seUut->SetColor(hf ? QColor(Qt::red) : QColor(Qt::blue));
    }
}

void TfrmCalCtl::ClearVerdict(QLabel* l) {
    if (!l) return;
    l->clear();
    l->setStyleSheet({});
}

void TfrmCalCtl::CheckPhotoLevel(double photoLevel) {
    // The level is rounded before it is compared, so the verdict agrees with the number shown:
    // with a threshold of 40, 39.6 is shown as 40 and passes, while 39.4 is shown as 39 and fails.
    const double db = std::round(AmplitudeToDB(photoLevel));
    const bool pass = db >= Settings.PhotoThreshold;
    SetVerdict(lbPSense, QString::number(db, 'f', 0) + (pass ? "dB ***PASS***" : "dB ### fail ###"), pass);
}

void TfrmCalCtl::PrepareRef(bool hf, const DataArray& freqs, const DataArray& db) {
    (hf ? RefHFFreqs : RefLFFreqs) = freqs;
    (hf ? RefHFDB : RefLFDB) = db;
    (hf ? RefHFValid : RefLFValid) = true;
    // Emptying the list forces a new fit even when the new reference has the same points as the
    // last one.
    extrasOn_.clear(); // the reference microphone's calibration may have changed meanwhile
    FitReferenceExtras(freqs);
}

void TfrmCalCtl::FitReferenceExtras(const DataArray& freqs) {
    // The HF and the LF reference need not share their points: the calibration and the limits follow
    // the reference in use, rather than the one taken last.
    if (freqs == extrasOn_) return;
    extrasOn_ = freqs;
    const auto cal = Calibration().MicCalData.load();
    if (cal && !cal->Freqs.empty())
        SplineOnLogAxis(cal->Freqs, cal->DB, freqs, RefMicCalOnRef);
    else
        RefMicCalOnRef.assign(freqs.size(), 0.0);
    // Without a loaded calibration the correction is 0 dB at each point. The limits are computed
    // for the same points, so all these arrays run parallel to the reference.
    ShapeLimitsOn(freqs, LimitUpper, LimitLower);
    limitsShown_ = false;
}

void TfrmCalCtl::ShowLimits(bool show) {
    if (!seLimitUp || !seLimitLow) return;
    // Limits that do not match the points are treated like hidden ones. The series are cleared
    // only when they hold something, since this runs again with each update.
    if (!show || extrasOn_.size() != LimitUpper.size() || extrasOn_.empty()) {
        if (seLimitUp->Count() > 0 || seLimitLow->Count() > 0) {
            seLimitUp->Clear();
            seLimitLow->Clear();
        }
        limitsShown_ = false;
        return;
    }
    // Drawn once per fit; FitReferenceExtras resets the flag when the points change.
    if (limitsShown_) return;
    limitsShown_ = true;
    seLimitUp->Replace(extrasOn_, LimitUpper);
    seLimitLow->Replace(extrasOn_, LimitLower);
    seLimitUp->SetColor(Qt::green);
    seLimitLow->SetColor(Qt::green);
}

void TfrmCalCtl::SaveRef(bool hf) {
    // After MarkCurvesStale the list is empty, so this also refuses a save before the first new
    // pass.
    if (LiveFreqs.size() < 50) {
        Tell("Wait for curve to show!");
        return;
    }
    if (curveOverdriven_) {
        Tell(OverdriveRefusalText);
        return;
    }
    // The file gets zeros as its phase column and a line with the sample rate, which UseRecentRef
    // checks when it loads the curve again.
    const DataArray f = LiveFreqs, db = LiveDB;
    const std::string& file = hf ? RefHFFile : RefLFFile;
    std::string why;
    // Written aside and renamed: a failed write leaves the last reference as it was.
    if (!WriteTextLinesReplacing(
            file,
            FRDFileLines(f, db, DataArray(f.size(), 0.0), {ReferenceRateLine(CurrentRate()->SampleRate)}),
            why)) {
        if (why.find(file) == std::string::npos) why = file + ": " + why;
        Tell(std::string(hf ? "The HF" : "The LF") + " reference curve was NOT saved:\r\n" + why);
        return;
    }
    // The reference becomes valid only after the file is written, so a failed save changes neither
    // the curve in use nor the tabs.
    PrepareRef(hf, f, db);
    GetPrompter().ShowTimedMessage(hf ? "HF Reference curve acquired" : "LF Reference curve acquired", 1500,
                                   12);
    OpenNextPage();
}

void TfrmCalCtl::UseRecentRef(bool hf) {
    DataArray f, db, phase;
    std::string l1, l2;
    if (!FileThere(hf ? RefHFFile : RefLFFile) ||
        !LoadFRDCurve(f, db, phase, hf ? RefHFFile : RefLFFile, l1, l2)) {
        Tell(hf ? "There is no Recent HF REF sample to use, get new one"
                : "There is no Recent LF REF sample to use, get new one");
        return;
    }
    // A reference taken at another sample rate is refused; an empty text means that it fits the
    // current one.
    const std::string otherRate = ReferenceRateRefusal(hf, ReferenceRate(l1, f), CurrentRate()->SampleRate);
    if (!otherRate.empty()) {
        Tell(otherRate);
        return;
    }
    PrepareRef(hf, f, db);
    UpdateStationTabs();
    GoTo(tsNewUUT);
}

void TfrmCalCtl::MeasureUut(bool hf) {
    if (!CurveFresh()) {
        Tell(WaitCurveText);
        return;
    }
    if (curveOverdriven_) {
        Tell(OverdriveRefusalText);
        return;
    }
    const DataArray curve = UutCurve; // the curve on the chart while the question is asked
    // Measuring pauses while the question is open. On success nothing resumes it here, because
    // OpenNextPage enters a page and PageControlPCChange sets running as that page needs it.
    host_.SetRunning(false);
    // The pause muted the sound: after it a curve has to come anew.
    auto resume = [this] {
        host_.SetRunning(true);
        MarkCurvesStale();
    };
    // A last pass can still arrive while the message box is open; with this flag LiveUpdate leaves
    // the curve and the verdict as they are.
    asking_ = true;
    const bool yes = AskYes(hf ? "Is the HF curve acceptable?" : "Is the LF curve acceptable?");
    asking_ = false;
    if (!yes) {
        resume();
        return;
    }
    const DataArray& f = hf ? RefHFFreqs : RefLFFreqs;
    // A curve whose length differs from the reference cannot be stored beside its frequencies, so
    // it is refused.
    if (curve.size() != f.size() || f.empty()) {
        Tell(std::string(ShapeFailText) + ": " + NewReferenceText);
        resume();
        return;
    }
    std::string path, why;
    // Only the part just measured is passed on, and the other curve is left empty.
    if (!SavePartialFile(Partial, UutSerial, "", f, hf ? curve : DataArray{}, hf ? DataArray{} : curve, "",
                         path, why)) {
        Tell("The curve was not stored: " + why);
        resume();
        return;
    }
    (hf ? UutHFDone : UutLFDone) = true;
    OpenNextPage();
}

// Called with each new level from the borrowed readout. SensResult keeps the newest factor for
// btnSPLokClick.
void TfrmCalCtl::ShowSensFactor(double level) {
    const SensVerdict v = SensitivityVerdict(level, Calibration().StationSensFactor.load(),
                                             Settings.SPLRefLevel, UutSerial, CurrentRate()->SampleRate);
    SensResult = v.Sens;
    lbLevel->setText(Q(Fixed(v.ShownLevel, 2)));
    llbSensFactor->setText(Q(SensFactorText(v.Sens)));
    SetVerdict(lbSensPF, v.Pass ? "PASS" : "FAIL", v.Pass);
}

void TfrmCalCtl::btnSPLokClick() {
    if (!RefMicMissingGoOn()) return;
    // The readout goes on while the question is up: the value stored is the one asked about.
    const double sens = SensResult;
    if (!AskYes("Accept Sensitivity Factor\r\n" + Fixed(sens, 2) + " dB?")) return;
    std::string path, why;
    // The curve arguments are empty, so this call brings only the sensitivity line for the serial.
    if (!SavePartialFile(Partial, UutSerial, "", {}, {}, {}, SensLine(sens, UutSerial), path, why)) {
        Tell("The sensitivity was not stored: " + why);
        return;
    }
    OpenNextPage();
}

bool TfrmCalCtl::BuildCombined() {
    // Cleared first, so that any failure below leaves Ok false and btnGenFileClick tries again
    // instead of saving an older curve.
    Combined = CombinedCurve{};
    CombinedFreqs.clear();
    PartialCal p;
    std::string why;
    if (!ReadPartialFile(Partial.CurrentPartialFile, p, why)) {
        Tell("The calibration in progress cannot be read: " + why);
        return false;
    }
    Partial.CombinedHeader = p.Header;
    if (Settings.UseDefaultLF) {
        std::string dir;
        GetProgramDataFolder(dir);
        const std::string def = dir + DefaultLFFileName;
        DataArray f, db, ph;
        std::string l1, l2;
        if (!FileThere(def) || !LoadFRDCurve(f, db, ph, def, l1, l2)) {
            Tell(DefaultLFMissing);
            return false;
        }
        // The default response is brought onto the frequencies of the partial file, since the
        // joining below takes HF and LF point by point on one list.
        SplineOnLogAxis(f, db, p.Freqs, p.LF);
    }
    Combined = BuildCombinedCurve(p.Freqs, p.HF, p.LF, Settings.LFEdge, Settings.HFEdge, LFSlope, why);
    if (!Combined.Ok) {
        Tell(why);
        return false;
    }
    CombinedFreqs = p.Freqs;
    // The unused HF values belong to the first points of the list and the unused LF values to the
    // last. With 300 points, 80 unused HF values lie on points 0 to 79 and 120 unused LF values on
    // points 180 to 299. The three series are created together, so one null test is enough.
    if (seUut) {
        seUut->Replace(p.Freqs, Combined.DB);
        seUut->SetColor(Qt::red); // never the blue of the LF part beside it
        seHFPart->Replace(
            DataArray(p.Freqs.begin(), p.Freqs.begin() + static_cast<long>(Combined.HFUnused.size())),
            Combined.HFUnused);
        seHFPart->SetColor(Qt::magenta);
        seLFPart->Replace(
            DataArray(p.Freqs.end() - static_cast<long>(Combined.LFUnused.size()), p.Freqs.end()),
            Combined.LFUnused);
        seLFPart->SetColor(Qt::blue);
    }
    return true;
}

void TfrmCalCtl::btnGenFileClick() {
    // The curve is normally ready from entering the page; it is built again only if that failed.
    if (!Combined.Ok && !BuildCombined()) return;
    if (!RefMicMissingGoOn()) return;
    std::string path, why;
    const auto replace = [this](const std::string& existing) {
        return AskYes("There is already a finished calibration for this serial number:\r\n" + existing +
                      "\r\nReplace it? (the old file is kept in the Backups folder)");
    };
    if (!GenerateKvmFile(Settings.OutputFolder, UutSerial, Partial.CombinedHeader, CombinedFreqs, Combined.DB,
                         *CurrentRate(), replace, path, why)) {
        // The page stays locked: nothing of the calibration is lost, the operator can retry or cancel.
        if (!why.empty()) Tell("The .KVM file was NOT saved: " + why);
        return;
    }
    // Only after the file is written does Cancel run: it unlocks the page, clears the joined
    // curves and returns to the choice page.
    GetPrompter().ShowTimedMessage("KVM file saved", 1500, 12);
    Cancel();
}

void TfrmCalCtl::Cancel() {
    // The lock has to go before GoTo, or PageControlPCChange would put the save page back. The
    // partial file stays, so the calibration can be taken up again.
    SaveLock = false;
    for (ChartSeries* s : {seUut, seHFPart, seLFPart})
        if (s) s->Clear();
    GoTo(tsNewUUT);
}

// ---- Other controls ------------------------------------------------------------------------------

void TfrmCalCtl::cbEnLimitClick() {
    // Unchecking the box locks the threshold again without a question. Checking it asks for the
    // code, and a wrong or cancelled entry takes the check mark back.
    bool unlocked = false;
    if (cbEnLimit->isChecked()) {
        const auto [result, text] = AskCode("Enter the Limit Change password:");
        unlocked = result == 1 && text.trimmed() == LimitChangeCode;
    }
    // Setting the box from code sends no clicked signal, so this does not ask again.
    cbEnLimit->setChecked(unlocked);
    ersPSthresh->SetEnabled(unlocked);
}

void TfrmCalCtl::ConfigPanelMouseDown(Qt::KeyboardModifiers mods) {
    // Both Shift and Alt must be held. The slope switches between 0 and StationSlope and takes
    // effect the next time BuildCombined runs.
    if (!(mods & Qt::ShiftModifier) || !(mods & Qt::AltModifier)) return;
    LFSlope = LFSlope != 0.0 ? 0.0 : StationSlope;
    Tell(LFSlope != 0.0 ? "Using KV40k slope" : "BK slope chosen");
}

// The curve is marked stale last, so that freshFrom_ lies after the sound switch and a pass
// captured across it is not taken.
void TfrmCalCtl::PlayBoxClick(bool on) {
    Devices().PlayEnabled.store(on);
    side_.SyncSoundcardPlay();
    MarkCurvesStale();
}

bool TfrmCalCtl::eventFilter(QObject* o, QEvent* e) {
    // The cast is valid because the event type has just been tested. The press is passed on, not
    // consumed.
    if (o == pnConfig && e->type() == QEvent::MouseButtonPress)
        ConfigPanelMouseDown(static_cast<QMouseEvent*>(e)->modifiers());
    return QWidget::eventFilter(o, e);
}

// Keeps a single station window. The QPointer becomes null when that window is deleted, so the
// next call makes a new one instead of using a dead pointer; otherwise the existing window is
// shown again and brought to the front.
TfrmCalCtl* OpenCalStation(FeatureHost& host, CalStationMainSide& side) {
    static QPointer<TfrmCalCtl> station;
    if (!station) {
        station = new TfrmCalCtl(host, side);
        host.AddWindow(station);
    }
    station->show();
    station->raise();
    return station;
}

} // namespace kel
