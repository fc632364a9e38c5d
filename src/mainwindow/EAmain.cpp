// The main window's life cycle: creation, the first show (settings, calibration, devices, start of
// streaming), the splash hand-over and a shut-down in an order that can neither deadlock nor touch
// freed memory.

#include "mainwindow/EAmain.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/ReverbPage.h"
#include "mainwindow/SpectrumPage.h"

#include "dsp/DisplayGrid.h"
#include "dsp/RateConfig.h"
#include "engine/AudioWindowHooks.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/capture/CaptureState.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/DeviceUi.h"
#include "engine/devices/PlayState.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/AudioChain.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/RateSetup.h"
#include "engine/session/SessionEngine.h"
#include "engine/streaming/WaveStreaming.h"
#include "io/Paths.h"
#include "mainwindow/ChartControls.h"
#include "mainwindow/EngineNotices.h"
#include "mainwindow/LiveViewsHost.h"
#include "mainwindow/MainWindowParts.h"
#include "platform/qt/SystemServices.h"
#include "platform/usb/DeviceChangeMonitor.h"
#include "widgets/AppMessage.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "widgets/MsgBoard.h"
#include "widgets/ThdTimer.h"
#include "widgets/UseHTMLHelp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplashScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace kel {

namespace {

// The advice shown once per run when the microphone's input is not the expected stereo format.
const char* const SoundPanelAdviceText =
    "Your system sound control panel settings might not be correct for using Kelvora!\r\n"
    "\r\n"
    "Please leave this message on the screen until you have made the proper settings.\r\n"
    "The sound control panel has been opened.  In this panel:\r\n"
    "\r\n"
    "  * Choose the \"Recording\" tab.\r\n"
    "  * Click on \"Kelvora\", then the \"Properties\" button.\r\n"
    "  * Choose the \"Advanced\" tab.\r\n"
    "  * Change the default format to: \"2 channel, 16 bit, 48000 Hz (DVD Quality)\"\r\n"
    "  * Click on the \"Apply\" button, and then the \"OK\" button(s), until the control panel is gone.\r\n"
    "  * Disconnect the Kelvora for a few seconds and then plug it back into the SAME USB connector.\r\n"
    "\r\n"
    "...THEN close this message box!";

} // namespace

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

// What the window does after each analysis pass: the engine's share of the live view update (the
// worker becomes idle again, the watchdog hears of data). Drawing the results follows with the live
// views.
struct TEasyAnalyzerForm::PassSink final : ViewSink {
    PassSink(const MainLifeCycle& life, std::atomic<int>& deadmanTicks)
        : life_(life), deadmanTicks_(deadmanTicks) {}
    void passFinished() override { BeginLiveViewUpdate(life_.ResultsFrozen()); }
    void resetDeadman() override { deadmanTicks_.store(0); }
    const MainLifeCycle& life_;
    std::atomic<int>& deadmanTicks_;
};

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
    // The timers' threads outlive this body (they go with the child objects): they must not ask this
    // window or its engine any more.
    if (timers_.tt) timers_.tt->SetIdleCheck(nullptr);
    if (timers_.ServiceTimer) timers_.ServiceTimer->SetIdleCheck(nullptr);
    if (!closed_) {
        FormCloseQuery();
        FormClose();
    }
    if (GetEngineHost() == this) SetEngineHost(nullptr);
    // The chart controls read the pages and this window: they go while both are whole (the pages die
    // with the members below, the child objects only after this window has stopped being one).
    delete ChartControls;
    ChartControls = nullptr;
}

