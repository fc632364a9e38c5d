/*
 * Turns what the main window has measured into text files, WAV files, chart pictures and printed
 * pages. The free functions at the top make file names, choose file kinds and build lines from an
 * ExportSources; the TMainSaves commands add dialogs, waiting and error messages around them. A
 * text save checks that there is a curve, pauses the run, asks for a name, waits for the analysis
 * thread, and only then fetches the sources it writes. Picture and print commands build a fresh
 * printer or a SnapshotContent from the shared printer choice and the page on view. Commands
 * return false on cancel as well as on failure, and failures that have a message pass through
 * Fail, which sets the text behind LastError.
 */
#include "curves/MainSaves.h"

#include "dsp/DataMath.h"
#include "engine/analysis/AnalysisResults.h"
#include "io/DataMathText.h"
#include "io/EtcDataFile.h"
#include "io/TextFile.h"
#include "io/WavFile.h"
#include "widgets/AppMessage.h"
#include "widgets/ChartSeries.h"
#include "widgets/KChartView.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTimer>

#include <charconv>
#include <cmath>

namespace kel {

// --- automatic numbering --------------------------------------------------------------------------------

std::string AutoIncNumberText(double v) {
    // FloatToStrTrimmed fills s with at most 2 decimals. File names and the stepping in
    // AdvanceAutoIncrement both use this text, so the number shown and the number kept agree.
    std::string s;
    FloatToStrTrimmed(2, s, v);
    return s;
}

// Works on a copy, so the prefix the user typed stays as it was in the state. Replacement is one
// character for one: "A/B:" becomes "A_B_".
std::string SanitizeAutoIncPrefix(const std::string& Prefix) {
    std::string out = Prefix;
    for (char& c : out)
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
    return out;
}

// With the default state (prefix "FreqResp ", Next 1) this gives "FreqResp 1.frd". Only the prefix
// is sanitized; the number text cannot bring in a forbidden character.
std::string AutoIncFileName(const AutoIncrementState& S) {
    return SanitizeAutoIncPrefix(S.Prefix) + AutoIncNumberText(S.Next) + ".frd";
}

// An empty folder gives the bare file name rather than "/name", which would point at the root. A
// separator is added only when the folder does not already end in "/", so "/data" and "/data/"
// give the same path.
std::string AutoIncFilePath(const AutoIncrementState& S) {
    if (S.Folder.empty()) return AutoIncFileName(S);
    std::string folder = S.Folder;
    if (folder.back() != '/') folder += '/';
    return folder + AutoIncFileName(S);
}

void AdvanceAutoIncrement(AutoIncrementState& S) {
    // Through the 2-decimal text, so that 0.1 steps never drift into 0.30000000000000004.
    // Read back with "." whatever the user's locale (std::stod would stop at the "." under a "," locale).
    const std::string text = AutoIncNumberText(S.Next + S.Step);
    // Starts as the plain sum because from_chars leaves its target untouched when it cannot parse,
    // so numbering still moves on. Example: Next 0.1 and Step 0.2 sum to 0.30000000000000004, the
    // text is "0.3", and 0.3 is what is stored.
    double next = S.Next + S.Step;
    std::from_chars(text.data(), text.data() + text.size(), next);
    S.Next = next;
}

// --- what is exported -------------------------------------------------------------------------------------

namespace {

// A series' points as the layouts take them.
struct Points {
    DataArray X, Y;
    // Copies the series' values into arrays of its own. A null series leaves both arrays empty, so
    // the export builders get zero points instead of a null pointer.
    explicit Points(const ChartSeries* s) {
        if (s == nullptr) return;
        X.assign(s->XValues().begin(), s->XValues().end());
        Y.assign(s->YValues().begin(), s->YValues().end());
    }
    SeriesPoints View() const { return {X, Y}; }
};

// Lower end of the chart's bottom axis. Without a chart the fallback decides, and callers pass a
// value low enough not to cut the data, such as 0 for frequencies or -1e300 for time.
double AxisMin(const KChartView* c, double fallback) {
    return c != nullptr ? c->BottomAxis().Minimum() : fallback;
}
// Upper end, used the same way; the 1e300 that callers pass means no upper cut when there is no
// chart.
double AxisMax(const KChartView* c, double fallback) {
    return c != nullptr ? c->BottomAxis().Maximum() : fallback;
}

// The reverberation page's RT60 or log-impulse trace: every sample of the pass's decay up to the time
// axis' end, at the level the view draws (dB from the decay's start, so the trace's scale is 1).
std::vector<std::string> DecayViewLines(const ExportSources& Src) {
    // Stays empty when no pass has been made or the decay has no samples, which also keeps e[0]
    // from being read on an empty array.
    DataArray levels;
    if (Src.DecayTrace && !Src.DecayTrace->empty()) {
        const DataArray& e = *Src.DecayTrace;
        levels.resize(e.size());
        // Each sample is divided by the first before conversion, so sample 0 is the reference for
        // the whole trace. SafeDivide is used because that first sample may be zero.
        for (std::size_t i = 0; i < e.size(); ++i) levels[i] = PowerToDB(SafeDivide(e[i], e[0]));
    }
    std::vector<std::string> lines =
        DecayTraceExportLines(levels, Src.DecaySampleRate, 1.0, AxisMax(Src.DecayChart, 1e300));
    // The note goes in after the first line, so the header stays on top. Inserting at begin() + 1
    // requires that DecayTraceExportLines returned at least one line, even for an empty trace.
    if (!Src.DecayNote.empty()) lines.insert(lines.begin() + 1, "* " + Src.DecayNote);
    return lines;
}

} // namespace

// The views not named here, bass decay included, share the plain text kind. SaveIR1Click also
// relies on this by asking for the Scope kind.
SaveFileKind TextSaveKind(ExportView View) {
    switch (View) {
    case ExportView::FrequencyResponse:
    case ExportView::Average:
        return {"frd", "Frequency Response data file (*.frd)"};
    case ExportView::EnergyTime:
        return {"eto", "ETC curve data file (*.eto)"};
    default:
        return {"txt", "Text data file (*.txt)"};
    }
}

// Builds the lines without touching files or the window's state. The series are copied at the
// moment of the call, so callers must first have waited for the analysis thread and fetched fresh
// sources.
std::vector<std::string> ExportViewLines(ExportView View, const ExportSources& Src,
                                         const AverageSaveOptions& Options) {
    switch (View) {
    case ExportView::FrequencyResponse: {
        const Points mag(Src.FastFR), phase(Src.FastPR);
        return LiveResponseExportLines(mag.View(), phase.View());
    }
    case ExportView::Average: {
        const Points avg(Src.FastFRHold);
        return AverageResponseExportLines(avg.View(), Options);
    }
    case ExportView::Scope: {
        const Points p(Src.Scope);
        return ScopeExportLines(p.View());
    }
    case ExportView::Spectrum: {
        const Points p(Src.Spectrum);
        // The visible frequency axis limits the export: zooming the chart narrows what is written.
        // The distortion export below and ImpulseTextLines follow the same rule with their own
        // charts.
        return SpectrumExportLines(p.View(), AxisMin(Src.SpectrumChart, 0),
                                   AxisMax(Src.SpectrumChart, 1e300));
    }
    case ExportView::Distortion: {
        const Points f(Src.Fund), t(Src.THD), h2(Src.HD2), h3(Src.HD3), h4(Src.HD4), h5(Src.HD5);
        return DistortionExportLines(f.View(), t.View(), h2.View(), h3.View(), h4.View(), h5.View(),
                                     AxisMin(Src.DistortionChart, 0), AxisMax(Src.DistortionChart, 1e300));
    }
    case ExportView::EnergyTime: {
        const Points p(Src.Decay);
        return EtcDataFileLines(Src.EtcSmoothingSec, Src.EtcLowText, Src.EtcHighText, p.X, p.Y);
    }
    case ExportView::DecayTrace:
        return DecayViewLines(Src);
    // No lines at all, not even a header. Save1Click still passes the empty list to the writer.
    case ExportView::BassDecay:
        return {};
    }
    return {};
}

std::vector<std::string> ImpulseTextLines(const ExportSources& Src) {
    const Points p(Src.IR);
    return ImpulseExportLines(p.View(), AxisMin(Src.IRChart, -1e300), AxisMax(Src.IRChart, 1e300));
}

// For an impulse response of 1000 samples, 1000 x 620 / 682.7 is 908.16, so 908 are kept. The min
// guarantees that the result never exceeds n, so resizing to it can only shorten the data.
std::size_t WavExportSampleCount(std::size_t n, WavSource Source) {
    switch (Source) {
    case WavSource::ImpulseResponse:
        return std::min(n, static_cast<std::size_t>(std::llround(double(n) * 620.0 / 682.7)));
    case WavSource::Scope:
        return n;
    case WavSource::Other:
        return 0;
    }
    return 0;
}

// Returns at once when nothing is running. Otherwise a local event loop runs, which means other
// window handlers can run before this returns: callers must not keep series pointers or counts
// read before the call.
bool WaitWhileWorkerBusy(const std::atomic<bool>& Busy, int TimeoutMs) {
    if (!Busy.load(std::memory_order_acquire)) return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    // The flag is checked by a timer rather than by a signal from the worker, so a clear that
    // happens between the first test and loop.exec() is still noticed at the next 2 ms tick.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!Busy.load(std::memory_order_acquire)) loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.quit(); });
    poll.start();
    // A negative timeout is raised to 0, which ends the wait at the first chance instead of
    // handing QTimer an invalid interval.
    limit.start(std::max(0, TimeoutMs));
    loop.exec();
    // Read again instead of remembering which timer ended the loop, so a pass that finishes just
    // as the limit expires counts as finished.
    return !Busy.load(std::memory_order_acquire);
}

// --- the commands -----------------------------------------------------------------------------------------

namespace {

// A save with nothing measured says so and writes nothing: an empty curve file would only be refused
// when it is read back.
const char* const kNothingMeasured = "Nothing to save yet: no response has been measured.";
const char* const kNothingRecorded = "Nothing to save yet: the scope has recorded nothing.";
const char* const kNoAverage = "Nothing to save yet: there is no average curve.";

} // namespace

// Only a measurement that is running gets paused. If it was already paused, resume_ stays false
// and the destructor leaves it paused, so the user's own pause survives a save. The test uses
// set_, because SetPaused has been moved from by then.
PauseGuard::PauseGuard(std::function<bool()> IsPaused, std::function<void(bool)> SetPaused)
    : set_(std::move(SetPaused)) {
    if (IsPaused && set_ && !IsPaused()) {
        set_(true);
        resume_ = true;
    }
}

PauseGuard::~PauseGuard() {
    if (resume_) set_(false);
}

TMainSaves::TMainSaves(MainSavesHost Host, QObject* parent) : QObject(parent), host_(std::move(Host)) {}

TMainSaves::~TMainSaves() = default;

// The text is stored before it is shown, so LastError already holds it while the message is open,
// and also when the host has no ShowMessage.
void TMainSaves::Fail(const QString& Why) {
    lastError_ = Why;
    if (host_.ShowMessage) host_.ShowMessage(Why);
}

// Common end of the text saves. It reports its own failure, so callers only pass the false on;
// success clears the error left by an earlier command.
bool TMainSaves::WriteLines(const QString& FileName, const std::vector<std::string>& Lines) {
    std::string why;
    if (!WriteTextLinesReplacing(FileName.toStdString(), Lines, why)) {
        Fail(QString::fromStdString(why));
        return false;
    }
    lastError_.clear();
    return true;
}

// Shows the message itself when there is no curve, so callers call it only where a save was really
// meant and then simply return false.
bool TMainSaves::HasLiveCurve() {
    const ExportSources src = host_.Sources ? host_.Sources() : ExportSources{};
    if (src.FastFR != nullptr && src.FastFR->Count() > 0) return true;
    Fail(kNothingMeasured);
    return false;
}

// Pausing stops new work, but a pass may still be pending or running; this waits for that one. A
// host without a busy flag has nothing to wait for.
bool TMainSaves::WaitForWorker() {
    if (host_.WorkerBusy == nullptr) return true;
    if (WaitWhileWorkerBusy(*host_.WorkerBusy, host_.WorkerWaitMs)) return true;
    Fail("The analysis is still busy; nothing was saved. Please try again.");
    return false;
}

ExportView TMainSaves::CurrentView() const {
    // An unset MeasMode counts as page 2, the frequency response. ChartOf and Snapshot1Click use
    // the same default, so the view and the chart stay matched.
    switch (host_.MeasMode ? host_.MeasMode() : 2) {
    case 0:
        return ExportView::Spectrum;
    case 1:
        return ExportView::Scope;
    case 3:
        return ExportView::Distortion;
    case 4:
        // Only view 1 is exported as an ETC file; views 0 and 2, or an unset EtcView, export the
        // decay trace.
        return host_.EtcView && host_.EtcView() == 1 ? ExportView::EnergyTime : ExportView::DecayTrace;
    case 5:
        return ExportView::BassDecay;
    default:
        return ExportView::FrequencyResponse;
    }
}

// Target matters only for the impulse response, which has its own chart; otherwise the page shown
// decides. On page 4 one chart serves the ETC and the decay views alike. Returns null without a
// feature host.
KChartView* TMainSaves::ChartOf(SaveTarget Target) const {
    FeatureHost* f = host_.Features;
    if (f == nullptr) return nullptr;
    if (Target == SaveTarget::ImpulseResponse) return f->Chart(ChartRole::ImpulseResponse);
    switch (host_.MeasMode ? host_.MeasMode() : 2) {
    case 0:
        return f->Chart(ChartRole::Spectrum);
    case 1:
        return f->Chart(ChartRole::Scope);
    case 3:
        return f->Chart(ChartRole::Distortion);
    case 4:
        return f->Chart(ChartRole::EnergyTime);
    case 5:
        return f->Chart(ChartRole::BassDecay);
    default:
        return f->Chart(ChartRole::FrequencyResponse);
    }
}

bool TMainSaves::Save1Click(bool Numbered) {
    const ExportView view = CurrentView();
    const bool frPage = view == ExportView::FrequencyResponse;
    // The automatic name applies only on the frequency-response page with numbering enabled;
    // elsewhere a numbered request becomes an ordinary save with an empty start name.
    Numbered = Numbered && frPage && AutoInc.Enabled;
    if (frPage && !HasLiveCurve()) return false;
    // Created after the check for a curve, so a refused save never touches the run state, and held
    // until return, so the measurement stays paused through the dialog, the wait and the write.
    PauseGuard pause(host_.IsPaused, host_.SetPaused);
    const SaveFileKind kind = TextSaveKind(view);
    const QString start = Numbered ? QString::fromStdString(AutoIncFilePath(AutoInc)) : QString();
    const QString name = host_.ChooseSaveFile ? host_.ChooseSaveFile("Save measured data to text file",
                                                                     kind.Filter, kind.Extension, start)
                                              : QString();
    // Hides the next-name display as soon as the dialog closes, before the cancel test, so it goes
    // away on every path from here.
    if (host_.ShowNextName) host_.ShowNextName(QString());
    if (name.isEmpty()) return false;
    if (!WaitForWorker()) return false;
    // Sources are fetched only now, after the dialog and the wait have both let window events run.
    const std::vector<std::string> lines =
        ExportViewLines(view, host_.Sources ? host_.Sources() : ExportSources{});
    if (!WriteLines(name, lines)) return false;
    // Reached only after a successful write, so a cancelled or failed save keeps its number. Any
    // frequency-response save sets the folder for the next automatic name, but only a numbered one
    // advances the count, even if the user changed the name in the dialog.
    if (frPage) {
        AutoInc.Folder = QFileInfo(name).absolutePath().toStdString();
        if (Numbered) AdvanceAutoIncrement(AutoInc);
    }
    return true;
}

bool TMainSaves::SaveLiveCurve(const std::string& Path) {
    // The order of the tests matters: HasLiveCurve shows a message, so it comes last and stays
    // silent on another page or with an empty path.
    if (CurrentView() != ExportView::FrequencyResponse || Path.empty() || !HasLiveCurve()) return false;
    PauseGuard pause(host_.IsPaused, host_.SetPaused);
    if (host_.ShowNextName) host_.ShowNextName(QString());
    if (!WaitForWorker()) return false;
    return WriteLines(
        QString::fromStdString(Path),
        ExportViewLines(ExportView::FrequencyResponse, host_.Sources ? host_.Sources() : ExportSources{}));
}

bool TMainSaves::SaveAverageClick() {
    const ExportSources src = host_.Sources ? host_.Sources() : ExportSources{};
    // At least five points are needed; a held curve of four or fewer counts as no average.
    if (src.FastFRHold == nullptr || src.FastFRHold->Count() <= 4) {
        Fail(kNoAverage);
        return false;
    }
    AverageSaveOptions options;
    if (host_.AskAverageOptions && !host_.AskAverageOptions(options)) {
        if (host_.ShowNextName) host_.ShowNextName(QString());
        return false;
    }
    // The options window comes before the guard, so the measurement keeps running while options
    // are chosen and is paused only once there is a file to name.
    PauseGuard pause(host_.IsPaused, host_.SetPaused);
    const SaveFileKind kind = TextSaveKind(ExportView::Average);
    const QString name = host_.ChooseSaveFile ? host_.ChooseSaveFile("Save measured data to text file",
                                                                     kind.Filter, kind.Extension, QString())
                                              : QString();
    if (host_.ShowNextName) host_.ShowNextName(QString());
    if (name.isEmpty()) return false;
    if (!WaitForWorker()) return false;
    // Fetched again rather than reusing src, which was read before two dialogs and the wait and
    // serves only for the early check.
    const ExportSources now = host_.Sources ? host_.Sources() : ExportSources{};
    if (!WriteLines(name, ExportViewLines(ExportView::Average, now, options))) return false;
    // The folder is shared with the numbered saves, so the next automatic name starts here; the
    // number itself is left alone.
    AutoInc.Folder = QFileInfo(name).absolutePath().toStdString();
    return true;
}

bool TMainSaves::SaveIR1Click() {
    // Without a response the file would hold its header line only.
    const ExportSources src = host_.Sources ? host_.Sources() : ExportSources{};
    if (src.IR == nullptr || src.IR->Count() == 0) {
        Fail(kNothingMeasured);
        return false;
    }
    PauseGuard pause(host_.IsPaused, host_.SetPaused);
    // Borrows the scope's plain text kind, as the impulse response has no ExportView of its own.
    const SaveFileKind kind = TextSaveKind(ExportView::Scope);
    const QString name = host_.ChooseSaveFile ? host_.ChooseSaveFile("Save measured data to text file",
                                                                     kind.Filter, kind.Extension, QString())
                                              : QString();
    if (name.isEmpty()) return false;
    if (!WaitForWorker()) return false;
    return WriteLines(name, ImpulseTextLines(host_.Sources ? host_.Sources() : ExportSources{}));
}

bool TMainSaves::SavetoWAVfile1Click(WavSource Source) {
    // The wait comes first here because the results are read before the dialog. The samples are
    // copied into data, so a measurement that runs on while the user picks a name does not change
    // what is written.
    if (!WaitForWorker()) return false;
    DataArray data;
    if (host_.Features != nullptr) {
        const ResultStore& results = host_.Features->Results();
        if (Source == WavSource::ImpulseResponse) {
            if (const auto fr = results.Latest<FrequencyResponseResult>()) data = fr->WavExportData;
        } else if (Source == WavSource::Scope) {
            if (const auto scope = results.Latest<ScopeResult>()) data = scope->Samples;
        }
    }
    // Also catches a missing result, which leaves data empty. The limit applies before the cut
    // below: 999 impulse samples are refused, while 1000 pass and give a file of 908. For
    // WavSource::Other the command ends without a message.
    if (data.size() < kMinWavExportSamples) {
        if (Source != WavSource::Other)
            Fail(Source == WavSource::Scope ? kNothingRecorded : kNothingMeasured);
        return false;
    }
    const QString name = host_.ChooseSaveFile
                             ? host_.ChooseSaveFile("Save WAV file", "WAV files (*.wav)", "wav", QString())
                             : QString();
    if (name.isEmpty()) return false;
    const std::size_t keep = WavExportSampleCount(data.size(), Source);
    if (keep == 0) return false;
    data.resize(keep);
    if (!SaveArrayAsWav(data, name.toStdString(), 1, 0.0, 16)) {
        Fail(QString("Cannot write %1").arg(name));
        return false;
    }
    lastError_.clear();
    return true;
}

namespace {

const char* const kNoPrinterText =
    "No printer is available. Choose a printer or \"PDF file\" in File > Printer Setup.";
const char* const kPrintFailedText = "The printer could not start the page.";

// What a job that could not start says: the printer, or the PDF file it could not write.
QString PrintFailedText(const QPrinter& Printer) {
    if (Printer.outputFormat() == QPrinter::PdfFormat && !Printer.outputFileName().isEmpty())
        return QString("The PDF file could not be written: %1").arg(Printer.outputFileName());
    return kPrintFailedText;
}

} // namespace

std::unique_ptr<QPrinter> TMainSaves::JobPrinter() const {
    // Starts from the host's or the system's default printer, and changes it only once the user
    // has made a choice.
    std::unique_ptr<QPrinter> p = host_.MakePrinter ? host_.MakePrinter() : std::make_unique<QPrinter>();
    if (printer_.Chosen) {
        if (printer_.Pdf) {
            p->setOutputFormat(QPrinter::PdfFormat);
        } else {
            p->setOutputFormat(QPrinter::NativeFormat);
            // An empty name leaves the printer that was already selected in place.
            if (!printer_.Name.isEmpty()) p->setPrinterName(printer_.Name);
        }
        // A default-constructed QPageLayout is not valid, so the printer keeps its own page until
        // a layout has been remembered.
        if (printer_.Layout.isValid()) p->setPageLayout(printer_.Layout);
        p->setColorMode(static_cast<QPrinter::ColorMode>(printer_.ColorMode));
    }
    // A PDF job's file is asked for each time; nothing of an earlier job's file is kept.
    if (p->outputFormat() == QPrinter::PdfFormat) p->setOutputFileName(QString());
    return p;
}

// Copies only settings, never the QPrinter itself or its output file name, so JobPrinter can
// rebuild the choice on a new printer for each job. A PDF choice stores no printer name.
void TMainSaves::RememberPrinter(const QPrinter& Printer) {
    printer_.Chosen = true;
    printer_.Pdf = Printer.outputFormat() == QPrinter::PdfFormat;
    printer_.Name = printer_.Pdf ? QString() : Printer.printerName();
    printer_.Layout = Printer.pageLayout();
    printer_.ColorMode = Printer.colorMode();
}

// A host without ChooseSaveFile counts as cancelled, so a PDF job is not started without a file
// name.
bool TMainSaves::AskPdfFile(QPrinter& Printer) {
    const QString name = host_.ChooseSaveFile ? host_.ChooseSaveFile("Print to PDF File", "PDF files (*.pdf)",
                                                                     "pdf", QString())
                                              : QString();
    if (name.isEmpty()) return false;
    Printer.setOutputFileName(name);
    return true;
}

// Picks the chart and legends, gathers them into a SnapshotContent, then prints it or writes it to
// a file. The check for a printer comes first, so the user is not led through the options only to
// learn that nothing can be printed.
bool TMainSaves::Snapshot1Click(SaveTarget Target, bool Print) {
    std::unique_ptr<QPrinter> printer;
    if (Print) {
        printer = JobPrinter();
        const QStringList names =
            host_.PrinterNames ? host_.PrinterNames() : QPrinterInfo::availablePrinterNames();
        // Without a print queue Qt falls back to a PDF printer with no file: unless the user chose
        // "PDF file", there is no printer to print on.
        if (!printer_.Pdf && names.isEmpty()) {
            Fail(kNoPrinterText);
            return false;
        }
    }
    const int mode = host_.MeasMode ? host_.MeasMode() : 2;
    const bool windowAll = host_.WindowAll && host_.WindowAll();
    std::vector<SnapshotLegend> legends = host_.Legends ? host_.Legends() : std::vector<SnapshotLegend>{};
    // Legends belong to the frequency-response page only, so other pages never offer or draw them.
    bool wantLegends = mode == 2 && !legends.empty();

    PauseGuard pause(host_.IsPaused, host_.SetPaused);
    KChartView* chart = ChartOf(SaveTarget::Page);
    SnapshotChoices choices;
    choices.Legends = wantLegends;
    bool impulse = false;
    if (Target == SaveTarget::ImpulseResponse) {
        // With "All" windowing the impulse target is not switched to: the page's chart is taken
        // instead, and legends stay possible.
        if (!windowAll) {
            chart = ChartOf(SaveTarget::ImpulseResponse);
            impulse = true;
            wantLegends = false;
        }
    } else if (Target == SaveTarget::Page && mode == 2 && !windowAll) {
        // Asked only for a page snapshot of the frequency response without "All" windowing. A host
        // without the options window ends the command as cancelled.
        if (!host_.AskSnapshotOptions || !host_.AskSnapshotOptions(choices, Print, true, wantLegends))
            return false;
        // The answer can only remove legends, never add them where none were available.
        wantLegends = wantLegends && choices.Legends;
        impulse = choices.ImpulseResponse;
        if (impulse) chart = ChartOf(SaveTarget::ImpulseResponse);
    }
    if (chart == nullptr) return false;

    SnapshotContent content;
    content.Chart = chart;
    content.IsFrequencyResponseChart =
        host_.Features != nullptr && chart == host_.Features->Chart(ChartRole::FrequencyResponse);
    // Moved, since the list is not used again. The impulse chart gets no legends even if they were
    // ticked.
    if (wantLegends && !impulse) content.Legends = std::move(legends);
    content.NoteLines = choices.NoteLines;
    content.NoteFont = choices.NoteFont;
    KChartView* fr =
        host_.Features != nullptr ? host_.Features->Chart(ChartRole::FrequencyResponse) : nullptr;
    // Taken from the frequency-response chart, whichever chart is pictured, with the host's colour
    // used only when that chart does not exist.
    content.LegendBackground = fr != nullptr ? fr->BackgroundColor() : host_.LegendBackground;

    if (Print) {
        // The PDF name is asked after the options, so that cancelling the options leaves no
        // needless file question.
        if (printer->outputFormat() == QPrinter::PdfFormat && !AskPdfFile(*printer)) return false;
        if (!PrintPicture(*printer, SnapshotPictureSize(content),
                          [&](QPainter& p) { PaintSnapshot(p, content); })) {
            Fail(PrintFailedText(*printer));
            return false;
        }
        lastError_.clear();
        return true;
    }
    const QString name = host_.ChooseSaveFile ? host_.ChooseSaveFile("Save Graph or Data to File",
                                                                     SnapshotFileFilter(), "png", QString())
                                              : QString();
    if (name.isEmpty()) return false;
    QString why;
    // Resolution comes from the host, else from the primary screen, else 96, because Qt can report
    // no primary screen.
    const double dpi = host_.ScreenDpi ? host_.ScreenDpi()
                       : QGuiApplication::primaryScreen() != nullptr
                           ? QGuiApplication::primaryScreen()->logicalDotsPerInchY()
                           : 96.0;
    if (!WriteSnapshot(content, name, SnapshotKind::Unknown, dpi, why)) {
        Fail(why);
        return false;
    }
    lastError_.clear();
    return true;
}

bool TMainSaves::Print1Click() {
    bool legends = host_.FormHasLegends && host_.FormHasLegends();
    std::unique_ptr<QPrinter> printer = JobPrinter();
    if (!host_.AskPrinter || !host_.AskPrinter(*printer)) return false;
    // The dialog's choice is the current printer from now on (its file name is this job's only).
    RememberPrinter(*printer);
    // A print dialog may already have set a file name, and then the user is not asked twice.
    // Cancelling here ends the job, but the printer chosen in the dialog stays the current one.
    if (printer->outputFormat() == QPrinter::PdfFormat && printer->outputFileName().isEmpty() &&
        !AskPdfFile(*printer))
        return false;
    // Asked while the window is still in view (it is put away while its picture is taken).
    if (legends)
        legends = AppMessageDlg("Do you want to include curve legends in the Print?",
                                MsgDlgType::mtConfirmation, mbYes | mbNo, 0) == mrYes;
    // A null picture, also the result when the host has no FormImage, ends the command without a
    // message.
    const QImage image = host_.FormImage ? host_.FormImage(legends) : QImage();
    if (image.isNull()) return false;
    const double dpi = host_.ScreenDpi ? host_.ScreenDpi() : 96.0;
    if (!PrintFormImage(*printer, image, dpi, PrintScale::Proportional)) {
        Fail(PrintFailedText(*printer));
        return false;
    }
    lastError_.clear();
    return true;
}

bool TMainSaves::PrinterSetup1Click() {
    // Built from the current choice, so the setup window opens on it. Changes go to this temporary
    // printer and are lost on cancel, as RememberPrinter is then not reached.
    std::unique_ptr<QPrinter> printer = JobPrinter();
    if (!host_.PrinterSetup || !host_.PrinterSetup(*printer)) return false;
    RememberPrinter(*printer);
    return true;
}

void TMainSaves::ConfigAutoIncClick() {
    if (!host_.ConfigureAutoInc) return;
    // The window edits a copy, so changes made before a cancel never reach the live numbering.
    AutoIncrementState edited = AutoInc;
    if (host_.ConfigureAutoInc(edited)) AutoInc = edited; // anything else keeps the numbering as it was
}

} // namespace kel
