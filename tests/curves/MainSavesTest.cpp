// The save and export commands of the main window, driven as the window drives them: page exports from
// plotted series, automatic numbering, the WAV length rule, the run state on every way out, the wait on
// a busy analysis thread, the right-click menu and printing.

#include "curves/MainSaves.h"
#include "curves/SaveFixtures.h"
#include "engine/analysis/AnalysisResults.h"
#include "io/IoTestFolder.h"
#include "io/TextFile.h"
#include "io/WavFile.h"
#include "widgets/TestPrompter.h"

#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <QPrinter>

#include "support/ExportLines.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

namespace kel {
namespace {

using test::IoTestFolder;

// Drives the save, export and print commands through a host whose callbacks read and write the
// fixture's own members, so a test sets the page, the plotted sources, the busy flag and the file
// dialog's answer, runs a command and then looks at the folder, the messages and the run state.
// Files go into a folder of the test's own and are read back for comparison. A test that needs
// another printer, dialog or wait limit replaces that callback through saves.Host() before the
// command. The members keep their values between commands, so tables of cases reset what they
// check.
struct Saves : ::testing::Test {
    // MakeHost stores addresses of members and lambdas over this. Members are initialised in the
    // order of their declaration, not of this list, so saves stands last in the struct: the rest
    // exists before it and is destroyed after it.
    Saves() : saves(MakeHost()) {}

    MainSavesHost MakeHost() {
        MainSavesHost h;
        h.Features = &host;
        h.MeasMode = [this] { return mode; };
        h.EtcView = [this] { return etcView; };
        h.WindowAll = [] { return false; };
        h.IsPaused = [this] { return paused; };
        // Counts each call, also one that sets the value already held, so a test can tell "paused
        // and resumed" (2) from "not touched" (0) where the final state is the same.
        h.SetPaused = [this](bool p) {
            paused = p;
            ++pauseChanges;
        };
        // Returns a copy made at the time of the call, so a test may change sources between two
        // commands. The pointers in it still refer to the series themselves.
        h.Sources = [this] { return sources; };
        h.WorkerBusy = &busy;
        // Stands in for the file dialog: answer is the chosen path and an empty string means
        // cancelled. The start path and extension are kept so that a test can also prove that no
        // dialog was opened.
        h.ChooseSaveFile = [this](const QString&, const QString&, const QString& ext, const QString& start) {
            lastStart = start;
            lastExtension = ext;
            return answer;
        };
        h.ShowMessage = [this](const QString& m) { messages << m; };
        h.ShowNextName = [this](const QString& n) { nextName = n; };
        h.ScreenDpi = [] { return 96.0; };
        // A machine with a print queue whose printer is a PDF file.
        h.PrinterNames = [] { return QStringList{"Office"}; };
        // The printer is given no file name here, so a print command has to get one through
        // ChooseSaveFile, which is how SaveTo also names printed files.
        h.MakePrinter = [] {
            auto p = std::make_unique<QPrinter>();
            p->setOutputFormat(QPrinter::PdfFormat);
            return p;
        };
        return h;
    }
    // EXPECT and not ASSERT, because the fatal form returns without a value and does not compile
    // in a function that returns one. After a failed read the caller's comparison runs on whatever
    // lines were read.
    std::vector<std::string> Written(const std::string& name) {
        std::vector<std::string> lines;
        std::string why;
        EXPECT_TRUE(ReadTextLines(dir.File(name), lines, why)) << why;
        return lines;
    }
    // Only sets the path that the next dialog returns. It stays in force for later commands until
    // it is replaced or cleared.
    void SaveTo(const std::string& name) { answer = QString::fromStdString(dir.File(name)); }

