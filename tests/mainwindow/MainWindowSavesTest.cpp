// The main window's save entries reach the save commands: the File menu's entries and a chart's
// right-click menu, writing what the page shows.
#include "mainwindow/MainWindowSaves.h"

#include "curves/MainSaves.h"
#include "engine/analysis/ModePasses.h"
#include "engine/session/HeavyLiftingThread.h"
#include "io/IoTestFolder.h"
#include "io/TextFile.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/EngineFacade.h"
#include "mainwindow/QuietForm.h"
#include "widgets/ChartSeries.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"
#include "windows/WindowTestHome.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QRadioButton>

namespace kel {
namespace {

class MainWindowSavesTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        WindowTestHome::SetUp();
        // No analysis pass is running: a save waits for a busy one, and a test that streamed before may
        // have stopped the worker in the middle of one.
        WorkerBusy.store(false);
        form = test::MakeQuietForm(engine_);
        saves = form->findChild<TMainSaves*>("MainSaves");
        ASSERT_NE(saves, nullptr);
        saves->Host().ChooseSaveFile = [this](const QString&, const QString&, const QString&,
                                              const QString&) { return answer; };
        saves->Host().ShowMessage = [this](const QString& m) { messages << m; };
    }
    void TearDown() override {
        form.reset();
        IsPaused.store(false);
        WindowTestHome::TearDown();
    }
    QAction* FileEntry(const QString& caption) const {
        for (QAction* a : form->Menus().File1->actions())
            if (a->text() == caption) return a;
        return nullptr;
    }
    EngineFacade engine_;
    std::unique_ptr<TEasyAnalyzerForm> form;
    TMainSaves* saves = nullptr;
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
    EXPECT_FALSE(IsPaused.load());

    answer = QString::fromStdString(dir.File("scope.png"));
    FileEntry("Snap")->trigger();
    EXPECT_EQ(QImage(answer).size(), QSize(698, 400));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(MainWindowSavesTest, EtcFileNamesTheBandAsThePageShowsIt) {
    form->ShowPage(Page::RT60);
    form->RT60().rbETC->setChecked(true);
    form->Series(SeriesRole::Decay)->Replace(std::vector<double>{0, 1}, std::vector<double>{0, -3});
    const bool full = EtcFullBand.load();
    const double lo = BandLowFreq.load(), hi = BandHighFreq.load();
    EtcFullBand = false;
    BandLowFreq = 707.10678;
    BandHighFreq = 1414.2136;
    answer = QString::fromStdString(dir.File("band.eto"));
    form->Menus().Save2->trigger();
    EtcFullBand = full;
    BandLowFreq = lo;
    BandHighFreq = hi;
    std::vector<std::string> lines;
    std::string why;
    ASSERT_TRUE(ReadTextLines(dir.File("band.eto"), lines, why)) << why;
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "707.1Hz to 1414Hz");
}

TEST_F(MainWindowSavesTest, ChartRightClickOffersTheSaves) {
    form->ShowPage(Page::Scope);
    form->resize(1000, 700);
    form->show();
    KChartView* chart = form->Scope().chScope;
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

} // namespace
} // namespace kel