void TEasyAnalyzerForm::FormCreate() {
    setWindowTitle("Kelvora");
    TUseHTMLHelp::SetHelpFile(ProgramHelpFile());
    CloseRequested = false;
    // Numbers in text always use ".".
    QLocale::setDefault(QLocale::c());
    UpdateGrid([](DisplayGrid& g) { g.SmoothOctaves = 1.0 / 3.0; });
    InitLevelFilters();
    Capture().SPLIntegralResetRequested.store(true);
    finalShutdown_ = false;
    ResetLiveTracesAndRates(true);
    Streams().StopRequested.store(true);
    Streams().StreamsClosed.store(true);
    Streams().AudioStopped.store(true);
    Devices().StartupControlsHidden.store(true);
    UpdateRate([](RateConfig& c) { c.SweepSampleRate = static_cast<double>(c.SampleRate); });
    engine_->SetDefaultMicCurve();

    BuildMenus();
    BuildPages();
    BuildTimers();
    ApplyChartColors();
    if (options_.installAsHost) {
        SetEngineHost(this);
        SetErrorReporter(&gReporter);
        InstallEngineHooks();
    }
    InstallMainWindowParts(*this, *clock_, parts_);
    // The acquisition lamp blinks while data flows and is dark while paused.
    SetMessageHandler(EngineEvent::LevelTick, [this](const EngineMessage&) {
        strip_.pAcq->setVisible(!life_.IsPaused.load() && !strip_.pAcq->isVisible());
    });
    // A capture card whose gain the program cannot set: the user sets it himself.
    SetMessageHandler(EngineEvent::RecordGainUnset, [](const EngineMessage& m) {
        const DeviceState& dev = Devices();
        const int device = dev.WaveInDevice.load();
        const std::string name = device >= 0 && device < static_cast<int>(dev.RecDeviceNames.size())
                                     ? dev.RecDeviceNames[static_cast<std::size_t>(device)]
                                     : std::string();
        const QStringList lines = RecordGainUnsetLines(static_cast<MixerStatus>(m.wParam), name);
        SetMessageBoardLines(lines.value(0), lines.value(1), lines.value(2), lines.value(3));
    });
    resize(722, 584);
    setMinimumSize(722, 584);
}

void TEasyAnalyzerForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    FormShow();
}

void TEasyAnalyzerForm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (strip_.pAlarm) strip_.pAlarm->move(128, 152);
}

void TEasyAnalyzerForm::FormShow() {
    if (firstShowDone_) return;
    InstallHintPause();
    BuildLogFreqs700();
    engine_->CheckDeviceRateChange();
    firstShowDone_ = true;

    const std::filesystem::path ini = SettingsFilePath();
    std::string folder;
    GetPublicDataFolder(folder);
    if (!ini.empty()) {
        const IniDocument doc = IniDocument::Load(ini);
        const FirstShowSettings s = ReadFirstShowSettings(IniReader(doc), folder, Devices().Is96kMic.load());
        // The trim slider counts tenths of a dB, so the trim reads back as it was stored.
        prefs_.TrimPosition = TrimSliderPosition(s.trim);
        engine_->SetMicTrim(TrimOfSliderPosition(prefs_.TrimPosition));
        prefs_.AutoIncFolder = s.autoIncFolder;
        SetMenuCheckedSilently(menus_.WhiteBackgroundforFR1, s.whiteBackground);
        ApplyChartColors();
        SetMenuCheckedSilently(menus_.ShowCurveangles1, s.showDegree);
        prefs_.ShowCurveAngles = s.showDegree;
        prefs_.AutoWindowing = s;
        // The automatic window's parameters go to the record each pass copies.
        Worker().LiveSnapshot.MinLength = s.autoWinMinLength;
        Worker().LiveSnapshot.HeightRatio = s.autoWinHeightRatio;
        Worker().LiveSnapshot.BeforePeak = s.autoWinBeforePeak;
        Worker().LiveSnapshot.AutoWindowEnable = s.autoWinEnable;
        fresp_->SettingsRead();
    }
    prefs_.ThickTraces = menus_.Thicktraces1->isChecked();
    if (strip_.pAlarm) strip_.pAlarm->move(128, 152);
    engine_->CheckDeviceRateChange();

    if (!ini.empty()) {
        const IniDocument doc = IniDocument::Load(ini);
        const FirstShowSettings s = ReadFirstShowSettings(IniReader(doc), folder, Devices().Is96kMic.load());
        prefs_.UserIDText = s.userID;
        // The files that ship with the program lie in its data folder.
        std::string programData;
        GetProgramDataFolder(programData);
        engine_->LoadStartupMicCalibration(programData);
        engine_->UpdateInputScale();
    }
    // The restored vertical axes are snapped onto their series (the expand handlers without a sender).
    ChartControls->ResnapRestoredAxes();
    fresp_->pFRStim->setVisible(true);
    spl_->rgFFTRTAClick();

    engine_->EnumerateAudioDevices();
    fast_.lastWaveInCount = engine_->CaptureDeviceCount();
    if (HasGetLocaleInfoEx()) fast_.formatCheckArmed = true;
    PublishFastTimer();

    // With the spectrum page shown once, then the frequency-response page.
    ShowPage(Page::SPL, PageChangeSender::Control);
    {
        QSignalBlocker block(spl_->cbSmoothSA);
        spl_->cbSmoothSA->setCurrentIndex(5);
    }
    onSmoothingChanged(spl_->cbSmoothSA);
    disto_->ApplyPercentAxis();
    ShowPage(Page::FResp, PageChangeSender::Control);
    {
        QSignalBlocker block(rt60_->cboxSmoothETC);
        rt60_->cboxSmoothETC->setCurrentIndex(3);
    }
    Analysis().SetETCSmoothing(0.001, CurrentRate()->SampleRate); // item 3, "1msec"

    if (!ini.empty()) ReadViewSections();
    // The limits just read stay as stored; their labels take the divisions a re-snap gives their span.
    ChartControls->FitRestoredDivisions();
    life_.SettingsNotLoaded.store(false);
    // The program starts with play off, whatever the output did before: the forced sync mutes it and
    // sets every play box and the menu entry to off.
    Devices().PlayEnabled.store(false);
    if (const auto& sync = GetDeviceUiHooks().SyncSoundcardPlay) sync(true);

    UpdateMainCaption();
    StartTimersAfterOpen(engine_->StartAudioChain());
    timers_.DeadmanTimer->start();
    ShowStartupProblems();
}

