// The equalizer designer's window as a user drives it: "Show Equalizer" with and without an average, the
// curves it draws, the DSP rate, the guided file choice, the exports and the search on its timer.

#include "curves/BiQuadControls.h"
#include "curves/AverageCurveFeature.h"
#include "curves/BQExportForm.h"
#include "curves/WindowTestHost.h"
#include "support/RecordingReporter.h"
#include "widgets/ChartSeries.h"
#include "widgets/ChartTestApp.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "widgets/TestPrompter.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <complex>
#include <csignal>
#include <deque>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>

namespace kel {
namespace {

// A peaking section's response in dB (the planted error of the simulated rig's loudspeaker).
double PeakDB(double f, double f0, double q, double gain, double fs = 48000.0) {
    const double A = std::pow(10.0, gain / 40.0), w0 = 2 * std::numbers::pi * f0 / fs;
    const double alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / fs);
    const auto h = (1 + alpha * A - 2 * c * z1 + (1 - alpha * A) * z1 * z1) /
                   (1 + alpha / A - 2 * c * z1 + (1 - alpha / A) * z1 * z1);
    return 20 * std::log10(std::abs(h));
}

struct Designer : test::QtApp {
    Designer() {
        hold = &chart.AddSeries();
        eqd = &chart.AddSeries();
        target = &chart.AddSeries();
        AveragePageLinks a;
        a.Chart = &chart;
        a.Average = hold;
        average = std::make_unique<AverageCurveFeature>(host, a);
        EqualizerLinks l;
        l.EQdCurve = eqd;
        l.EQTargetCurve = target;
        l.AskFileChoice = [this](const QString& q) {
            questions.push_back(q);
            return choices.empty() ? 2 : Pop(choices);
        };
        l.EditText = [this](const QString& caption, const QString& text) -> std::optional<QString> {
            editorCaptions.push_back(caption);
            editorTexts.push_back(text);
            if (edits.empty()) return std::nullopt;
            return Pop(edits);
        };
        form = std::make_unique<TBQForm>(host, *average, l);
        form->ChooseOpenFile = [this](const QString&) { return opens.empty() ? QString() : Pop(opens); };
        form->ChooseSaveFile = [this](const QString&) { return saves.empty() ? QString() : Pop(saves); };
        average->SetRefreshEqualizer([this] { form->AverageChanged(); });
    }
    template <class T> static T Pop(std::deque<T>& q) {
        T v = q.front();
        q.pop_front();
        return v;
    }
    // A loaded average: flat 85 dB with the planted +6 dB peak at 200 Hz, on n points from lo to hi.
    void LoadAverage(int n = 400, bool peak = true, double lo = 10.0, double hi = 22000.0) {
        CurvePoints c;
        for (int i = 0; i < n; ++i) {
            const double f = lo * std::pow(hi / lo, i / std::max(1.0, n - 1.0));
            c.Freq.push_back(f);
            c.Mag.push_back(85.0 + (peak ? PeakDB(f, 200.0, 2.0, 6.0) : 0.0));
            c.Phase.push_back(0.0);
        }
        average->Hold().SetWeightedAverage(c, {});
        hold->Replace(c.Freq, c.Mag);
        hold->SetActive(true);
        form->AverageChanged();
    }
    QString Write(const QString& name, const std::string& text) {
        const QString path = dir.filePath(name);
        std::ofstream(path.toStdString()) << text;
        return path;
    }
    static std::string Read(const QString& path) {
        std::ifstream f(path.toStdString());
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::vector<QString> Messages() const {
        std::vector<QString> m;
        for (const auto& b : prompter.boxes) m.push_back(b.text);
        for (const auto& r : reporter.messages) m.push_back(QString::fromStdString(r));
        return m;
    }
    void OpenDesigner() {
        form->ShowEqualizer1->trigger();
        ASSERT_TRUE(form->isVisible());
    }

    test::WindowTestHost host;
    KChartView chart;
    ChartSeries *hold, *eqd, *target;
    std::unique_ptr<AverageCurveFeature> average;
    std::unique_ptr<TBQForm> form;
    std::deque<int> choices;
    std::deque<QString> opens, saves, edits;
    std::vector<QString> questions, editorCaptions, editorTexts;
    QTemporaryDir dir;
    test::RecordingPrompter prompter;
    test::RecordingReporter reporter;
};

const QString kNoAverage =
    "Equalizer available ONLY when Average Curve is shown!\r\n(you can load an Average Curve "
    "from the \"File\"->\"Load To Avg Curve\" or \"Make Weighted Average\" menus)";

TEST(BiQuadControls, ShowEqualizerNeedsAnAverageOfThreePoints) {
    for (int points : {0, 2}) {
        Designer d;
        if (points > 0) d.LoadAverage(points);
        d.form->ShowEqualizer1->trigger();
        EXPECT_FALSE(d.form->isVisible()) << points;
        EXPECT_FALSE(d.form->ShowEqualizer1->isChecked());
        ASSERT_EQ(d.prompter.boxes.size(), 1u);
        EXPECT_EQ(d.prompter.boxes[0].text, kNoAverage);
    }
    Designer d;
    d.LoadAverage();
    EXPECT_EQ(d.form->windowTitle(), "Equalizer Configuration (operates on Average Curve)");
    d.form->ShowEqualizer1->trigger();
    EXPECT_TRUE(d.form->isVisible());
    EXPECT_TRUE(d.form->ShowEqualizer1->isChecked());
    EXPECT_TRUE(d.prompter.boxes.empty());
    EXPECT_TRUE(d.target->Active());
    EXPECT_EQ(d.target->Count(), 250u);
    d.form->ShowEqualizer1->trigger(); // toggles off
    EXPECT_FALSE(d.form->isVisible());
    EXPECT_FALSE(d.form->ShowEqualizer1->isChecked());
    EXPECT_FALSE(d.eqd->Active());
    EXPECT_FALSE(d.target->Active());
}

TEST(BiQuadControls, ClearAverageClosesTheDesignerAndClearsItsCurves) {
    Designer d;
    d.LoadAverage();
    d.OpenDesigner();
    d.form->GainEdits[0]->SetRealValue(-3);
    d.form->GainEdits[0]->NotifyValChange();
    ASSERT_GT(d.eqd->Count(), 0u);
    d.average->btnClearHoldClick();
    EXPECT_FALSE(d.form->isVisible());
    EXPECT_FALSE(d.form->ShowEqualizer1->isChecked());
    EXPECT_EQ(d.eqd->Count(), 0u);
    EXPECT_EQ(d.target->Count(), 0u);
}

TEST(BiQuadControls, DrawsTheEqualizedAverage) {
    Designer d;
    d.LoadAverage();
    d.OpenDesigner();
    d.form->btnAllByp->click();
    ASSERT_EQ(d.eqd->Count(), d.hold->Count());
    for (std::size_t i = 0; i < d.hold->Count(); ++i) EXPECT_EQ(d.eqd->YValues()[i], d.hold->YValues()[i]);
    EXPECT_FALSE(d.form->FreqEdits[0]->isVisibleTo(d.form.get()));

    // One PEQ at 100 Hz, -6 dB, Q 2: the dip.
    d.form->ModeGroups[0]->button(0)->click();
    for (auto [edit, v] :
         {std::pair{d.form->FreqEdits[0], 100.0}, {d.form->QEdits[0], 2.0}, {d.form->GainEdits[0], -6.0}}) {
        edit->SetRealValue(v);
        edit->NotifyValChange();
    }
    const auto x = d.eqd->XValues();
    const auto y = d.eqd->YValues();
    const std::size_t at = std::lower_bound(x.begin(), x.end(), 100.0) - x.begin();
    EXPECT_NEAR(y[at] - d.hold->YValues()[at], -6.0, 0.1);
    EXPECT_NEAR(y.back() - d.hold->YValues().back(), 0.0, 0.01);

    // The DSP rate: 96 kHz takes 40 kHz; back at 48 kHz a 30 kHz section becomes 20 kHz and is redrawn.
    d.form->ddboxSRChange(1);
    d.form->FreqEdits[0]->SetRealValue(30000);
    d.form->FreqEdits[0]->NotifyValChange();
    EXPECT_EQ(d.form->FreqEdits[0]->MaxValue(), 40000);
    d.form->ddboxSRChange(0);
    EXPECT_EQ(d.form->FreqEdits[0]->RealValue(), 20000);
    EXPECT_EQ(d.form->Model().SectionBiquads[0].Freq, 20000);
    EXPECT_NEAR(d.eqd->YValues()[at] - d.hold->YValues()[at], 0.0, 0.01); // the dip left 100 Hz
}

TEST(BiQuadControls, ExportsRefuseUnstableSectionsAndKeepOldFiles) {
    Designer d;
    d.LoadAverage();
    d.OpenDesigner();
    d.form->btnAllByp->click();
    d.form->ModeGroups[2]->button(0)->click();
    d.form->Model().Edits[2].Freq = 30000; // beyond what 48 kHz can design
    d.form->btnViewBQs->click();
    EXPECT_FALSE(d.form->BQExportForm->isVisible());
    ASSERT_FALSE(d.prompter.boxes.empty());
    EXPECT_EQ(d.prompter.boxes.back().text, "filter parameters aren't stable -- can't export");
    EXPECT_EQ(d.eqd->Count(), 0u);

    d.form->Model().SetFreq(2, 3000);
    d.form->btnViewBQs->click();
    EXPECT_TRUE(d.form->BQExportForm->isVisible());
    const QStringList lines = d.form->BQExportForm->Memo1->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 36);
    EXPECT_EQ(lines.mid(0, 6).join(' '), "biquad1, b0=1, b1=0, b2=0, a1=0, a2=0,");
    EXPECT_EQ(lines[12], "biquad3,");
    EXPECT_NE(lines[13], "b0=1,");