    test::SaveTestHost host;
    IoTestFolder dir;
    // As the layout test shows, mode 0 saves the spectrum, 1 the scope, 2 the frequency response,
    // 3 the distortion and 4 the decay, where etcView 1 gives the ETC layout and 0 and 2 the decay
    // samples.
    int mode = 2, etcView = 0;
    bool paused = false;
    int pauseChanges = 0;
    // Atomic because the worker test clears it from a second thread while the command polls it on
    // this one.
    std::atomic<bool> busy{false};
    ExportSources sources;
    QString answer, lastStart, lastExtension, nextName;
    QStringList messages;
    TMainSaves saves;
};

// The points are picked to show rounding, axis limits and gaps. Responses get two decimals for the
// level and one for the phase: 81.256 becomes 81.26, 170.25 becomes 170.3 and -10.04 becomes -10.
// The phase has no point at 200.5 Hz, so that row gets 0.
TEST_F(Saves, EachPageWritesItsLayoutFromThePlottedSeries) {
    const ChartSeries& fr = host.Series(ChartRole::FrequencyResponse, {100, 200.5, 400}, {80, 81.256, 79});
    const ChartSeries& pr = host.Series(ChartRole::FrequencyResponse, {100, 400}, {-10.04, 170.25});
    const ChartSeries& scope = host.Series(ChartRole::Scope, {0, 0.02}, {0.5, -0.123456});
    // 10 Hz and 30000 Hz lie outside the 20 to 20000 axis set next and must be missing from the
    // file, which leaves two rows.
    const ChartSeries& spec = host.Series(ChartRole::Spectrum, {10, 20, 1000, 30000}, {40, 50.125, 60, 70});
    host.Axes(ChartRole::Spectrum, 20, 20000, 0, 100);
    const ChartSeries& fund = host.Series(ChartRole::Distortion, {10, 100, 200}, {90, 91.26, 92});
    const ChartSeries& thd = host.Series(ChartRole::Distortion, {10, 100, 200}, {1, 2.5, 3});
    // The harmonics are matched to the fundamental's rows by frequency, not by index: HD2 has a
    // point at 100 only and HD5 at 200 only, so each fills one row and leaves its column blank in
    // the other.
    const ChartSeries& hd2 = host.Series(ChartRole::Distortion, {100}, {1.2346});
    const ChartSeries& none = host.Series(ChartRole::Distortion, {}, {});
    const ChartSeries& hd5 = host.Series(ChartRole::Distortion, {200}, {-3});
    host.Axes(ChartRole::Distortion, 20, 20000, 0, 100);
    // The point at 900 ms is beyond the axis end of 100 set below, yet the ETC file keeps it: that
    // layout is not cut to the axis, unlike the spectrum and distortion ones.
    const ChartSeries& decay = host.Series(ChartRole::EnergyTime, {0, 0.5, 1.25, 900}, {0, -3.5, -6.25, -60});
    host.Axes(ChartRole::EnergyTime, 0, 100, -80, 0);
    sources.FastFR = &fr;
    sources.FastPR = &pr;
    sources.Scope = &scope;
    sources.Spectrum = &spec;
    sources.SpectrumChart = host.Chart(ChartRole::Spectrum);
    sources.Fund = &fund;
    sources.THD = &thd;
    sources.HD2 = &hd2;
    sources.HD3 = &none;
    sources.HD4 = &none;
    sources.HD5 = &hd5;
    sources.DistortionChart = host.Chart(ChartRole::Distortion);
    sources.Decay = &decay;
    sources.DecayChart = host.Chart(ChartRole::EnergyTime);
    // Power values at 1000 samples per second, so one row per millisecond. Levels are relative to
    // the first sample: 10 log10(1 / 2) = -3.0103 dB, and -9.0309 dB for 0.25 / 2.
    sources.DecayTrace = std::make_shared<const DataArray>(DataArray{2, 1, 0.5, 0.25});
    sources.DecaySampleRate = 1000;
    sources.EtcSmoothingSec = 0.001;
    sources.EtcLowText = "500";
    sources.EtcHighText = "2000";

    const struct {
        int mode, etcView;
        const char* file;
        const char* ext;
        std::vector<std::string> lines;
    } cases[] = {
        {2, 0, "fr.frd", "frd", {"100\t80\t-10", "200.5\t81.26\t0", "400\t79\t170.3"}},
        {1, 0, "scope.txt", "txt", {"Time[msec], Pressure[Pa]", "0  0.5", "0.02  -0.12346"}},
        {0, 0, "spl.txt", "txt", {"Frequency[Hz], dBSPL", "20\t50.13", "1000\t60"}},
        {3,
         0,
         "hd.txt",
         "txt",
         {"Frequency[Hz], dBSPL, dBTotalHD, dBHD2, dBHD3, dBHD4, dBHD5", "100 91.3,  2.5,  1.235,  ,  ,",
          "200 92,  3,  ,  ,  ,  -3"}},
        {4,
         1,
         "etc.eto",
         "eto",
         {"Kelvora ETC data ver1.0", "Smoothing = 1msec", "500 to 2000", "Time[msec], dB", "0\t0",
          "0.5\t-3.5", "1.25\t-6.25", "900\t-60"}},
        {4, 0, "rt60.txt", "txt", {"Time[msec] Pressure", "0 0", "1 -3.0103", "2 -6.0206", "3 -9.0309"}},
        {5, 0, "bd.txt", "txt", {}},
    };
    // A page without a text layout, mode 5, still reports success and leaves a file with no lines,
    // so the loop holds for it too.
    for (const auto& c : cases) {
        mode = c.mode;
        etcView = c.etcView;
        SaveTo(c.file);
        ASSERT_TRUE(saves.Save1Click()) << c.file;
        EXPECT_EQ(lastExtension.toStdString(), c.ext) << c.file;
        EXPECT_EQ(Written(c.file), c.lines) << c.file;
    }
    EXPECT_TRUE(messages.isEmpty());
}

using test::TwoNumbers;

// The RT60 and log-impulse exports write every sample of the pass's decay up to the time axis' end, at
// the level the view draws, not the chart's thinned points; a decay that outlasted the expected time
// carries the page's warning below the header; without a pass only the header is written.
TEST_F(Saves, DecayExportHoldsEveryDecaySample) {
    // 0.3 s at 48000 Hz makes 14400 samples, more than the 250 ms axis shows, so the cut at the
    // axis end is tested as well.
    const int rate = 48000;
    auto trace = std::make_shared<DataArray>(static_cast<std::size_t>(0.3 * rate));
    // The exponent falls by 13.8155 = ln(10^6) in 0.25 s, which is 60 dB of power. The small sine
    // moves the level near the end by up to about 0.004 dB, far above the tolerance below, so
    // values interpolated from a few points would not pass.
    for (std::size_t i = 0; i < trace->size(); ++i)
        (*trace)[i] = std::exp(-13.8155 * static_cast<double>(i) / rate / 0.25) + 1e-9 * std::sin(0.3 * i);
    // Three points that do not match the trace: an export that took the chart's series would give
    // three rows with other levels.
    const ChartSeries& decay = host.Series(ChartRole::EnergyTime, {0, 10, 20}, {0, -1, -2});
    host.Axes(ChartRole::EnergyTime, 0, 250, -80, 0);
    sources.Decay = &decay;
    sources.DecayChart = host.Chart(ChartRole::EnergyTime);
    sources.DecayTrace = trace;
    sources.DecaySampleRate = rate;
    mode = 4;
    for (const int view : {0, 2}) {
        etcView = view;
        SaveTo("decay.txt");
        ASSERT_TRUE(saves.Save1Click());
        const std::vector<std::string> lines = Written("decay.txt");
        // Both ends count: 0.25 x 48000 = 12000 steps give 12001 samples, and the header adds one
        // more line.
        const std::size_t n = static_cast<std::size_t>(0.25 * rate) + 1; // samples 0 .. 250 ms
        ASSERT_EQ(lines.size(), n + 1) << view;
        EXPECT_EQ(lines[0], "Time[msec] Pressure");
        // Every 97th row is enough, 124 of the 12001, because the line count has already shown
        // that no sample is missing.
        for (std::size_t i = 0; i < n; i += 97) {
            double t = 0, v = 0;
            ASSERT_TRUE(TwoNumbers(lines[i + 1], t, v)) << lines[i + 1];
            // The tolerances are half a unit of the fourth decimal for the time and of the fifth
            // for the level, so they allow for rounding in the text and little else.
            EXPECT_NEAR(t, 1000.0 * static_cast<double>(i) / rate, 5e-5) << i;
            EXPECT_NEAR(v, 10.0 * std::log10((*trace)[i] / (*trace)[0]), 5e-6) << i;
        }
    }
    // etcView is still 2 from the loop, so the warning and the run without a trace are checked in
    // that view.
    sources.DecayNote = "decay longer than the expected RT60: raise it";
    SaveTo("flagged.txt");
    ASSERT_TRUE(saves.Save1Click());
    const std::vector<std::string> flagged = Written("flagged.txt");
    ASSERT_GE(flagged.size(), 3u);
    EXPECT_EQ(flagged[1], "* decay longer than the expected RT60: raise it");
    EXPECT_EQ(flagged[2], "0 0");
    // sources.Decay still holds its three points. Without a trace they must not be written in its
    // place.
    sources.DecayTrace = nullptr;
    sources.DecayNote.clear();
    SaveTo("none.txt");
    ASSERT_TRUE(saves.Save1Click());
    EXPECT_EQ(Written("none.txt"), std::vector<std::string>{"Time[msec] Pressure"});
}

// The kind depends on the view alone, so this needs no fixture. The average shares the response's
// extension and filter, since both are response curves.
TEST(SaveKinds, EachViewOffersItsFileKindUnderItsOwnName) {
    const struct {
        ExportView view;
        const char* ext;
        const char* filter;
    } cases[] = {
        {ExportView::FrequencyResponse, "frd", "Frequency Response data file (*.frd)"},
        {ExportView::Average, "frd", "Frequency Response data file (*.frd)"},
        {ExportView::EnergyTime, "eto", "ETC curve data file (*.eto)"},
        {ExportView::Scope, "txt", "Text data file (*.txt)"},
    };
    for (const auto& c : cases) {
        const SaveFileKind kind = TextSaveKind(c.view);
        EXPECT_EQ(kind.Extension.toStdString(), c.ext);
        EXPECT_EQ(kind.Filter.toStdString(), c.filter);
    }
}

// The axis runs from -1 to 5 ms. The point at -2 is before it and the one at 5 sits on its end,
// which is left out, while -1 on the start is kept. The largest magnitude among the kept points is
// 2, so 0.5 becomes 0.25 and -2 becomes -1. The two 9s do not count for the peak. Times change
// from milliseconds to seconds.
TEST_F(Saves, ImpulseTextIsCutToTheTimeAxisAndNormalised) {
    const ChartSeries& ir = host.Series(ChartRole::ImpulseResponse, {-2, -1, 0, 1, 5}, {9, 0.5, -2, 1, 9});
    host.Axes(ChartRole::ImpulseResponse, -1, 5, -3, 3);
    sources.IR = &ir;
    sources.IRChart = host.Chart(ChartRole::ImpulseResponse);
    SaveTo("ir.txt");
    ASSERT_TRUE(saves.SaveIR1Click());
    EXPECT_EQ(Written("ir.txt"), (std::vector<std::string>{"Rel Time [sec], Impulse Pressure [norm Pa]",
                                                           "-0.001 0.25", "0 -1", "0.001 0.5"}));
}

TEST_F(Saves, NumberedSavesAdvanceAndTheMenuShowsTheNextName) {
    const ChartSeries& fr = host.Series(ChartRole::FrequencyResponse, {100, 200}, {80, 81});
    sources.FastFR = &fr;
    host.Axes(ChartRole::FrequencyResponse, 20, 20000, 0, 120);
    saves.AutoInc.Enabled = true;
    saves.AutoInc.Next = 3;
    saves.AutoInc.Step = 1;
    saves.AutoInc.Folder = dir.Path().string();
    // The dialog's answer is the very name the numbering offers, as when the user just confirms
    // it. What was offered is checked separately through lastStart.
    answer = QString::fromStdString(dir.File("FreqResp 3.frd"));
    ASSERT_TRUE(saves.Save1Click(true));
    EXPECT_EQ(lastStart.toStdString(), dir.File("FreqResp 3.frd"));
    // The number moves on only after the file is written. The test with nothing measured covers
    // the saves that fail.
    EXPECT_EQ(saves.AutoInc.Next, 4);
    EXPECT_EQ(AutoIncFileName(saves.AutoInc), "FreqResp 4.frd");

    // The configuration window opens on the number the next file gets, not one beyond it.
    double shown = 0;
    saves.Host().ConfigureAutoInc = [&](AutoIncrementState& s) {
        shown = s.Next;
        // Changes the state and then cancels, so the check of Enabled further down fails if the
        // window's edits reach the numbering without a confirmation.
        s.Enabled = false;
        return false; // cancelled: the numbering stays as it was
    };
    saves.ConfigAutoIncClick();
    EXPECT_EQ(shown, 4);
    EXPECT_TRUE(saves.AutoInc.Enabled);

    // Fractional steps go through their 2-decimal text and do not drift.
    AutoIncrementState s;
    s.Next = 0.1;
    s.Step = 0.1;
    // Twenty steps of 0.1 from 0.1 end at 2.1, and the text carries no trailing zero.
    for (int i = 0; i < 20; ++i) AdvanceAutoIncrement(s);
    EXPECT_EQ(AutoIncNumberText(s.Next), "2.1");
    // Half steps pass 3 (the process locale may read "3.5" as 3 where "," is the decimal mark).
    AutoIncrementState half;
    half.Next = 3;
    half.Step = 0.5;
    // 3 + 0.5 has to come back from its text as 3.5. Read as 3, the number would never leave 3 and
    // each save would offer the same file name again.
    AdvanceAutoIncrement(half);
    EXPECT_EQ(AutoIncFileName(half), "FreqResp 3.5.frd");
    AdvanceAutoIncrement(half);
    EXPECT_EQ(AutoIncFileName(half), "FreqResp 4.frd");
    // The colon, the slash and the question mark each become an underscore. Nothing is put between
    // prefix and number, so the space in "FreqResp 3.5" belongs to the default prefix.
    s.Prefix = "a:b/c?";
    EXPECT_EQ(AutoIncFileName(s), "a_b_c_2.1.frd");

    // The menu is built only for a click inside the plotted range, hence the centre of the chart's
    // plot area.
    const QPoint inside(host.Chart(ChartRole::FrequencyResponse)->ChartRect().center());
    std::unique_ptr<QMenu> menu = saves.BuildChartPopup(ChartRole::FrequencyResponse, inside.x(), inside.y());
    // Both pointers are dereferenced below, so these checks must end the test and not just record
    // a failure.
    ASSERT_TRUE(menu);
    ASSERT_NE(menu->defaultAction(), nullptr);
    EXPECT_EQ(menu->defaultAction()->text(), "Save Curve to Text File, auto increment (FreqResp 4.frd)");
    EXPECT_EQ(nextName, "FreqResp 4.frd");
}

// A save with nothing measured says so, asks for no file, writes none and keeps the numbering (an empty
// curve file would only be refused when added later); a save into a folder deleted meanwhile names
// that folder.
TEST_F(Saves, NothingMeasuredIsSaidAndNothingWritten) {
    // A series that exists but has no points must count as nothing measured, just like the impulse
    // and the average, for which this test sets no source.
    const ChartSeries& empty = host.Series(ChartRole::FrequencyResponse, {}, {});
    sources.FastFR = &empty;
    saves.AutoInc.Enabled = true;
    // Zero is an ordinary file number here, not a sign for "unset": the last part saves under it
    // and moves on to 1.
    saves.AutoInc.Next = 0;
    saves.AutoInc.Folder = dir.Path().string();
    SaveTo("FreqResp 0.frd");
    const struct {
        const char* what;
        std::function<bool()> run;
    } cases[] = {
        {"numbered", [&] { return saves.Save1Click(true); }},
        {"named", [&] { return saves.Save1Click(false); }},
        {"live curve for an overlay", [&] { return saves.SaveLiveCurve(dir.File("live.frd")); }},
        {"impulse as text", [&] { return saves.SaveIR1Click(); }},
        {"average", [&] { return saves.SaveAverageClick(); }},
        {"impulse as WAV", [&] { return saves.SavetoWAVfile1Click(WavSource::ImpulseResponse); }},
        {"scope as WAV", [&] { return saves.SavetoWAVfile1Click(WavSource::Scope); }},
    };
    for (const auto& c : cases) {
        messages.clear();
        // A marker that no dialog would offer as a start path. If it is still there afterwards,
        // ChooseSaveFile was not called.
        lastStart = "not asked";
        EXPECT_FALSE(c.run()) << c.what;
        ASSERT_EQ(messages.size(), 1) << c.what;
        EXPECT_TRUE(messages[0].startsWith("Nothing to save yet: ")) << messages[0].toStdString();
        EXPECT_EQ(lastStart, "not asked") << c.what;
    }
    EXPECT_EQ(dir.EntryCount(), 0u);
    EXPECT_EQ(saves.AutoInc.Next, 0);

    const ChartSeries& fr = host.Series(ChartRole::FrequencyResponse, {100, 200}, {80, 81});
    sources.FastFR = &fr;
    messages.clear();
    SaveTo("gone/FreqResp 0.frd");
    // Runs between the choice of the path and the save, so the folder is missing only when the
    // file is to be written. remove returns false and does not throw if there is no such folder.
    std::filesystem::remove(dir.Path() / "gone");
    EXPECT_FALSE(saves.Save1Click(true));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].toStdString(),
              "the folder \"" + (dir.Path() / "gone").string() + "\" does not exist");
    // The failed save used up no number, so the next one can still write "FreqResp 0.frd" and
    // leave no gap.
    EXPECT_EQ(saves.AutoInc.Next, 0);
    SaveTo("FreqResp 0.frd");
    EXPECT_TRUE(saves.Save1Click(true));
    // Two points give two lines, as the response layout has no header.
    EXPECT_EQ(Written("FreqResp 0.frd").size(), 2u);
    EXPECT_EQ(saves.AutoInc.Next, 1);
}

