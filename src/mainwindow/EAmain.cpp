// The main window's life cycle: creation, the first show (settings, calibration, devices, start of
// streaming), the splash hand-over and a shut-down in an order that can neither deadlock nor touch
// freed memory.

#include "mainwindow/EAmain.h"

#include "dsp/FirstOrderFilter.h"
#include "dsp/Paths.h"
#include "dsp/RateGlobals.h"
#include "engine/CaptureBlock.h"
#include "engine/DeviceDetection.h"
#include "engine/DriverAccessories.h"
#include "engine/EngineSettings.h"
#include "engine/LevelFilters.h"
#include "engine/RateSetup.h"
#include "engine/WaveStreaming.h"
#include "mainwindow/EngineFacade.h"
#include "platform/qt/SystemServices.h"
#include "platform/usb/DeviceChangeMonitor.h"
#include "widgets/AppMessage.h"
#include "widgets/KChartView.h"
#include "widgets/ThdTimer.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplashScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace kel {

// EAmainHost.cpp
struct HostState;
void ReleaseSyncCalls(const std::shared_ptr<HostState>& st);
std::shared_ptr<HostState> MakeHostState();

namespace {
std::vector<double> gLogFreqs700;
AppMessageReporter gReporter;
} // namespace

const std::vector<double>& LogFreqs700() {
    return gLogFreqs700;
}

void BuildLogFreqs700() {
    std::vector<double> f(700);
    const double step = std::exp(std::log(14000.0) / 699);
    f[0] = 3.0;
    for (size_t i = 1; i < f.size(); ++i) f[i] = f[i - 1] * step;
    gLogFreqs700 = std::move(f);
}

std::string MainCaptionText(bool present, bool is96k, bool paused, bool playEnabled, bool soundcardPlaying,
                            const std::string& serial) {
    if (!present) return "--- Kelvora NOT found! ---";
    std::string t = is96k ? " Kelvora40k " : "Kelvora v2 ";
    t += " S/N: " + serial;
    if (paused && playEnabled)
        t += " (paused)";
    else if (soundcardPlaying)
        t += "  (computer sound PLAYING)";
    return t;
}

TEasyAnalyzerForm::TEasyAnalyzerForm(QWidget* parent) : TEasyAnalyzerForm(Options{}, parent) {}

TEasyAnalyzerForm::TEasyAnalyzerForm(const Options& options, QWidget* parent)
    : QMainWindow(parent), options_(options) {
    setObjectName("EasyAnalyzerForm");
    engine_ = options.engine ? options.engine : &DefaultEngine();
    clock_ = options.clock ? options.clock : &steady_;
    host_ = MakeHostState();
    FormCreate();
}

TEasyAnalyzerForm::~TEasyAnalyzerForm() {
    if (!closed_) {
        FormCloseQuery();
        FormClose();
    }
    if (GetEngineHost() == this) SetEngineHost(nullptr);
}

bool TEasyAnalyzerForm::FinalShutdown() const {
    return engine_->FinalShutdown.load();
}

void TEasyAnalyzerForm::FormCreate() {
    setWindowTitle("Kelvora");
    CloseRequested = false;
    // Numbers in text always use ".".
    QLocale::setDefault(QLocale::c());
    SmoothOctaves.store(1.0 / 3.0);
    InitLevelFilters();
    SPLIntegralResetRequested.store(true);
    engine_->FinalShutdown.store(false);
    ResetLiveTracesAndRates(true);
    engine_->StopRequested.store(true);
    engine_->StreamsClosed.store(true);
    AudioStopped.store(true);
    SweepSampleRate.store(static_cast<double>(SampleRate.load()));

    BuildMenus();
    BuildPages();
    BuildTimers();
    ApplyChartColors();
    if (options_.installAsHost) {
        SetEngineHost(this);
        SetErrorReporter(&gReporter);
    }
    resize(722, 584);
    setMinimumSize(722, 584);
}

void TEasyAnalyzerForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    FormShow();
}

void TEasyAnalyzerForm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (pAlarm) pAlarm->move(128, 152);
}

