// Overlay curves driven through the main window's menus and the properties dialog, as the user reaches
// them: the AddedCurves menu, its entries per curve, the dialog's controls, curve lists across a restart
// of the window, and the energy-time overlays of the Reverb/ETC page.
#include "mainwindow/OverlayCurvesHost.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/ReverbPage.h"

#include "curves/ColorSelForm.h"
#include "curves/OverlayCurves.h"
#include "engine/session/EngineFacade.h"
#include "io/CurveListFile.h"
#include "io/FrdFile.h"
#include "mainwindow/ChartControls.h"
#include "mainwindow/CurveColors.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/LivePages.h"
#include "mainwindow/MenuCommands.h"
#include "mainwindow/QuietForm.h"
#include "mainwindow/SmallDialogs.h"
#include "widgets/ChartSeries.h"
#include "widgets/ChartTestApp.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "widgets/TestPrompter.h"
#include "windows/WindowTestHome.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

namespace kel {
namespace {

class OverlayCurvesHostTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        WindowTestHome::SetUp();
        BuildLogFreqs700();
        OpenWindow();
    }
    void TearDown() override {
        form.reset();
        WindowTestHome::TearDown();
    }
    void OpenWindow() {
        form.reset();
        form = test::MakeQuietForm(engine_);
        overlays = form->findChild<OverlayCurves*>("OverlayCurves");
        ASSERT_NE(overlays, nullptr);
        // The file dialogs answer from the test.
        overlays->Links().OpenFiles = [this](const QString&, const QString& filter, const QString&) {
            filters.push_back(filter);
            ++openDialogs;
            return pick;
        };
        overlays->Links().OpenFile = [this](const QString&, const QString&, const QString&) {
            ++openDialogs;
            return pick.isEmpty() ? QString() : pick.first();
        };
        overlays->Links().AskFrequency = nullptr; // the level stays where it is
        overlays->Links().SaveFile = [this](const QString&, const QString&, const QString&) {
            return saveAs;
        };
    }
    // A small response file: a header line, then points from 20 Hz to 20 kHz at a level and phase.
    QString CurveFile(const std::string& name, double level = 80.0, double phase = 10.0) {
        const std::string path = folder + name;
        std::ofstream f(path);
        f << "measured " << name << "\n";
        for (double hz = 20.0; hz <= 20000.0; hz *= 1.5) f << hz << "\t" << level << "\t" << phase << "\n";
        return QString::fromStdString(path);
    }
    QAction* Entry(QMenu* menu, const QString& caption) {
        for (QAction* a : menu->actions())
            if (a->text() == caption) return a;
        return nullptr;
    }
    void Add(QStringList files) {
        pick = std::move(files);
        Entry(form->Menus().Curves1, "Add...")->trigger();
    }
    AddedCurveStore& Store() { return overlays->Store(); }

    EngineFacade engine_;
    std::unique_ptr<TEasyAnalyzerForm> form;
    OverlayCurves* overlays = nullptr;
    test::RecordingPrompter prompter;
    QStringList pick;
    QStringList filters;
    QString saveAs;
    int openDialogs = 0;
};

TEST_F(OverlayCurvesHostTest, AddThenPropertiesThenOkStepsThePaletteAndLabelsTheEntries) {
    EXPECT_EQ(form->Menus().Curves1->title(), "AddedCurves");
    // With no overlay the commands that need one are hidden.
    EXPECT_FALSE(overlays->removeAll1->isVisible());
    EXPECT_FALSE(overlays->saveList1->isVisible());
    const std::size_t seriesBefore = form->FResp().chFResp->SeriesCount();

    const std::int32_t proposed = form->CurvePalette().CurrentCurveColor();
    Add({CurveFile("woofer_30.frd")});
    TColorForm* dlg = overlays->ColorForm();
    ASSERT_TRUE(dlg->isVisible()); // a single file leaves the dialog open for the user
    EXPECT_EQ(dlg->windowTitle(), "curve filename: woofer_30");
    EXPECT_DOUBLE_EQ(dlg->ersOrder->RealValue(), 30.0); // angle taken from the name
    EXPECT_TRUE(dlg->lbPhaseIsZero->isHidden());
    EXPECT_EQ(dlg->CurveColor(), proposed);
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(form->CurvePalette().CurrentCurveColor(), CurveColors[1]) << "the kept colour is used up";

    ASSERT_EQ(Store().AddedCurveCount, 1);
    const TAddedCurve& c = Store().AddedCurves[0];
    EXPECT_EQ(c.AddedColor, proposed);
    EXPECT_DOUBLE_EQ(c.AddedOrder, 30.0);
    EXPECT_EQ(c.AddedNotes, "measured woofer_30.frd");
    EXPECT_EQ(form->FResp().chFResp->SeriesCount(), seriesBefore + 2);
    ASSERT_EQ(overlays->AddedListItems.size(), 1u);
    EXPECT_EQ(overlays->AddedListItems[0]->text(), "woofer_30 [30\u00b0]");
    EXPECT_EQ(overlays->AddedCurveMenuItems[0]->text(), "woofer_30");
    EXPECT_TRUE(overlays->removeAll1->isVisible());
    EXPECT_FALSE(overlays->LegendPaintBox()->isHidden());

    // Its entry opens the dialog again; another colour leaves the palette where it is, and the gain
    // moves the drawn curve at once.
    overlays->AddedListItems[0]->trigger();
    ASSERT_TRUE(dlg->isVisible());
    const double before = c.AddedSeries.Y.at(10);
    dlg->ersOffset->SetRealValue(5.0);
    dlg->ersOffset->NotifyValChange();
    EXPECT_NEAR(c.AddedSeries.Y.at(10), before + 5.0, 1e-9);
    QTest::mouseClick(dlg->ColorButtons[6], Qt::LeftButton);
    EXPECT_EQ(c.AddedColor, CurveColors[6]);
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    EXPECT_EQ(form->CurvePalette().CurrentCurveColor(), CurveColors[1]);
    EXPECT_EQ(overlays->AddedListItems[0]->text(), "[5dB]:woofer_30 [30\u00b0]");
    EXPECT_EQ(overlays->AddedCurveMenuItems[0]->text(), "[5dB]:woofer_30");
}

