#pragma once
// The factory calibration station's window, captioned for the microphone model: a technician measures a new
// microphone against the reference microphone in three parts (HF, LF, sensitivity), the station checks
// them and writes "<serial>.kvm". The rules are engine/devices/CalStation.h; this window asks the
// questions, drives the main window through CalStationMainSide and reads the live curve at the end of
// every live update. Window thread only.

#include "dsp/DataArray.h"
#include "engine/devices/CalStation.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;

namespace kel {

class FeatureHost;
class KChartView;
class ChartSeries;
class TEditRealSpin;
struct LiveUpdateInfo;

// What the station needs of the main window (implemented in mainwindow/CalStationMainSide.cpp).
class CalStationMainSide {
public:
    virtual ~CalStationMainSide() = default;
    // Lends the frequency-response chart and the smoothing box: they move into the given hosts until
    // GiveBack. The chart comes with the overload panel on it (with its "turn down the volume!" line)
    // and without the added curves; the smoothing boxes are set to 1/6 octave. Null when the window has
    // no chart.
    virtual KChartView* LendChart(QWidget* host) = 0;
    virtual void LendSmoothingBox(QWidget* host) = 0;
    // The measurement the station works with: damping item 1, the impulse-response window's late edge
    // at 3.1 ms, the attenuator box cleared, the display axis rebuilt by the next pass.
    virtual void SetUpStationMeasurement() = 0;
    // Gives back what was lent and brings back every setting of the main window that the station
    // changed (the chart's axes, smoothing, page, damping, weighting, windowing, scaling, traces), so
    // that "Kelvora.ini" keeps the user's own.
    virtual void GiveBack() = 0;
    // Hides the photo-sync, IEC, phase, average, hide and dB-sensitivity controls and clears the
    // averaging, phase and added-curve series of the lent chart.
    virtual void HideStationControls() = 0;
    // Switches the main window's page: SPL/Spectrum (damping item 1, no weighting) or H.Distortion
    // ("blended" windowing, automatic scaling and harmonic traces off).
    virtual void ShowMeasurementPage(bool spl) = 0;
    // Puts the SPL readout into the station's "measured dBSPL" group; readings arrive at onReading.
    virtual void LendSplReadout(QWidget* group, std::function<void(double)> onReading) = 0;
    // Hides the live views' "no impulse" warnings of the frequency-response and distortion charts:
    // the station's own checks speak for the signal while it is shown.
    virtual void HideSyncWarnings() = 0;
    virtual void HideMainWindow() = 0;
    virtual void ResetSystem() = 0;      // RESET SYSTEM
    virtual void SelectPlayDevice() = 0; // the playback device command
    virtual void PlaySettings() = 0;     // the mixer command
    // A "Play Sound" box of the station: it follows the program's play switch from now on.
    virtual void RegisterPlayBox(QCheckBox* box) = 0;
    // Makes the program agree with PlayEnabled (the play level window's switch).
    virtual void SyncSoundcardPlay() = 0;
    // Ends the program (the station's window is its last).
    virtual void CloseProgram() = 0;
};

class TfrmCalCtl : public QWidget {
    Q_OBJECT
public:
    // The code that unlocks the photodiode threshold.
    static constexpr const char* LimitChangeCode = "70352";
    // The two slopes that bridge a gap between the LF and the HF curve, dB per octave.
    static constexpr double StationSlope = 0.127999906539917;
    enum Page { tsConfig, tsNewUUT, tsRefHF, tsRefLF, tsUutHF, tsUutLF, tsRefSPL, tsSaveKvm, PageCount };

    TfrmCalCtl(FeatureHost& host, CalStationMainSide& side, QWidget* parent = nullptr);
    ~TfrmCalCtl() override;

    // ---- Settings and folders ----
    void ReadSettings(); // QCRef.txt, folders, reference microphone (first showing)
    void SaveStationSettings();
    void LoadRefMicCalibration();
    void SelectOutputFolder();
    void SelectWorkingFolder();
    void SelectRefMicFile();
    void EmptyFolder();

    // ---- Serial ----
    void btnSnOKClick();
    void ChooseFromInProgress();
    void ContinuePartialFile(const std::string& path);
    void btnRestartClick();
    // The page of the chosen calibration function for the serial in work; without the reference that
    // function needs, its reference page, and the operator is told why.
    void OpenFunctionPage();

    // ---- Pages ----
    void UpdateStationTabs();
    int StationProgress();
    void GoTo(Page p);
    Page CurrentPage() const;
    void OpenNextPage(); // "choose UUT", or "Save .kvm file" when all parts are ready

    // ---- Measurement ----
    // The live curve of the last pass (the fundamental of the H.Distortion page); overdriven when the
    // input overdrove during or after its capture: such a curve fails and is never taken.
    void TakeLiveCurve(const DataArray& freqs, const DataArray& db, bool overdriven = false);
    // A reference or a unit's curve is taken only from a pass whose capture began after the page
    // opened and the sound came on: each such moment forgets the curve, and the curve pages show
    // "Wait for curve to show!" until such a pass has come.
    void MarkCurvesStale();
    bool CurveFresh() const { return curveFresh_; }
    bool CurveOverdriven() const { return curveOverdriven_; }
    void LiveUpdate(const LiveUpdateInfo& info);
    void CheckUutShapeNow();
    void CheckPhotoLevel(double photoLevel);
    void SaveRef(bool hf);
    void UseRecentRef(bool hf);
    void MeasureUut(bool hf);
    void ShowSensFactor(double level);
    void btnSPLokClick();
    bool BuildCombined();
    void btnGenFileClick();
    void Cancel();

