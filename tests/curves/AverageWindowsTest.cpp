// The average's controls and windows as a user drives them: the hold button's presses, the weighted
// rows, the commands that load files and the response-tails window with its "ok" and its close box.

#include "curves/AverageCurveFeature.h"
#include "curves/AvgConfigForm.h"
#include "curves/FormSaveAvg.h"
#include "curves/HilbertConfig.h"
#include "curves/WindowTestHost.h"
#include "dsp/DataMath.h"
#include "dsp/Phase.h"
#include "dsp/RateConfig.h"
#include "engine/devices/CalStation.h"
#include "io/FrdFile.h"
#include "support/RecordingReporter.h"
#include "widgets/ChartSeries.h"
#include "widgets/ChartTestApp.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "widgets/TestPrompter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <functional>
#include <numbers>

namespace kel {
namespace {

// A press and release of a mouse button on a widget, as the user's click delivers them.
void Click(QWidget* w, Qt::MouseButton b = Qt::LeftButton) {
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), b, b, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), b, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// A page with the series and controls the feature governs.
struct Page : test::QtApp {
    Page() {
        live = &chart.AddSeries();
        livePhase = &chart.AddSeries();
        hold = &chart.AddSeries();
        links.Chart = &chart;
        links.Live = live;
        links.LivePhase = livePhase;
        links.Average = hold;
        links.cbShowPhase = &showPhase;
        links.rbAll = &all;
        links.LastAddedCurve = [this] { return overlay; };
        feature = std::make_unique<AverageCurveFeature>(host, links);
        feature->ChooseOpenFile = [this](const QString&, const QString& folder, const QString&) {
            folders.push_back(folder);
            return Next(opens);
        };
        feature->ChooseSaveFile = [this](const QString&, const QString&) {
            ++saveOffers;
            return Next(saves);
        };
    }
    static QString Next(std::deque<QString>& q) {
        if (q.empty()) return {};
        QString s = q.front();
        q.pop_front();
        return s;
    }
    void SetLive(int n, double db) {
        live->Clear();
        for (int i = 0; i < n; ++i) live->Add(20.0 * std::pow(1000.0, i / (n - 1.0)), db);
    }
    QString WriteFile(const QString& name, const std::vector<std::pair<double, double>>& points) {
        const QString path = dir.filePath(name);
        std::ofstream f(path.toStdString());
        f << "test curve\n";
        for (auto [fr, db] : points) f << fr << '\t' << db << "\t0\n";
        return path;
    }
    QString FlatFile(const QString& name, double db, int n = 60) {
        std::vector<std::pair<double, double>> pts;
        for (int i = 0; i < n; ++i) pts.emplace_back(10.0 * std::pow(3000.0, i / (n - 1.0)), db);
        return WriteFile(name, pts);
    }

