#pragma once
// The main window: six live views as the pages of one tab control, the menus, the timers that keep
// the measurement alive, and the window side of the engine (EngineHost). Each page is a class of its
// own (LivePages.h); the form is split over several files by concern: EAmain.cpp (life cycle),
// EAmainPages.cpp (tab control, menus, page change), EAmainTimers.cpp (timers, watchdog, device
// changes), EAmainHost.cpp (EngineHost), EAmainFeatures.cpp (FeatureHost), EAmainEnd.cpp (the end of the
// program); the settings file's rules are in ViewSettings.

#include "engine/Clock.h"
#include "engine/EngineHost.h"
#include "features/FeatureHost.h"
#include "mainwindow/CurveColors.h"
#include "mainwindow/FormPreferences.h"
#include "mainwindow/LivePages.h"
#include "mainwindow/PageTable.h"
#include "mainwindow/ViewSettings.h"
#include "mainwindow/Watchdog.h"
#include "widgets/FitLabel.h"

#include <QMainWindow>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTimer;
class QToolButton;
class QSplashScreen;

namespace kel {

class BassDecayPage;
class ChartSeries;
class DeviceChangeMonitor;
class DistortionPage;
class EngineFacade;
class FrequencyResponsePage;
class KChartView;
class ReverbPage;
class ScopePage;
class SpectrumPage;
class AverageCurveFeature;
class OverlayCurves;
class TChartControls;
class TMainSaves;
class TMainWindowDialogs;
class TMenuCommands;
class TPSTform;
class TThreadedTimer;
class TV3DrvForm;
class TWaterfallHandOver;

// The window's parts that other parts use, each kept by FormCreate as it installs it. A part built
// after the one that asks is null until then, so such a part reads it when it acts, not while it is
// installed.
struct MainWindowParts {
    TMainWindowDialogs* Dialogs = nullptr;
    AverageCurveFeature* Average = nullptr;
    TMainSaves* Saves = nullptr;
    OverlayCurves* Overlays = nullptr;
    TPSTform* PhotoSyncTest = nullptr;
    TV3DrvForm* Driver = nullptr;
    TMenuCommands* Commands = nullptr;
    TWaterfallHandOver* Waterfall = nullptr;
};

// The window's life cycle. The window thread writes every flag; they are atomic because the pass
// sink's callbacks may read them from the thread that finished a pass.
struct MainLifeCycle {
    std::atomic<bool> StartingUp{true};        // until the first silent-watchdog tick after the open
    std::atomic<bool> SettingsNotLoaded{true}; // until the first show read the settings file
    std::atomic<bool> IsPaused{false};         // the "Pause" button is down
    std::atomic<bool> ResultHeld{false};       // FeatureHost::HoldShownResult
    // No new result is analysed or drawn: paused, or the result on show held.
    bool ResultsFrozen() const { return IsPaused.load() || ResultHeld.load(); }
};

// The 700-point logarithmic grid (3 Hz .. 42000 Hz) built at the first show.
const std::vector<double>& LogFreqs700();
void BuildLogFreqs700();

// The strip above the pages: run and pause, the acquisition lamp, the source prompt, the record level.
struct MainStatusStrip {
    QWidget* ToolBar1 = nullptr;       // the strip itself
    FitLabel* pSourcePrompt = nullptr; // as wide as the strip leaves it, its text always whole
    QLabel* pAcq = nullptr;
    QLabel* pAlarm = nullptr;
    QToolButton *sbRun = nullptr, *sbPause = nullptr;
    QSlider* tbRecLevel = nullptr;
    QCheckBox* cbAutoGain = nullptr;
    // The 96 kHz model's gain positions, its attenuator box, and the system mixer for the capture device.
    QSlider* tbGain96k = nullptr;
    QLabel* lbGain96k = nullptr;
    QCheckBox* cbAtten = nullptr;
    QPushButton* btnRecMixer = nullptr;
};

// The main window's menus and their entries.
// The property that marks a menu entry whose window is not built yet: it stays disabled whatever the
// device state says.
inline constexpr const char* kUnbuiltEntry = "kelvoraUnbuilt";

struct MainMenus {
    QMenu *File1 = nullptr, *Curves1 = nullptr, *Math1 = nullptr, *N3Dplot = nullptr, *AddedETC1 = nullptr,
          *AddedBassCurves1 = nullptr, *Config1 = nullptr, *HelpMenu = nullptr;
    QAction *Save2 = nullptr, *SaveAverage1 = nullptr, *LoadToAvgCurve1 = nullptr, *PhaseRestore1 = nullptr,
            *SaveIR1 = nullptr, *SaveIRasWAVfile1 = nullptr, *savplaywav = nullptr, *EditanFRDfile1 = nullptr;
    QAction *space2 = nullptr, *FilesintoAverage1 = nullptr, *Waterfalls1 = nullptr;
    QAction *Adjust = nullptr, *PlaySoundcard1 = nullptr, *Generator1 = nullptr,
            *WhiteBackgroundforFR1 = nullptr, *whitescope = nullptr, *ShowCurveangles1 = nullptr,
            *Invertcapturephasepolarity1 = nullptr, *InvertPhasePolarity2 = nullptr,
            *InvertPlayLevel1 = nullptr, *userID1 = nullptr, *Microphoneselector1 = nullptr,
            *BigSPL = nullptr, *Playbacksoundcard1 = nullptr, *menuPlayLevel = nullptr, *mSpkrPower = nullptr,
            *mnPBMixer = nullptr, *AudioSettings1 = nullptr, *mnStimToWAV = nullptr, *mnCompression = nullptr,
            *ShowLiveCurve1 = nullptr, *Scopethicktrace1 = nullptr, *Thicktraces1 = nullptr,
            *ThickTraces2 = nullptr, *mIRshift = nullptr, *FMSplit = nullptr, *FMlpf = nullptr,
            *RESETSYSTEM1 = nullptr, *DriverFileMode1 = nullptr, *DEBUG1 = nullptr, *Help1 = nullptr,
            *About1 = nullptr;
};

// The timers that keep the measurement alive.
struct MainTimers {
    TThreadedTimer* ServiceTimer = nullptr;
    TThreadedTimer* tt = nullptr;
    QTimer* DeadmanTimer = nullptr;
    QTimer* ResizeTimer = nullptr;
    QTimer* FirstDrawTimer = nullptr;
    QTimer* TestTimer = nullptr;
    QTimer* FRnospinTimer = nullptr;
};

// The pause before a tool tip shows, in ms.
inline constexpr int kHintPauseMs = 150;

// The dB added to the main curve (MainOffset: the user's offset plus SensOffsetDB, the driver
// measurement's sensitivity offset). Window thread only.
struct MainCurveOffsets {
    double MainOffset = 0.0;
    double SensOffsetDB = 0.0;
};

class TEasyAnalyzerForm : public QMainWindow, public EngineHost, public FeatureHost {
    struct PassSink;
    Q_OBJECT
public:
    struct Options {
        EngineFacade* engine = nullptr; // nullptr: DefaultEngine()
        const Clock* clock = nullptr;   // nullptr: the steady clock
        bool watchDevices = true;       // start the udev monitor
        bool installAsHost = true;      // become the process-wide EngineHost and message reporter
    };