    // The ideal response file: 250 points from 20 to 700 Hz.
    const QString path = d.dir.filePath("ideal.frd");
    d.saves = {path};
    d.form->btnExportEQ->click();
    const std::string text = d.Read(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 252);
    EXPECT_EQ(text.substr(0, 44), "\" Kelvora generated EQ response setting file");
    EXPECT_NE(text.find("\r\n20\t"), std::string::npos);
    EXPECT_NE(text.find("\r\n700\t"), std::string::npos);

    // A save that fails (the disk fills after a few bytes) is reported and the old file stays.
    const QString old = d.Write("old.frd", "the old file");
    d.saves = {old};
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = limit;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    d.form->btnExportEQ->click();
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(d.Read(old), "the old file");
    EXPECT_TRUE(d.prompter.boxes.back().text.startsWith("file save error! -- "));
}

TEST(BiQuadControls, TargetFileChoiceFallsBackToSlope) {
    Designer d;
    d.LoadAverage();
    d.OpenDesigner();
    const QString headerOnly = d.Write("header.frd", "// Frequency[Hz]   Magnitude[dB]\n");
    const QString onePoint = d.Write("one.frd", "// target\n100 3\n");
    for (const QString& bad : {headerOnly, onePoint}) {
        d.choices = {1};
        d.opens = {bad};
        d.reporter.messages.clear();
        d.form->rbTargetFile->click();
        EXPECT_TRUE(d.form->rbTargetSlope->isChecked()) << bad.toStdString();
        ASSERT_EQ(d.reporter.messages.size(), 1u);
        EXPECT_EQ(d.reporter.messages[0].rfind("file load error! -- ", 0), 0u);
        EXPECT_FALSE(d.form->Model().TargetFromFile);
    }
    EXPECT_EQ(d.questions.back(), "\r\n\r\n\r\nWhat Target File do you want to use?");

    // "Create New File", then the editor cancelled: back on "Slope", nothing asked further.
    d.choices = {3};
    d.form->rbTargetFile->click();
    EXPECT_EQ(d.editorCaptions.back(), "(New File)");
    EXPECT_EQ(d.editorTexts.back(), "// Frequency[Hz]   Magnitude[dB]");
    EXPECT_TRUE(d.form->rbTargetSlope->isChecked());

    // "Create New File" filled in and saved: the target follows the file (a 2 dB/octave fall).
    const QString made = d.dir.filePath("made.frd");
    d.choices = {3};
    d.edits = {"// Frequency[Hz]   Magnitude[dB]\n10 0\n10240 -20\n"};
    d.saves = {made};
    d.form->rbTargetFile->click();
    EXPECT_TRUE(d.form->rbTargetFile->isChecked());
    EXPECT_EQ(d.form->stEQTarget->text(), "made.frd");
    const DataArray& t = d.form->Model().EqTargetDB;
    EXPECT_NEAR(t.front() - t.back(), 2.0 * std::log2(700.0 / 20.0), 0.05);

    // "Edit Existing File": the editor shows the file under its name; the edit is saved under a new name
    // and read back, and the old file stays as it was.
    const QString edited = d.dir.filePath("edited.frd");
    d.choices = {-1};
    d.opens = {made};
    d.edits = {"// flat\n10 0\n10240 0\n"};
    d.saves = {edited};
    d.form->OpenTargFileBtn->click();
    EXPECT_EQ(d.editorCaptions.back(), "made.frd");
    EXPECT_TRUE(d.editorTexts.back().contains("10240 -20"));
    EXPECT_EQ(d.form->stEQTarget->text(), "edited.frd");
    EXPECT_NEAR(t.front() - t.back(), 0.0, 1e-9);
    EXPECT_NE(d.Read(made).find("-20"), std::string::npos);

    // Cancel: the slope again.
    d.choices = {2};
    d.form->OpenTargFileBtn->click();
    EXPECT_TRUE(d.form->rbTargetSlope->isChecked());
    EXPECT_FALSE(d.form->Model().TargetFromFile);

    // The boost limits ask their own question and fall back to "Fixed".
    d.choices = {1};
    d.form->rbBoostFile->click();
    EXPECT_EQ(d.questions.back(), "\r\n\r\n\r\nWhat Gain Boost Limit File do you want to use?");
    EXPECT_TRUE(d.form->rbBoostFixed->isChecked());
    EXPECT_TRUE(d.form->pBoostFixed->isVisibleTo(d.form.get()));
}

// Switching the target (or the boost limits) to a file and back, again and again, keeps the window's
// size, and every new target clears the error the last search reached against the old one.
TEST(BiQuadControls, TargetChangesKeepTheWindowSizeAndClearTheError) {
    Designer d;
    d.LoadAverage();
    d.OpenDesigner();
    QCoreApplication::processEvents();
    const QSize size = d.form->size();
    const QString flat = d.Write("flat.frd", "// target\n10 0\n30000 0\n");
    for (int i = 0; i < 3; ++i) {
        d.choices = {1};
        d.opens = {flat};
        d.form->rbTargetFile->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(d.form->rbTargetFile->isChecked());
        EXPECT_EQ(d.form->size(), size) << "to the file, time " << i;
        d.form->rbTargetSlope->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(d.form->size(), size) << "back to the slope, time " << i;
        // A file choice given up falls back at once, for the target and for the boost limits.
        for (QRadioButton* file : {d.form->rbTargetFile, d.form->rbBoostFile}) {
            d.choices = {2};
            file->click();
            QCoreApplication::processEvents();
            EXPECT_FALSE(file->isChecked());
            EXPECT_EQ(d.form->size(), size)
                << file->parentWidget()->objectName().toStdString() << ", time " << i;
        }
    }

    d.form->btnAllAuto->click();
    const std::vector<std::function<void()>> changes{
        [&] { d.form->rbTargetSlope->click(); },
        [&] {
            d.form->ersTargetSlope->SetRealValue(-1.0);
            d.form->ersTargetSlope->NotifyValChange();
        },
        [&] {
            d.form->ersOptFStop->SetRealValue(1000.0);
            d.form->ersOptFStop->NotifyValChange();
        },
        [&] {
            d.choices = {1};
            d.opens = {flat};
            d.form->rbTargetFile->click();
        },
    };
    for (std::size_t k = 0; k < changes.size(); ++k) {
        d.form->btnInitAutoEQ->click();
        for (int i = 0; i < 3; ++i) d.form->Timer1Timer();
        d.form->btnStopOpt->click();
        ASSERT_FALSE(d.form->lbErrVal->text().isEmpty()) << k;
        changes[k]();
        EXPECT_TRUE(d.form->lbErrVal->text().isEmpty()) << k;
    }
}

// An average measured only from 478.5 Hz: the window says that the default band (20 to 700 Hz) reaches
// beyond it, and a band with no data at all exports nothing.
TEST(BiQuadControls, BandBeyondTheMeasuredCurveIsNamedAndNotExported) {
    Designer d;
    d.LoadAverage(307, false, 478.47366, 19856.113);
    d.OpenDesigner();
    EXPECT_TRUE(d.form->lbCoverage->isVisibleTo(d.form.get()));
    EXPECT_EQ(
        d.form->lbCoverage->text(),
        "The band reaches beyond the measured curve (478.5 Hz to 19.86 kHz): nothing is corrected below "
        "478.5 Hz.");
    // The target stands at the measured 85 dB, over the data only.
    ASSERT_GT(d.target->Count(), 3u);
    EXPECT_GE(d.target->XValues()[0], 478.0);
    for (double y : d.target->YValues()) EXPECT_NEAR(y, 85.0, 1e-6);

    // From 5 to 6 Hz: nothing is written, and the operator is told why.
    d.form->ersOptFStart->SetRealValue(5.0);
    d.form->ersOptFStart->NotifyValChange();
    d.form->ersOptFStop->SetRealValue(6.0);
    d.form->ersOptFStop->NotifyValChange();
    const QString path = d.dir.filePath("ideal.frd");
    d.saves = {path};
    d.form->btnExportEQ->click();
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_FALSE(d.prompter.boxes.empty());
    EXPECT_EQ(d.prompter.boxes.back().text,
              "The band lies outside the measured curve (478.5 Hz to 19.86 kHz): nothing to correct.");
    EXPECT_EQ(d.form->lbCoverage->text(), d.prompter.boxes.back().text);
    EXPECT_EQ(d.target->Count(), 0u);

    // Back over the data: the note goes, and the export is whole again.
    d.form->ersOptFStop->SetRealValue(700.0);
    d.form->ersOptFStop->NotifyValChange();
    d.form->ersOptFStart->SetRealValue(500.0);
    d.form->ersOptFStart->NotifyValChange();
    EXPECT_FALSE(d.form->lbCoverage->isVisibleTo(d.form.get()));
    d.saves = {path};
    d.form->btnExportEQ->click();
    const std::string text = d.Read(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 252);
}

// The search on its timer: the window stays usable, stopping leaves what is drawn and exported equal to
// the values shown.
TEST(BiQuadControls, SearchRunsOnTheTimerAndStopsOnTheShownValues) {
    Designer d;
    d.LoadAverage();
    d.OpenDesigner();
    d.form->btnAllMan->click();
    d.form->btnInitAutoEQ->click();
    ASSERT_EQ(d.prompter.boxes.size(), 1u);
    EXPECT_EQ(d.prompter.boxes[0].text, "No sections selected for optimization!");
    EXPECT_FALSE(d.form->Timer1->isActive());

    d.form->btnAllAuto->click();
    EXPECT_TRUE(d.form->chbAutoEQ->isChecked());
    EXPECT_TRUE(d.form->ersMaxPer->isVisibleTo(d.form.get()));
    d.form->btnInitAutoEQ->click();
    EXPECT_TRUE(d.form->Timer1->isActive());
    EXPECT_EQ(d.form->Timer1->interval(), 250);
    EXPECT_FALSE(d.form->GroupBoxes[0]->isEnabled());
    EXPECT_FALSE(d.form->btnViewBQs->isEnabled());
    EXPECT_TRUE(d.form->btnStopOpt->isVisibleTo(d.form.get()));
    const double start = d.form->lbErrVal->text().toDouble();
    for (int i = 0; i < 40; ++i) d.form->Timer1Timer();
    EXPECT_LT(d.form->lbErrVal->text().toDouble(), 0.1 * start);
    d.form->btnStopOpt->click();
    EXPECT_FALSE(d.form->Timer1->isActive());
    // Closing the designer while it searches stops the search and leaves its curves hidden.
    d.form->btnInitAutoEQ->click();
    ASSERT_TRUE(d.form->Timer1->isActive());
    d.form->ShowEqualizer1->trigger();
    EXPECT_FALSE(d.form->Timer1->isActive());
    EXPECT_FALSE(d.eqd->Active());
    d.form->ShowEqualizer1->trigger();
    EXPECT_TRUE(d.form->btnViewBQs->isEnabled());
    d.form->btnViewBQs->click();
    const QStringList lines = d.form->BQExportForm->Memo1->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 36);
    for (int n = 0; n < EqSectionCount; ++n) {
        TBiquadExt want;
        want.FilterType = kBiquadPeaking;
        want.Freq = d.form->FreqEdits[n]->RealValue();
        want.Q = d.form->QEdits[n]->RealValue();
        want.GainDB = d.form->GainEdits[n]->RealValue();
        ASSERT_TRUE(DesignBiquadAtRate(want, 48000.0));
        EXPECT_NEAR(lines[n * 6 + 1].mid(3).chopped(1).toDouble(), static_cast<double>(want.B0), 1e-15);
        EXPECT_NEAR(lines[n * 6 + 4].mid(3).chopped(1).toDouble(), static_cast<double>(want.A1n), 1e-15);
    }
}

} // namespace
} // namespace kel