    test::WindowTestHost host;
    KChartView chart;
    ChartSeries *live, *livePhase, *hold;
    QCheckBox showPhase;
    QRadioButton all;
    AveragePageLinks links;
    std::optional<CurvePoints> overlay;
    std::unique_ptr<AverageCurveFeature> feature;
    std::deque<QString> opens, saves;
    std::vector<QString> folders;
    int saveOffers = 0;
    QTemporaryDir dir;
    test::RecordingPrompter prompter;
    test::RecordingReporter reporter;
};

TEST(AverageWindows, HoldButtonPressesAverageTheLiveCurveAndTheLastOverlay) {
    Page p;
    p.showPhase.setChecked(true);
    p.SetLive(200, 80.0);
    Click(p.feature->btnHold(), Qt::LeftButton);
    EXPECT_EQ(p.feature->btnHold()->text(), "more Averages 1");
    EXPECT_TRUE(p.feature->btnClearHold()->isEnabled());
    EXPECT_TRUE(p.hold->Active());
    EXPECT_EQ(p.hold->Count(), 200u);
    EXPECT_FALSE(p.showPhase.isChecked()); // the live phase goes with an average

    // Right button with no overlay added: nothing happens.
    Click(p.feature->btnHold(), Qt::RightButton);
    EXPECT_EQ(p.feature->Hold().HoldCount, 1);
    // With an overlay 3 dB higher, then the live curve again: (80 + 83 + 80) in power.
    p.overlay = CurvePoints{{10, 100, 1000, 30000}, {83, 83, 83, 83}, {0, 0, 0, 0}};
    Click(p.feature->btnHold(), Qt::RightButton);
    Click(p.feature->btnHold(), Qt::LeftButton);
    EXPECT_EQ(p.feature->btnHold()->text(), "more Averages 3");
    for (double y : p.hold->YValues())
        EXPECT_NEAR(y, 80.0 + 10.0 * std::log10((2.0 + std::pow(10.0, 0.3)) / 3.0), 1e-6);

    // "Hide Main" hides the live curve, "clear Average" ends the average and shows it again.
    Click(p.feature->btnHideMain(), Qt::LeftButton);
    EXPECT_EQ(p.feature->btnHideMain()->text(), "Show Main");
    EXPECT_FALSE(p.live->Active());
    Click(p.feature->btnClearHold(), Qt::LeftButton);
    EXPECT_EQ(p.feature->btnHold()->text(), "new Average");
    EXPECT_FALSE(p.feature->btnClearHold()->isEnabled());
    EXPECT_FALSE(p.hold->Active());
    EXPECT_TRUE(p.live->Active());
    EXPECT_EQ(p.feature->btnHideMain()->text(), "Hide Main");
    EXPECT_TRUE(p.prompter.boxes.empty());
}

TEST(AverageWindows, WeightedRowsBuildTheAverageAndAskBeforeReplacingIt) {
    Page p;
    p.SetLive(200, 80.0);
    Click(p.feature->btnHold(), Qt::LeftButton); // a counted average exists
    TAvgConfigForm* form = p.feature->AvgConfigForm();
    p.host.Find("Load"); // the File entry exists
    p.feature->FilesintoAverage1Click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "Make Weighted Average curve from FRD files");

    // The first file over a counted average asks; "No" loads nothing.
    p.prompter.answers = {IdNo};
    p.opens = {p.FlatFile("eighty.frd", 80)};
    Click(form->LoadButton(0), Qt::LeftButton);
    ASSERT_EQ(p.prompter.boxes.size(), 1u);
    EXPECT_EQ(p.prompter.boxes[0].text, "Replace existing Average curve?  Are you SURE?");
    EXPECT_EQ(p.feature->Hold().HoldCount, 1);
    p.prompter.answers = {IdYes};
    Click(form->LoadButton(0), Qt::LeftButton);
    EXPECT_EQ(form->NameLabel(0)->text(), "eighty");
    EXPECT_EQ(form->WeightBox(0)->RealValue(), 10.0);
    p.opens = {p.FlatFile("ninety.frd", 90)};
    Click(form->LoadButton(1), Qt::LeftButton);
    EXPECT_EQ(p.prompter.boxes.size(), 2u);    // no question once a row holds a file
    EXPECT_EQ(p.folders.back(), p.dir.path()); // the dialog opens where the last file came from
    form->WeightBox(1)->SetRealValue(30.0);
    form->WeightBox(1)->EditReal()->DoValChange();
    EXPECT_EQ(p.feature->btnHold()->text(), "replace Average");
    ASSERT_GT(p.hold->Count(), 0u);
    EXPECT_NEAR(p.hold->YValue(p.hold->Count() / 2), 88.9, 0.05);

    // Cancelling a row's dialog keeps it.
    Click(form->LoadButton(1), Qt::LeftButton);
    EXPECT_EQ(form->NameLabel(1)->text(), "ninety");

