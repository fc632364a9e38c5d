// The IEC 263 graph: the height fit that keeps a decade as long as the chosen decibels, the live
// updates it takes and ignores, its menus and step buttons, the overlay mirrors, and its output.
#include "views3d/IEC263.h"

#include "curves/OverlayCurves.h"
#include "engine/analysis/ResultStore.h"
#include "features/FeatureHost.h"
#include "views3d/PolarFixtures.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"
#include "widgets/UseHTMLHelp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <cmath>
#include <memory>

namespace kel {
namespace {

class IecHost : public FeatureHost {
public:
    IecHost() { fr.resize(800, 500); }
    KChartView* Chart(ChartRole r) const override {
        return r == ChartRole::FrequencyResponse ? const_cast<KChartView*>(&fr) : nullptr;
    }
    const ResultStore& Results() const override { return results_; }
    IniFile Settings() const override { return IniFile(std::filesystem::path()); }
    QAction* AddMenuAction(MenuRole, const QString&, std::function<void()>) override { return nullptr; }
    void AddWindow(QWidget*) override {}
    void OnLiveUpdate(std::function<void(const LiveUpdateInfo&)> h) override { live = std::move(h); }

    KChartView fr;
    std::function<void(const LiveUpdateInfo&)> live;

private:
    ResultStore results_;
};

// A live frequency response of n points from 20 Hz to 20 kHz.
struct LiveCurve {
    DataArray f, mag, phase;
    explicit LiveCurve(int n, double level = 80.0) {
        for (int i = 0; i < n; ++i) {
            f.push_back(20.0 * std::pow(1000.0, i / std::max(n - 1.0, 1.0)));
            mag.push_back(level);
            phase.push_back(-90.0);
        }
    }
    LiveUpdateInfo Info(int mode = 2) const {
        LiveUpdateInfo i;
        i.MeasMode = mode;
        i.Drawn = true;
        i.FRLiveFreqs = &f;
        i.FRLiveMag = &mag;
        i.FRLivePhase = &phase;
        return i;
    }
};

class IecGraph : public ::testing::Test {
protected:
    void SetUp() override { iec_ = std::make_unique<TIEC263>(host_, nullptr); }
    void Open() {
        ASSERT_NE(iec_->IECbtn, nullptr);
        iec_->IECbtn->click();
        QApplication::processEvents();
        ASSERT_TRUE(iec_->isVisible());
    }
    // Pixels of one decade and of one DBPerDecade step on the chart's own maps.
    void Lengths(double& decade, double& dbStep, double& span, double& spanIdeal) const {
        const ChartAxis& b = iec_->chTarlo->BottomAxis();
        const ChartAxis& l = iec_->chTarlo->LeftAxis();
        decade = std::fabs(b.CalcPosValueF(200.0) - b.CalcPosValueF(20.0));
        const double perDB = std::fabs(l.CalcPosValueF(l.Maximum()) - l.CalcPosValueF(l.Minimum())) /
                             (l.Maximum() - l.Minimum());
        dbStep = perDB * iec_->DBPerDecade;
        span = perDB * (l.Maximum() - l.Minimum());
        spanIdeal = decade * (l.Maximum() - l.Minimum()) / iec_->DBPerDecade;
    }
    // The host holds widgets: the application must exist before it is built, also when a test runs alone.
    struct AppFirst {
        AppFirst() { test::EnsureQtApp(); }
    } app_;
    IecHost host_;
    std::unique_ptr<TIEC263> iec_;
};

TEST(IecFit, FittedHeightKeepsTheMarginsAndRefusesTinyPlots) {
    // 300 px decades at 25 dB/decade: 40 dB take 480 px; a plot of 400 px in a 460 px chart grows by 80.
    EXPECT_EQ(IecFittedHeight(460, 300.0, 400.0, 40.0, 25.0), 540);
    EXPECT_EQ(IecFittedHeight(540, 300.0, 480.0, 40.0, 25.0), 540);
    EXPECT_EQ(IecFittedHeight(460, 1.5, 400.0, 40.0, 25.0), 0);
    EXPECT_EQ(IecFittedHeight(460, 300.0, 1.0, 40.0, 25.0), 0);
    EXPECT_EQ(IecFittedHeight(460, 300.0, 400.0, 0.0, 25.0), 0);
}

TEST_F(IecGraph, EveryWindowSizeSpanAndAspectKeepsTheProportion) {
    Open();
    EXPECT_EQ(iec_->windowTitle(), " IEC 263 Graph");
    EXPECT_TRUE(iec_->windowFlags() & Qt::WindowStaysOnTopHint);
    for (QSize size : {QSize(500, 400), QSize(900, 700), QSize(1500, 950)}) {
        iec_->resize(size);
        QApplication::processEvents();
        for (int span : {20, 40, 60}) {
            iec_->N60dB1Click(span);
            for (double aspect : {10.0, 25.0, 50.0}) {
                iec_->N25dBdecade1Click(aspect);
                double decade = 0, dbStep = 0, spanPx = 0, ideal = 0;
                Lengths(decade, dbStep, spanPx, ideal);
                // The shown span is as long as its share of decades within a pixel, so one decade is
                // DBPerDecade dB within a pixel wherever that is not longer than the span itself.
                EXPECT_NEAR(spanPx, ideal, 1.0) << size.width() << " " << span << " " << aspect;
                if (aspect <= span) {
                    EXPECT_NEAR(dbStep, decade, 1.0) << size.width() << " " << span << " " << aspect;
                }
                EXPECT_EQ(iec_->chTarlo->width(), iec_->findChild<QScrollArea*>()->viewport()->width());
            }
        }
    }
}

TEST_F(IecGraph, TinyPlotStopsFittingAndStepsKeepTheSpan) {
    Open();
    iec_->chTarlo->resize(30, 20);
    EXPECT_FALSE(iec_->FitChartAspect());
    EXPECT_EQ(iec_->chTarlo->size(), QSize(30, 20));

    iec_->N60dB1Click(20);
    EXPECT_EQ(iec_->chTarlo->LeftAxis().Minimum(), 80.0);
    iec_->sbVDnFResp->click();
    EXPECT_EQ(iec_->TopDB, 105);
    EXPECT_EQ(iec_->chTarlo->LeftAxis().Maximum(), 105.0);
    EXPECT_EQ(iec_->chTarlo->LeftAxis().Minimum(), 85.0);
    iec_->sbVUpFResp->click();
    iec_->sbVUpFResp->click();
    EXPECT_EQ(iec_->chTarlo->LeftAxis().Maximum(), 95.0);
    EXPECT_EQ(iec_->chTarlo->LeftAxis().Minimum(), 75.0);
}

TEST_F(IecGraph, LiveUpdatesOnTheFrequencyResponsePageOnly) {
    ASSERT_TRUE(host_.live);
    const LiveCurve curve(300);
    host_.live(curve.Info()); // hidden: kept for later, not drawn
    EXPECT_EQ(iec_->seDB->Count(), 0u);
    Open(); // shows the curve at once
    EXPECT_EQ(iec_->seDB->Count(), 300u);
    host_.live(curve.Info());
    EXPECT_EQ(iec_->seDB->Count(), 300u);
    EXPECT_EQ(iec_->seDegree->Count(), 0u); // "Mag"
    // Another page, or too few points: the last curve stays.
    host_.live(LiveCurve(50).Info(0));
    host_.live(LiveCurve(1).Info());
    EXPECT_EQ(iec_->seDB->Count(), 300u);

    // "Phase": the magnitude's labels are hidden, its grid stays; "Both" shows both.
    iec_->rbPhase->click(); // redraws the last curve (also while paused)
    EXPECT_EQ(iec_->seDB->Count(), 0u);
    EXPECT_EQ(iec_->seDegree->Count(), 300u);
    host_.live(curve.Info());
    EXPECT_EQ(iec_->seDB->Count(), 0u);
    EXPECT_EQ(iec_->seDegree->Count(), 300u);
    EXPECT_EQ(iec_->chTarlo->LeftAxis().LabelColor(), iec_->chTarlo->BackgroundColor());
    EXPECT_TRUE(iec_->chTarlo->LeftAxis().GridVisible());
    EXPECT_EQ(iec_->chTarlo->RightAxis().LabelColor(), QColor(Qt::black));
    EXPECT_TRUE(iec_->chTarlo->RightAxis().Visible());
    iec_->rbBoth->click();
    host_.live(curve.Info());
    EXPECT_EQ(iec_->seDB->Count(), 300u);
    EXPECT_EQ(iec_->chTarlo->LeftAxis().LabelColor(), QColor(Qt::black));

    // The button closes it again.
    iec_->IECbtn->click();
    EXPECT_FALSE(iec_->isVisible());
    EXPECT_FALSE(iec_->IECbtn->isChecked());
}

TEST_F(IecGraph, SnapshotPrintAndHelp) {
    Open();
    host_.live(LiveCurve(200).Info());
    QTemporaryDir dir;
    const QString png = dir.filePath("iec.png");
    iec_->ChooseSnapshotFile = [&] { return png; };
    iec_->Snapshot1->trigger();
    QImageReader reader(png);
    EXPECT_TRUE(reader.canRead());
    EXPECT_GT(reader.size().width(), 100);

    const QString pdf = dir.filePath("iec.pdf");
    iec_->MakePrinter = [&] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(pdf);
        return p;
    };
    iec_->AskPrinter = [](QPrinter&) { return true; };
    iec_->PrintGraph1->trigger();
    EXPECT_GT(QFileInfo(pdf).size(), 1000);