TEST_F(Saves, ThePopupOffersWhatTheChartCanSave) {
    // Joins the object names in menu order, so the comparison covers the order as well as the
    // choice of items. A separator without a name would show as an extra space.
    auto names = [](const QMenu& m) {
        QStringList out;
        for (QAction* a : m.actions()) out << a->objectName();
        return out.join(' ').toStdString();
    };
    const struct {
        ChartRole role;
        const char* items;
    } cases[] = {
        {ChartRole::FrequencyResponse,
         "ConfigAutoInc SavetoTextFile1 SaveAvgPopup SaveSnapshot1 Printgraphic1"},
        {ChartRole::ImpulseResponse, "SavetoTextFile1 SavetoWAVfile1 SaveSnapshot1 Printgraphic1"},
        {ChartRole::Scope, "SavetoTextFile1 SavetoWAVfile1 SaveSnapshot1 Printgraphic1"},
        {ChartRole::Spectrum, "SavetoTextFile1 SaveSnapshot1 Printgraphic1"},
    };
    for (const auto& c : cases) {
        // Gives each chart a plotted range first, as the menu is offered only within one.
        host.Axes(c.role, 0, 10, 0, 10);
        KChartView* chart = host.Chart(c.role);
        const QRect plot = chart->ChartRect();
        std::unique_ptr<QMenu> menu = saves.BuildChartPopup(c.role, plot.center().x(), plot.center().y());
        ASSERT_TRUE(menu);
        EXPECT_EQ(names(*menu), c.items);
        // Outside the plotted range: no menu at all.
        EXPECT_FALSE(saves.BuildChartPopup(c.role, plot.left() - 5, plot.center().y()));
        EXPECT_FALSE(saves.BuildChartPopup(c.role, plot.center().x(), plot.bottom() + 5));
    }
}