TEST_F(OverlayCurvesHostTest, TheLegendStandsBesideTheResponseChartWhileOverlaysExist) {
    form->show();
    form->PageControl()->show();
    QApplication::processEvents();
    const QWidget* legend = overlays->LegendPaintBox();
    EXPECT_FALSE(legend->isVisible());
    const int chartWidth = form->FResp().chFResp->width();
    Add({CurveFile("a.frd"), CurveFile("b.frd")});
    QApplication::processEvents();
    ASSERT_TRUE(legend->isVisible());
    EXPECT_LT(form->FResp().chFResp->width(), chartWidth);
    EXPECT_GE(legend->mapTo(form.get(), QPoint(0, 0)).x(),
              form->FResp().chFResp->mapTo(form.get(), QPoint(form->FResp().chFResp->width(), 0)).x());
    EXPECT_EQ(legend->height(), form->FResp().chFResp->height());
}

TEST_F(OverlayCurvesHostTest, FortyOneCurvesFitAndTheFortySecondIsRefused) {
    QStringList files;
    for (int i = 0; i < 40; ++i) files << CurveFile("c" + std::to_string(100 + i) + ".frd");
    Add(files);
    EXPECT_EQ(Store().AddedCurveCount, 40);
    EXPECT_FALSE(overlays->ColorForm()->isVisible()) << "several files are confirmed at once";
    EXPECT_TRUE(prompter.boxes.empty());

    // Three more: one fits, then the command stops.
    Add({CurveFile("x1.frd"), CurveFile("x2.frd"), CurveFile("x3.frd")});
    EXPECT_EQ(Store().AddedCurveCount, 41);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes.back().text,
              "All available curves are in use\r\nnot loaded: no free curve slot\r\nx2\r\nx3");
    EXPECT_EQ(overlays->AddedListItems.size(), 41u);

    // Full: refused before any dialog opens.
    const int dialogs = openDialogs;
    Add({CurveFile("x4.frd")});
    EXPECT_EQ(openDialogs, dialogs);
    EXPECT_EQ(prompter.boxes.back().text, "All available curves are already in use");

    // Hide All, then remove the middle one through its Remove entry.
    Entry(form->Menus().Curves1, "Hide All")->trigger();
    for (int s = 0; s < 41; ++s)
        EXPECT_FALSE(Store().AddedCurves[static_cast<std::size_t>(s)].AddedSeries.Active);
    overlays->AddedCurveMenuItems[20]->trigger();
    EXPECT_EQ(Store().AddedCurveCount, 40);
    EXPECT_EQ(Store().AddedCurves[20].AddedNames, folder + "c121.frd");
    EXPECT_EQ(overlays->AddedCurveMenuItems.size(), 40u);

    // Remove All asks; Yes clears, and the palette starts again.
    prompter.answers.push_back(IdYes);
    Entry(form->Menus().Curves1, "Remove All")->trigger();
    EXPECT_EQ(prompter.boxes.back().text, "All added curves will be cleared.  OK?");
    EXPECT_EQ(Store().AddedCurveCount, 0);
    EXPECT_EQ(form->CurvePalette().CurveColorIndex, 0);
    EXPECT_FALSE(overlays->removeAll1->isVisible());
    EXPECT_TRUE(overlays->LegendPaintBox()->isHidden());
}

TEST_F(OverlayCurvesHostTest, AListSavedLoadsTheSameOverlaysAfterTheWindowIsOpenedAgain) {
    Add({CurveFile("a.frd"), CurveFile("b_45.frd", 70.0), CurveFile("c.frd", 60.0)});
    ASSERT_EQ(Store().AddedCurveCount, 3);
    overlays->AddedListItems[1]->trigger();
    TColorForm* dlg = overlays->ColorForm();
    dlg->ersOffset->SetRealValue(-2.5);
    dlg->ersOffset->NotifyValChange();
    QTest::mouseClick(dlg->cbShowCurve, Qt::LeftButton); // hidden
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    struct Seen {
        std::string name;
        std::int32_t color;
        double offset, angle;
        bool shown;
        double y10;
    };
    auto seen = [this] {
        std::vector<Seen> v;
        for (int s = 0; s < Store().AddedCurveCount; ++s) {
            const TAddedCurve& c = Store().AddedCurves[static_cast<std::size_t>(s)];
            v.push_back({c.AddedNames, c.AddedColor, c.AddedOffset, c.AddedOrder, c.AddedShown,
                         c.AddedSeries.Y.at(10)});
        }
        return v;
    };
    const std::vector<Seen> saved = seen();
    EXPECT_FALSE(saved[1].shown);
    saveAs = QString::fromStdString(folder + "set.fil");
    Entry(form->Menus().Curves1, "Save Curve List")->trigger();

    OpenWindow();
    ASSERT_EQ(Store().AddedCurveCount, 0);
    pick = {saveAs};
    Entry(form->Menus().Curves1, "Load Curve List")->trigger();
    const std::vector<Seen> loaded = seen();
    ASSERT_EQ(loaded.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(loaded[i].name, saved[i].name);
        EXPECT_EQ(loaded[i].color, saved[i].color);
        EXPECT_DOUBLE_EQ(loaded[i].offset, saved[i].offset);
        EXPECT_DOUBLE_EQ(loaded[i].angle, saved[i].angle);
        EXPECT_EQ(loaded[i].shown, saved[i].shown);
        EXPECT_NEAR(loaded[i].y10, saved[i].y10, 1e-6) << "drawn at the same level";
    }
    EXPECT_EQ(overlays->AddedListItems[1]->text(), "[-2.5dB]:b_45 [45\u00b0]");
    EXPECT_TRUE(prompter.boxes.empty());
}

