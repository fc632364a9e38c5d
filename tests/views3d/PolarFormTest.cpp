// The polar window over real overlay curves: its entry, the redraw on curve changes, the messages,
// buttons, resizing, snapshots and print.
#include "views3d/PolarForm.h"

#include "curves/ColorSelForm.h"
#include "curves/OverlayCurves.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/ResultStore.h"
#include "features/FeatureHost.h"
#include "views3d/PolarFixtures.h"
#include "widgets/ChartTestApp.h"
#include "widgets/EditReal.h"
#include "widgets/TestPrompter.h"
#include "widgets/TitleEdit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <memory>

#include <unistd.h>

namespace kel {
namespace {

// Runs the event loop for about Ms milliseconds, or until Done.
template <typename F> bool WaitFor(F Done, int Ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) {
        if (Done()) return true;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return Done();
}

class PolarHost : public FeatureHost {
public:
    KChartView* Chart(ChartRole) const override { return nullptr; }
    const ResultStore& Results() const override { return results_; }
    IniFile Settings() const override { return IniFile(std::filesystem::path()); }
    QAction* AddMenuAction(MenuRole menu, const QString& caption, std::function<void()> onTrigger) override {
        auto* a = new QAction(caption, &owner_);
        QObject::connect(a, &QAction::triggered, [f = std::move(onTrigger)] { f(); });
        menus.push_back(menu);
        actions.push_back(a);
        return a;
    }
    void AddWindow(QWidget* w) override { windows.push_back(w); }
    void SetRunning(bool run) override { pauses += run ? 0 : 1; }

    std::vector<MenuRole> menus;
    std::vector<QAction*> actions;
    std::vector<QWidget*> windows;
    int pauses = 0;

private:
    ResultStore results_;
    QObject owner_;
};

class PolarWindow : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        UpdateRate([](RateConfig& c) { c.MaxFreqB = 40000.0; });
        parent_ = std::make_unique<QWidget>();
        overlays_ = std::make_unique<OverlayCurves>(OverlayLinks{}, parent_.get());
        form_ = std::make_unique<TPolarForm>(host_, *overlays_);
    }
    void TearDown() override {
        form_.reset();
        overlays_.reset();
        parent_.reset();
        UpdateRate([](RateConfig& c) { c.MaxFreqB = 40000.0; });
    }
    // Adds overlay curves at these angles (flat levels, 1 dB lower per curve) as the properties would.
    void AddCurves(std::initializer_list<double> angles) {
        AddedCurveStore& st = overlays_->Store();
        for (double a : angles) {
            test::FakeCurveSource one;
            one.AddFlat(a, -static_cast<double>(st.AddedCurveCount));
            CurvePoints pts{one.entries[0].freqs, one.entries[0].levels,
                            DataArray(one.entries[0].freqs.size(), 0.0)};
            const int s = st.AddCurve("/tmp/curve" + std::to_string(st.AddedCurveCount) + ".frd", pts, 0);
            ASSERT_GE(s, 0);
            TAddedCurve& c = st.AddedCurves[static_cast<std::size_t>(s)];
            c.AddedSeries.X = pts.Freq;
            c.AddedSeries.Y = pts.Mag;
            c.AddedOrder = a;
        }
        overlays_->Refresh();
    }
    void OpenFromMenu() {
        ASSERT_EQ(host_.actions.size(), 2u);
        host_.actions[0]->trigger();
        QApplication::processEvents();
    }
    QToolButton* Button(const char* name) { return form_->findChild<QToolButton*>(name); }

    test::RecordingPrompter prompter_;
    PolarHost host_;
    std::unique_ptr<QWidget> parent_;
    std::unique_ptr<OverlayCurves> overlays_;
    std::unique_ptr<TPolarForm> form_;
};