TEST_F(Saves, WavExportKeepsTheImpulseBeforeItsWrappedTail) {
    // Of 6827 impulse samples the first 6200 are exported, while the scope keeps its full length.
    // A source with no samples to offer and an empty impulse both give 0.
    EXPECT_EQ(WavExportSampleCount(6827, WavSource::ImpulseResponse), 6200u);
    EXPECT_EQ(WavExportSampleCount(6827, WavSource::Scope), 6827u);
    EXPECT_EQ(WavExportSampleCount(6827, WavSource::Other), 0u);
    EXPECT_EQ(WavExportSampleCount(0, WavSource::ImpulseResponse), 0u);

    auto fr = std::make_shared<FrequencyResponseResult>();
    fr->WavExportData.resize(6827);
    for (std::size_t i = 0; i < 6827; ++i) fr->WavExportData[i] = std::sin(double(i) * 0.01) * 0.5;
    auto scope = std::make_shared<ScopeResult>();
    // Both results are filled before Publish hands them to the store. The WAV export takes its
    // samples from there, not from sources, which this test leaves alone.
    scope->Samples = fr->WavExportData;
    host.Store().Publish(fr);
    host.Store().Publish(scope);
    const struct {
        WavSource source;
        const char* file;
        std::size_t frames;
    } cases[] = {{WavSource::ImpulseResponse, "ir.wav", 6200}, {WavSource::Scope, "scope.wav", 6827}};
    for (const auto& c : cases) {
        SaveTo(c.file);
        ASSERT_TRUE(saves.SavetoWAVfile1Click(c.source)) << c.file;
        EXPECT_EQ(lastExtension, "wav");
        Track t;
        ASSERT_TRUE(ReadWavFile(dir.File(c.file), t, 0, 0));
        EXPECT_EQ(t.Left.size(), c.frames) << c.file;
        // An empty right channel means that the file is mono.
        EXPECT_TRUE(t.Right.empty());
    }
    // Too short to be worth a file, or a chart that has no samples to give: nothing is written.
    SaveTo("none.wav");
    EXPECT_FALSE(saves.SavetoWAVfile1Click(WavSource::Other));
    // Publishing this result takes the place of the 6827 samples from before. With 999 samples the
    // export is refused, and the one check for none.wav covers both refusals.
    auto shortOne = std::make_shared<FrequencyResponseResult>();
    shortOne->WavExportData.assign(999, 0.1);
    host.Store().Publish(shortOne);
    EXPECT_FALSE(saves.SavetoWAVfile1Click(WavSource::ImpulseResponse));
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.wav")));
}