namespace {
// Tool tips of the program come up after 150 ms instead of the style's default.
class HintPauseStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay) return kHintPauseMs;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};
} // namespace

void TEasyAnalyzerForm::InstallHintPause() {
    if (dynamic_cast<HintPauseStyle*>(QApplication::style()) != nullptr) return;
    // A fresh base of the same kind: the application deletes the style it replaces.
    QApplication::setStyle(new HintPauseStyle(QApplication::style()->name()));
}

QString TEasyAnalyzerForm::ProgramHelpFile() {
    std::string folder;
    GetExeFolder(folder);
    return QString::fromStdString(folder) + QStringLiteral("Kelvora 6 Help.chm");
}

void TEasyAnalyzerForm::Help1Click() {
    TUseHTMLHelp::SetHelpFile(ProgramHelpFile());
    TUseHTMLHelp::HtmlHelp({HH_DISPLAY_TOC, 0, false});
}

void TEasyAnalyzerForm::ShowStartupProblems() {
    const std::vector<std::string> problems = engine_->TakeStartupProblems();
    if (problems.empty()) return;
    // A desktop user never sees standard error: the message board stays on top until closed.
    constexpr int n = TMessageBoard::kLines;
    QStringList lines;
    for (const std::string& p : problems) lines << QString::fromStdString(p);
    if (lines.size() > n) {
        const qsizetype more = lines.size() - (n - 1);
        lines = lines.mid(0, n - 1);
        lines << QString("... and %1 more problems in the simulator's settings").arg(more);
    }
    while (lines.size() < n) lines << QString();
    SetMessageBoardLines(lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], lines[6]);
}

void TEasyAnalyzerForm::ReadViewSections() {
    const std::filesystem::path ini = SettingsFilePath();
    if (ini.empty()) return;
    const IniDocument doc = IniDocument::Load(ini);
    const IniReader r(doc);
    prefs_.CompressionFolder = r.String("FR", "ComprDir", "");
    const int k = CurrentRate()->RateFactor;
    std::array<ViewSectionValues, 3> views;
    views[0] = ReadViewSection(r, ViewSection::FR, fresp_->chFResp->LeftAxis().Minimum(), k);
    ApplyViewSection(ViewSection::FR, views[0]);
    views[1] = ReadViewSection(r, ViewSection::Specan, spl_->chSpectrum->LeftAxis().Minimum(), k);
    ApplyViewSection(ViewSection::Specan, views[1]);
    views[2] = ReadViewSection(r, ViewSection::HD, disto_->chDist->LeftAxis().Minimum(), k);
    ApplyViewSection(ViewSection::HD, views[2]);
    std::string folder;
    GetPublicDataFolder(folder);
    const FirstShowSettings s = ReadFirstShowSettings(r, folder, Devices().Is96kMic.load());
    prefs_.PhotosyncEnabledSetting = s.usePhotoSync;
    Playback().PhotosyncEnabled.store(prefs_.PhotosyncEnabledSetting);
    // Values the program could not take as stored are written back as it took them, and a damaged
    // file is replaced by a clean one, so the file never disagrees with the controls.
    RepairSettingsFile(ini, FirstShowRepairs(doc, s, views));
}