TEST_F(PolarWindow, OpensFromThePlotMenuAndFollowsCurveChanges) {
    // "Polar Plot" and "Compression".
    ASSERT_EQ(host_.menus, (std::vector<MenuRole>{MenuRole::Plot3D, MenuRole::Plot3D}));
    ASSERT_EQ(host_.windows.size(), 1u);
    AddCurves({0, 15, 30, 45});
    OpenFromMenu();
    ASSERT_TRUE(form_->isVisible());
    EXPECT_EQ(form_->windowTitle(), "Polar Frequency Response");
    EXPECT_EQ(host_.pauses, 1);
    EXPECT_TRUE(prompter_.boxes.empty());
    EXPECT_EQ(form_->LastPicture.Status, PolarStatus::Ok);
    EXPECT_TRUE(form_->LastPicture.Mirrored);
    EXPECT_TRUE(form_->PolarViewActive);
    const PolarLayout L = form_->Layout();
    EXPECT_EQ(form_->PlotBitmap().size(), QSize(L.W, L.H));

    // The perspective view and its rotation steps.
    form_->PolarType1->trigger();
    EXPECT_TRUE(form_->Settings.Perspective);
    EXPECT_TRUE(Button("btnRotCCW")->isVisibleTo(form_.get()));
    EXPECT_FALSE(Button("sbAngleCollapse")->isVisibleTo(form_.get()));
    form_->Settings.Rotation = 180.0;
    Button("btnRotCCW")->click();
    EXPECT_DOUBLE_EQ(form_->Settings.Rotation, -165.0);
    Button("btnRotCW")->click();
    EXPECT_DOUBLE_EQ(form_->Settings.Rotation, -180.0);
    form_->PolarType1->trigger();

    // A curve removed while the window is open redraws it; with two left it blanks and says why.
    overlays_->Remove1Click(3);
    QApplication::processEvents();
    EXPECT_EQ(form_->LastPicture.Status, PolarStatus::Ok);
    overlays_->Remove1Click(2);
    QApplication::processEvents();
    EXPECT_EQ(form_->LastPicture.Status, PolarStatus::TooFewCurves);
    const QImage& bmp = form_->PlotBitmap();
    EXPECT_EQ(bmp.pixel(bmp.width() / 2, bmp.height() / 2), 0xFFFFFFFFu);
    EXPECT_TRUE(prompter_.boxes.empty()); // told in the window, not by a box

    // Closed, it no longer follows the curves.
    form_->close();
    EXPECT_FALSE(form_->PolarViewActive);
    AddCurves({60, 75});
    QApplication::processEvents();
    EXPECT_EQ(form_->LastPicture.Status, PolarStatus::TooFewCurves);
}

// The overlay commands that change curves tell the views, and a burst of them redraws the window once.
TEST_F(PolarWindow, EveryOverlayChangeIsFollowed) {
    AddCurves({0, 15, 30, 45});
    OpenFromMenu();
    int notices = 0;
    QObject::connect(overlays_.get(), &OverlayCurves::CurvesChanged, [&] { ++notices; });
    TColorForm* props = overlays_->ColorForm();
    props->Slot = 1;
    props->ersOrder->SetRealValue(-15.0);
    props->btnOKClick(); // properties OK with a new angle
    EXPECT_GE(notices, 1);
    EXPECT_TRUE(form_->LastPicture.Mirrored) << "not redrawn yet: the redraw is queued";
    QApplication::processEvents();
    EXPECT_FALSE(form_->LastPicture.Mirrored) << "angles now on both sides";
    const int before = notices;
    overlays_->SmoothAll(1.0 / 6.0);
    EXPECT_GT(notices, before);
    overlays_->removeAll1Click(false); // the maths reset
    EXPECT_GT(notices, before + 1);
    QApplication::processEvents();
    EXPECT_EQ(form_->LastPicture.Status, PolarStatus::Ok);
}