TEST_F(Saves, EveryWayOutLeavesTheRunStateAsItWas) {
    const ChartSeries& fr = host.Series(ChartRole::FrequencyResponse, {100, 200}, {80, 81});
    sources.FastFR = &fr;
    KChartView* chart = host.Chart(ChartRole::FrequencyResponse);
    const QSize size = chart->size();
    const struct {
        const char* what;
        // A function and not a value, so that the path is made when the case runs.
        std::function<QString()> file;
        std::function<bool()> run;
        bool ok;
    } cases[] = {
        {"text saved", [&] { return QString::fromStdString(dir.File("a.frd")); },
         [&] { return saves.Save1Click(); }, true},
        {"text cancelled", [] { return QString(); }, [&] { return saves.Save1Click(); }, false},
        {"text write fails", [&] { return QString::fromStdString((dir.Path() / "no" / "a.frd").string()); },
         [&] { return saves.Save1Click(); }, false},
        {"snapshot saved", [&] { return QString::fromStdString(dir.File("s.png")); },
         [&] { return saves.Snapshot1Click(SaveTarget::FrequencyResponse, false); }, true},
        {"snapshot cancelled", [] { return QString(); },
         [&] { return saves.Snapshot1Click(SaveTarget::FrequencyResponse, false); }, false},
        {"snapshot writer fails",
         [&] { return QString::fromStdString((dir.Path() / "no" / "s.png").string()); },
         [&] { return saves.Snapshot1Click(SaveTarget::FrequencyResponse, false); }, false},
        {"snapshot of unknown kind", [&] { return QString::fromStdString(dir.File("s.tiff")); },
         [&] { return saves.Snapshot1Click(SaveTarget::FrequencyResponse, false); }, false},
    };
    // A measurement the user had already paused must stay paused, so in the second round the
    // command may not call SetPaused at all.
    for (bool startPaused : {false, true}) {
        for (const auto& c : cases) {
            paused = startPaused;
            pauseChanges = 0;
            messages.clear();
            answer = c.file();
            EXPECT_EQ(c.run(), c.ok) << c.what;
            EXPECT_EQ(paused, startPaused) << c.what;
            EXPECT_EQ(pauseChanges, startPaused ? 0 : 2) << c.what; // paused for the command, then resumed
            // A message is due exactly when a file was chosen and the command failed. Success and
            // cancelling are both silent.
            EXPECT_EQ(messages.isEmpty(), c.ok || answer.isEmpty()) << c.what;
            // A snapshot must give the chart back at its old size and with its updates on, also
            // after a cancel or a failed write.
            EXPECT_EQ(chart->size(), size) << c.what;
            EXPECT_TRUE(chart->updatesEnabled()) << c.what;
        }
    }
    // The failing cases rely on this folder being absent. A save that created it would succeed
    // where an error is expected.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "no"));
    // The second round overwrites the files of the first, so two entries remain.
    EXPECT_EQ(dir.EntryCount(), 2u); // a.frd and s.png, no temporary files
}