    // Holding over the weighted average asks twice (replace, then clear the rows); "Yes" to both.
    p.prompter.answers = {IdYes, IdYes};
    Click(p.feature->btnHold(), Qt::LeftButton);
    ASSERT_EQ(p.prompter.boxes.size(), 4u);
    EXPECT_EQ(p.prompter.boxes[2].text, "Replace Weighted Average curve?  Are you SURE?");
    EXPECT_EQ(p.prompter.boxes[3].text, "Clear all files and weights?  Are you SURE?");
    EXPECT_EQ(p.feature->btnHold()->text(), "more Averages 1");
    EXPECT_TRUE(form->NameLabel(0)->text().isEmpty());
    EXPECT_NEAR(p.hold->YValue(0), 80.0, 1e-9);
}

TEST(AverageWindows, FilesLoadedIntoTheAverage) {
    Page p;
    // "Load To Avg Curve" with no live curve still gives a real average on the display grid.
    p.opens = {p.FlatFile("flat.frd", 77)};
    p.feature->LoadToAvgCurve1Click();
    EXPECT_EQ(p.feature->Hold().HoldCount, 1);
    ASSERT_GE(p.hold->Count(), 4u);
    EXPECT_TRUE(p.hold->Active());
    EXPECT_NEAR(p.hold->YValue(p.hold->Count() / 2), 77.0, 1e-6);
    // A file that does not load leaves the average.
    p.opens = {p.dir.filePath("missing.frd")};
    p.feature->LoadToAvgCurve1Click();
    EXPECT_NEAR(p.hold->YValue(p.hold->Count() / 2), 77.0, 1e-6);
    EXPECT_FALSE(p.reporter.Messages().empty());

    // "Load" takes the file's own points as a weighted average; falling frequencies fail the load.
    p.opens = {p.WriteFile("own.frd", {{100, 70}, {200, 71}, {400, 72}})};
    p.host.Find("Load")->trigger();
    EXPECT_EQ(p.feature->Hold().HoldCount, -1);
    ASSERT_EQ(p.hold->Count(), 3u);
    EXPECT_EQ(p.hold->XValue(2), 400.0);
    p.opens = {p.WriteFile("falling.frd", {{400, 70}, {200, 71}})};
    p.prompter.boxes.clear();
    p.feature->Load1Click();
    EXPECT_EQ(p.hold->Count(), 3u);
    ASSERT_EQ(p.prompter.boxes.size(), 1u);
    EXPECT_TRUE(p.prompter.boxes[0].text.startsWith("file load error -- falling\r\nline "))
        << p.prompter.boxes[0].text.toStdString();
    EXPECT_TRUE(p.prompter.boxes[0].text.endsWith("the frequency falls"));
}

