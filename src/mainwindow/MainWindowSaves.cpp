/*
 * Connects the save commands to the window through a set of callbacks, so that TMainSaves can work
 * without knowing the form. A menu entry triggers a TMainSaves method, which asks the host for the
 * measuring mode, the live series or a dialog. The callbacks read the window when they are called,
 * not when they are installed, so a save sees the current state. The host is filled completely
 * before it is moved into TMainSaves; the folder for automatic names and the menu connections
 * follow.
 */
#include "mainwindow/MainWindowSaves.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/ReverbPage.h"
#include "mainwindow/SpectrumPage.h"

#include "mainwindow/FormPrint.h"

#include "curves/AverageCurveFeature.h"
#include "curves/CurveMaths.h"
#include "curves/MainSaves.h"
#include "curves/OverlayCurves.h"
#include "dsp/FirstOrderFilter.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/ModePasses.h"
#include "engine/session/HeavyLiftingThread.h"
#include "io/DataMathText.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/ReverbControls.h"
#include "mainwindow/SaveDialogs.h"
#include "mainwindow/SmallDialogs.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "widgets/SaveFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

// A button that does not exist counts as not checked.
bool Checked(const QRadioButton* b) {
    return b != nullptr && b->isChecked();
}

// The overlay feature is installed after the saves, so it is looked up when a command runs.
OverlayCurves* Overlays(TEasyAnalyzerForm* f) {
    // The result can be null, so the callers test it before use.
    return f->Parts().Overlays;
}

// What the exports read: the live series, the charts and the decay's band, as they are now.
ExportSources SourcesOf(TEasyAnalyzerForm* f) {
    // Collected anew for each request, so a series or setting changed since the last save is
    // picked up.
    ExportSources s;
    s.FastFR = f->Series(SeriesRole::FRMagnitude);
    s.FastPR = f->Series(SeriesRole::FRPhase);
    s.FastFRHold = f->Series(SeriesRole::FRAverage);
    s.Scope = f->Series(SeriesRole::Scope);
    // The export follows the view: the band series while the RTA button is checked, otherwise the
    // FFT series.
    s.Spectrum =
        Checked(f->Spl().rbRTA) ? f->Series(SeriesRole::SpectrumBands) : f->Series(SeriesRole::SpectrumFFT);
    s.Fund = f->Series(SeriesRole::Fundamental);
    s.THD = f->Series(SeriesRole::THD);
    s.HD2 = f->Series(SeriesRole::HD2);
    s.HD3 = f->Series(SeriesRole::HD3);
    s.HD4 = f->Series(SeriesRole::HD4);
    s.HD5 = f->Series(SeriesRole::HD5);
    s.Decay = f->Series(SeriesRole::Decay);
    // Without an energy-time result the trace, its sample rate and the note keep their initial
    // values.
    if (const auto r = EngineResults().Latest<EnergyTimeResult>()) {
        // This pointer shares ownership of the whole result while pointing at its envelope. The
        // trace therefore stays alive during a save, even when a newer result replaces this one,
        // and no samples are copied.
        s.DecayTrace = std::shared_ptr<const DataArray>(r, &r->EnvelopeWork);
        s.DecaySampleRate = static_cast<double>(r->Rate->SampleRate);
        if (r->DecayLongerThanExpected) s.DecayNote = kDecayLongerThanExpected;
    }
    s.IR = f->Series(SeriesRole::IR);
    s.SpectrumChart = f->Spl().chSpectrum;
    s.DistortionChart = f->Disto().chDist;
    s.DecayChart = f->RT60().chRT60;
    s.IRChart = f->FResp().chIR;
    s.EtcSmoothingSec = Analysis().ETCSmoothing.load();
    // The band as the page's limit labels show it; a full-band curve names the audio band (the band
    // labels then belong to the hidden band panel, not to this curve).
    if (!Analysis().EtcFullBand.load()) {
        s.EtcLowText = f->RT60().lbLFLimit->text().toStdString();
        s.EtcHighText = f->RT60().lbHFLimit->text().toStdString();
    } else {
        s.EtcLowText =
            BandHzText(Analysis().EtcFullBand.load() ? 20.0 : Analysis().BandLowFreq.load()).toStdString();
        s.EtcHighText = BandHzText(Analysis().EtcFullBand.load() ? 20000.0 : Analysis().BandHighFreq.load())
                            .toStdString();
    }
    return s;
}

