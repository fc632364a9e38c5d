#pragma once
// Saving and exporting from the main window: the text export of every live view, the impulse response
// as text and as a WAV file, automatic numbering of saved frequency responses,
// chart snapshots, printing, and the charts' right-click menu that offers them.
//
// The commands reach the window through MainSavesHost (its charts' series, the run state, the dialogs),
// so they run and are tested without the main window. The text layouts themselves are io's
// (ExportLayouts.h, EtcDataFile.h).
//
// Two rules hold on every path out of a command, cancel and failure included: a measurement the command
// paused runs again, and the window is never left frozen. The window thread never spins while the
// analysis thread works: a command that reads the analysis arrays waits in a local event loop, so the
// analysis thread's synchronous calls into the window are still served.
//
// Window thread only.

#include "curves/ChartSnapshot.h"
#include "curves/Printing.h"
#include "dsp/DataArray.h"
#include "features/FeatureHost.h"
#include "io/ExportLayouts.h"

#include <QImage>
#include <QObject>
#include <QPageLayout>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QPrinter;

namespace kel {

class ChartSeries;
class KChartView;

// --- automatic numbering --------------------------------------------------------------------------------

struct AutoIncrementState {
    bool Enabled = false;
    std::string Prefix = "FreqResp ";
    double Next = 1.0; // the number of the next file
    double Step = 1.0;
    std::string Folder; // where the numbered files go (no trailing separator needed)
};

// A number as the numbering writes it: at most 2 decimals, trailing zeros dropped.
std::string AutoIncNumberText(double v);
// The prefix with the characters no file name may hold (" * / : < > ? \ |) turned into "_".
std::string SanitizeAutoIncPrefix(const std::string& Prefix);
// The next file's name (prefix + number + ".frd") and its full path in the folder.
std::string AutoIncFileName(const AutoIncrementState& S);
std::string AutoIncFilePath(const AutoIncrementState& S);
// After a numbered save: the next number is the current one plus the step (through its 2-decimal text).
void AdvanceAutoIncrement(AutoIncrementState& S);

// --- what is exported -------------------------------------------------------------------------------------

// The text export a page makes.
enum class ExportView {
    FrequencyResponse, // the live curve with its phase
    Average,           // the held average
    Scope,
    Spectrum, // the RTA or the FFT trace, whichever is shown
    Distortion,
    EnergyTime, // the ".eto" file of the ETC view
    DecayTrace, // the RT60 or log-impulse view
    BassDecay,  // an empty file
};

// The plotted series the exports read (any may be null: that export then writes its header only).
struct ExportSources {
    const ChartSeries* FastFR = nullptr;
    const ChartSeries* FastPR = nullptr;
    const ChartSeries* FastFRHold = nullptr;
    const ChartSeries* Scope = nullptr;
    const ChartSeries* Spectrum = nullptr; // the trace shown (RTA or FFT)
    const ChartSeries *Fund = nullptr, *THD = nullptr, *HD2 = nullptr, *HD3 = nullptr, *HD4 = nullptr,
                      *HD5 = nullptr;
    const ChartSeries* Decay = nullptr; // the reverberation page's trace (the ETC file's points)
    // The reverberation pass's decay, every sample the RT60 and log-impulse views draw from (element 0
    // their 0 dB), at DecaySampleRate; null: no pass yet. DecayNote, when not empty, is a "* " line the
    // export adds below its header (the page's warning about the decay).
    std::shared_ptr<const DataArray> DecayTrace;
    double DecaySampleRate = 0.0;
    std::string DecayNote;
    const ChartSeries* IR = nullptr;
    // The charts whose axis limits cut the exports.
    const KChartView *SpectrumChart = nullptr, *DistortionChart = nullptr, *DecayChart = nullptr,
                     *IRChart = nullptr;
    // The ETC file's header: smoothing in seconds and the band limits as shown.
    double EtcSmoothingSec = 0.001;
    std::string EtcLowText, EtcHighText;
};

// The save dialog's default extension and filter for a view.
struct SaveFileKind {
    QString Extension;
    QString Filter;
};
SaveFileKind TextSaveKind(ExportView View);

// The lines a view's text export writes (Average uses Options).
std::vector<std::string> ExportViewLines(ExportView View, const ExportSources& Src,
                                         const AverageSaveOptions& Options = {});
// The impulse response as text, cut to the impulse chart's time axis.
std::vector<std::string> ImpulseTextLines(const ExportSources& Src);

// Which chart a WAV export is made from.
enum class WavSource { ImpulseResponse, Scope, Other };
// The samples a WAV export keeps of n: the impulse response only its first round(n x 620 / 682.7)
// (the part before the rotation wraps its tail back to the start), the scope all, any other chart none.
std::size_t WavExportSampleCount(std::size_t n, WavSource Source);
// Fewer samples than this are not worth a file.
inline constexpr std::size_t kMinWavExportSamples = 1000;

// Waits, serving the window's events, until Busy is clear. False when it is still set after TimeoutMs
// (an analysis pass that never ends must not hang the window).
bool WaitWhileWorkerBusy(const std::atomic<bool>& Busy, int TimeoutMs);

// --- the window side --------------------------------------------------------------------------------------

// The snapshot choices of the options window and the note editor.
struct SnapshotChoices {
    bool ImpulseResponse = false; // the impulse chart instead of the frequency response
    bool Legends = false;
    QStringList NoteLines;
    QFont NoteFont;
};

// The chart the right-click menu or the snapshot command acts on.
enum class SaveTarget { Page, FrequencyResponse, ImpulseResponse };

// What the commands need of the main window. Unset functions mean "not available": the matching step is
// left out (no dialog: the command ends as if cancelled).
struct MainSavesHost {
    FeatureHost* Features = nullptr;
    // The page shown: 0 Spectrum, 1 Scope, 2 Frequency Response, 3 H.Distortion, 4 Reverb/ETC, 5 Bass Decay.
    std::function<int()> MeasMode;
    // The reverberation view: 0 RT60, 1 ETC, 2 log impulse.
    std::function<int()> EtcView;
    // "All" windowing is chosen (the impulse chart then shows no window).
    std::function<bool()> WindowAll;
    std::function<bool()> IsPaused;
    std::function<void(bool)> SetPaused;
    // The series and texts the exports read.
    std::function<ExportSources()> Sources;
    // The analysis thread's "pass pending or running" flag and how long to wait on it.
    const std::atomic<bool>* WorkerBusy = nullptr;
    int WorkerWaitMs = 5000;
    // File choices: title, filter list, default extension, start name. Empty: cancelled.
    std::function<QString(const QString& Title, const QString& Filter, const QString& Extension,
                          const QString& Start)>
        ChooseSaveFile;
    std::function<void(const QString&)> ShowMessage;
    // The average-save options window; false: cancelled.
    std::function<bool(AverageSaveOptions&)> AskAverageOptions;
    // The automatic-numbering window: edits S, false when not confirmed.
    std::function<bool(AutoIncrementState& S)> ConfigureAutoInc;
    // Shows the next automatic file name (empty: hides it).
    std::function<void(const QString&)> ShowNextName;
    // The snapshot options window and note editor: Choices arrive with the defaults; false: cancelled.
    // AskView: whether the frequency/impulse choice is offered; AskLegends: whether legends are offered.
    std::function<bool(SnapshotChoices& Choices, bool Print, bool AskView, bool AskLegends)>
        AskSnapshotOptions;
    // The overlay legends.
    std::function<std::vector<SnapshotLegend>()> Legends;
    QColor LegendBackground{Qt::white};
    std::function<double()> ScreenDpi;
    // The print dialog on Printer; false: cancelled.
    std::function<bool(QPrinter& Printer)> AskPrinter;
    // "Printer Setup": chooses the printer (or "PDF file") and the page on Printer; false: cancelled.
    std::function<bool(QPrinter& Printer)> PrinterSetup;
    // The system's printers (default: every print queue Qt knows).
    std::function<QStringList()> PrinterNames;
    // "Print Form": whether the window shows overlay legends the print may include (the frequency-response
    // page with at least one overlay), and the window's picture taken for the print, with or without
    // those legends. The window is put back as it was before FormImage returns.
    std::function<bool()> FormHasLegends;
    std::function<QImage(bool Legends)> FormImage;
    // Makes a printer for a print job (tests hand a PDF printer); default: the system's. Every job gets
    // a printer of its own, set up as the current choice says, so that a failed job leaves nothing
    // behind for the next one.
    std::function<std::unique_ptr<QPrinter>()> MakePrinter;
};

class TMainSaves : public QObject {
    Q_OBJECT
public:
    explicit TMainSaves(MainSavesHost Host, QObject* parent = nullptr);
    ~TMainSaves() override;