    // ---- Other controls ----
    void cbEnLimitClick();
    // A mouse press on the "CONFIG" panel: with Shift and Alt held it switches LFSlope.
    void ConfigPanelMouseDown(Qt::KeyboardModifiers mods);
    void PlayBoxClick(bool on);

    // Choosers, replaceable by tests; an empty answer means cancelled.
    std::function<std::string(const std::string& start)> ChooseFolder;
    std::function<std::string(const std::string& start, const std::string& filter)> ChooseFile;
    // The text entry (TTitleEditForm): the window's result (1 OK) and the text; replaceable by tests.
    std::function<std::pair<int, QString>(const QString& instruction)> AskCode;

    // ---- State ----
    StationSettings Settings;
    StationPartial Partial;
    std::string PublicFolder;
    std::string RefHFFile, RefLFFile;
    std::string UutSerial;
    std::string SavedMicFileName;
    double LFSlope = 0.13;
    bool RefHFValid = false, RefLFValid = false, UutHFDone = false, UutLFDone = false;
    bool SaveLock = false;
    double SensResult = 0.0;
    DataArray LiveFreqs, LiveDB;
    DataArray RefHFFreqs, RefHFDB, RefLFFreqs, RefLFDB;
    DataArray RefMicCalOnRef, LimitUpper, LimitLower; // on the last reference curve's frequencies
    DataArray UutCurve;                               // the displayed UUT curve
    CombinedCurve Combined;
    DataArray CombinedFreqs;

    // ---- Controls ----
    QTabWidget* PageControlPC = nullptr;
    QWidget* pages[PageCount] = {};
    QWidget* ChartHost = nullptr;
    KChartView* Chart = nullptr;
    ChartSeries* seUut = nullptr;
    ChartSeries* seHFPart = nullptr;
    ChartSeries* seLFPart = nullptr;
    ChartSeries* seLimitUp = nullptr;
    ChartSeries* seLimitLow = nullptr;
    QLabel* lbRefMicWarning = nullptr;
    QLabel* stOutputFolder = nullptr;
    QLabel* stWorkingFolder = nullptr;
    QLabel* stRefMicFile = nullptr;
    QCheckBox* cbUseDefaultLF = nullptr;
    TEditRealSpin* ersHFedge = nullptr;
    TEditRealSpin* ersLFedge = nullptr;
    TEditRealSpin* ersPSthresh = nullptr;
    TEditRealSpin* ersSPLref = nullptr;
    QCheckBox* cbEnLimit = nullptr;
    QLabel* pnConfig = nullptr; // "CONFIG"
    // "Play Sound" on both reference and both UUT pages.
    QCheckBox* cbPlay[4] = {};
    // "Wait for curve to show!" on the same four pages, shown until a fresh curve has come.
    QLabel* lbWaitCurve[4] = {};
    QLineEdit* EditSerno = nullptr;
    QLabel* stUUTSerno = nullptr;
    // Which parts of the unit in work are stored (shown for the parts present).
    QCheckBox* CheckHF = nullptr;
    QCheckBox* checkLF = nullptr;
    QCheckBox* checkSPL = nullptr;
    QLabel* lbSerial = nullptr;
    QRadioButton* RadioGroup1[3] = {};
    QLabel* pShapePF = nullptr;
    QLabel* pShapePFL = nullptr;
    QLabel* lbPSense = nullptr;
    QLabel* lbLevel = nullptr;
    QLabel* llbSensFactor = nullptr;
    QLabel* lbSensPF = nullptr;
    QGroupBox* gbMeasuredSpl = nullptr;
    QPushButton* btnGenFile = nullptr;
    // ersHFedge and ersLFedge: on "Config and Utility", and on "Save .kvm file" while it is shown.
    QWidget* EdgeEditors = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void PageControlPCChange(int index);
    void PlaceEdgeEditors(int page);
    void ShowFolders();
    void PrepareRef(bool hf, const DataArray& freqs, const DataArray& db);
    void FitReferenceExtras(const DataArray& freqs);
    // The limit curves on the chart: only on a unit's page, where the unit is judged against them.
    void ShowLimits(bool show);
    static void ClearVerdict(QLabel* l);
    int Function() const;
    bool AskYes(const std::string& text);
    void Tell(const std::string& text);
    bool RefMicMissingGoOn();

    FeatureHost& host_;
    CalStationMainSide& side_;
    bool firstShow_ = true;
    bool changing_ = false;
    int lastPage_ = tsConfig;
    DataArray extrasOn_; // the points RefMicCalOnRef and the limits are on
    // The first captured frame (CaptureState::FramesCaptured) a fresh curve may begin at.
    std::int64_t freshFrom_ = 0;
    bool curveFresh_ = false;      // LiveFreqs holds a curve taken since the last such moment
    bool curveOverdriven_ = false; // ... whose capture overdrove the input
    bool asking_ = false;          // the operator is asked whether to take the curve on the chart
    bool limitsShown_ = false;     // the limit series hold the limits of extrasOn_
    QVBoxLayout* configLayout_ = nullptr;
    QVBoxLayout* saveLayout_ = nullptr;
    int edgeIndex_ = 0; // the editors' place on "Config and Utility"
};

// Opens the station (made on first use) for a main window; the access code of the main menu runs it.
TfrmCalCtl* OpenCalStation(FeatureHost& host, CalStationMainSide& side);

// The station's caption for the microphone model it calibrates.
inline const char* CalStationCaption(bool is96kMic) {
    return is96kMic ? "Kelvora40k Calibration" : "Kelvora v2 Calibration";
}

} // namespace kel
