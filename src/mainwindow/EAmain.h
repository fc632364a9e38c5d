#pragma once
// The main window: six live views as the pages of one tab control, the menus, the timers that keep
// the measurement alive, and the window side of the engine (EngineHost). The form is split over
// several files by concern: EAmain.cpp (life cycle), EAmainPages.cpp (pages, charts, menus, page
// change), EAmainTimers.cpp (timers, watchdog, device changes), EAmainHost.cpp (EngineHost); the
// settings file's rules are in ViewSettings.

#include "engine/Clock.h"
#include "engine/EngineHost.h"
#include "features/FeatureHost.h"
#include "mainwindow/PageTable.h"
#include "mainwindow/ViewSettings.h"
#include "mainwindow/Watchdog.h"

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

class ChartSeries;
class DeviceChangeMonitor;
class EngineFacade;
class KChartView;
class TChartControls;
class TPageControls;
class TThreadedTimer;

// Module-level state of the life cycle.
inline std::atomic<bool> StartingUp{true};
inline std::atomic<bool> SettingsNotLoaded{true};
inline std::atomic<bool> SourcePromptDirty{false};
inline std::atomic<bool> ViewsDirty{false};
inline std::atomic<bool> SyncCapture{false};
inline std::atomic<bool> FreeRunCapture{false};
inline std::atomic<int> LevelStepPosition{0};
inline std::atomic<bool> SweepFound{false};
inline std::atomic<bool> IsPaused{false};

