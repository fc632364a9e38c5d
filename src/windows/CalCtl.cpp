#include "windows/CalCtl.h"

#include "dsp/DataMath.h"
#include "dsp/RateConfig.h"
#include "dsp/Spline.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/devices/CalibrationState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/MicCalibration.h"
#include "engine/stimuli/ShapedSweeps.h"
#include "features/FeatureHost.h"
#include "io/DataMathText.h"
#include "io/FrdFile.h"
#include "io/Paths.h"
#include "widgets/ChartSeries.h"
#include "widgets/KChartView.h"
#include "widgets/Prompter.h"
#include "widgets/TitleEdit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFileDialog>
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

const char* const kPageCaptions[TfrmCalCtl::PageCount] = {
    "Config and Utility", "choose UUT",     "get REF HF curve", "get REF LF curve",
    "UUT measure HF",     "UUT LF Measure", "SPL cal",          "Save .kvm file"};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

void SetVerdict(QLabel* l, const QString& text, bool pass) {
    l->setText(text);
    l->setStyleSheet(pass ? "background-color: #00FFFF;" : "background-color: #FF0000;");
}

std::string Fixed(double v, int digits) {
    std::string s;
    FloatToStrFixedDot(digits, s, v);
    return s;
}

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
    QSize Fit(QSize s) const {
        if (const QWidget* page = currentWidget()) {
            const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
            s.setHeight(tabBar()->sizeHint().height() + page->sizeHint().height() + frame);
        }
        return s;
    }
};

} // namespace

TfrmCalCtl::TfrmCalCtl(FeatureHost& host, CalStationMainSide& side, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host), side_(side) {
    setWindowTitle("Kelvora40k Calibration");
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
        auto spin = [&](const char* caption, double lo, double hi, double step, int dec) {
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(caption));
            auto* s = new QDoubleSpinBox;
            s->setRange(lo, hi);
            s->setSingleStep(step);
            s->setDecimals(dec);
            row->addWidget(s);
            l->addLayout(row);
            return s;
        };
        ersHFedge = spin("HF edge (Hz)", 200, 2000, 10, 1);
        ersLFedge = spin("LF edge (Hz)", 60, 1000, 10, 1);
        ersPSthresh = spin("Photo threshold (dB)", 10, 100, 1, 0);
        ersPSthresh->setEnabled(false);
        cbEnLimit = new QCheckBox("change limit");
        l->addWidget(cbEnLimit);
        connect(cbEnLimit, &QCheckBox::clicked, this, [this] { cbEnLimitClick(); });
        connect(ersPSthresh, &QDoubleSpinBox::valueChanged, this, [this](double v) {
            if (changing_) return;
            Settings.PhotoThreshold = static_cast<int>(std::lround(v));
            SaveStationSettings();
        });
        ersSPLref = spin("Calibrator level (dB SPL)", 74, 124, 0.05, 2);
        auto edgeChanged = [this] {
            if (changing_) return;
            Settings.HFEdge = ersHFedge->value();
            Settings.LFEdge = ersLFedge->value();
            if (SaveLock) BuildCombined();
            SaveStationSettings();
        };
        connect(ersHFedge, &QDoubleSpinBox::valueChanged, this, edgeChanged);
        connect(ersLFedge, &QDoubleSpinBox::valueChanged, this, edgeChanged);
        connect(ersSPLref, &QDoubleSpinBox::valueChanged, this, [this](double v) {
            if (!changing_) Settings.SPLRefLevel = v;
        });
        connect(cbUseDefaultLF, &QCheckBox::toggled, this, [this](bool on) {
            if (changing_) return;
            Settings.UseDefaultLF = on;
            RadioGroup1[1]->setText(on ? "[Low Freq use def]" : "Low Freq Nearfield ");
            if (on && RadioGroup1[1]->isChecked()) RadioGroup1[2]->setChecked(true);
            SaveStationSettings();
            UpdateStationTabs();
        });
        auto* soundRow = new QHBoxLayout;
        Button(soundRow, "(sound reset)", this, [this] { side_.ResetSystem(); });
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
        l->addStretch();
    }
    // Reference pages
    for (const bool hf : {true, false}) {
        auto* l = new QVBoxLayout(pages[hf ? tsRefHF : tsRefLF]);
        l->addWidget(cbPlay[hf ? 0 : 1] = new QCheckBox("Play Sound"));
        Button(l, hf ? "Save new  REF HF Sample" : "Save REF LF Sample", this, [this, hf] { SaveRef(hf); });
        Button(l, "Use most recent REF curve", this, [this, hf] { UseRecentRef(hf); });
    }
    // UUT pages
    for (const bool hf : {true, false}) {
        auto* l = new QVBoxLayout(pages[hf ? tsUutHF : tsUutLF]);
        l->addWidget(cbPlay[hf ? 2 : 3] = new QCheckBox("Play Sound"));
        auto* shape = new QLabel(ShapeFailText);
        (hf ? pShapePF : pShapePFL) = shape;
        l->addWidget(shape);
        if (hf) {
            lbPSense = new QLabel;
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
        auto* l = new QHBoxLayout(pages[tsSaveKvm]);
        btnGenFile = Button(l, "Generate the .KVM file", this, [this] { btnGenFileClick(); });
        Button(l, "(cancel)", this, [this] { Cancel(); });
    }
    lbSerial = new QLabel;
    top->insertWidget(1, lbSerial);

    for (QCheckBox* box : cbPlay) {
        box->setChecked(Devices().PlayEnabled.load());
        connect(box, &QCheckBox::clicked, this, [this](bool on) { PlayBoxClick(on); });
        side_.RegisterPlayBox(box);
    }
    AskCode = [this](const QString& instruction) {
        TTitleEditForm dlg(this);
        dlg.SetInstruction(instruction);
        const int r = dlg.exec();
        return std::pair<int, QString>{r, dlg.Text()};
    };

    connect(PageControlPC, &QTabWidget::currentChanged, this, [this](int i) { PageControlPCChange(i); });
    host_.OnLiveUpdate([this](const LiveUpdateInfo& info) { LiveUpdate(info); });
    resize(900, 800);
}