// Both commands that read a file into the average take what the program writes and what other programs
// export alike: a station reference with its rate line, and a file that begins with a point at 0 Hz,
// which is left out with a word from either command.
TEST(AverageWindows, FileLoadAndLoadToAvgTakeTheSameFiles) {
    Page p;
    p.SetLive(200, 80.0); // the files lie within the live curve: Load To Avg leaves nothing out
    DataArray f, db, phase;
    for (int i = 0; i < 100; ++i) {
        f.push_back(20.0 * std::pow(1000.0, i / 99.0));
        db.push_back(77.0);
        phase.push_back(0.0);
    }
    const QString reference = p.dir.filePath("REF_HF.frd");
    ASSERT_TRUE(SaveFRDFile(f, db, phase, reference.toStdString(), {ReferenceRateLine(96000)}));
    DataArray f0{0.0}, db0{77.0}, phase0{0.0};
    f0.insert(f0.end(), f.begin(), f.end());
    db0.insert(db0.end(), db.begin(), db.end());
    phase0.insert(phase0.end(), phase.begin(), phase.end());
    const QString zeroHz = p.dir.filePath("export.frd");
    ASSERT_TRUE(SaveFRDFile(f0, db0, phase0, zeroHz.toStdString(), {"exported elsewhere"}));
    const QString note = "file loaded -- export\r\nline 2: a point at 0 Hz or below cannot be drawn on a "
                         "logarithmic frequency axis; the point was left out";

    const struct {
        const char* what;
        std::function<void()> load;
        int holdCount;
    } commands[] = {
        {"File > Load", [&] { p.host.Find("Load")->trigger(); }, -1},
        {"Load To Avg", [&] { p.feature->LoadToAvgCurve1Click(); }, 1},
    };
    for (const auto& c : commands) {
        for (const QString& file : {reference, zeroHz}) {
            SCOPED_TRACE(std::string(c.what) + " " + file.toStdString());
            if (p.feature->btnClearHold()->isEnabled()) Click(p.feature->btnClearHold());
            p.prompter.boxes.clear();
            p.reporter.messages.clear();
            p.opens = {file};
            c.load();
            EXPECT_EQ(p.feature->Hold().HoldCount, c.holdCount);
            ASSERT_GE(p.hold->Count(), 4u);
            EXPECT_NEAR(p.hold->YValue(p.hold->Count() / 2), 77.0, 1e-6);
            if (c.holdCount < 0) {
                EXPECT_EQ(p.hold->Count(), 100u) << "the file's own points, 0 Hz left out";
            }
            QStringList told;
            for (const auto& b : p.prompter.boxes) told << b.text;
            for (const std::string& m : p.reporter.messages) told << QString::fromStdString(m);
            EXPECT_EQ(told, file == zeroHz ? QStringList{note} : QStringList{});
        }
    }
}

// "Load To Avg Curve" onto a live curve that starts higher than the file (the short sweep's window):
// the average holds only the file's own range on the live axis, and the operator hears how much of the
// file was left out.
TEST(AverageWindows, LoadToAvgCurveKeepsTheFilesRangeAndSaysWhatIsLeftOut) {
    Page p;
    for (int i = 0; i < 307; ++i) p.live->Add(478.47366 * std::pow(39700 / 478.47366, i / 306.0), 80.0);
    std::vector<std::pair<double, double>> saved;
    for (int i = 0; i < 478; ++i) saved.emplace_back(20.25 * std::pow(19856.113 / 20.25, i / 477.0), 83.0);
    p.opens = {p.WriteFile("avg.frd", saved)};
    p.feature->LoadToAvgCurve1Click();
    EXPECT_EQ(p.feature->Hold().HoldCount, 1);
    ASSERT_GT(p.hold->Count(), 200u);
    EXPECT_GE(p.hold->XValues().front(), 478.47366);
    EXPECT_LE(p.hold->XValues().back(), 19856.113 * (1 + 1e-5));
    EXPECT_GT(p.hold->XValues().back(), 19000.0);
    for (double y : p.hold->YValues()) EXPECT_NEAR(y, 83.0, 1e-9);
    ASSERT_EQ(p.prompter.boxes.size(), 1u);
    EXPECT_EQ(p.prompter.boxes[0].text,
              "219 of the 478 points of avg.frd (20.25 Hz to 471.6 Hz) lie outside the "
              "live curve (478.5 Hz to 39.7 kHz) and are not in the average.");

    // A file wholly below the live curve changes nothing, and says so.
    p.opens = {p.WriteFile("low.frd", {{20, 70}, {100, 70}, {400, 70}})};
    p.feature->LoadToAvgCurve1Click();
    for (double y : p.hold->YValues()) EXPECT_NEAR(y, 83.0, 1e-9);
    ASSERT_EQ(p.prompter.boxes.size(), 2u);
    EXPECT_EQ(p.prompter.boxes[1].text, "3 of the 3 points of low.frd (20 Hz to 400 Hz) lie outside the live "
                                        "curve (478.5 Hz to 39.7 kHz): the average is left as it was.");
}