    MainSavesHost& Host() { return host_; }
    AutoIncrementState AutoInc;

    // "Save FRD Curve" (and "Save to Text File" from the pop-up); Numbered: the automatic name.
    bool Save1Click(bool Numbered = false);
    // The live-curve save of the overlay add command: the frequency-response page's curve written to
    // Path as "Save FRD Curve" writes it, without a dialog and without touching the numbering. Only on
    // the frequency-response page.
    bool SaveLiveCurve(const std::string& Path);
    // "Save Avg FRD Curve".
    bool SaveAverageClick();
    // "Save Impulse Response curve".
    bool SaveIR1Click();
    // "Save IR as WAV file" and the pop-up's "Save to WAV file" (over the impulse or scope chart): the
    // latest frequency-response pass's rotated impulse response, or the latest scope capture.
    bool SavetoWAVfile1Click(WavSource Source);
    // The snapshot command: a picture file of the target chart, or (Print, "Print Graph") a page on the
    // current printer. With no printer at all (and "PDF file" not chosen) it says so and points to
    // Printer Setup.
    bool Snapshot1Click(SaveTarget Target, bool Print);
    // "Print Form": the window's picture on one page, after the print dialog (whose choice becomes the
    // current printer); on the frequency-response page with overlays the user is asked whether the
    // legends go with it.
    bool Print1Click();
    // "Printer Setup": the current printer (a system printer or "PDF file") and its page.
    bool PrinterSetup1Click();
    // When the current printer is a PDF file, every job asks for its file name (none replaces another's).
    bool PrintsToPdf() const { return printer_.Pdf; }
    // The automatic-numbering window.
    void ConfigAutoIncClick();