TfrmCalCtl::~TfrmCalCtl() {
    Devices().CalStationVisible.store(false);
}

// ---- Messages ----------------------------------------------------------------------------------

bool TfrmCalCtl::AskYes(const std::string& text) {
    MessageBoxRequest r;
    r.text = Q(text);
    r.buttons = BoxButtons::YesNo;
    return GetPrompter().ShowMessageBox(r) == IdYes;
}

void TfrmCalCtl::Tell(const std::string& text) {
    MessageBoxRequest r;
    r.text = Q(text);
    GetPrompter().ShowMessageBox(r);
}

// ---- Settings and folders ----------------------------------------------------------------------

void TfrmCalCtl::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The main window is hidden while the station is shown: the station stands as the program's
    // window, so that closing a message box that has no parent does not end the program.
    if (QWindow* w = windowHandle()) w->setTransientParent(nullptr);
    Devices().CalStationVisible.store(true);
    if (firstShow_) {
        firstShow_ = false;
        Chart = side_.LendChart(ChartHost);
        side_.LendSmoothingBox(pages[tsConfig]);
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
        Calibration().MicTrim.store(0.0);
        Calibration().TrimAmplitude.store(1.0);
        ReadSettings();
        side_.HideMainWindow();
    }
    side_.HideStationControls();
    UpdateStationTabs();
    PageControlPCChange(PageControlPC->currentIndex());
}

void TfrmCalCtl::closeEvent(QCloseEvent* e) {
    side_.HideMainWindow();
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

void TfrmCalCtl::ReadSettings() {
    GetPublicDataFolder(PublicFolder);
    if (PublicFolder.empty()) {
        Tell("ERROR: Cannot open INI file!");
        return;
    }
    const std::string ini = PublicFolder + StationSettingsFileName;
    Settings = ReadStationSettings(ini);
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
    ersHFedge->setValue(Settings.HFEdge);
    ersLFedge->setValue(Settings.LFEdge);
    ersPSthresh->setValue(Settings.PhotoThreshold);
    ersSPLref->setValue(Settings.SPLRefLevel);
    changing_ = false;
}

void TfrmCalCtl::SaveStationSettings() {
    if (PublicFolder.empty() || !DirectoryExists(PublicFolder)) return;
    WriteStationSettings(PublicFolder + StationSettingsFileName, Settings);
}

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
    lbRefMicWarning->setVisible(!loaded);
}