// The analysis thread calls into the window synchronously while its pass is still marked busy; a save
// that waited by spinning would never see the pass end.
TEST_F(Saves, ASaveWaitingOnABusyWorkerStillServesItsCalls) {
    const ChartSeries& fr = host.Series(ChartRole::FrequencyResponse, {100, 200}, {80, 81});
    sources.FastFR = &fr;
    // Belongs to this thread, so the worker's blocking call can run only when this thread handles
    // events, which here happens inside Save1Click.
    QObject windowSide;
    std::atomic<bool> served{false};
    // Set before the thread starts. Set later, it could overwrite the worker's false, and the save
    // would wait for a pass that is already over.
    busy = true;
    std::thread worker([&] {
        QMetaObject::invokeMethod(
            &windowSide, [&] { served = true; }, Qt::BlockingQueuedConnection);
        busy = false;
    });
    SaveTo("during.frd");
    const bool ok = saves.Save1Click();
    // The worker ends only after its call has been served, so join relies on the save having
    // handled events during its wait.
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(served);
    EXPECT_EQ(Written("during.frd").size(), 2u);
}

TEST_F(Saves, APassThatNeverEndsIsReportedNotWaitedForever) {
    // With a limit of 0 ms the wait runs out at once. The busy flag is never cleared here, so the
    // command has to give up, report it once and resume the measurement.
    saves.Host().WorkerWaitMs = 0;
    busy = true;
    SaveTo("never.frd");
    EXPECT_FALSE(saves.Save1Click());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(paused);
    EXPECT_FALSE(std::filesystem::exists(dir.File("never.frd")));
}

// Pages in a PDF file: "%PDF" and the number of its page objects.
int PdfPages(const std::string& bytes) {
    // -1 for something that is no PDF file keeps it apart from a PDF without pages, which gives 0.
    if (bytes.rfind("%PDF", 0) != 0) return -1;
    int pages = 0;
    // "/Type /Page" is also the start of "/Type /Pages", the node that lists the pages. Those hits
    // are skipped, so a file with one such node and one page counts 1 and not 2.
    for (std::size_t at = bytes.find("/Type /Page"); at != std::string::npos;
         at = bytes.find("/Type /Page", at + 1))
        if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pages;
    return pages;
}

// The first page of a PDF file is wider than high.
bool PdfLandscape(const std::string& bytes) {
    const std::size_t at = bytes.find("/MediaBox [0 0 ");
    if (at == std::string::npos) return false;
    double w = 0, h = 0;
    // 15 is the length of the search text, so the reading starts at the width and stops at the
    // closing bracket: "842 595]" gives 842 and 595, which is landscape. Text that is no number
    // gives 0 and so false.
    std::istringstream(bytes.substr(at + 15, 40)) >> w >> h;
    return w > h && h > 0;
}