    // The right-click menu of a chart at (x, y) in its pixels; null when the point lies outside the
    // plotted range (no menu). The caller shows it (or tests read it).
    std::unique_ptr<QMenu> BuildChartPopup(ChartRole Role, int x, int y);
    // Connects every chart's right-click to its menu, and adds "Snapshot", "Print Graph", "Print Form"
    // and "Printer Setup" to the File menu.
    void Install();
    // The most recent failure shown (empty when the last command succeeded).
    const QString& LastError() const { return lastError_; }

private:
    bool WriteLines(const QString& FileName, const std::vector<std::string>& Lines);
    bool WaitForWorker();
    // Whether the frequency-response page has a live curve to save; says so when it has none.
    bool HasLiveCurve();
    void Fail(const QString& Why);
    ExportView CurrentView() const;
    KChartView* ChartOf(SaveTarget Target) const;
    // A new printer for one job, set up as the current choice says.
    std::unique_ptr<QPrinter> JobPrinter() const;
    void RememberPrinter(const QPrinter& Printer);
    // The PDF file of a job on a PDF printer, asked each time; false: cancelled.
    bool AskPdfFile(QPrinter& Printer);

    MainSavesHost host_;
    QString lastError_;
    // The current printer: what Printer Setup or the last print dialog chose (nothing chosen yet: the
    // system's default printer).
    struct PrinterChoice {
        bool Chosen = false;
        bool Pdf = false;
        QString Name;
        QPageLayout Layout;
        int ColorMode = 1; // QPrinter::Color
    } printer_;
};

// Pauses a running measurement for its lifetime and lets it run again on every way out.
class PauseGuard {
public:
    PauseGuard(std::function<bool()> IsPaused, std::function<void(bool)> SetPaused);
    ~PauseGuard();
    PauseGuard(const PauseGuard&) = delete;
    PauseGuard& operator=(const PauseGuard&) = delete;

private:
    std::function<void(bool)> set_;
    bool resume_ = false;
};

} // namespace kel