bool TfrmCalCtl::RefMicMissingGoOn() {
    if (!lbRefMicWarning->isVisible()) return true;
    return AskYes(
        "REFERENCE MIC NOT LOADED\r\nThe result is relative to the calibration loaded now.\r\nContinue?");
}

void TfrmCalCtl::SelectOutputFolder() {
    const std::string dir =
        ChooseFolder ? ChooseFolder(Settings.OutputFolder)
                     : QFileDialog::getExistingDirectory(this, {}, Q(Settings.OutputFolder)).toStdString();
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
    const std::string dir =
        ChooseFolder ? ChooseFolder(Settings.OutputFolder)
                     : QFileDialog::getExistingDirectory(this, {}, Q(Settings.OutputFolder)).toStdString();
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
    const std::string f =
        ChooseFile ? ChooseFile(Settings.RefMicFile, filter)
                   : QFileDialog::getOpenFileName(this, {}, Q(Settings.RefMicFile), filter).toStdString();
    if (f.empty()) return;
    const bool changed = f != Settings.RefMicFile;
    Settings.RefMicFile = f;
    LoadRefMicCalibration();
    SaveStationSettings();
    if (changed) {
        RefHFValid = RefLFValid = false;
        std::error_code ec;
        std::filesystem::remove(RefHFFile, ec);
        std::filesystem::remove(RefLFFile, ec);
    }
    ShowFolders();
    UpdateStationTabs();
}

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
    UutHFDone = UutLFDone = false;
    Partial.CurrentPartialFile.clear();
    Partial.CombinedHeader.clear();
    UutSerial = serial;
    stUUTSerno->setText(Q(serial));
    UpdateStationTabs();
    GoTo(static_cast<Page>(Function() == 0 ? tsUutHF : Function() == 1 ? tsUutLF : tsRefSPL));
}

void TfrmCalCtl::ChooseFromInProgress() {
    const std::string f = ChooseFile
                              ? ChooseFile(Settings.WorkingFolder, "*.kvp")
                              : QFileDialog::getOpenFileName(
                                    this, "Choose the file for the  UUT Serial Number to be calibrated",
                                    Q(Settings.WorkingFolder), "*.kvp")
                                    .toStdString();
    if (!f.empty()) ContinuePartialFile(f);
}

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
    OpenNextPage();
    if (CurrentPage() == tsNewUUT)
        GoTo(static_cast<Page>(Function() == 0 ? tsUutHF : Function() == 1 ? tsUutLF : tsRefSPL));
}

void TfrmCalCtl::btnRestartClick() {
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
    int p = PartialFlags(Partial.CurrentPartialFile);
    if (!FileThere(Partial.CurrentPartialFile)) p = 0;
    if (Settings.UseDefaultLF) p |= PartialLF;
    return p;
}

void TfrmCalCtl::UpdateStationTabs() {
    PageControlPC->setTabText(tsRefHF, RefHFValid ? "get REF HF curve (ok)" : "get REF HF curve");
    PageControlPC->setTabText(tsRefLF, RefLFValid ? "get REF LF curve (ok)" : "get REF LF curve");
    const bool ready =
        !Settings.RefMicFile.empty() && !Settings.OutputFolder.empty() && !Settings.WorkingFolder.empty();
    const bool serial = !UutSerial.empty();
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
    changing_ = true;
    for (int i = 0; i < PageCount; ++i) PageControlPC->setTabVisible(i, vis[i]);
    changing_ = false;
}

TfrmCalCtl::Page TfrmCalCtl::CurrentPage() const {
    return static_cast<Page>(PageControlPC->currentIndex());
}

void TfrmCalCtl::GoTo(Page p) {
    UpdateStationTabs();
    if (!PageControlPC->isTabVisible(p)) return;
    if (PageControlPC->currentIndex() == p)
        PageControlPCChange(p);
    else
        PageControlPC->setCurrentIndex(p);
}

void TfrmCalCtl::OpenNextPage() {
    UpdateStationTabs();
    GoTo(StationProgress() == PartialAll ? tsSaveKvm : tsNewUUT);
}