// A list whose curves are partly gone loads the rest and names every curve it left out in one box.
TEST_F(OverlayCurvesHostTest, AListWithCurvesGoneLoadsTheRestAndNamesEveryOneLeftOut) {
    Add({CurveFile("c1.frd"), CurveFile("c2.frd"), CurveFile("c3.frd"), CurveFile("c4.frd"),
         CurveFile("c5.frd")});
    ASSERT_EQ(Store().AddedCurveCount, 5);
    saveAs = QString::fromStdString(folder + "set.fil");
    Entry(form->Menus().Curves1, "Save Curve List")->trigger();
    std::filesystem::remove(folder + "c2.frd");
    std::filesystem::remove(folder + "c4.frd");
    std::ofstream(folder + "c5.frd") << "measured\n200\t80\t0\n100\t81\t0\n"; // damaged

    OpenWindow();
    prompter.boxes.clear();
    pick = {saveAs};
    Entry(form->Menus().Curves1, "Load Curve List")->trigger();
    ASSERT_EQ(Store().AddedCurveCount, 2);
    EXPECT_EQ(Store().AddedCurves[0].AddedNames, folder + "c1.frd");
    EXPECT_EQ(Store().AddedCurves[1].AddedNames, folder + "c3.frd");
    ASSERT_EQ(prompter.boxes.size(), 1u);
    const QString text = prompter.boxes[0].text;
    EXPECT_TRUE(text.startsWith("file load error! -- 3 files were not loaded:")) << text.toStdString();
    for (const std::string gone : {"c2", "c4"})
        EXPECT_TRUE(text.contains(QString::fromStdString(gone + ": not found: " + folder + gone + ".frd")))
            << text.toStdString();
    EXPECT_TRUE(text.contains("c5: line 3: the frequency falls")) << text.toStdString();

    // One curve gone alone is named as a single refused file is.
    for (const char* back : {"c2.frd", "c4.frd", "c5.frd"})
        std::ofstream(folder + back) << "measured\n100\t80\t0\n200\t81\t0\n";
    std::filesystem::remove(folder + "c1.frd");
    OpenWindow();
    prompter.boxes.clear();
    Entry(form->Menus().Curves1, "Load Curve List")->trigger();
    EXPECT_EQ(Store().AddedCurveCount, 4);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text.toStdString(),
              "file load error! -- c1\r\nnot found: " + folder + "c1.frd");
}

// An overlay's phase curve is drawn against the phase scale, which shows with it whether or not the
// live phase is shown, and goes with it.
TEST_F(OverlayCurvesHostTest, AnOverlaysPhaseAlwaysHasItsScale) {
    FrequencyResponsePage& fr = form->FResp();
    form->PageControl()->setCurrentIndex(static_cast<int>(Page::FResp));
    ASSERT_FALSE(fr.cbShowPhase->isChecked());
    const ChartAxis& scale = fr.chFResp->RightAxis();
    Add({CurveFile("a.frd"), CurveFile("b.frd")});
    EXPECT_FALSE(scale.Visible());
    overlays->AddedListItems[1]->trigger();
    TColorForm* dlg = overlays->ColorForm();
    QTest::mouseClick(dlg->cbShowPhase, Qt::LeftButton);
    ASSERT_TRUE(Store().AddedCurves[1].AddedPhaseSeries.Active);
    EXPECT_TRUE(scale.Visible()) << "shown with the overlay's phase";
    // Whatever else sets the scale (the live phase box on and off, a page change that refreshes the
    // averaging controls) keeps it while the overlay's phase is drawn.
    for (int i = 0; i < 2; ++i) QTest::mouseClick(fr.cbShowPhase, Qt::LeftButton);
    EXPECT_TRUE(scale.Visible()) << "after the live phase box";
    form->PageControl()->setCurrentIndex(static_cast<int>(Page::SPL));
    form->PageControl()->setCurrentIndex(static_cast<int>(Page::FResp));
    EXPECT_TRUE(scale.Visible()) << "after a page change";
    QTest::mouseClick(dlg->cbShowPhase, Qt::LeftButton);
    EXPECT_FALSE(scale.Visible()) << "gone with the overlay's phase";
}

TEST_F(OverlayCurvesHostTest, CancellingTheListDialogKeepsTheReferences) {
    Add({CurveFile("a.frd")});
    const QString ref = CurveFile("room.frd");
    pick = {ref};
    overlays->Sum2->trigger();
    ASSERT_TRUE(Store().Sum2.Checked);
    EXPECT_EQ(overlays->Sum2->text(), "Sum with room");
    EXPECT_TRUE(overlays->AdjDelay2->isVisible());
    pick.clear();
    Entry(form->Menus().Curves1, "Load Curve List")->trigger();
    EXPECT_TRUE(Store().Sum2.Checked);
    EXPECT_TRUE(overlays->Sum2->isChecked());
}

TEST_F(OverlayCurvesHostTest, AddingWorksOnItsOwnPageAndView) {
    // Frequency-response add on another page: nothing, not even the dialog.
    form->PageControl()->setCurrentIndex(static_cast<int>(Page::SPL));
    Add({CurveFile("a.frd")});
    EXPECT_EQ(openDialogs, 0);
    EXPECT_EQ(Store().AddedCurveCount, 0);

    const std::string eto = folder + "room.eto";
    {
        std::ofstream f(eto);
        f << "Kelvora ETC data ver1.0\nSmoothing = 1msec\nLow\nHigh\n0\t-1\n1\t-3\nnote\n2\t-6\n3\t-9\n";
    }
    form->PageControl()->setCurrentIndex(static_cast<int>(Page::RT60));
    form->RT60().rbRT60->setChecked(true);
    pick = {QString::fromStdString(eto)};
    overlays->AddEtc->trigger();
    EXPECT_EQ(Store().AddedEtcCount, 0) << "the RT60 view takes no energy-time overlay";
    form->RT60().rbETC->setChecked(true);
    const std::size_t before = form->RT60().chRT60->SeriesCount();
    overlays->AddEtc->trigger();
    ASSERT_EQ(Store().AddedEtcCount, 1);
    EXPECT_EQ(Store().AddedEtcCurves[0].Series.size(), 4u);
    EXPECT_EQ(form->RT60().chRT60->SeriesCount(), before + 1);
    TColorForm* dlg = overlays->ColorForm();
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->EtcMode());
    EXPECT_TRUE(dlg->ersOffset->isHidden());
    EXPECT_TRUE(dlg->btnSmooth->isHidden());
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    ASSERT_EQ(overlays->AddedEtcItems.size(), 1u);
    EXPECT_EQ(overlays->AddedEtcItems[0]->text(), "room");
    // The RT60 view hides the overlays; after an energy-time add the response add offers .frd only.
    form->RT60().rbRT60->setChecked(true);
    EXPECT_FALSE(Store().AddedEtcCurves[0].Series.Active);
    form->PageControl()->setCurrentIndex(static_cast<int>(Page::FResp));
    Add({CurveFile("b.frd")});
    EXPECT_EQ(filters.back(), "frequency response data file (*.frd)");
}