// The file, option and printer dialogs the save commands ask through.
void AddFileAndOptionDialogs(MainSavesHost& h, TEasyAnalyzerForm* f) {
    h.ChooseSaveFile = [f](const QString& title, const QString& filter, const QString& ext,
                           const QString& start) {
        // A filter that offers PNG starts from the default snapshot format; for other files the
        // preselection is empty.
        QString picture = filter.contains("*.png") ? SnapshotDefaultFilter() : QString();
        return ChooseSaveFileName(f, title, filter, ext, start, &picture);
    };
    h.ShowMessage = [f](const QString& m) { QMessageBox::warning(f, "Kelvora", m); };
    // The dialog is filled from the state, and the state is written back only after result 1. Any
    // other way of closing leaves prefix, step, next number and folder as they were.
    h.ConfigureAutoInc = [f](AutoIncrementState& s) {
        TAutoIncForm d(f);
        d.Edit1->setText(QString::fromStdString(s.Prefix));
        d.ersIncBy->SetRealValue(s.Step);
        // A folder is passed on with a closing slash: "/data/run" becomes "/data/run/", while
        // "/data/" and an empty folder stay unchanged.
        d.AutoIncFolder = s.Folder.empty() || s.Folder.back() == '/' ? s.Folder : s.Folder + "/";
        // The box starts ticked whatever s.Enabled says, so confirming the dialog untouched
        // switches automatic naming on.
        d.cbEnableAI->setChecked(true);
        d.SetStart(s.Next);
        if (d.exec() != 1) return false;
        s.Prefix = d.Edit1->text().toStdString();
        s.Step = d.ersIncBy->RealValue();
        s.Next = d.ersStartAt->RealValue();
        s.Enabled = d.cbEnableAI->isChecked();
        s.Folder = d.AutoIncFolder;
        // The preferences get the folder too, because the installation below takes the starting
        // folder from them.
        f->Prefs().AutoIncFolder = d.AutoIncFolder;
        return true;
    };
    // Result 2 alone calls the snapshot off; other results go on with the choices as they stand in
    // the dialog. The choices in `c` are not touched before that test.
    h.AskSnapshotOptions = [f](SnapshotChoices& c, bool print, bool askView, bool askLegends) {
        TfrmSnapOptions d(f);
        print ? d.SetUpForPrinting() : d.SetUpForSnapshot();
        d.RadioGroup1->setVisible(askView);
        d.cbShowLegends->setVisible(askLegends);
        d.cbShowLegends->setChecked(askLegends && c.Legends);
        if (d.exec() == 2) return false;
        c.ImpulseResponse = d.rbImpulse->isChecked();
        // When legends are not on offer the choice is forced to false, even if it was true on
        // entry.
        c.Legends = askLegends && d.cbShowLegends->isChecked();
        if (d.cbAddNotes->isChecked()) {
            TTextEditorForm editor(f);
            editor.TextMemo->clear();
            editor.SetDoneMode(true);
            const int r = editor.exec();
            // Other results of the editor drop the note but not the snapshot: the function still
            // answers true, with the note lines and font unchanged.
            if (r == 1 || r == 6) {
                const QString text = editor.TextMemo->toPlainText();
                // Splitting an empty text would give one empty line, hence the test. Blank lines
                // inside a note are kept: "a\n\nb" gives three lines.
                if (!text.isEmpty()) c.NoteLines = text.split('\n');
                c.NoteFont = editor.TextMemo->font();
            }
        }
        return true;
    };
    h.ScreenDpi = [f] { return double(f->logicalDpiY()); };
    h.AskPrinter = [f](QPrinter& p) { return QPrintDialog(&p, f).exec() == QDialog::Accepted; };
    // The printer settings are applied only after the dialog was accepted; a cancel answers false.
    h.PrinterSetup = [f](QPrinter& p) {
        TPrinterSetupForm d(f, p, QPrinterInfo::availablePrinterNames());
        if (d.exec() != QDialog::Accepted) return false;
        d.Apply();
        return true;
    };
}

} // namespace

