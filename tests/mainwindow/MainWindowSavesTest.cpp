// The main window's save entries reach the save commands: the File menu's entries and a chart's
// right-click menu, writing what the page shows; the overlay legends in snapshots; "Print Form" with
// the window put away and back; the live-curve add writing through the save.
#include "mainwindow/MainWindowSaves.h"
#include "mainwindow/ReverbPage.h"

#include "curves/ColorSelForm.h"
#include "curves/MainSaves.h"
#include "curves/OverlayCurves.h"
#include "engine/analysis/ModePasses.h"
#include "engine/session/EngineFacade.h"
#include "engine/session/HeavyLiftingThread.h"
#include "io/IoTestFolder.h"
#include "io/TextFile.h"
#include "mainwindow/CurveColors.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/PageControls.h"
#include "mainwindow/QuietForm.h"
#include "mainwindow/SaveDialogs.h"
#include "mainwindow/SmallDialogs.h"
#include "widgets/ChartSeries.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"
#include "widgets/TestPrompter.h"
#include "windows/WindowTestHome.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <fstream>

namespace kel {
namespace {

class MainWindowSavesTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        WindowTestHome::SetUp();
        // No analysis pass is running: a save waits for a busy one, and a test that streamed before may
        // have stopped the worker in the middle of one.
        Worker().WorkerBusy.store(false);
        form = test::MakeQuietForm(engine_);
        saves = form->findChild<TMainSaves*>("MainSaves");
        ASSERT_NE(saves, nullptr);
        saves->Host().ChooseSaveFile = [this](const QString&, const QString&, const QString&,
                                              const QString&) { return answer; };
        saves->Host().ShowMessage = [this](const QString& m) { messages << m; };
        overlays = form->findChild<OverlayCurves*>("OverlayCurves");
        ASSERT_NE(overlays, nullptr);
        BuildLogFreqs700();
    }
    void TearDown() override {
        form.reset();
        WindowTestHome::TearDown();
    }
    QAction* FileEntry(const QString& caption) const {
        for (QAction* a : form->Menus().File1->actions())
            if (a->text() == caption) return a;
        return nullptr;
    }
    // Overlays added through the AddedCurves menu, one response file each.
    void AddOverlays(int n) {
        QStringList files;
        for (int i = 0; i < n; ++i) {
            const std::string path = dir.File("spk_" + std::to_string(10 * i) + ".frd");
            std::ofstream f(path);
            for (double hz = 20.0; hz <= 20000.0; hz *= 1.5) f << hz << "\t" << 80 + i << "\t0\n";
            files << QString::fromStdString(path);
        }
        overlays->Links().OpenFiles = [files](const QString&, const QString&, const QString&) {
            return files;
        };
        for (QAction* a : form->Menus().Curves1->actions())
            if (a->text() == "Add...") a->trigger();
        overlays->ColorForm()->hide();
        ASSERT_EQ(overlays->Store().AddedCurveCount, n);
    }
    // Answers the next modal dialog of type D once it is open.
    template <class D> void WhenOpen(std::function<void(D&)> answer) {
        auto* poll = new QTimer(form.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
            if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
                poll->deleteLater();
                poll->stop();
                answer(*d);
            }
        });
        poll->start(10);
    }

    EngineFacade engine_;
    std::unique_ptr<TEasyAnalyzerForm> form;
    TMainSaves* saves = nullptr;
    OverlayCurves* overlays = nullptr;
    test::IoTestFolder dir;
    QString answer;
    QStringList messages;
};