TEST_F(OverlayCurvesHostTest, LiveCurvesNeverOverwriteAnEarlierRunsFiles) {
    overlays->LiveCurveFolder = folder;
    { std::ofstream(folder + "AddedLiveCurve_1.frd") << "old\n20 1 0\n"; }
    for (int i = 0; i < 100; ++i) form->Series(SeriesRole::FRMagnitude)->Add(20.0 * (1.0 + i), 85.0);
    form->ShowPage(Page::FResp);
    Entry(form->Menus().Curves1, "Add LIVE curve")->trigger();
    ASSERT_EQ(Store().AddedCurveCount, 1);
    EXPECT_EQ(Store().AddedCurves[0].AddedNames, folder + "AddedLiveCurve_2.frd");
    EXPECT_FALSE(overlays->ColorForm()->isVisible());
    EXPECT_EQ(overlays->LiveCurveCounter, 3);
    std::ifstream old(folder + "AddedLiveCurve_1.frd");
    std::string first;
    std::getline(old, first);
    EXPECT_EQ(first, "old");
}

// The folder for live curves is asked for once: a cancelled choice says nothing, a folder that is not
// there says so, a folder adds the curve.
TEST_F(OverlayCurvesHostTest, ACancelledLiveCurveFolderSaysNothing) {
    struct Case {
        std::string chosen;
        std::size_t boxes;
        int added;
    };
    for (int i = 0; i < 100; ++i) form->Series(SeriesRole::FRMagnitude)->Add(20.0 * (1.0 + i), 85.0);
    form->ShowPage(Page::FResp);
    for (const Case& c : {Case{"", 0, 0}, Case{folder + "missing", 1, 0}, Case{folder, 0, 1}}) {
        overlays->LiveCurveFolder.clear();
        overlays->Links().PickFolder = [&c](const QString&) { return QString::fromStdString(c.chosen); };
        prompter.boxes.clear();
        Entry(form->Menus().Curves1, "Add LIVE curve")->trigger();
        EXPECT_EQ(prompter.boxes.size(), c.boxes) << "\"" << c.chosen << "\"";
        if (c.boxes > 0) {
            EXPECT_EQ(prompter.boxes.back().text.toStdString(),
                      "Directory does not exist (or none selected).\r\nCurve not added.");
        }
        EXPECT_EQ(Store().AddedCurveCount, c.added) << "\"" << c.chosen << "\"";
    }
}

TEST_F(OverlayCurvesHostTest, TheRangeBoxesCutTheCurveAndNeverCross) {
    Add({CurveFile("a.frd")});
    TColorForm* dlg = overlays->ColorForm();
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->cbAllFreqs->isChecked());
    QTest::mouseClick(dlg->cbAllFreqs, Qt::LeftButton);
    EXPECT_TRUE(dlg->ersMinFreq->Enabled());
    dlg->ersMinFreq->SetRealValue(100.0);
    dlg->ersMinFreq->NotifyValChange();
    dlg->ersMaxFreq->SetRealValue(5000.0);
    dlg->ersMaxFreq->NotifyValChange();
    const TAddedCurve& c = Store().AddedCurves[0];
    ASSERT_FALSE(c.AddedSeries.X.empty());
    EXPECT_GE(c.AddedSeries.X.front(), 100.0);
    EXPECT_LE(c.AddedSeries.X.back(), 5000.0);
    // A lower limit above the upper one stops at the upper one.
    dlg->ersMinFreq->SetRealValue(8000.0);
    dlg->ersMinFreq->NotifyValChange();
    EXPECT_DOUBLE_EQ(c.AddedMinFreq, 5000.0);
    EXPECT_LE(c.AddedMinFreq, c.AddedMaxFreq);
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    // Reopened with a narrow range, "All Frequencies" is off and the boxes are enabled.
    overlays->AddedListItems[0]->trigger();
    EXPECT_FALSE(dlg->cbAllFreqs->isChecked());
    EXPECT_TRUE(dlg->ersMaxFreq->Enabled());
}