// A question answered "No" leaves the weighted average, its rows and the controls as they were.
TEST(AverageWindows, NoToAQuestionLeavesTheWeightedAverage) {
    struct Case {
        const char* what;
        std::function<QPushButton*(const AverageCurveFeature&)> button;
        std::deque<BoxAnswer> answers;
        bool cleared;
    };
    const Case cases[] = {
        {"clear Average, No", [](const AverageCurveFeature& f) { return f.btnClearHold(); }, {IdNo}, false},
        {"clear Average, Yes", [](const AverageCurveFeature& f) { return f.btnClearHold(); }, {IdYes}, true},
        {"hold, replace No",
         [](const AverageCurveFeature& f) -> QPushButton* { return f.btnHold(); },
         {IdNo},
         false},
        {"hold, replace Yes, clear the rows No",
         [](const AverageCurveFeature& f) -> QPushButton* { return f.btnHold(); },
         {IdYes, IdNo},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page p;
        p.SetLive(200, 80.0);
        p.opens = {p.FlatFile("eighty.frd", 80), p.FlatFile("ninety.frd", 90)};
        p.feature->LoadWeightedRow(0);
        p.feature->LoadWeightedRow(1);
        ASSERT_EQ(p.feature->Hold().HoldCount, -1);
        const auto before = p.hold->YValues();
        const DataArray y(before.begin(), before.end());
        p.prompter.answers = c.answers;
        Click(c.button(*p.feature), Qt::LeftButton);
        EXPECT_EQ(p.prompter.boxes.size(), c.answers.size());
        if (c.cleared) {
            EXPECT_EQ(p.feature->Hold().HoldCount, 0);
            EXPECT_FALSE(p.hold->Active());
            EXPECT_FALSE(p.feature->Weighted().AnyFile());
            continue;
        }
        EXPECT_EQ(p.feature->Hold().HoldCount, -1);
        EXPECT_TRUE(p.hold->Active());
        const auto after = p.hold->YValues();
        EXPECT_EQ(DataArray(after.begin(), after.end()), y);
        EXPECT_EQ(p.feature->btnHold()->text(), "replace Average");
        EXPECT_TRUE(p.feature->btnClearHold()->isEnabled());
        EXPECT_EQ(p.feature->AvgConfigForm()->NameLabel(0)->text(), "eighty");
        EXPECT_EQ(p.feature->AvgConfigForm()->NameLabel(1)->text(), "ninety");
    }
}

// ---- the response-tails window --------------------------------------------------------------

std::complex<double> HighPass(double f, double fc) {
    const std::complex<double> s(0.0, f / fc);
    return s * s / (s * s + std::numbers::sqrt2 * s + 1.0);
}

TEST(AverageWindows, TailsWindowOkGivesTheHighPassPhaseAndOnlyThenASave) {
    PublishSampleRate(48000);
    Page p;
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i <= 240; ++i) {
        const double f = 20.0 * std::pow(1000.0, i / 240.0);
        pts.emplace_back(f, 90.0 + 20.0 * std::log10(std::abs(HighPass(f, 80.0))));
    }
    const QString file = p.WriteFile("hp.frd", pts);
    THilbertConfig* w = p.feature->HilbertConfig();

    // Closed with its close box: the curve is untouched and no save is offered.
    p.opens = {file};
    QTimer::singleShot(0, w, [w] { w->close(); });
    p.feature->PhaseRestore1Click();
    EXPECT_EQ(p.saveOffers, 0);

    // Limits 30 Hz .. 15 kHz, 12 dB/octave below, flat above; "ok" then a save.
    const QString out = p.dir.filePath("hp_restored.frd");
    p.opens = {file};
    p.saves = {out};
    QTimer::singleShot(0, w, [w] {
        EXPECT_EQ(w->Graph()->Title(), "hp dB and Derived Phase");
        EXPECT_EQ(w->ersLowerF()->RealValue(), 20.0);
        w->ersLowerSlope()->SetRealValue(12.0);
        w->ersUpperSlope()->SetRealValue(5.0); // a positive upper slope becomes 0
        w->ersLowerSlopeValChange();
        EXPECT_EQ(w->ersUpperSlope()->RealValue(), 0.0);
        w->ersLowerF()->SetRealValue(30.0);
        w->ersUpperF()->SetRealValue(15000.0);
        w->ersLowerFValChange();
        ASSERT_TRUE(w->BitBtn1()->isEnabled());
        Click(w->BitBtn1(), Qt::LeftButton);
    });
    p.feature->PhaseRestore1Click();
    EXPECT_EQ(p.saveOffers, 1);
    const CurvePoints& c = w->Curve();
    double worst = 0.0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (c.Freq[i] < 30.0 || c.Freq[i] > 15000.0) continue;
        worst = std::max(worst, std::fabs(WrapDeg(c.Phase[i] - std::arg(HighPass(c.Freq[i], 80.0)) * 180.0 /
                                                                   std::numbers::pi)));
    }
    EXPECT_LT(worst, 5.0);
    QFile saved(out);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    EXPECT_GE(lines.size(), 241);
    EXPECT_TRUE(lines[0].startsWith("20  ")) << lines[0].toStdString();
}