TEST_F(MainWindowSavesTest, FileMenuSavesThePageShown) {
    for (const char* caption : {"Snap", "Print Graph", "Print Form", "Printer Setup"})
        EXPECT_NE(FileEntry(caption), nullptr) << caption;
    // The entries sit above "Exit".
    EXPECT_EQ(form->Menus().File1->actions().back()->text(), "Exit");

    form->ShowPage(Page::Scope);
    form->Series(SeriesRole::Scope)->Replace(std::vector<double>{0, 1}, std::vector<double>{0.25, -0.5});
    answer = QString::fromStdString(dir.File("scope.txt"));
    form->Menus().Save2->trigger();
    std::vector<std::string> lines;
    std::string why;
    ASSERT_TRUE(ReadTextLines(dir.File("scope.txt"), lines, why)) << why;
    EXPECT_EQ(lines, (std::vector<std::string>{"Time[msec], Pressure[Pa]", "0  0.25", "1  -0.5"}));
    EXPECT_FALSE(form->LifeCycle().IsPaused.load());

    answer = QString::fromStdString(dir.File("scope.png"));
    FileEntry("Snap")->trigger();
    EXPECT_EQ(QImage(answer).size(), QSize(698, 400));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(MainWindowSavesTest, EtcFileNamesTheBandAsThePageShowsIt) {
    form->ShowPage(Page::RT60);
    form->RT60().rbETC->setChecked(true);
    form->Series(SeriesRole::Decay)->Replace(std::vector<double>{0, 1}, std::vector<double>{0, -3});
    TPageControls* pc = form->PageControls;
    ASSERT_NE(pc, nullptr);
    auto bandLine = [&](const std::string& file) {
        answer = QString::fromStdString(dir.File(file));
        form->Menus().Save2->trigger();
        std::vector<std::string> lines;
        std::string why;
        EXPECT_TRUE(ReadTextLines(dir.File(file), lines, why)) << why;
        return lines.size() == 6 ? lines[2] : std::string("(") + std::to_string(lines.size()) + " lines)";
    };
    // A band chosen with the limit sliders: the limits as their labels read.
    if (pc->cbFullBW->isChecked()) pc->cbFullBW->click();
    ASSERT_FALSE(pc->cbFullBW->isChecked());
    pc->tbLFLimit->setValue(pc->tbLFLimit->value() + 3);
    pc->tbHFLimit->setValue(pc->tbHFLimit->value() - 2);
    const std::string shown = (pc->lbLFLimit->text() + " to " + pc->lbHFLimit->text()).toStdString();
    EXPECT_NE(shown.find("Hz to "), std::string::npos);
    EXPECT_EQ(bandLine("band.eto"), shown);
    // Full bandwidth: the audio band, not the hidden band panel's limits.
    pc->cbFullBW->click();
    ASSERT_TRUE(pc->cbFullBW->isChecked());
    EXPECT_EQ(bandLine("full.eto"), "20Hz to 20kHz");
}

TEST_F(MainWindowSavesTest, ChartRightClickOffersTheSaves) {
    form->ShowPage(Page::Scope);
    form->resize(1000, 700);
    form->show();
    KChartView* chart = form->Chart(ChartRole::Scope);
    chart->BottomAxis().SetAutomatic(false);
    chart->LeftAxis().SetAutomatic(false);
    chart->BottomAxis().SetMinMax(0, 10);
    chart->LeftAxis().SetMinMax(-1, 1);
    const QPoint c = chart->ChartRect().center();
    std::unique_ptr<QMenu> menu = saves->BuildChartPopup(ChartRole::Scope, c.x(), c.y());
    ASSERT_TRUE(menu);
    QStringList names;
    for (QAction* a : menu->actions()) names << a->objectName();
    EXPECT_TRUE(names.contains("SavetoWAVfile1"));
    EXPECT_FALSE(names.contains("SaveTextAuto"));
}

TEST_F(MainWindowSavesTest, SnapshotOfTheResponsePageCarriesTheOverlayLegends) {
    form->ShowPage(Page::FResp);
    AddOverlays(5);
    bool legendsOffered = false;
    WhenOpen<TfrmSnapOptions>([&](TfrmSnapOptions& d) {
        legendsOffered = !d.cbShowLegends->isHidden() && d.cbShowLegends->isChecked();
        d.BitBtn1->click();
    });
    answer = QString::fromStdString(dir.File("legends.png"));
    FileEntry("Snap")->trigger();
    EXPECT_TRUE(legendsOffered);
    // Five legends: two rows of 20 pixels under the 269-pixel chart.
    EXPECT_EQ(QImage(answer).size(), QSize(720, 309));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// File > Printer Setup worked as a user works it: "PDF file" chosen in its window makes Print Graph ask
// for its own file and write the chart on one page there.
TEST_F(MainWindowSavesTest, PrinterSetupChoosesAPdfFileThatPrintGraphAsksFor) {
    form->ShowPage(Page::FResp);
    WhenOpen<TPrinterSetupForm>([](TPrinterSetupForm& d) {
        d.cbPrinter->setCurrentIndex(d.cbPrinter->findText("PDF file"));
        d.accept();
    });
    FileEntry("Printer Setup")->trigger();
    ASSERT_TRUE(saves->PrintsToPdf());
    WhenOpen<TfrmSnapOptions>([](TfrmSnapOptions& d) { d.BitBtn1->click(); });
    answer = QString::fromStdString(dir.File("graph.pdf"));
    FileEntry("Print Graph")->trigger();
    const std::string pdf = test::IoTestFolder::Read(dir.File("graph.pdf"));
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
    EXPECT_GT(pdf.size(), 2000u);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_FALSE(form->LifeCycle().IsPaused.load());
}

TEST_F(MainWindowSavesTest, PrintFormPutsTheWindowAwayAndBackWithTheLegendAsAnswered) {
    test::RecordingPrompter prompter;
    form->show();
    form->PageControl()->show();
    QApplication::processEvents();
    form->ShowPage(Page::FResp);
    AddOverlays(2);
    const std::string pdf = dir.File("form.pdf");
    // "Print to File (PDF)" with its file, as the print dialog chooses it.
    saves->Host().AskPrinter = [pdf](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    // The picture the print takes (the window takes it and is back before it is printed).
    QImage picture;
    const auto take = saves->Host().FormImage;
    saves->Host().FormImage = [&picture, take](bool legends) { return picture = take(legends); };
    QWidget* legend = overlays->LegendPaintBox();
    ASSERT_NE(legend, nullptr);

    const struct {
        bool maximised;
        BoxAnswer answer;
    } cases[] = {{false, IdYes}, {false, IdNo}, {true, IdYes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maximised ? "maximised" : "normal");
        form->showNormal();
        form->setGeometry(40, 50, 740, 590);
        if (c.maximised) form->showMaximized();
        QApplication::processEvents();
        ASSERT_TRUE(legend->isVisible());
        const QRect before = form->geometry(), normalBefore = form->normalGeometry();
        const QRect legendAt(legend->mapTo(form.get(), QPoint(0, 0)), legend->size());
        const QImage legendPicture = legend->grab().toImage().convertToFormat(QImage::Format_RGB32);

        prompter.answers = {c.answer};
        prompter.boxes.clear();
        int hides = 0, shows = 0;
        struct Watch : QObject {
            int &h, &s;
            Watch(int& h_, int& s_) : h(h_), s(s_) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Hide) ++h;
                if (e->type() == QEvent::Show) ++s;
                return false;
            }
        } watch(hides, shows);
        form->installEventFilter(&watch);
        std::filesystem::remove(pdf);
        ASSERT_TRUE(saves->Print1Click()) << saves->LastError().toStdString();
        QApplication::processEvents();
        form->removeEventFilter(&watch);
        ASSERT_EQ(prompter.boxes.size(), 1u);
        EXPECT_EQ(prompter.boxes[0].text, "Do you want to include curve legends in the Print?");
        EXPECT_EQ(test::IoTestFolder::Read(pdf).rfind("%PDF", 0), 0u);
        EXPECT_EQ(hides, 1);
        EXPECT_EQ(shows, 1);
        // Back as it was: place, size, maximised state, the legend beside the chart.
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->isMaximized(), c.maximised);
        // (Where a maximised window lands is the window system's business; its normal bounds are ours.)
        EXPECT_EQ(c.maximised ? form->normalGeometry() : form->geometry(),
                  c.maximised ? normalBefore : before);
        EXPECT_TRUE(legend->isVisible());
        // The picture shows the window at its normal size, with or without the legend as answered.
        EXPECT_EQ(picture.size(), QSize(740, 591));
        if (!c.maximised) {
            const QImage there = picture.copy(legendAt).convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(there == legendPicture, c.answer == IdYes);
        }
    }

    // Another page: no question, the window printed as it is.
    form->showNormal();
    form->ShowPage(Page::Scope);
    prompter.boxes.clear();
    ASSERT_TRUE(saves->Print1Click());
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(MainWindowSavesTest, AddLiveCurveWritesTheCurveAsTheSaveDoes) {
    form->ShowPage(Page::FResp);
    overlays->LiveCurveFolder = dir.File("");
    form->Series(SeriesRole::FRMagnitude)
        ->Replace(std::vector<double>{100, 200, 400}, std::vector<double>{80, 81.256, 79});
    form->Series(SeriesRole::FRPhase)
        ->Replace(std::vector<double>{100, 400}, std::vector<double>{-10.04, 170.25});
    for (QAction* a : form->Menus().Curves1->actions())
        if (a->text() == "Add LIVE curve") a->trigger();
    std::vector<std::string> lines;
    std::string why;
    ASSERT_TRUE(ReadTextLines(dir.File("AddedLiveCurve_1.frd"), lines, why)) << why;
    EXPECT_EQ(lines, (std::vector<std::string>{"100\t80\t-10", "200\t81.26\t0", "400\t79\t170.3"}));
    EXPECT_EQ(overlays->Store().AddedCurveCount, 1);
    EXPECT_FALSE(form->LifeCycle().IsPaused.load());
}

} // namespace
} // namespace kel