TEST_F(OverlayCurvesHostTest, TheEditedCurveIsSavedAsModifiedAndSplicedWithTheOther) {
    Add({CurveFile("low.frd", 80.0), CurveFile("high.frd", 70.0)});
    overlays->AddedListItems[0]->trigger();
    TColorForm* dlg = overlays->ColorForm();
    EXPECT_TRUE(dlg->btnSaveSpliced->isEnabled()) << "exactly two overlays";
    dlg->ersOffset->SetRealValue(3.0);
    dlg->ersOffset->NotifyValChange();

    saveAs = QString::fromStdString(folder + "modified.frd");
    prompter.answers.push_back(IdNo); // no header text
    QTest::mouseClick(dlg->btnSaveMod, Qt::LeftButton);
    FrdCurve saved;
    std::string why;
    ASSERT_TRUE(ReadFrdCurve(saveAs.toStdString(), FrdDialect::FrdFile, saved, why)) << why;
    ASSERT_GT(saved.Mag.size(), 10u);
    EXPECT_NEAR(saved.Mag[saved.Mag.size() / 2], 83.0, 0.01) << "the offset is in the saved curve";

    saveAs = QString::fromStdString(folder + "spliced.frd");
    prompter.answers.push_back(IdNo);
    QTest::mouseClick(dlg->btnSaveSpliced, Qt::LeftButton);
    ASSERT_TRUE(ReadFrdCurve(saveAs.toStdString(), FrdDialect::FrdFile, saved, why)) << why;
    EXPECT_GT(saved.Freq.size(), 100u);

    // A third overlay: splicing is refused with its message.
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    Add({CurveFile("third.frd")});
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    overlays->AddedListItems[0]->trigger();
    EXPECT_FALSE(dlg->btnSaveSpliced->isEnabled());
}