void TEasyAnalyzerForm::FormShow() {
    if (firstShowDone_) return;
    BuildLogFreqs700();
    engine_->CheckDeviceRateChange();
    firstShowDone_ = true;

    const std::filesystem::path ini = SettingsFilePath();
    std::string folder;
    GetPublicDataFolder(folder);
    if (!ini.empty()) {
        const IniDocument doc = IniDocument::Load(ini);
        const FirstShowSettings s = ReadFirstShowSettings(IniReader(doc), folder, Is96kMic.load());
        // The trim slider counts tenths of a dB, so the trim reads back as it was stored.
        TrimPosition = TrimSliderPosition(s.trim);
        MicTrim = TrimOfSliderPosition(TrimPosition);
        AutoIncFolder = s.autoIncFolder;
        SetMenuCheckedSilently(WhiteBackgroundforFR1, s.whiteBackground);
        ApplyChartColors();
        SetMenuCheckedSilently(ShowCurveangles1, s.showDegree);
        ShowCurveAngles = s.showDegree;
        AutoWindowing = s;
    }
    if (pAlarm) pAlarm->move(128, 152);
    engine_->CheckDeviceRateChange();

    if (!ini.empty()) {
        const IniDocument doc = IniDocument::Load(ini);
        const FirstShowSettings s = ReadFirstShowSettings(IniReader(doc), folder, Is96kMic.load());
        MicCalFileName = s.lastMicFileName;
        UserIDText = s.userID;
        LoadCalibration();
    }
    pFRStim->setVisible(true);

    engine_->EnumerateAudioDevices();
    fast_.lastWaveInCount = engine_->CaptureDeviceCount();
    if (HasGetLocaleInfoEx()) fast_.formatCheckArmed = true;

    // With the spectrum page shown once, then the frequency-response page.
    ShowPage(Page::SPL, PageChangeSender::Control);
    {
        QSignalBlocker block(cbSmoothSA);
        cbSmoothSA->setCurrentIndex(5);
    }
    onSmoothingChanged(cbSmoothSA);
    chDist->RightAxis().SetVisible(cbGraphPC->isChecked());
    for (ChartSeries* s : {seTHD, seHD2, seHD3, seHD4, seHD5})
        s->SetVertAxis(cbGraphPC->isChecked() ? VertAxis::Right : VertAxis::Left);
    ShowPage(Page::FResp, PageChangeSender::Control);

    if (!ini.empty()) ReadViewSections();
    SettingsNotLoaded.store(false);

    UpdateMainCaption();
    const bool started = engine_->StartAudioChain();
    if (started) {
        AudioStopped.store(false);
        engine_->StopRequested.store(false);
        engine_->StreamsClosed.store(false);
        ServiceTimer->start();
        tt->SetEnabled(true);
    }
    DeadmanTimer->start();
}

void TEasyAnalyzerForm::LoadCalibration() {
    std::string folder, exe, name;
    GetPublicDataFolder(folder);
    GetExeFolder(exe);
    bool loaded = false;
    if (!MicCalFileName.empty()) {
        NameFromPath(MicCalFileName, name);
        loaded = engine_->LoadMicCalFile(folder + name) || engine_->LoadMicCalFile(MicCalFileName) ||
                 engine_->LoadMicCalFile(exe + "flat96k0dB.kvm");
    } else {
        // Both folders are tried for the flat file: the public one first, then the program's.
        loaded = engine_->LoadMicCalFile(folder + "flat96k0dB.kvm") ||
                 engine_->LoadMicCalFile(exe + "flat96k0dB.kvm");
    }
    if (loaded) engine_->CheckDeviceRateChange();
    engine_->UpdateInputScale();
}

void TEasyAnalyzerForm::ReadViewSections() {
    const std::filesystem::path ini = SettingsFilePath();
    if (ini.empty()) return;
    const IniDocument doc = IniDocument::Load(ini);
    const IniReader r(doc);
    CompressionFolder = r.String("FR", "ComprDir", "");
    const int k = RateFactor.load();
    ApplyViewSection(ViewSection::FR, ReadViewSection(r, ViewSection::FR, chFResp->LeftAxis().Minimum(), k));
    ApplyViewSection(ViewSection::Specan,
                     ReadViewSection(r, ViewSection::Specan, chSpectrum->LeftAxis().Minimum(), k));
    ApplyViewSection(ViewSection::HD, ReadViewSection(r, ViewSection::HD, chDist->LeftAxis().Minimum(), k));
    std::string folder;
    GetPublicDataFolder(folder);
    PhotosyncEnabledSetting = ReadFirstShowSettings(r, folder, Is96kMic.load()).usePhotoSync;
    PhotosyncEnabled.store(PhotosyncEnabledSetting);
}