    explicit TEasyAnalyzerForm(QWidget* parent = nullptr);
    explicit TEasyAnalyzerForm(const Options& options, QWidget* parent = nullptr);
    ~TEasyAnalyzerForm() override;

    // --- EngineHost (GUI thread side) ---
    void post(const EngineMessage& msg) override;
    void invokeAndWait(const std::function<void()>& fn) override;
    void message(EngineNotice notice, const std::string& detail) override;
    void fatal(EngineNotice notice) override;
    // A handler for one posted message kind (the SPL readout, the lamp, ...); nullptr removes it.
    void SetMessageHandler(EngineEvent event, std::function<void(const EngineMessage&)> handler);

    // --- FeatureHost ---
    KChartView* Chart(ChartRole role) const override;
    const ResultStore& Results() const override;
    IniFile Settings() const override;
    QAction* AddMenuAction(MenuRole menu, const QString& caption, std::function<void()> onTrigger) override;
    void AddWindow(QWidget* window) override;
    void OnEngineMessage(EngineEvent event, std::function<void(const EngineMessage&)> handler) override;
    void OnLiveUpdate(std::function<void(const LiveUpdateInfo&)> handler) override;
    void SetRunning(bool run) override;
    bool Running() const override;
    void HoldShownResult(bool hold) override;
    void FollowPlayPaused(bool paused) override;
    bool MainKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    void ShowHelp() override;
    void ShowAbout() override;
    // The live views call it at the end of every update: the features' handlers run.
    void LiveUpdateDone(const LiveUpdateInfo& info);