// Whether the box's edit shows its whole text at the size it has: the text fits the contents the line
// edit's style leaves inside its frame and inner margins.
bool ShowsWholeValue(const TEditRealSpin& box) {
    const TEditReal& e = *box.EditReal();
    QStyleOptionFrame opt;
    opt.initFrom(&e);
    opt.rect = e.rect();
    opt.lineWidth = e.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &e);
    const QRect contents = e.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &e);
    const QMargins m = e.textMargins();
    return e.fontMetrics().horizontalAdvance(e.text()) <= contents.width() - m.left() - m.right() - 4;
}

// Boxes laid out at a fixed width show every value they can hold whole at the window's start size, the
// limits of the response tails read off a curve among them.
TEST(AverageWindows, FixedWidthNumberBoxesShowTheirWholeValue) {
    PublishSampleRate(48000);
    test::EnsureQtApp();
    THilbertConfig tails;
    TFormSaveAvg save;
    TAvgConfigForm weights;
    struct Case {
        const char* what;
        TEditRealSpin* box;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"lower tail limit", tails.ersLowerF(), {478.47366, 19856.113, 199999.99}},
        {"upper tail limit", tails.ersUpperF(), {19856.113, 1.2345678}},
        {"tail slope", tails.ersUpperSlope(), {-95.123456, 12.5}},
        {"tail delay", tails.ersDelayHP(), {-99999.123, 1.0e-5 * -1.2345678}},
        {"0 dB frequency", save.ersMaxFreq(), {19856.113, 478.47366}},
        {"weight", weights.WeightBox(0), {999.99999, 12.345678}},
    };
    for (QWidget* w : std::initializer_list<QWidget*>{&tails, &save, &weights}) w->show();
    QApplication::processEvents();
    for (const Case& c : cases)
        for (const double v : c.values) {
            c.box->SetRealValue(v);
            EXPECT_TRUE(ShowsWholeValue(*c.box))
                << c.what << ": \"" << c.box->EditReal()->text().toStdString() << "\" in "
                << c.box->EditReal()->width() << " px";
        }
}