TEST_F(Saves, PrintGraphAndPrintFormProducePages) {
    const ChartSeries& fr = host.Series(ChartRole::FrequencyResponse, {100, 200}, {80, 81});
    sources.FastFR = &fr;
    SaveTo("graph.pdf");
    ASSERT_TRUE(saves.Snapshot1Click(SaveTarget::FrequencyResponse, true)) << saves.LastError().toStdString();
    EXPECT_EQ(lastExtension, "pdf"); // the PDF printer asks for the job's file
    EXPECT_EQ(PdfPages(IoTestFolder::Read(dir.File("graph.pdf"))), 1);

    // Set only now: printing the graph above worked without a print dialog, while printing the
    // form asks for the printer first.
    saves.Host().AskPrinter = [](QPrinter&) { return true; };
    saves.Host().FormImage = [](bool) {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(Qt::gray);
        return img;
    };
    SaveTo("form.pdf");
    ASSERT_TRUE(saves.Print1Click());
    EXPECT_EQ(PdfPages(IoTestFolder::Read(dir.File("form.pdf"))), 1);
    EXPECT_FALSE(paused);
}

// A machine without a print queue: Print Graph says so and points to Printer Setup; there "PDF file"
// becomes the current printer, every job then asks for its own file (none replaces another's), and a
// failed job leaves the next one working.
TEST_F(Saves, WithoutAPrinterPdfFilesArePrintedEachToItsOwnFileAlsoAfterAFailure) {
    const ChartSeries& fr = host.Series(ChartRole::FrequencyResponse, {100, 200, 400}, {80, 81, 79});
    sources.FastFR = &fr;
    host.Axes(ChartRole::FrequencyResponse, 20, 20000, 40, 120);
    saves.Host().MakePrinter = [] { return std::make_unique<QPrinter>(QPrinter::HighResolution); };
    saves.Host().PrinterNames = [] { return QStringList(); };
    // Changes the output format only and leaves the orientation alone, so a landscape form can
    // only come from Printer Setup.
    saves.Host().AskPrinter = [](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat); // "Print to File (PDF)" in the print dialog, no name typed
        return true;
    };
    saves.Host().FormImage = [](bool) {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(Qt::gray);
        return img;
    };

    EXPECT_FALSE(saves.Snapshot1Click(SaveTarget::FrequencyResponse, true));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
              "No printer is available. Choose a printer or \"PDF file\" in File > Printer Setup.");
    EXPECT_TRUE(lastExtension.isEmpty()); // nothing asked
    EXPECT_FALSE(paused);

    bool setupCancelled = true;
    saves.Host().PrinterSetup = [&](QPrinter& p) {
        // Changes the printer before the answer is known, so in the cancelled round these settings
        // have to be dropped again, and PrintsToPdf must still be false.
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setPageOrientation(QPageLayout::Landscape);
        return !setupCancelled;
    };
    EXPECT_FALSE(saves.PrinterSetup1Click());
    EXPECT_FALSE(saves.PrintsToPdf());
    // The callback holds this flag by reference, so the same setup now confirms.
    setupCancelled = false;
    ASSERT_TRUE(saves.PrinterSetup1Click());
    EXPECT_TRUE(saves.PrintsToPdf());

    // A job whose file cannot be written fails and says so; the next jobs print.
    answer = QString::fromStdString((dir.Path() / "no such folder" / "graph.pdf").string());
    EXPECT_FALSE(saves.Snapshot1Click(SaveTarget::FrequencyResponse, true));
    EXPECT_EQ(saves.LastError(), "The PDF file could not be written: " + answer);
    // The form comes straight after the failed graph and the graph is then tried again, so both
    // kinds of job are shown to work after a failure.
    SaveTo("form.pdf");
    ASSERT_TRUE(saves.Print1Click()) << saves.LastError().toStdString();
    SaveTo("graph.pdf");
    ASSERT_TRUE(saves.Snapshot1Click(SaveTarget::FrequencyResponse, true)) << saves.LastError().toStdString();
    const std::string form = IoTestFolder::Read(dir.File("form.pdf"));
    const std::string graph = IoTestFolder::Read(dir.File("graph.pdf"));
    EXPECT_EQ(PdfPages(form), 1);
    EXPECT_EQ(PdfPages(graph), 1);
    // Had one job written to the other's file or repeated its output, the contents would be the
    // same.
    EXPECT_NE(form, graph);
    // Both on the page Printer Setup chose (landscape).
    EXPECT_TRUE(PdfLandscape(form));
    EXPECT_TRUE(PdfLandscape(graph));
    // Cancelling a job's file choice prints nothing and leaves the earlier files as they were.
    answer.clear();
    EXPECT_FALSE(saves.Snapshot1Click(SaveTarget::FrequencyResponse, true));
    EXPECT_FALSE(saves.Print1Click());
    EXPECT_EQ(IoTestFolder::Read(dir.File("form.pdf")), form);
    EXPECT_EQ(IoTestFolder::Read(dir.File("graph.pdf")), graph);
    EXPECT_FALSE(paused);
}