void TEasyAnalyzerForm::ApplyViewSection(ViewSection s, const ViewSectionValues& v) {
    KChartView* chart = s == ViewSection::FR       ? fresp_->chFResp
                        : s == ViewSection::Specan ? spl_->chSpectrum
                                                   : disto_->chDist;
    QComboBox* box = s == ViewSection::FR       ? fresp_->cbSmoothFR
                     : s == ViewSection::Specan ? spl_->cbSmoothSA
                                                : disto_->cbSmoothHD;
    QCheckBox* aut = s == ViewSection::FR       ? fresp_->cbAutFR
                     : s == ViewSection::Specan ? spl_->cbAutSA
                                                : disto_->cbAutHD;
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
    s.whiteBackground = menus_.WhiteBackgroundforFR1->isChecked();
    s.showCurveAngles = prefs_.ShowCurveAngles;
    s.userID = prefs_.UserIDText;
    s.settingsNotLoaded = life_.SettingsNotLoaded.load();
    auto view = [](KChartView* c, QComboBox* box, QCheckBox* aut) {
        return ViewState{box->currentIndex(),     c->BottomAxis().Minimum(), c->BottomAxis().Maximum(),
                         c->LeftAxis().Minimum(), c->LeftAxis().Maximum(),   aut->isChecked()};
    };
    s.views[0] = view(fresp_->chFResp, fresp_->cbSmoothFR, fresp_->cbAutFR);
    s.views[1] = view(spl_->chSpectrum, spl_->cbSmoothSA, spl_->cbAutSA);
    s.views[2] = view(disto_->chDist, disto_->cbSmoothHD, disto_->cbAutHD);
    s.winEdge = prefs_.WinEdge;
    s.is96kMic = Devices().Is96kMic.load();
    s.photosyncEnabled = Playback().PhotosyncEnabled.load();
    return s;
}

void TEasyAnalyzerForm::SaveViewSettings() {
    const std::filesystem::path ini = SettingsFilePath();
    if (ini.empty()) return;
    kel::SaveViewSettings(ini, CurrentViewSettings());
}

void TEasyAnalyzerForm::UpdateMainCaption() {
    setWindowTitle(QString::fromStdString(engine_->MainCaption()));
}

void TEasyAnalyzerForm::InstallEngineHooks() {
    AudioWindowHooks& w = AudioWindow();
    w.SetServiceTimer = [this](bool on) { timers_.ServiceTimer->SetEnabled(on); };
    w.SetThreadedTimer = [this](bool on) { timers_.tt->SetEnabled(on); };
    w.FormClosed = [this] { return finalShutdown_; };
    w.HideOverloadPanel = [this] { strip_.pAlarm->hide(); };
    // Pending events are not run from inside the chain: the follow-up steps are queued calls anyway.
    w.ProcessMessages = {};
    w.ClearLiveTracePen = [this] { Series(SeriesRole::SpectrumBands)->SetPenStyle(Qt::NoPen); };
    w.ResetDeadmanTicks = [this] { deadmanTicks_.store(0); };

    passSink_ = std::make_unique<PassSink>(life_, deadmanTicks_);
    SetViewSink(passSink_.get());
    // The live views take over the sink: they begin with the engine's share and then draw the pass.
    InstallLiveViews(*this);
    w.RestartDone = [this](bool opened) { RestartDone(opened); };
    w.ShowSoundPanelAdvice = [] {
        OpenRecordingControlPanel();
        AppMessageDlgBox(QString::fromLatin1(SoundPanelAdviceText), MsgDlgType::mtInformation, mbOK, 0, 460,
                         100);
    };

    DeviceUiHooks d;
    d.Changed = [this](const DeviceUiState&) { ApplyDeviceUi(); };
    d.ExcludeTonesOff = [this] { spl_->cbExcludeTones->setChecked(false); };
    SetDeviceUiHooks(std::move(d));
}