TMainSaves* InstallMainWindowSaves(TEasyAnalyzerForm& form) {
    // The callbacks outlive this function, so they hold a copy of this pointer. The window must
    // exist for as long as they can be called, which holds because the commands are its child.
    TEasyAnalyzerForm* f = &form;
    // The next automatic file name, shown over the frequency-response chart while its menu is open.
    auto* pnAngleIndex = new QLabel(form.FResp().chFResp);
    pnAngleIndex->setObjectName("pnAngleIndex");
    pnAngleIndex->setStyleSheet("background: #ffffe0; border: 1px solid gray; padding: 1px 4px;");
    pnAngleIndex->move(80, 0);
    pnAngleIndex->hide();

    MainSavesHost h;
    h.Features = f;
    h.MeasMode = [f] { return f->MeasModeNow(); };
    h.EtcView = [f] { return f->RT60().View(); };
    h.WindowAll = [f] { return Checked(f->FResp().rbAll); };
    h.IsPaused = [f] { return f->LifeCycle().IsPaused.load(); };
    // As the pause button does, so that the play switch keeps the pause (it copies the pause at every
    // sync) and the output is held off while the save runs.
    h.SetPaused = [f](bool on) { f->SetRunning(!on); };
    h.Sources = [f] { return SourcesOf(f); };
    // A pointer to the flag, not a copy of its value, so the commands can see the worker become
    // busy or idle later.
    h.WorkerBusy = &Worker().WorkerBusy;
    AddFileAndOptionDialogs(h, f);
    // An empty name hides the label. It is in no layout, so it has to be resized for each text,
    // and it is raised to lie above the chart's other child widgets.
    h.ShowNextName = [pnAngleIndex](const QString& name) {
        pnAngleIndex->setText(name);
        pnAngleIndex->adjustSize();
        pnAngleIndex->setVisible(!name.isEmpty());
        if (!name.isEmpty()) pnAngleIndex->raise();
    };
    // Until the overlay feature exists the list is empty. The angles and trace widths are read at
    // the time of the call.
    h.Legends = [f] {
        const OverlayCurves* o = Overlays(f);
        if (o == nullptr) return std::vector<SnapshotLegend>{};
        return SnapshotLegendsOf(o->Store(), f->Prefs().ShowCurveAngles, o->ThickTraces, ThickTraceWidth);
    };
    // Legends are offered in measuring mode 2 alone, and only when at least one curve has been
    // added.
    h.FormHasLegends = [f] {
        const OverlayCurves* o = Overlays(f);
        return f->MeasModeNow() == 2 && o != nullptr && o->Store().AddedCurveCount > 0;
    };
    // Without the overlay feature the image is made with a null legend box.
    h.FormImage = [f](bool legends) {
        const OverlayCurves* o = Overlays(f);
        return FormPrintImage(*f, o != nullptr ? o->LegendPaintBox() : nullptr, legends);
    };
    // The average's save options are the average feature's window ("Phase Restore" is that feature's
    // own command).
    if (AverageCurveFeature* average = f->Parts().Average)
        h.AskAverageOptions = [average](AverageSaveOptions& o) { return average->AskAverageOptions(o); };

    // Moving the host empties `h`, so every callback has to be set above this line.
    auto* saves = new TMainSaves(std::move(h), f);
    saves->setObjectName("MainSaves");
    // Starts from the folder stored by the last confirmed automatic-naming dialog.
    saves->AutoInc.Folder = form.Prefs().AutoIncFolder;
    QObject::connect(form.Menus().Save2, &QAction::triggered, saves, [saves] { saves->Save1Click(false); });
    QObject::connect(form.Menus().SaveAverage1, &QAction::triggered, saves,
                     [saves] { saves->SaveAverageClick(); });
    QObject::connect(form.Menus().SaveIR1, &QAction::triggered, saves, [saves] { saves->SaveIR1Click(); });
    QObject::connect(form.Menus().SaveIRasWAVfile1, &QAction::triggered, saves,
                     [saves] { saves->SavetoWAVfile1Click(WavSource::ImpulseResponse); });
    saves->Install();
    return saves;
}

} // namespace kel