TEST_F(Saves, PrintFormAsksForTheLegendsOnlyWhenTheWindowShowsThemAndAfterThePrintDialog) {
    // It is not passed to saves by any call here, yet the question arrives in its boxes, so it has
    // to exist before the first Print1Click.
    test::RecordingPrompter prompter;
    bool printerConfirmed = true;
    saves.Host().AskPrinter = [&](QPrinter&) { return printerConfirmed; };
    SaveTo("form.pdf");
    int pictures = 0;
    bool legendsTaken = false;
    saves.Host().FormImage = [&](bool legends) {
        ++pictures;
        legendsTaken = legends;
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(Qt::gray);
        return img;
    };
    const struct {
        bool shows, confirm;
        BoxAnswer answer;
        std::size_t questions;
        int pictures;
        bool legends;
    } cases[] = {
        {true, true, IdYes, 1, 1, true},   // asked, yes: with the legend
        {true, true, IdNo, 1, 1, false},   // asked, no: without it
        {false, true, IdYes, 0, 1, false}, // no legends shown (another page, no overlays): not asked
        {true, false, IdYes, 0, 0, false}, // print dialog cancelled: neither asked nor taken
    };
    for (const auto& c : cases) {
        prompter.boxes.clear();
        // Yes is also queued for the cases that must not ask. There the count of boxes shows that
        // it was not used.
        prompter.answers = {c.answer};
        pictures = 0;
        // Reset for each case, since a cancelled print never calls FormImage and would otherwise
        // show the value of the case before.
        legendsTaken = false;
        saves.Host().FormHasLegends = [&] { return c.shows; };
        printerConfirmed = c.confirm;
        EXPECT_EQ(saves.Print1Click(), c.confirm);
        ASSERT_EQ(prompter.boxes.size(), c.questions);
        if (c.questions > 0) {
            EXPECT_EQ(prompter.boxes[0].text, "Do you want to include curve legends in the Print?");
            EXPECT_EQ(prompter.boxes[0].buttons, BoxButtons::YesNo);
        }
        EXPECT_EQ(pictures, c.pictures);
        EXPECT_EQ(legendsTaken, c.legends);
    }
}

TEST_F(Saves, TheLiveCurveSaveWritesTheResponseLayoutOnTheResponsePageOnly) {
    const ChartSeries& fr = host.Series(ChartRole::FrequencyResponse, {100, 200.5, 400}, {80, 81.256, 79});
    const ChartSeries& pr = host.Series(ChartRole::FrequencyResponse, {100, 400}, {-10.04, 170.25});
    sources.FastFR = &fr;
    sources.FastPR = &pr;
    // A marker path: saving to another folder must not change where the numbered saves go.
    saves.AutoInc.Folder = "/numbered";
    const std::string path = dir.File("AddedLiveCurve_1.frd");
    ASSERT_TRUE(saves.SaveLiveCurve(path)) << saves.LastError().toStdString();
    EXPECT_EQ(Written("AddedLiveCurve_1.frd"),
              (std::vector<std::string>{"100\t80\t-10", "200.5\t81.26\t0", "400\t79\t170.3"}));
    // Written compares lines without their ends, so the raw bytes are searched here. The first CR
    // LF must come right after the ten characters of the first row.
    EXPECT_EQ(IoTestFolder::Read(path).find("\r\n"), std::string("100\t80\t-10").size());
    // No dialog, the numbering folder untouched, the measurement running again.
    EXPECT_TRUE(lastExtension.isEmpty());
    EXPECT_EQ(saves.AutoInc.Folder, "/numbered");
    EXPECT_FALSE(paused);
    EXPECT_EQ(pauseChanges, 2);

    mode = 1; // another page: nothing
    EXPECT_FALSE(saves.SaveLiveCurve(dir.File("AddedLiveCurve_2.frd")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("AddedLiveCurve_2.frd")));
    // A pass in progress is waited for; one that never ends writes nothing.
    mode = 2;
    // Without a limit of 0 this would wait the normal time for a flag that nobody clears.
    saves.Host().WorkerWaitMs = 0;
    busy = true;
    EXPECT_FALSE(saves.SaveLiveCurve(dir.File("AddedLiveCurve_3.frd")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("AddedLiveCurve_3.frd")));
    EXPECT_FALSE(paused);
}

TEST_F(Saves, TheOptionsWindowChoosesTheImpulseChartAndTheLegends) {
    host.Series(ChartRole::FrequencyResponse, {100, 200}, {80, 81});
    // Five entries, so that a legend visibly changes the size of the picture.
    saves.Host().Legends = [] { return std::vector<SnapshotLegend>(5, SnapshotLegend{"curve", Qt::red, 1}); };
    bool askedLegends = false;
    SnapshotChoices answerChoices;
    // Records whether legends were offered and then answers with the choices of the current case.
    // The two flags in the middle are ignored.
    saves.Host().AskSnapshotOptions = [&](SnapshotChoices& c, bool, bool, bool legends) {
        askedLegends = legends;
        c = answerChoices;
        return true;
    };
    const struct {
        bool impulse, legends;
        QSize size;
    } cases[] = {{false, true, {720, 309}}, {false, false, {698, 400}}, {true, true, {698, 400}}};
    // The picture is 720 x 309 with legends and 698 x 400 without. The impulse chart stays at 698
    // x 400 even with legends chosen, so they go with the response only.
    for (const auto& c : cases) {
        answerChoices.ImpulseResponse = c.impulse;
        answerChoices.Legends = c.legends;
        SaveTo("o.png");
        ASSERT_TRUE(saves.Snapshot1Click(SaveTarget::Page, false));
        EXPECT_TRUE(askedLegends);
        // Loading the file also proves that it is a readable picture, because an image that fails
        // to load has the size 0 x 0.
        EXPECT_EQ(QImage(QString::fromStdString(dir.File("o.png"))).size(), c.size);
    }
    // Cancelled options: nothing asked further, nothing written.
    saves.Host().AskSnapshotOptions = [](SnapshotChoices&, bool, bool, bool) { return false; };
    SaveTo("cancel.png");
    EXPECT_FALSE(saves.Snapshot1Click(SaveTarget::Page, false));
    EXPECT_FALSE(std::filesystem::exists(dir.File("cancel.png")));
}

} // namespace
} // namespace kel