    // --- life cycle ---
    // The first-show sequence (settings, calibration, devices, start of streaming); later calls do
    // nothing. Runs from the first showEvent, or earlier when the program starts with the splash.
    void FormShow();
    // The two-step splash hand-over: hidden for 2 s after the first show, then shown centred at top
    // 140 and the splash closed.
    void BeginSplashHandOver(QSplashScreen* splash);
    bool FirstShowDone() const { return firstShowDone_; }
    // True from the start of the close handler: closing the streams then leaves the timers alone.
    bool FinalShutdown() const { return finalShutdown_; }
    // The window has closed (the streams are closed, every other window of the program too).
    bool IsClosed() const { return closed_; }

    // --- pages ---
    QTabWidget* PageControl() const { return PageControl1_; }
    LivePage& PageOf(Page p) const { return *pages_[static_cast<std::size_t>(p)]; }
    QWidget* PageWidget(Page p) const { return PageOf(p).Widget(); }
    FrequencyResponsePage& FResp() const { return *fresp_; }
    SpectrumPage& Spl() const { return *spl_; }
    DistortionPage& Disto() const { return *disto_; }
    ReverbPage& RT60() const { return *rt60_; }
    ScopePage& Scope() const { return *scope_; }
    BassDecayPage& Bass() const { return *bass_; }
    Page CurrentPage() const;
    void ShowPage(Page p, PageChangeSender sender = PageChangeSender::Control);
    void PageControl1Change(PageChangeSender sender);
    // Visibility and positions of the page's menus and controls (safe to repeat; no capture reset).
    void applyPageMenus(Page p);
    void UpdateSourcePrompt();
    KChartView* ActiveChart() const;
    // The live series of a role, from the page that has it.
    ChartSeries* Series(SeriesRole role) const;
    int MeasModeNow() const;
    // A page's smoothing box changed: the other two follow, the pass and the settings file too.
    void onSmoothingChanged(QComboBox* box);

    // The strip above the pages, the menus and the timers.
    MainStatusStrip& Strip() { return strip_; }
    const MainStatusStrip& Strip() const { return strip_; }
    MainMenus& Menus() { return menus_; }
    const MainMenus& Menus() const { return menus_; }
    MainTimers& Timers() { return timers_; }
    const MainTimers& Timers() const { return timers_; }

    // --- timers ---
    void ServiceTimerTimer();
    void ttTimer();
    void DeadmanTimerTimer();
    void RESETSYSTEM1Click();
    // "Help" (F1 in the key preview): the contents of the program's help file, or where it was looked for.
    void Help1Click();
    // "Kelvora 6 Help.chm" in the program's folder (an .html or .pdf edition beside it is preferred).
    static QString ProgramHelpFile();
    void ShowAutoGainWarning();
    // The AutoGain box: its count starts again; unticked, its warning goes.
    void cbAutoGainClick(bool on);
    // A device came or went (udev); collapsed into one reset once the burst is over.
    void DeviceChangeEvent();
    // Runs the reset when the burst is over; the device gate's timer calls it.
    void DeviceChangeCheck();
    FastTimerState& FastTimer() { return fast_; }
    // Ticks of DeadmanTimer without fresh data.
    std::atomic<int>& DeadmanTicks() { return deadmanTicks_; }
    int ResetCount() const { return resetCount_; }
    int RestartCount() const { return restartCount_; }

    // --- settings ---
    void SaveViewSettings();
    SavedViewSettings CurrentViewSettings() const;
    void ApplyViewSection(ViewSection s, const ViewSectionValues& v);
    FormPreferences& Prefs() { return prefs_; }
    const FormPreferences& Prefs() const { return prefs_; }
    MainLifeCycle& LifeCycle() { return life_; }
    const MainLifeCycle& LifeCycle() const { return life_; }
    MainCurveOffsets& Offsets() { return offsets_; }
    const MainCurveOffsets& Offsets() const { return offsets_; }
    // The colours offered to new overlay curves in turn.
    TCurvePalette& CurvePalette() { return palette_; }

    // Speed buttons, readout, markers, keys and the page switches of the charts.
    TChartControls* ChartControls = nullptr;
    std::shared_ptr<class CalStationMainSide> CalStationSide; // made when the station first opens