void TfrmCalCtl::PageControlPCChange(int index) {
    if (changing_) return;
    if (SaveLock && index != tsSaveKvm) {
        changing_ = true;
        PageControlPC->setCurrentIndex(tsSaveKvm);
        changing_ = false;
        Tell("To change tab pages, you have to either Generate the .KVM file, or cancel");
        return;
    }
    lastPage_ = index;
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
            const double c = index == tsRefHF ? 70.0 : 85.0;
            Chart->LeftAxis().SetMinMax(c - 30.0, c + 30.0);
        }
    }
    if (index == tsSaveKvm) {
        SaveLock = true;
        BuildCombined();
        SaveStationSettings();
        if (Chart) Chart->LeftAxis().SetMinMax(-7.0, 5.0);
    }
}

// ---- Measurement -------------------------------------------------------------------------------

void TfrmCalCtl::TakeLiveCurve(const DataArray& freqs, const DataArray& db) {
    LiveFreqs = freqs;
    LiveDB = db;
}

void TfrmCalCtl::LiveUpdate(const LiveUpdateInfo& info) {
    if (!isVisible()) return;
    if (info.MeasMode == static_cast<int>(MeasMode::FrequencyResponse) ||
        info.MeasMode == static_cast<int>(MeasMode::Distortion))
        side_.HideSyncWarnings();
    if (info.MeasMode == static_cast<int>(MeasMode::Distortion) && info.Result) {
        const auto* r = dynamic_cast<const DistortionResult*>(info.Result.get());
        if (r) {
            if (CurrentPage() == tsUutHF) CheckPhotoLevel(r->PhotoLevel);
            const DataArray* f = r->SmoothOctaves > 0.0 ? r->OctaveFreqs.get() : r->HarmonicFreqs.get();
            if (f) {
                // The fundamental up to 40 kHz (the station's sweep reaches that far), points above -100 dB.
                DataArray lf, ldb;
                const std::size_t n = std::min(f->size(), r->FundamentalSpectrum.size());
                for (std::size_t i = 0; i < n; ++i)
                    if ((*f)[i] > 0.0 && (*f)[i] <= 40000.0 && r->FundamentalSpectrum[i] > -100.0) {
                        lf.push_back((*f)[i]);
                        ldb.push_back(r->FundamentalSpectrum[i]);
                    }
                TakeLiveCurve(lf, ldb);
                // The live curve itself only on the reference pages: the UUT pages draw the unit's
                // difference, and the save page keeps the joined curve while a last pass comes in.
                if (seUut && (CurrentPage() == tsRefHF || CurrentPage() == tsRefLF)) seUut->Replace(lf, ldb);
            }
        }
    }
    side_.HideStationControls();
    CheckUutShapeNow();
}

void TfrmCalCtl::CheckUutShapeNow() {
    const Page p = CurrentPage();
    if (p != tsUutHF && p != tsUutLF) return;
    const bool hf = p == tsUutHF;
    const DataArray& rf = hf ? RefHFFreqs : RefLFFreqs;
    const DataArray& rdb = hf ? RefHFDB : RefLFDB;
    FitReferenceExtras(rf);
    const ShapeResult s = CheckUutShape(hf, CurrentRate()->RateFactor, LiveFreqs, LiveDB, rf, rdb,
                                        RefMicCalOnRef, LimitUpper, LimitLower);
    QLabel* l = hf ? pShapePF : pShapePFL;
    if (s.AxisMismatch)
        SetVerdict(l, QString(ShapeFailText) + "\n" + NewReferenceText, false);
    else
        SetVerdict(l, s.Pass ? ShapePassText : ShapeFailText, s.Pass);
    UutCurve = s.UUT;
    if (seUut) {
        seUut->Replace(s.AxisMismatch ? DataArray{} : rf, s.UUT);
        seUut->SetColor(hf ? QColor(Qt::red) : QColor(Qt::blue));
    }
    if (Chart) Chart->LeftAxis().SetMinMax(-13.0, 11.0);
}

void TfrmCalCtl::CheckPhotoLevel(double photoLevel) {
    const double db = std::round(AmplitudeToDB(photoLevel));
    const bool pass = db >= Settings.PhotoThreshold;
    SetVerdict(lbPSense, QString::number(db, 'f', 0) + (pass ? "dB ***PASS***" : "dB ### fail ###"), pass);
}

void TfrmCalCtl::PrepareRef(bool hf, const DataArray& freqs, const DataArray& db) {
    (hf ? RefHFFreqs : RefLFFreqs) = freqs;
    (hf ? RefHFDB : RefLFDB) = db;
    (hf ? RefHFValid : RefLFValid) = true;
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
    ShapeLimitsOn(freqs, LimitUpper, LimitLower);
    DrawLimits();
}