// The factory's raw-header switch of the main window: "save as modified" then keeps the curve file's own
// first line as the only header, without the prefix the writer otherwise puts in front.
TEST_F(OverlayCurvesHostTest, RawHeaderSwitchKeepsTheFirstLineAsItIs) {
    auto* cmds = form->findChild<TMenuCommands*>("MenuCommands");
    ASSERT_NE(cmds, nullptr);
    Add({CurveFile("low.frd", 80.0), CurveFile("high.frd", 70.0)});
    overlays->AddedListItems[0]->trigger();
    TColorForm* dlg = overlays->ColorForm();
    auto firstLine = [&](bool raw, QPushButton* save) {
        cmds->RawHeaderMode = raw;
        saveAs = QString::fromStdString(folder + (raw ? "raw.frd" : "plain.frd"));
        overlays->Links().EditHeader = [](std::vector<std::string>& h) {
            h = {"from the editor"};
            return true;
        };
        prompter.answers.push_back(IdYes); // header text wanted
        QTest::mouseClick(save, Qt::LeftButton);
        std::ifstream f(saveAs.toStdString());
        std::string line;
        std::getline(f, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    };
    EXPECT_EQ(firstLine(false, dlg->btnSaveMod), "\"| from the editor");
    EXPECT_EQ(firstLine(true, dlg->btnSaveMod), "measured low.frd");
    // The spliced curve goes through the same writer: its edited header is written as typed.
    EXPECT_EQ(firstLine(false, dlg->btnSaveSpliced), "\"| from the editor");
    EXPECT_EQ(firstLine(true, dlg->btnSaveSpliced), "from the editor");
}

TEST_F(OverlayCurvesHostTest, ThickTracesWidenTheOverlays) {
    Add({CurveFile("a.frd"), CurveFile("b.frd")});
    KChartView& chart = *form->FResp().chFResp;
    // The overlays' magnitude traces are the last series but their phase traces.
    auto overlayWidth = [&] { return chart.Series(chart.SeriesCount() - 2).PenWidth(); };
    EXPECT_EQ(overlayWidth(), 1) << "thin at start";
    const int liveWidth = form->Series(SeriesRole::FRMagnitude)->PenWidth();
    form->Menus().Thicktraces1->trigger();
    EXPECT_EQ(overlayWidth(), 3);
    EXPECT_EQ(form->Series(SeriesRole::FRMagnitude)->PenWidth(), liveWidth)
        << "the overlays' entry leaves the live curve";
    form->Menus().Thicktraces1->trigger();
    EXPECT_EQ(overlayWidth(), 1);
    // A right-button press on the thick-line button does the same; the live curve's width stays.
    QToolButton* thickLine = form->ChartControls->ThickLine;
    QTest::mouseClick(thickLine, Qt::RightButton);
    EXPECT_EQ(overlayWidth(), 3);
    EXPECT_EQ(form->Series(SeriesRole::FRMagnitude)->PenWidth(), liveWidth);
}

TEST_F(OverlayCurvesHostTest, MainCurveReferencesCorrectTheLiveCurveAndNameTheAxis) {
    // A reference rising 10 dB per decade, 80 dB at 1 kHz, with zero phase.
    const std::string slope = folder + "slope.frd";
    {
        std::ofstream f(slope);
        for (double hz = 10.0; hz <= 40000.0; hz *= 1.1)
            f << hz << "\t" << 80.0 + 10.0 * std::log10(hz / 1000.0) << "\t0\n";
    }
    QMenu* math = form->Menus().Math1;
    ASSERT_NE(Entry(math, "Normalize (OFF)"), nullptr);
    pick = {QString::fromStdString(slope)};
    Entry(math, "Normalize (OFF)")
        ->trigger(); // the level stays at 1 kHz (the frequency dialog is not shown here)
    EXPECT_EQ(overlays->Normalize1->text(), "Norm @1kHz: slope");
    EXPECT_EQ(form->FResp().chFResp->BottomAxis().Title(), "Frequency Response (Normalized)-freq [Hz]");
    double mag = 90.0, ph = 0.0;
    EXPECT_TRUE(overlays->ApplyMainCurve(10000.0, mag, ph));
    EXPECT_NEAR(mag, 80.0, 0.05);
    mag = 90.0;
    EXPECT_TRUE(overlays->ApplyMainCurve(1000.0, mag, ph));
    EXPECT_NEAR(mag, 90.0, 0.05);
    // Beyond the reference's data (it ends below 40 kHz) the live point is not shown.
    EXPECT_FALSE(overlays->ApplyMainCurve(41000.0, mag, ph));
    EXPECT_FALSE(overlays->ApplyMainCurve(9.0, mag, ph));

    // Normalize off again (answer No), then a vector sum with a curve equal to the point: +6.02 dB.
    prompter.answers.push_back(IdNo);
    Entry(math, "Norm @1kHz: slope")->trigger();
    EXPECT_EQ(overlays->Normalize1->text(), "Normalize (OFF)");
    Entry(math, "Sum (OFF)")->trigger();
    EXPECT_EQ(overlays->Sum1->text(), "Sum with  slope");
    EXPECT_TRUE(overlays->AdjDelay1->isVisible());
    mag = 80.0 + 10.0 * std::log10(2.0);
    ph = 0.0;
    overlays->ApplyMainCurve(2000.0, mag, ph);
    EXPECT_NEAR(mag, 80.0 + 10.0 * std::log10(2.0) + 6.0206, 0.05);
    EXPECT_NEAR(ph, 0.0, 0.1);
    EXPECT_EQ(form->FResp().chFResp->BottomAxis().Title(), "Frequency Response (Sum)-freq [Hz]");

    // Flip asks no frequency here and is listed in the title; evaluation needs two overlays.
    Entry(math, "Flip (OFF)")->trigger();
    EXPECT_EQ(overlays->Flip1->text(), "Flip (ON)");
    EXPECT_EQ(form->FResp().chFResp->BottomAxis().Title(), "Frequency Response (FLIPPED, Sum)-freq [Hz]");
    Entry(math, "Evaluate within (OFF)")->trigger();
    ASSERT_FALSE(prompter.boxes.empty());
    EXPECT_EQ(prompter.boxes.back().text,
              "There must be at least two Added File curves selected (add using the Curves menu)");
    EXPECT_FALSE(overlays->Evaluatewithin1->isChecked());
}

TEST_F(OverlayCurvesHostTest, TheOffsetDialogKeepsTheSensitivityPart) {
    MainCurveOffsets& o = form->Offsets();
    o.SensOffsetDB = 6.0;
    o.MainOffset = 6.0;
    auto* offset = form->Menus().Math1->findChild<QAction*>("Offset1");
    ASSERT_NE(offset, nullptr);
    auto answer = [&o](double userDB) {
        QTimer::singleShot(0, [&o, userDB] {
            auto* d = qobject_cast<TfrmOffset*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_DOUBLE_EQ(d->ersOffsetdB->RealValue(), o.MainOffset - o.SensOffsetDB);
            d->ersOffsetdB->SetRealValue(userDB);
            d->btnOK->click();
        });
    };
    answer(2.0);
    offset->trigger();
    EXPECT_DOUBLE_EQ(o.MainOffset, 8.0);
    EXPECT_EQ(offset->text(), "Offset [8dB]");
    answer(2.0); // opened again and left as it shows: still 8 dB
    offset->trigger();
    EXPECT_DOUBLE_EQ(o.MainOffset, 8.0);
}

// ---- One rule for reading an overlay curve ------------------------------------------------------------

// Every file either is refused where it is first read (add or list), with a box that names it and says
// why, or loads from then on: no recomputation may later find it unreadable.
TEST_F(OverlayCurvesHostTest, AnOverlayIsRefusedWithItsReasonOrLoadsEverywhere) {
    auto write = [this](const std::string& name, const std::string& text) {
        std::ofstream(folder + name) << text;
        return QString::fromStdString(folder + name);
    };
    const struct {
        const char* file;
        std::string text;
        const char* reason; // nullptr: loads
    } cases[] = {
        {"one.frd", "measured\n100\t80\t0\n", "one data point"},
        {"zero.frd", "0\t80\t0\n100\t80\t0\n",
         "line 1: a point at 0 Hz or below cannot be drawn on a logarithmic frequency axis, which leaves "
         "only "
         "one data point"},
        {"falling.frd", "measured\n200\t80\t0\n100\t81\t0\n", "line 3: the frequency falls"},
        {"commas.frd", "measured\n100,5\t80,1\t0\n200,5\t80,2\t0\n", "line 2: decimal commas"},
        {"two.frd", "measured\n100\t80\t0\n200\t81\t0\n", nullptr},
    };
    std::vector<CurveListEntry> listed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = write(c.file, c.text);
        const std::size_t boxes = prompter.boxes.size();
        const int count = Store().AddedCurveCount;
        Add({path});
        if (overlays->ColorForm()->isVisible())
            QTest::mouseClick(overlays->ColorForm()->btnOK, Qt::LeftButton);
        // A recomputation of every overlay (as a smoothing change or a reference makes) reads them again.
        overlays->SmoothAll(1.0 / 6.0);
        if (c.reason == nullptr) {
            EXPECT_EQ(Store().AddedCurveCount, count + 1);
            EXPECT_EQ(prompter.boxes.size(), boxes) << prompter.boxes.back().text.toStdString();
        } else {
            EXPECT_EQ(Store().AddedCurveCount, count);
            ASSERT_EQ(prompter.boxes.size(), boxes + 1);
            const QString text = prompter.boxes.back().text;
            EXPECT_TRUE(text.startsWith("file load error!")) << text.toStdString();
            EXPECT_TRUE(text.contains(QFileInfo(path).completeBaseName())) << text.toStdString();
            EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        }
        CurveListEntry e;
        e.Path = path.toStdString();
        listed.push_back(e);
    }

    // The same files through a curve list: the same verdicts, the list goes on with the next entry, and
    // every refusal is named with its reason in one box, as the add names them.
    overlays->SmoothAll(0.0);
    prompter.answers.push_back(IdYes);
    Entry(form->Menus().Curves1, "Remove All")->trigger();
    const std::string list = folder + "all.fil";
    ASSERT_TRUE(SaveCurveListFile(list, listed));
    prompter.boxes.clear();
    pick = {QString::fromStdString(list)};
    Entry(form->Menus().Curves1, "Load Curve List")->trigger();
    ASSERT_EQ(Store().AddedCurveCount, 1);
    EXPECT_EQ(Store().AddedCurves[0].AddedNames, folder + "two.frd");
    ASSERT_EQ(prompter.boxes.size(), 1u);
    const QString text = prompter.boxes[0].text;
    EXPECT_TRUE(text.startsWith("file load error! -- 4 files were not loaded:")) << text.toStdString();
    const QStringList lines = text.split("\r\n");
    for (std::size_t i = 0; i < 4; ++i) {
        const QString name = QFileInfo(QString::fromStdString(listed[i].Path)).completeBaseName() + ": ";
        const auto line =
            std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(name); });
        ASSERT_NE(line, lines.end()) << text.toStdString();
        EXPECT_TRUE(line->contains(cases[i].reason)) << text.toStdString();
    }
    overlays->SmoothAll(1.0 / 6.0);
    EXPECT_EQ(prompter.boxes.size(), 1u);

    // A file spoilt after it was added: its last good curve stays and the box gives the reason.
    write("two.frd", "measured\n300\t80\t0\n100\t81\t0\n");
    overlays->SmoothAll(0.0);
    ASSERT_EQ(prompter.boxes.size(), 2u);
    EXPECT_TRUE(prompter.boxes.back().text.contains("two")) << prompter.boxes.back().text.toStdString();
    EXPECT_TRUE(prompter.boxes.back().text.contains("line 3: the frequency falls"));
    EXPECT_FALSE(Store().AddedCurves[0].AddedSeries.X.empty());
}