TEST(AverageWindows, TailsWindowReadoutAndClickOnTheChart) {
    PublishSampleRate(48000);
    test::EnsureQtApp();
    THilbertConfig w;
    CurvePoints c;
    for (int i = 0; i < 50; ++i) {
        c.Freq.push_back(20.0 * std::pow(1000.0, i / 49.0));
        c.Mag.push_back(85.0);
        c.Phase.push_back(30.0);
    }
    w.SetCurve(c, "/tmp/flat.frd");
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.VerticalCentre(), 60);
    const QRect r = w.Graph()->ChartRect();
    const int x = w.Graph()->CalcXPosValue(1000.0);
    const int y = r.center().y();
    w.GraphMouseMove(x, y);
    EXPECT_TRUE(w.ReadoutHint()->isVisible());
    EXPECT_TRUE(w.ReadoutHint()->text().endsWith("Hz"));
    w.GraphMouseMove(r.left() - 50, y); // outside the axes
    EXPECT_FALSE(w.ReadoutHint()->isVisible());
    // A click on the chart sets the limit box that has the focus.
    w.activateWindow();
    w.ersLowerF()->EditReal()->setFocus();
    QApplication::processEvents();
    w.GraphMouseDown(w.Graph()->CalcXPosValue(100.0), y);
    EXPECT_NEAR(w.ersLowerF()->RealValue(), 100.0, 5.0);
    EXPECT_NEAR(w.Tails().LowF, w.ersLowerF()->RealValue(), 1e-9);
    EXPECT_EQ(w.ersUpperF()->RealValue(), c.Freq.back());
    // The loaded phase, inverted, on request.
    w.ShowOrigP()->setChecked(true);
    w.InvertOP()->setChecked(true);
    w.ShowOrigPClick();
    EXPECT_TRUE(w.InvertOP()->isVisible());
    w.close();
    EXPECT_EQ(w.Curve().Mag, c.Mag); // no "ok": unchanged
}

TEST(AverageWindows, SaveOptionsDialogAnswersOnlyOnOk) {
    Page p;
    TFormSaveAvg* d = p.feature->FormSaveAvg();
    EXPECT_EQ(d->windowTitle(), "Save Average Curve: options");
    AverageSaveOptions o; // no adjustment by default: the invert choice is hidden
    QTimer::singleShot(0, d, [d] {
        EXPECT_FALSE(d->rgInvert()->isVisible());
        Click(d->cbAdj0dB()); // checking shows it
        EXPECT_TRUE(d->rgInvert()->isVisible());
        d->ersMaxFreq()->SetRealValue(2000.0);
        d->InvertedItem()->click();
        d->btnOk()->click();
    });
    ASSERT_TRUE(p.feature->AskAverageOptions(o));
    EXPECT_TRUE(o.Adjust0dB);
    EXPECT_EQ(o.RefFreq, 2000.0);
    EXPECT_TRUE(o.Invert);
    // "Cancel" leaves the options as they were.
    const AverageSaveOptions before = o;
    QTimer::singleShot(0, d, [d] {
        Click(d->cbAdj0dB());
        d->btnCancel()->click();
    });
    EXPECT_FALSE(p.feature->AskAverageOptions(o));
    EXPECT_EQ(o.Adjust0dB, before.Adjust0dB);
    EXPECT_EQ(o.RefFreq, before.RefFreq);
}

TEST(AverageWindows, ResponseTailsHookLeavesTheArraysWithoutOk) {
    PublishSampleRate(48000);
    Page p;
    DataArray f, m, ph;
    for (int i = 0; i < 60; ++i) {
        f.push_back(20.0 * std::pow(1000.0, i / 59.0));
        m.push_back(80.0);
        ph.push_back(12.0);
    }
    const DataArray f0 = f, m0 = m, p0 = ph;
    THilbertConfig* w = p.feature->HilbertConfig();
    QTimer::singleShot(0, w, [w] { w->reject(); });
    EXPECT_FALSE(p.feature->RunResponseTails(f, m, ph, "flat.frd"));
    EXPECT_EQ(f, f0);
    EXPECT_EQ(m, m0);
    EXPECT_EQ(ph, p0);
    QTimer::singleShot(0, w, [w] { w->BitBtn1Click(); });
    EXPECT_TRUE(p.feature->RunResponseTails(f, m, ph, "flat.frd"));
    EXPECT_EQ(f, f0);
    EXPECT_EQ(ph, w->Curve().Phase); // the derived phase of the tailed curve
    EXPECT_NE(ph, p0);
}

} // namespace
} // namespace kel