void TfrmCalCtl::DrawLimits() {
    if (!seLimitUp || extrasOn_.size() != LimitUpper.size()) return;
    seLimitUp->Replace(extrasOn_, LimitUpper);
    seLimitLow->Replace(extrasOn_, LimitLower);
    seLimitUp->SetColor(Qt::green);
    seLimitLow->SetColor(Qt::green);
}

void TfrmCalCtl::SaveRef(bool hf) {
    if (LiveFreqs.size() < 50) {
        Tell("Wait for curve to show!");
        return;
    }
    DataArray f = LiveFreqs, db = LiveDB, phase;
    SaveFRDFile(f, db, phase, hf ? RefHFFile : RefLFFile);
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
    PrepareRef(hf, f, db);
    UpdateStationTabs();
    GoTo(tsNewUUT);
}

void TfrmCalCtl::MeasureUut(bool hf) {
    host_.SetRunning(false);
    if (!AskYes(hf ? "Is the HF curve acceptable?" : "Is the LF curve acceptable?")) {
        host_.SetRunning(true);
        return;
    }
    const DataArray& f = hf ? RefHFFreqs : RefLFFreqs;
    if (UutCurve.size() != f.size() || f.empty()) {
        Tell(std::string(ShapeFailText) + ": " + NewReferenceText);
        host_.SetRunning(true);
        return;
    }
    std::string path, why;
    if (!SavePartialFile(Partial, UutSerial, "", f, hf ? UutCurve : DataArray{}, hf ? DataArray{} : UutCurve,
                         "", path, why)) {
        Tell("The curve was not stored: " + why);
        host_.SetRunning(true);
        return;
    }
    (hf ? UutHFDone : UutLFDone) = true;
    OpenNextPage();
}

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
    if (!AskYes("Accept Sensitivity Factor\r\n" + Fixed(SensResult, 2) + " dB?")) return;
    std::string path, why;
    if (!SavePartialFile(Partial, UutSerial, "", {}, {}, {}, SensLine(SensResult, UutSerial), path, why)) {
        Tell("The sensitivity was not stored: " + why);
        return;
    }
    OpenNextPage();
}

bool TfrmCalCtl::BuildCombined() {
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
        SplineOnLogAxis(f, db, p.Freqs, p.LF);
    }
    Combined = BuildCombinedCurve(p.Freqs, p.HF, p.LF, Settings.LFEdge, Settings.HFEdge, LFSlope, why);
    if (!Combined.Ok) {
        Tell(why);
        return false;
    }
    CombinedFreqs = p.Freqs;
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
    GetPrompter().ShowTimedMessage("KVM file saved", 1500, 12);
    Cancel();
}

void TfrmCalCtl::Cancel() {
    SaveLock = false;
    for (ChartSeries* s : {seUut, seHFPart, seLFPart})
        if (s) s->Clear();
    GoTo(tsNewUUT);
}

// ---- Other controls ------------------------------------------------------------------------------

void TfrmCalCtl::cbEnLimitClick() {
    bool unlocked = false;
    if (cbEnLimit->isChecked()) {
        const auto [result, text] = AskCode("Enter the Limit Change password:");
        unlocked = result == 1 && text.trimmed() == LimitChangeCode;
    }
    cbEnLimit->setChecked(unlocked);
    ersPSthresh->setEnabled(unlocked);
}

void TfrmCalCtl::ConfigPanelMouseDown(Qt::KeyboardModifiers mods) {
    if (!(mods & Qt::ShiftModifier) || !(mods & Qt::AltModifier)) return;
    LFSlope = LFSlope != 0.0 ? 0.0 : StationSlope;
    Tell(LFSlope != 0.0 ? "Using KV40k slope" : "BK slope chosen");
}

void TfrmCalCtl::PlayBoxClick(bool on) {
    Devices().PlayEnabled.store(on);
    side_.SyncSoundcardPlay();
}

bool TfrmCalCtl::eventFilter(QObject* o, QEvent* e) {
    if (o == pnConfig && e->type() == QEvent::MouseButtonPress)
        ConfigPanelMouseDown(static_cast<QMouseEvent*>(e)->modifiers());
    return QWidget::eventFilter(o, e);
}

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