TEST_F(PolarWindow, TooFewCurvesOrAnglesAreRefused) {
    AddCurves({0, 30});
    OpenFromMenu();
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_EQ(prompter_.boxes[0].text,
              "For Polar display, must have 3 or more added curves with different angles assigned!");
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(host_.pauses, 0);

    AddCurves({30});
    OpenFromMenu();
    ASSERT_EQ(prompter_.boxes.size(), 2u);
    EXPECT_EQ(prompter_.boxes[1].text,
              "For Polar plotting:\r\nThere must be at least three \"added\" curves with different assigned "
              "angles\r\nGo to the \"Curves\" menu and assign angles to each curve");
    EXPECT_TRUE(form_->PolarTooFewCurves);
    // Nothing is redrawn while the message stands; the window puts itself away 100 ms after it, by
    // its own timer (how soon that fires depends on the machine, so the test reads the timer).
    form_->Redraw();
    EXPECT_EQ(prompter_.boxes.size(), 2u);
    auto* away = form_->findChild<QTimer*>("Timer1");
    ASSERT_NE(away, nullptr);
    EXPECT_TRUE(away->isActive());
    EXPECT_TRUE(away->isSingleShot());
    EXPECT_EQ(away->interval(), 100);
    EXPECT_TRUE(form_->PolarTooFewCurves);
    EXPECT_TRUE(WaitFor([&] { return !form_->isVisible(); }, 10000));
    EXPECT_FALSE(form_->PolarTooFewCurves);
}

TEST_F(PolarWindow, ButtonsKeepTheirLimitsAndTheWindowItsSize) {
    AddCurves({-20, 0, 20});
    OpenFromMenu();
    form_->Settings.StartFreq = 700;
    Button("sbStartFreqUp")->click();
    EXPECT_DOUBLE_EQ(form_->Settings.StartFreq, 1000);
    Button("sbStopFreqUp")->click(); // 50000 is refused
    EXPECT_DOUBLE_EQ(CurrentRate()->MaxFreqB, 40000);
    Button("sbStopFreqDown")->click();
    EXPECT_DOUBLE_EQ(CurrentRate()->MaxFreqB, 30000);
    EXPECT_DOUBLE_EQ(form_->Settings.MaxFreq, 30000);
    form_->Settings.StartFreq = 5;
    Button("sbStartFreqDown")->click(); // 4 is refused
    EXPECT_DOUBLE_EQ(form_->Settings.StartFreq, 5);

    for (int i = 0; i < 8; ++i) Button("sbAngleCollapse")->click();
    EXPECT_EQ(form_->Settings.AngleSpan, 360);
    for (int i = 0; i < 8; ++i) Button("sbAngleExpand")->click();
    EXPECT_EQ(form_->Settings.AngleSpan, 90);
    for (int i = 0; i < 8; ++i) Button("sbDBExpand")->click();
    EXPECT_EQ(form_->Settings.DBRange, 30);
    for (int i = 0; i < 8; ++i) Button("sbDBCollapse")->click();
    EXPECT_EQ(form_->Settings.DBRange, 5);

    form_->High1->trigger();
    EXPECT_DOUBLE_EQ(form_->Settings.Density, 2.0);
    form_->Contours1->trigger();
    EXPECT_TRUE(form_->Settings.Contours);

    form_->resize(300, 300);
    QApplication::processEvents();
    EXPECT_GE(form_->width(), 420);
    EXPECT_GE(form_->height(), 420);
}

TEST_F(PolarWindow, TitleDialogSetsTheTitleWhateverClosesIt) {
    AddCurves({0, 15, 30});
    OpenFromMenu();
    for (bool accept : {true, false}) {
        const QString typed = accept ? "Woofer A" : "Woofer B";
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TTitleEditForm*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->stInstruction->text(), "Enter the Title to display on this plot:");
            EXPECT_EQ(d->windowTitle(), "Polar Frequency Response: Title");
            d->Edit1->setText(typed);
            if (accept)
                d->accept();
            else
                d->reject();
        });
        form_->Title1->trigger();
        EXPECT_EQ(form_->PolarTitle, typed);
    }
}