    EngineFacade& Engine() { return *engine_; }
    const MainWindowParts& Parts() const { return parts_; }

signals:
    // The window has closed: the program ends (RunMessageLoop ends the message loop on it).
    void Closed();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void FormCreate();
    void BuildMenus();
    void BuildPages();
    // What the pages need of the window, as functions of this window.
    PageHost MakePageHost();
    QWidget* BuildStatusStrip();
    void BuildTimers();
    void ReadFirstShowSettings1();
    void ReadViewSections();
    void ShowStartupProblems();
    // The application's tool-tip pause becomes kHintPauseMs.
    static void InstallHintPause();
    void InstallEngineHooks();
    void ApplyDeviceUi();
    // The gain controls the device state shows (not while starting up).
    void ShowGainControls();
    void ConnectGainControls();
    void StartTimersAfterOpen(bool opened);
    // The service tick restarted the chain (the engine hook RestartDone).
    void RestartDone(bool opened);
    void ApplyChartColors();
    void UpdateMainCaption();
    void FormCloseQuery();
    void FormClose();
    // Every other window of the program closes as its own close would.
    void CloseOtherWindows();
    void PublishPageCapture(const PageCaptureSettings& s);
    void OnEngineMessage(const EngineMessage& msg);
    void SplashTick();

    // The pages in tab order, and each by its kind.
    QTabWidget* PageControl1_ = nullptr;
    std::array<std::unique_ptr<LivePage>, kPageCount> pages_;
    FrequencyResponsePage* fresp_ = nullptr;
    SpectrumPage* spl_ = nullptr;
    DistortionPage* disto_ = nullptr;
    ReverbPage* rt60_ = nullptr;
    ScopePage* scope_ = nullptr;
    BassDecayPage* bass_ = nullptr;
    MainStatusStrip strip_;
    MainWindowParts parts_;
    MainMenus menus_;
    MainTimers timers_;
    FormPreferences prefs_;
    TCurvePalette palette_;
    MainLifeCycle life_;
    MainCurveOffsets offsets_;
    bool CloseRequested = false;
    // The capture group of the page shown (the page change writes it; window thread only).
    bool SyncCapture = false;
    bool FreeRunCapture = false;
    int LevelStepPosition = 0;
    // The source prompt is redrawn at the next fast tick (tt's timing thread reads it too).
    std::atomic<bool> SourcePromptDirty{false};

    EngineFacade* engine_ = nullptr;
    const Clock* clock_ = nullptr;
    SteadyClock steady_;
    Options options_;
    bool firstShowDone_ = false;
    bool closed_ = false;
    bool finalShutdown_ = false;
    int previousMeasMode_ = 0;
    bool inPageChange_ = false;

    // EngineHost.
    std::shared_ptr<struct HostState> host_;
    std::map<EngineEvent, std::function<void(const EngineMessage&)>> handlers_;
    // The features' handlers of posted messages and of the end of a live update.
    std::multimap<EngineEvent, std::function<void(const EngineMessage&)>> featureHandlers_;
    std::vector<std::function<void(const LiveUpdateInfo&)>> liveUpdateHandlers_;
    std::array<std::atomic<bool>, 256> postPending_{};

    // Timers' state.
    FastTimerState fast_;
    // What tt's timing thread reads of it to skip idle ticks; PublishFastTimer refreshes it.
    FastTimerMirror fastMirror_;
    // True when a tick of tt would find nothing to do; runs on tt's timing thread.
    bool FastTimerIdle() const;
    void PublishFastTimer();
    // The window thread counts it up (DeadmanTick); fresh data sets it to 0 from any thread: the analysis
    // thread's pass sink, the live view update, the hand-off without a worker and the audio chain's restart.
    std::atomic<int> deadmanTicks_{0};
    std::unique_ptr<DeviceChangeGate> deviceGate_;
    QTimer* deviceTimer_ = nullptr;
    std::unique_ptr<DeviceChangeMonitor> monitor_;
    int resetCount_ = 0;
    int restartCount_ = 0;
    QWidget* autoWarn_ = nullptr;

    std::unique_ptr<PassSink> passSink_;

    // Splash hand-over.
    QSplashScreen* splash_ = nullptr;
    QTimer* splashTimer_ = nullptr;
    int splashTicks_ = 0;
};

// The program's message loop: runs until the main window has closed, whatever other windows are open
// or hidden then; returns the loop's exit code.
int RunMessageLoop(TEasyAnalyzerForm& form);

} // namespace kel