// A file that begins with a point at 0 Hz, as many exports do, loads without that point and with a word,
// whether added, named in a curve list or taken as a reference; a recomputation reads it again without a
// word.
TEST_F(OverlayCurvesHostTest, AFileThatBeginsAt0HzLoadsWithAWord) {
    const std::string path = folder + "export.frd";
    std::ofstream(path) << "measured elsewhere\n0\t80\t0\n100\t80\t0\n200\t81\t0\n";
    const QString note = "file loaded -- export\r\nline 2: a point at 0 Hz or below cannot be drawn on a "
                         "logarithmic frequency axis; the point was left out";
    const std::string list = folder + "export.fil";
    CurveListEntry entry;
    entry.Path = path;
    ASSERT_TRUE(SaveCurveListFile(list, {entry}));
    auto choose = [this](const std::string& file, QMenu* menu, const char* caption) {
        pick = {QString::fromStdString(file)};
        Entry(menu, caption)->trigger();
    };
    const struct {
        const char* what;
        std::function<void()> load;
        bool fresh; // the overlays removed first (the reference commands work on the one added before)
    } paths[] = {
        {"Add...", [&] { Add({QString::fromStdString(path)}); }, true},
        {"Load Curve List", [&] { choose(list, form->Menus().Curves1, "Load Curve List"); }, true},
        {"AddedCurves > Normalize", [&] { choose(path, form->Menus().Curves1, "Normalize (OFF)"); }, false},
        {"MainCurve > Normalize", [&] { choose(path, form->Menus().Math1, "Normalize (OFF)"); }, false},
    };
    for (const auto& c : paths) {
        SCOPED_TRACE(c.what);
        if (c.fresh && Store().AddedCurveCount > 0) {
            prompter.answers.push_back(IdYes);
            Entry(form->Menus().Curves1, "Remove All")->trigger();
        }
        prompter.boxes.clear();
        c.load();
        if (overlays->ColorForm()->isVisible())
            QTest::mouseClick(overlays->ColorForm()->btnOK, Qt::LeftButton);
        ASSERT_EQ(Store().AddedCurveCount, 1);
        ASSERT_EQ(prompter.boxes.size(), 1u);
        EXPECT_EQ(prompter.boxes[0].text, note);
        overlays->SmoothAll(1.0 / 6.0);
        EXPECT_EQ(prompter.boxes.size(), 1u);
    }
}

// Files chosen together: one that does not load stops none after it, and every refused file is named
// with its reason in one box, together with the files an add did not reach because the slots ran out;
// the same for response and energy-time overlays.
TEST_F(OverlayCurvesHostTest, FilesChosenTogetherAllLoadButTheRefusedWhichAreNamedInOneBox) {
    const std::string eto =
        "Kelvora ETC data ver1.0\nSmoothing = 1msec\nLow\nHigh\n0\t-1\n1\t-3\n2\t-6\n3\t-9\n";
    const struct {
        Page page;
        const char* ext;
        std::string good, bad;
        const char* reason;
    } kinds[] = {
        {Page::FResp, ".frd", "measured\n100\t80\t0\n200\t81\t0\n", "measured\n200\t80\t0\n100\t81\t0\n",
         "line 3: the frequency falls"},
        {Page::RT60, ".eto", eto, "Kelvora ETC data ver1.0\nSmoothing = 1msec\nLow\nHigh\n-1\t-1\n1\t-3\n",
         "the first time is below 0"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.ext);
        form->PageControl()->setCurrentIndex(static_cast<int>(k.page));
        if (k.page == Page::RT60) form->RT60().rbETC->setChecked(true);
        // Adds the files named (bad ones refused), as chosen together in the dialog.
        QStringList files;
        auto file = [&](const std::string& name, bool bad) {
            const std::string path = folder + name + k.ext;
            std::ofstream(path) << (bad ? k.bad : k.good);
            files << QString::fromStdString(path);
        };
        auto add = [&] {
            prompter.boxes.clear();
            pick = files;
            files.clear();
            if (k.page == Page::FResp)
                Entry(form->Menus().Curves1, "Add...")->trigger();
            else
                overlays->AddEtc->trigger();
        };
        auto count = [&] { return k.page == Page::FResp ? Store().AddedCurveCount : Store().AddedEtcCount; };
        for (int i = 1; i <= 7; ++i) file("t" + std::to_string(i), i == 3 || i == 6);
        add();
        EXPECT_EQ(count(), 5);
        ASSERT_EQ(prompter.boxes.size(), 1u);
        const QString text = prompter.boxes[0].text;
        EXPECT_TRUE(text.startsWith("file load error!")) << text.toStdString();
        for (const char* name : {"t3: ", "t6: "})
            EXPECT_TRUE(text.contains(QString(name) + k.reason)) << text.toStdString();
        EXPECT_FALSE(text.contains("t1")) << text.toStdString();
        EXPECT_FALSE(overlays->ColorForm()->isVisible());

        // An add that runs out of slots names the files it did not reach in the same box as the
        // refused one.
        const int slotCount = k.page == Page::FResp ? 41 : 11;
        for (int i = count(); i < slotCount - 1; ++i) file("f" + std::to_string(i), false);
        for (const char* name : {"bad", "last", "over1", "over2"}) file(name, name == std::string("bad"));
        add();
        EXPECT_EQ(count(), slotCount);
        ASSERT_EQ(prompter.boxes.size(), 1u);
        const QString full = prompter.boxes[0].text;
        EXPECT_TRUE(full.startsWith("All available curves are in use\r\nnot loaded: no free curve slot\r\n"
                                    "over1\r\nover2\r\n"))
            << full.toStdString();
        EXPECT_TRUE(full.contains(QString("bad\r\n") + k.reason)) << full.toStdString();
        EXPECT_FALSE(full.contains("last")) << full.toStdString();
    }
}