void TEasyAnalyzerForm::ApplyViewSection(ViewSection s, const ViewSectionValues& v) {
    KChartView* chart = s == ViewSection::FR ? chFResp : s == ViewSection::Specan ? chSpectrum : chDist;
    QComboBox* box = s == ViewSection::FR ? cbSmoothFR : s == ViewSection::Specan ? cbSmoothSA : cbSmoothHD;
    QCheckBox* aut = s == ViewSection::FR ? cbAutFR : s == ViewSection::Specan ? cbAutSA : cbAutHD;
    {
        QSignalBlocker block(box);
        box->setCurrentIndex(v.smoothingItem);
    }
    onSmoothingChanged(box);
    chart->BottomAxis().SetMinMax(v.start, v.stop);
    chart->LeftAxis().SetMinMax(v.magMin, v.magMax);
    SetCheckBoxSilently(aut, v.autoscale);
}

SavedViewSettings TEasyAnalyzerForm::CurrentViewSettings() const {
    SavedViewSettings s;
    s.whiteBackground = WhiteBackgroundforFR1->isChecked();
    s.showCurveAngles = ShowCurveAngles;
    s.userID = UserIDText;
    s.settingsNotLoaded = SettingsNotLoaded.load();
    auto view = [](KChartView* c, QComboBox* box, QCheckBox* aut) {
        return ViewState{box->currentIndex(),     c->BottomAxis().Minimum(), c->BottomAxis().Maximum(),
                         c->LeftAxis().Minimum(), c->LeftAxis().Maximum(),   aut->isChecked()};
    };
    s.views[0] = view(chFResp, cbSmoothFR, cbAutFR);
    s.views[1] = view(chSpectrum, cbSmoothSA, cbAutSA);
    s.views[2] = view(chDist, cbSmoothHD, cbAutHD);
    s.winEdge = WinEdge;
    s.is96kMic = Is96kMic.load();
    s.photosyncEnabled = PhotosyncEnabled.load();
    return s;
}

void TEasyAnalyzerForm::SaveViewSettings() {
    const std::filesystem::path ini = SettingsFilePath();
    if (ini.empty()) return;
    kel::SaveViewSettings(ini, CurrentViewSettings());
}

void TEasyAnalyzerForm::UpdateMainCaption() {
    setWindowTitle(QString::fromStdString(MainCaptionText(MicPresent.load(), Is96kMic.load(), IsPaused.load(),
                                                          false, false, engine_->MicSerial())));
}

void TEasyAnalyzerForm::BeginSplashHandOver(QSplashScreen* splash) {
    splash_ = splash;
    FormShow();
    splashTicks_ = 0;
    splashTimer_ = new QTimer(this);
    splashTimer_->setInterval(1);
    connect(splashTimer_, &QTimer::timeout, this, [this] { SplashTick(); });
    splashTimer_->start();
}

void TEasyAnalyzerForm::SplashTick() {
    if (++splashTicks_ == 1) {
        splashTimer_->setInterval(2000);
        hide();
        return;
    }
    splashTimer_->stop();
    splashTimer_->deleteLater();
    splashTimer_ = nullptr;
    show();
    if (splash_) {
        splash_->finish(this);
        splash_->deleteLater();
        splash_ = nullptr;
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move((screen->availableGeometry().width() - width()) / 2, 140);
    FirstDrawTimer->start();
}

void TEasyAnalyzerForm::closeEvent(QCloseEvent* e) {
    FormCloseQuery();
    FormClose();
    e->accept();
}

void TEasyAnalyzerForm::FormCloseQuery() {
    // Closing first: long loops end early and a worker waiting in a synchronised call is released.
    IsClosing.store(true);
    ReleaseSyncCalls(host_);
    ServiceTimer->stop();
    tt->SetEnabled(false);
    DeadmanTimer->stop();
    deviceTimer_->stop();
}

void TEasyAnalyzerForm::FormClose() {
    if (closed_) return;
    closed_ = true;
    // The device monitor first (it only posts), then the streams are closed (every device reset, no
    // callback runs afterwards), the threads stopped and joined, and last the mixer. The rings and
    // buffers belong to the engine object, which outlives the window.
    if (monitor_) monitor_->stop();
    engine_->FinalShutdown.store(true);
    engine_->Shutdown();
    engine_->StopWorker();
    engine_->CloseMixer();
    if (GetEngineHost() == this) SetEngineHost(nullptr);
    if (options_.installAsHost) SetErrorReporter(nullptr);
}

} // namespace kel