// The 700-point logarithmic grid (3 Hz .. 42000 Hz) built at the first show.
const std::vector<double>& LogFreqs700();
void BuildLogFreqs700();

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
    void message(const std::string& text) override;
    void fatal(const std::string& text) override;
    // A handler for one posted message kind (the SPL readout, the lamp, ...); nullptr removes it.
    void SetMessageHandler(EngineEvent event, std::function<void(const EngineMessage&)> handler);

    // --- FeatureHost ---
    KChartView* Chart(ChartRole role) const override;
    const ResultStore& Results() const override;
    IniFile Settings() const override;
    QAction* AddMenuAction(MenuRole menu, const QString& caption, std::function<void()> onTrigger) override;
    void AddWindow(QWidget* window) override;

    // --- life cycle ---
    // The first-show sequence (settings, calibration, devices, start of streaming); later calls do
    // nothing. Runs from the first showEvent, or earlier when the program starts with the splash.
    void FormShow();
    // The two-step splash hand-over: hidden for 2 s after the first show, then shown centred at top
    // 140 and the splash closed.
    void BeginSplashHandOver(QSplashScreen* splash);
    bool FirstShowDone() const { return firstShowDone_; }
    bool CloseRequested = false;
    // True from the start of the close handler: closing the streams then leaves the timers alone.
    bool FinalShutdown() const { return finalShutdown_; }

    // --- pages ---
    QTabWidget* PageControl1 = nullptr;
    std::array<QWidget*, kPageCount> pages{}; // tsFResp, tsSPL, tsScope, tsDisto, tsRT60, tsBD
    Page CurrentPage() const;
    void ShowPage(Page p, PageChangeSender sender = PageChangeSender::Control);
    void PageControl1Change(PageChangeSender sender);
    // Visibility and positions of the page's menus and controls (safe to repeat; no capture reset).
    void applyPageMenus(Page p);
    void UpdateSourcePrompt();
    KChartView* ActiveChart() const;
    KChartView* Chart(ChartId id) const;
    int MeasModeNow() const;

    // Charts and their series.
    KChartView *chFResp = nullptr, *chIR = nullptr, *chSpectrum = nullptr, *chScope = nullptr,
               *chDist = nullptr, *chRT60 = nullptr, *chBassMode = nullptr, *chIRBD = nullptr,
               *chBassResponse = nullptr;
    ChartSeries *FastFRSeries = nullptr, *FastPRSeries = nullptr, *FastFRHoldSeries = nullptr,
                *seShiftedCurve = nullptr, *EQdCurve = nullptr, *EQTargetCurve = nullptr;
    ChartSeries *SeriesIR = nullptr, *xseriesIR = nullptr, *seWindowShape = nullptr,
                *seWindowShapeL = nullptr;
    ChartSeries *LiveTrace = nullptr, *LiveTraceFFT = nullptr, *seExcl = nullptr;
    ChartSeries *ScopeSeries = nullptr, *seZeroMsec = nullptr;
    ChartSeries *seFund = nullptr, *seHD2 = nullptr, *seHD3 = nullptr, *seHD4 = nullptr, *seHD5 = nullptr,
                *seTHD = nullptr, *seIP2 = nullptr, *seIP3 = nullptr;
    ChartSeries* seriesRT60 = nullptr;
    ChartSeries *BD0dB = nullptr, *BD5dB = nullptr, *BD10dB = nullptr, *BD15dB = nullptr,
                *seBassResponse = nullptr, *seIRBD = nullptr;

    // Controls the Parts here touch.
    QLabel* pSourcePrompt = nullptr;
    QLabel* pAcq = nullptr;
    QLabel* pAlarm = nullptr;
    QToolButton *sbRun = nullptr, *sbPause = nullptr;
    QSlider* tbRecLevel = nullptr;
    QCheckBox* cbAutoGain = nullptr;
    QComboBox *cbSmoothFR = nullptr, *cbSmoothSA = nullptr, *cbSmoothHD = nullptr, *cboxSmoothETC = nullptr;
    QCheckBox *cbAutFR = nullptr, *cbAutSA = nullptr, *cbAutHD = nullptr, *cbAutoScope = nullptr;
    QCheckBox *cbSweepLength = nullptr, *cbExcludeTones = nullptr, *cbAutWE = nullptr, *cbGraphPC = nullptr;
    QCheckBox* cbShowPhase = nullptr;
    QRadioButton *rbAll = nullptr, *rbWindowed = nullptr, *rbBlended = nullptr;
    QRadioButton *rbPN = nullptr, *rbSweep = nullptr;
    QRadioButton *rbFFT = nullptr, *rbRTA = nullptr; // rgFFTRTA: "FFT (per Hertz)", "RTA (per octave)"
    int SpectrumView = 0;                            // the last chosen spectrum kind (0 FFT, 1 RTA)
    // The spectrum kind: the pass's FFT/RTA switch, the smoothing box, the axis title.
    void rgFFTRTAClick();
    QWidget* pFRStim = nullptr;
    QWidget* rgSTI = nullptr;
    QRadioButton *rbRT60 = nullptr, *rbETC = nullptr, *rbLogIR = nullptr;

    // Menus.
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
            *mIRshift = nullptr, *FMSplit = nullptr, *FMlpf = nullptr, *RESETSYSTEM1 = nullptr,
            *DriverFileMode1 = nullptr, *DEBUG1 = nullptr, *Help1 = nullptr, *About1 = nullptr;

    // --- timers ---
    QTimer* ServiceTimer = nullptr;
    TThreadedTimer* tt = nullptr;
    QTimer* DeadmanTimer = nullptr;
    QTimer* ResizeTimer = nullptr;
    QTimer* FirstDrawTimer = nullptr;
    QTimer* TestTimer = nullptr;
    QTimer* FRnospinTimer = nullptr;
    void ServiceTimerTimer();
    void ttTimer();
    void DeadmanTimerTimer();
    void RESETSYSTEM1Click();
    // "Help" (also F1): the contents of the program's help file, or where it was looked for.
    void Help1Click();
    // "Kelvora 6 Help.chm" in the program's folder (an .html or .pdf edition beside it is preferred).
    static QString ProgramHelpFile();
    void ShowAutoGainWarning();
    // A device came or went (udev); collapsed into one reset once the burst is over.
    void DeviceChangeEvent();
    // Runs the reset when the burst is over; the device gate's timer calls it.
    void DeviceChangeCheck();
    FastTimerState& FastTimer() { return fast_; }
    int ResetCount() const { return resetCount_; }
    int RestartCount() const { return restartCount_; }

    // --- settings ---
    void SaveViewSettings();
    SavedViewSettings CurrentViewSettings() const;
    void ApplyViewSection(ViewSection s, const ViewSectionValues& v);
    int TrimPosition = 0; // the trim slider, tenths of a dB
    std::string AutoIncFolder, UserIDText = "unknown", CompressionFolder;
    bool ShowCurveAngles = true;
    bool PhotosyncEnabledSetting = false;
    double WinEdge = 4.0;
    FirstShowSettings AutoWindowing; // the four auto-window values as read

    // Speed buttons, readout, markers, keys and the page switches of the charts.
    TChartControls* ChartControls = nullptr;
    // The page controls that feed the analysis (window, meter, reverberation, bass decay).
    TPageControls* PageControls = nullptr;

    EngineFacade& Engine() { return *engine_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void FormCreate();
    void BuildMenus();
    void BuildPages();
    QWidget* BuildFRespPage();
    QWidget* BuildSplPage();
    QWidget* BuildScopePage();
    QWidget* BuildDistoPage();
    QWidget* BuildRT60Page();
    QWidget* BuildBDPage();
    QWidget* BuildStatusStrip();
    void BuildTimers();
    void ReadFirstShowSettings1();
    void ReadViewSections();
    void ShowStartupProblems();
    void InstallEngineHooks();
    void ApplyDeviceUi();
    void StartTimersAfterOpen(bool opened);
    void ApplyChartColors();
    void UpdateMainCaption();
    void FormCloseQuery();
    void FormClose();
    void PublishPageCapture(const PageCaptureSettings& s);
    void OnEngineMessage(const EngineMessage& msg);
    void SplashTick();
    void onSmoothingChanged(QComboBox* box);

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
    std::array<std::atomic<bool>, 256> postPending_{};

    // Timers' state.
    FastTimerState fast_;
    std::unique_ptr<DeviceChangeGate> deviceGate_;
    QTimer* deviceTimer_ = nullptr;
    std::unique_ptr<DeviceChangeMonitor> monitor_;
    int resetCount_ = 0;
    int restartCount_ = 0;
    bool serviceBusy_ = false;
    QWidget* autoWarn_ = nullptr;

    std::unique_ptr<PassSink> passSink_;

    // Splash hand-over.
    QSplashScreen* splash_ = nullptr;
    QTimer* splashTimer_ = nullptr;
    int splashTicks_ = 0;
};

} // namespace kel