// A smoothed overlay shows and saves only the range its file covers, whatever the slot's range says.
TEST_F(OverlayCurvesHostTest, ASmoothedOverlayIsDrawnAndSavedOnlyWithinItsFile) {
    const std::string path = folder + "woofer.frd";
    {
        std::ofstream f(path);
        f << "measured\n";
        for (double hz = 20.0; hz < 20000.0; hz *= std::pow(2.0, 1.0 / 24.0))
            f << hz << "\t" << 80.0 + 3.0 * std::sin(std::log(hz)) << "\t0\n";
        f << "20000\t80\t0\n";
    }
    Add({QString::fromStdString(path)});
    TColorForm* dlg = overlays->ColorForm();
    ASSERT_TRUE(dlg->isVisible());
    dlg->SetCurveSmoothing(1.0 / 6.0);
    const TAddedCurve& c = Store().AddedCurves[0];
    ASSERT_FALSE(c.AddedSeries.X.empty());
    EXPECT_DOUBLE_EQ(c.AddedMinFreq, 1.0);
    EXPECT_DOUBLE_EQ(c.AddedSeries.X.front(), 20.0);
    EXPECT_DOUBLE_EQ(c.AddedSeries.X.back(), 20000.0);
    EXPECT_EQ(c.AddedSeries.size(), 500u) << "500 points for 20 Hz .. 20 kHz";
    const auto [lo, hi] = std::minmax_element(c.AddedSeries.Y.begin(), c.AddedSeries.Y.end());
    EXPECT_GT(*lo, 76.5) << "no invented dip";
    EXPECT_LT(*hi, 83.5);

    saveAs = QString::fromStdString(folder + "smoothed.frd");
    prompter.answers.push_back(IdNo);
    QTest::mouseClick(dlg->btnSaveMod, Qt::LeftButton);
    FrdCurve saved;
    std::string why;
    ASSERT_TRUE(ReadFrdCurve(saveAs.toStdString(), FrdDialect::FrdFile, saved, why)) << why;
    EXPECT_EQ(saved.Freq.front(), 20.0f);
    EXPECT_EQ(saved.Freq.back(), 20000.0f);
    std::size_t inner = 0;
    for (double f : LogFreqs700()) inner += f > 20.0 && f < 20000.0;
    EXPECT_EQ(saved.Freq.size(), inner + 2) << "on the display grid between the file's ends";

    // ERB smoothing keeps to the file's range as well.
    dlg->SetCurveSmoothing(1.0);
    ASSERT_FALSE(c.AddedSeries.X.empty());
    EXPECT_GE(c.AddedSeries.X.front(), 20.0);
    EXPECT_LE(c.AddedSeries.X.back(), 20000.0);
}

TEST_F(OverlayCurvesHostTest, ASplicedSaveLiesOnTheDisplayGrid) {
    auto write = [this](const std::string& name, double lo, double hi, double level) {
        std::ofstream f(folder + name);
        f << "measured\n";
        for (double hz = lo; hz < hi; hz *= std::pow(2.0, 1.0 / 12.0)) f << hz << "\t" << level << "\t0\n";
        f << hi << "\t" << level << "\t0\n";
        return QString::fromStdString(folder + name);
    };
    Add({write("low.frd", 20.0, 2000.0, 80.0), write("high.frd", 500.0, 20000.0, 70.0)});
    overlays->AddedListItems[0]->trigger();
    TColorForm* dlg = overlays->ColorForm();
    saveAs = QString::fromStdString(folder + "spliced.frd");
    prompter.answers.push_back(IdNo);
    QTest::mouseClick(dlg->btnSaveSpliced, Qt::LeftButton);
    FrdCurve saved;
    std::string why;
    ASSERT_TRUE(ReadFrdCurve(saveAs.toStdString(), FrdDialect::FrdFile, saved, why)) << why;
    ASSERT_GT(saved.Freq.size(), 2u);
    const double first = saved.Freq.front(), last = saved.Freq.back();
    EXPECT_LE(first, 20.0);
    EXPECT_GT(first, 19.0);
    EXPECT_LE(last, 20000.0);
    EXPECT_GT(last, 19000.0);
    std::size_t inner = 0;
    for (double f : LogFreqs700()) inner += f > first * 1.000001 && f < last / 1.000001;
    EXPECT_EQ(saved.Freq.size(), inner + 2);
    EXPECT_NEAR(saved.Mag[1], 80.0, 0.05);
    EXPECT_NEAR(saved.Mag[saved.Mag.size() - 2], 70.0, 0.05);
}

TEST(ColorFormAngle, TheNameEndsInTheAngle) {
    const struct {
        const char* name;
        std::optional<double> angle;
    } cases[] = {{"woofer_30", 30.0},         {"tweeter-45deg", -45.0}, {"x1.5", 1.5}, {"a1-b2", 2.0},
                 {"no digits", std::nullopt}, {"v1.2.3", std::nullopt}, {"s+10", 10.0}};
    for (const auto& c : cases) EXPECT_EQ(TColorForm::AngleFromName(c.name), c.angle) << c.name;
}

} // namespace
} // namespace kel