void TEasyAnalyzerForm::ApplyDeviceUi() {
    const DeviceUiState& ui = Devices().ui;
    if (!ui.caption.empty()) setWindowTitle(QString::fromStdString(ui.caption));
    for (QAction* a : {menus_.menuPlayLevel, menus_.mnPBMixer, menus_.mnStimToWAV, menus_.mSpkrPower,
                       menus_.InvertPlayLevel1, menus_.mnCompression})
        a->setEnabled(ui.micMenusEnabled && !a->property(kUnbuiltEntry).toBool());
    menus_.PlaySoundcard1->setEnabled(ui.playSoundcardEnabled &&
                                      !menus_.PlaySoundcard1->property(kUnbuiltEntry).toBool());
    menus_.Playbacksoundcard1->setEnabled(ui.playSoundcardEnabled);
    strip_.tbRecLevel->setMaximum(ui.recLevelMax);
    {
        QSignalBlocker block(strip_.tbRecLevel);
        strip_.tbRecLevel->setValue(ui.recLevelPosition);
    }
    {
        QSignalBlocker block(strip_.tbGain96k);
        strip_.tbGain96k->setValue(ui.gain96kPosition);
    }
    strip_.tbGain96k->setToolTip(QString::fromStdString(ui.gain96kHint));
    strip_.lbGain96k->setText(QString("%1 dB").arg(8 * std::clamp(ui.gain96kPosition, 0, 2)));
    {
        QSignalBlocker block(strip_.cbAtten);
        strip_.cbAtten->setChecked(ui.attenuatorUsed);
    }
    // The start-up keeps the gain controls hidden until the first watchdog tick shows them.
    if (!life_.StartingUp.load()) {
        strip_.tbRecLevel->setVisible(ui.recLevelVisible);
        strip_.cbAutoGain->setVisible(ui.autoGainVisible);
        ShowGainControls();
    }
    if (ui.acquisitionLampGrey) {
        QPalette pal = strip_.pAcq->palette();
        pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        strip_.pAcq->setPalette(pal);
    }
}

void TEasyAnalyzerForm::ShowGainControls() {
    const DeviceUiState& ui = Devices().ui;
    strip_.tbGain96k->setVisible(ui.gain96kVisible);
    strip_.lbGain96k->setVisible(ui.gain96kVisible);
    strip_.cbAtten->setVisible(ui.attenuatorVisible);
}

// The record-level controls hand their position to the gain logic, which sets the capture level and
// the input scale and publishes the controls again (the positions are then set without a signal).
void TEasyAnalyzerForm::ConnectGainControls() {
    connect(strip_.tbRecLevel, &QSlider::valueChanged, this, [](int position) {
        Devices().ui.recLevelPosition = position;
        tbRecLevelChange(true);
    });
    connect(strip_.tbGain96k, &QSlider::valueChanged, this, [](int position) {
        Devices().ui.gain96kPosition = position;
        tbRecLevelChange(true);
    });
    connect(strip_.cbAtten, &QCheckBox::clicked, this, [](bool used) { SetAttenuatorUsed(used); });
    connect(strip_.btnRecMixer, &QPushButton::clicked, this, [this] {
        const QPoint at = mapToGlobal(QPoint(0, 0));
        OpenVolumeMixer(Devices().WaveInDevice.load(), at.x(), at.y());
        if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
    });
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
    // With the calibration station shown the main window keeps its place.
    if (!Devices().IsCalStationShown())
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move((screen->availableGeometry().width() - width()) / 2, 140);
    timers_.FirstDrawTimer->start();
}

void TEasyAnalyzerForm::closeEvent(QCloseEvent* e) {
    // A window closed by this window's close asks for it again (the board test, the station): done.
    if (!closed_) {
        FormCloseQuery();
        FormClose();
    }
    e->accept();
}

void TEasyAnalyzerForm::FormCloseQuery() {
    // Closing first: long loops end early and a worker waiting in a synchronised call is released.
    SetClosing();
    ReleaseSyncCalls(host_);
    timers_.ServiceTimer->SetEnabled(false);
    timers_.tt->SetEnabled(false);
    timers_.DeadmanTimer->stop();
    deviceTimer_->stop();
}

void TEasyAnalyzerForm::FormClose() {
    if (closed_) return;
    closed_ = true;
    // The key preview watches the whole application: no key reaches a window that is closing.
    if (ChartControls != nullptr) qApp->removeEventFilter(ChartControls);
    CloseOtherWindows();
    // The device monitor first (it only posts), then the streams are closed (every device reset, no
    // callback runs afterwards), the threads stopped and joined, and last the mixer. The rings and
    // buffers belong to the engine object, which outlives the window.
    if (monitor_) monitor_->stop();
    finalShutdown_ = true;
    engine_->Shutdown();
    engine_->StopWorker();
    engine_->CloseMixer();
    if (GetEngineHost() == this) SetEngineHost(nullptr);
    if (options_.installAsHost) {
        SetErrorReporter(nullptr);
        AudioWindow() = {};
        SetDeviceUiHooks({});
        SetViewSink(nullptr);
    }
    emit Closed();
}

} // namespace kel