TEST_F(PolarWindow, SnapshotsInEveryKindAndPrint) {
    AddCurves({0, 15, 30, 45});
    OpenFromMenu();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QSize box = form_->PaintBox()->size();
    for (const char* ext : {"png", "jpg", "jpeg", "bmp", "svg", "pdf"}) {
        SCOPED_TRACE(ext);
        const QString name = dir.filePath(QString("polar.") + ext);
        QString why;
        ASSERT_TRUE(form_->SaveSnapshot(name, why)) << why.toStdString();
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        if (QString(ext) == "svg") {
            EXPECT_TRUE(bytes.contains("<svg"));
        } else if (QString(ext) == "pdf") {
            EXPECT_TRUE(bytes.startsWith("%PDF"));
        } else {
            const QImage img = QImage::fromData(bytes);
            ASSERT_FALSE(img.isNull());
            EXPECT_EQ(img.size(), box);
            // The plot's centre row (0 degrees) is red, in every kind within the JPEG's error.
            const PolarLayout L = form_->Layout();
            const QColor c(img.pixel(L.X0 + 1 + L.W / 2, L.Y0 + 1 + L.H / 2));
            EXPECT_GT(c.red(), 230);
            EXPECT_LT(c.green(), 30);
        }
    }
    // Only the six pictures: no temporary file stays behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 6);

    // A kind it cannot write, or a folder that is not there: a reason, and an existing file untouched.
    const QString keep = dir.filePath("keep.wmf");
    {
        QFile f(keep);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QString why;
    EXPECT_FALSE(form_->SaveSnapshot(keep, why));
    EXPECT_FALSE(why.isEmpty());
    QFile k(keep);
    ASSERT_TRUE(k.open(QIODevice::ReadOnly));
    EXPECT_EQ(k.readAll(), QByteArray("old"));
    EXPECT_FALSE(form_->SaveSnapshot(dir.filePath("missing/polar.png"), why));
    // A folder that cannot be written (root writes anywhere, so only as an ordinary user).
    if (geteuid() != 0) {
        const QString ro = dir.filePath("ro");
        ASSERT_TRUE(QDir().mkdir(ro));
        const QString old = ro + "/old.png";
        ASSERT_TRUE(QFile::copy(dir.filePath("polar.png"), old));
        const QByteArray before = [&] {
            QFile f(old);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(form_->SaveSnapshot(old, why));
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The menu's snapshot reports a failure in a box.
    form_->ChooseSnapshotFile = [&] { return dir.filePath("missing/x.png"); };
    form_->Snapshot1Click();
    ASSERT_FALSE(prompter_.boxes.empty());
    EXPECT_TRUE(prompter_.boxes.back().text.contains("missing"));

    // Print to a PDF printer.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("print.pdf"));
    EXPECT_TRUE(form_->PrintTo(printer));
    QFile pdf(dir.filePath("print.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
}

// A compression set of n levels 3 dB apart on 100 points; the top level falls Short dB short.
CompressionFileSet MakeCompressionSet(int n, double PowerRef, double Short = 1.0) {
    CompressionFileSet c;
    c.Set.resize(2);
    for (int i = 0; i < 100; ++i) c.Set[0].push_back(20.0 * std::pow(1000.0, i / 99.0));
    c.Set[1].push_back(PowerRef);
    for (int k = 0; k < n; ++k) {
        c.Set[1].push_back(-12.0 + 3.0 * k);
        c.Set.push_back(DataArray(100, 80.0 + 3.0 * k - (k == n - 1 ? Short : 0.0)));
        c.Set.push_back(DataArray(100, 0.0));
    }
    c.BaseName = "woofer";
    c.PowerRef = PowerRef;
    c.PlotVsDrive = PowerRef > -1.0;
    c.FullBand = true;
    return c;
}

TEST_F(PolarWindow, ShowsACompressionSetAsTheLevelCompressionMap) {
    int selections = 0;
    form_->SelectCompressionSet = [&] { ++selections; };
    ASSERT_EQ(host_.actions.size(), 2u);
    EXPECT_EQ(host_.actions[1]->text(), "Compression");
    host_.actions[1]->trigger();
    EXPECT_EQ(selections, 1);

    form_->ShowCompressionMap(MakeCompressionSet(5, 20.0));
    QApplication::processEvents();
    ASSERT_TRUE(form_->isVisible());
    EXPECT_EQ(form_->windowTitle(), "Level Compression");
    EXPECT_TRUE(form_->LevelCompressionMode);
    EXPECT_EQ(form_->LastCompression, CompressionStatus::Ok);
    EXPECT_FALSE(form_->PolarType1->isVisible());
    EXPECT_TRUE(form_->Fileselect1->isVisible());
    EXPECT_EQ(form_->SPLorW->title(), "Plot vs:(W8ohm)");
    EXPECT_FALSE(Button("sbSPLup")->isVisibleTo(form_.get()));
    const CompressionFrame& F = form_->CompressionFrameNow();
    EXPECT_EQ(form_->PlotBitmap().size(), QSize(F.L.W, F.L.H));

    // "Plot vs": dB SPL, volts, watts; the SPL buttons come with the dB SPL axis.
    form_->dBSPL1->trigger();
    EXPECT_EQ(form_->SPLorW->title(), "Plot vs(dBSPL)");
    EXPECT_TRUE(Button("sbSPLup")->isVisibleTo(form_.get()));
    Button("sbSPLup")->click();
    EXPECT_EQ(form_->Compression.SPLMin, 45.0);
    form_->Voltsrms1->trigger();
    EXPECT_EQ(form_->SPLorW->title(), "Plot vs:(Vrms)");
    EXPECT_DOUBLE_EQ(form_->CompressionFrameNow().LevelAxis.back(), 30.0);
    form_->Wat4ohm1->trigger();
    EXPECT_EQ(form_->SPLorW->title(), "Plot vs:(W4ohm)");

    // Contours, forcing, zoom and frequency buttons redraw with their settings.
    form_->cont1dB->trigger();
    EXPECT_EQ(form_->CompContour->title(), "Contour(1dB)");
    EXPECT_EQ(form_->Compression.ContourStep, 1.0);
    form_->ContOff->trigger();
    EXPECT_EQ(form_->CompContour->title(), "Contour (off))");
    form_->ForceMonotonic1->trigger();
    EXPECT_FALSE(form_->Compression.ForceMonotonic);
    Button("sbAngleCollapse")->click();
    EXPECT_EQ(form_->Compression.DriveMax, 40.0);
    Button("sbStartFreqUp")->click();
    EXPECT_EQ(form_->Compression.StartFreq, 150.0);
    form_->Fileselect1->trigger();
    EXPECT_EQ(selections, 2);
    // The 3-D menu's entry shows the SPL buttons for the pick; a pick that takes no set (the selection
    // here does nothing) leaves none beside the watts axis.
    host_.actions[1]->trigger();
    EXPECT_EQ(selections, 3);
    EXPECT_EQ(form_->SPLorW->title(), "Plot vs:(W4ohm)");
    EXPECT_FALSE(Button("sbSPLup")->isVisibleTo(form_.get()));
    EXPECT_FALSE(Button("sbSPLdn")->isVisibleTo(form_.get()));

    // A snapshot of the map.
    QTemporaryDir dir;
    QString why;
    ASSERT_TRUE(form_->SaveSnapshot(dir.filePath("map.png"), why)) << why.toStdString();
    EXPECT_EQ(QImageReader(dir.filePath("map.png")).size(), form_->PaintBox()->size());

    // A set without a drive reference: the drive entries do nothing and the axis is dB SPL.
    form_->ShowCompressionMap(MakeCompressionSet(5, 0.0));
    EXPECT_EQ(form_->SPLorW->title(), "Plot vs(dBSPL)");
    form_->Voltsrms1->trigger();
    EXPECT_EQ(form_->SPLorW->title(), "Plot vs(dBSPL)");

    // Two levels: the frame alone and why; the polar command takes the window back.
    form_->ShowCompressionMap(MakeCompressionSet(2, 20.0));
    EXPECT_EQ(form_->LastCompression, CompressionStatus::TooFewLevels);
    EXPECT_TRUE(form_->PlotBitmap().isNull());
    AddCurves({0, 15, 30});
    form_->btnPolarClick();
    QApplication::processEvents();
    EXPECT_FALSE(form_->LevelCompressionMode);
    EXPECT_EQ(form_->windowTitle(), "Polar Frequency Response");
    EXPECT_FALSE(form_->SPLorW->menuAction()->isVisible());
}

} // namespace
} // namespace kel