    // Help opens the graph's own help file for this request only.
    const QString before = TUseHTMLHelp::HelpFile();
    TUseHTMLHelp::SetOpener([](const QUrl&) { return true; });
    iec_->About1->trigger();
    EXPECT_EQ(TUseHTMLHelp::HelpFile(), before);
    TUseHTMLHelp::SetOpener(nullptr);
}

TEST_F(IecGraph, OverlaysAreMirrored) {
    QWidget parent;
    OverlayCurves overlays(OverlayLinks{}, &parent);
    TIEC263 iec(host_, &overlays);
    iec.IECbtn->click();
    QApplication::processEvents();
    AddedCurveStore& st = overlays.Store();
    test::FakeCurveSource one;
    one.AddFlat(0.0, 85.0);
    CurvePoints pts{one.entries[0].freqs, one.entries[0].levels, DataArray(one.entries[0].freqs.size(), 0.0)};
    const int s = st.AddCurve("/tmp/iec-mirror.frd", pts, 0x0000FF);
    ASSERT_GE(s, 0);
    TAddedCurve& c = st.AddedCurves[static_cast<std::size_t>(s)];
    c.AddedSeries.X = pts.Freq;
    c.AddedSeries.Y = pts.Mag;
    c.AddedSeries.Active = true;
    overlays.Refresh();
    ChartSeries* m = iec.IecMagSeries[static_cast<std::size_t>(s)];
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Count(), pts.Freq.size());
    EXPECT_TRUE(m->Active());
    EXPECT_EQ(m->Color(), QColor(255, 0, 0));
    c.AddedSeries.Active = false;
    overlays.Refresh();
    EXPECT_FALSE(m->Active());
    overlays.Remove1Click(s);
    EXPECT_EQ(iec.IecMagSeries[static_cast<std::size_t>(s)], nullptr);
}

} // namespace
} // namespace kel
