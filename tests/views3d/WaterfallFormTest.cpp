// The waterfall window against a host and a fake analysis worker: the hand-shake after each live
// update, the type commands, the selection, snapshots of every kind, printing, small boxes and closing.
#include "views3d/WaterfallForm.h"

#include "support/EngineState.h"

#include "dsp/FFT.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/ResultStore.h"
#include "engine/capture/CaptureState.h"
#include "features/FeatureHost.h"
#include "views3d/WaterfallCompute.h"
#include "views3d/WaterfallFrame.h"
#include "widgets/ChartTestApp.h"
#include "widgets/TestPrompter.h"
#include "widgets/WaitFor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>

namespace kel {
namespace {

class WaterfallHost : public FeatureHost {
public:
    KChartView* Chart(ChartRole) const override { return nullptr; }
    const ResultStore& Results() const override { return results; }
    IniFile Settings() const override { return IniFile(std::filesystem::path()); }
    QAction* AddMenuAction(MenuRole, const QString&, std::function<void()>) override { return nullptr; }
    void AddWindow(QWidget*) override {}
    void OnLiveUpdate(std::function<void(const LiveUpdateInfo&)> h) override { live.push_back(std::move(h)); }
    void SetRunning(bool run) override {
        running = run;
        ++runChanges;
    }
    bool Running() const override { return running; }
    bool MainKeyDown(int key, Qt::KeyboardModifiers) override {
        keys.push_back(key);
        return true;
    }

    // One live update of the frequency-response page, as the main window runs it after a pass.
    void Update() {
        LiveUpdateInfo info;
        info.MeasMode = 2;
        info.Drawn = true;
        for (const auto& h : live) h(info);
    }

    ResultStore results;
    std::vector<std::function<void(const LiveUpdateInfo&)>> live;
    bool running = true;
    int runChanges = 0;
    std::vector<int> keys;
};

// A response as a pass hands it over: peak at 1 ms, a decaying resonance.
DataArray Response(const RateConfig& rc) {
    DataArray ir(static_cast<std::size_t>(rc.BlockLength), 0.0);
    const int d = static_cast<int>(std::lround(rc.SampleRate / 1000.0));
    for (int i = d; i < rc.BlockLength; ++i) {
        const double t = (i - d) / static_cast<double>(rc.SampleRate);
        ir[i] = (i == d ? 1.0 : 0.0) + 0.3 * std::exp(-t / 0.001) * std::sin(2 * std::numbers::pi * 3000 * t);
    }
    return ir;
}

class WaterfallWindow : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        rate_ = CurrentRate();
        BuildSineTables(*rate_);
        form_ = std::make_unique<TWFform>(host_);
        form_->resize(900, 700);
        form_->show();
        QApplication::processEvents();
        form_->EnsureRenderer();
        form_->ApplyWaterfallType();
    }
    void TearDown() override {
        form_.reset();
        Analysis().WaterfallLatest.store(nullptr);
        Analysis().WaterfallRecalc.store(false);
    }
    // The analysis thread's part: serves a raised request with the type and settings published.
    bool Worker() {
        if (!Analysis().WaterfallRecalc.exchange(false)) return false;
        WaterfallSettings s = *Analysis().WaterfallView.Load();
        s.Rate = rate_;
        const int type = Capture().CurrentPassSettings().WaterfallType;
        if (auto r = ComputeWaterfallResult(MakeWaterfallRequest(type, Response(*rate_), s)))
            Analysis().WaterfallLatest.store(std::move(r));
        return true;
    }
    QAction* Action(const char* name) { return form_->findChild<QAction*>(name); }

    test::RecordingPrompter prompter_;
    WaterfallHost host_;
    RateSnapshot rate_;
    std::unique_ptr<TWFform> form_;
};

TEST_F(WaterfallWindow, HandShakeWithTheWorkerAndTypeChanges) {
    EXPECT_EQ(form_->windowTitle(), "Kelvora - Waterfall");
    EXPECT_EQ(form_->HandShake.WaterfallType, 2) << "opens with the saved type, energy storage";
    EXPECT_EQ(Capture().CurrentPassSettings().WaterfallType, 2);
    EXPECT_TRUE(form_->seCycles->isVisible());
    EXPECT_FALSE(form_->AutoWFt->isVisible());

    ASSERT_TRUE(Worker()) << "opening asks for a picture";
    const WaterfallResultPtr es = Analysis().WaterfallLatest.load();
    ASSERT_TRUE(es);
    host_.Update();
    EXPECT_EQ(form_->Renderer()->EsData(), es) << "the published picture is adopted whole";
    EXPECT_FALSE(form_->BackBitmap().isNull());
    EXPECT_TRUE(Analysis().WaterfallRecalc.load()) << "each drawing asks for the next";

    // Picking the type shown changes nothing and asks for nothing.
    Analysis().WaterfallRecalc.store(false);
    const qint64 picture = form_->BackBitmap().cacheKey();
    Action("EnergyStorage1")->trigger();
    EXPECT_FALSE(form_->HandShake.WaterfallTypeChanged);
    EXPECT_FALSE(Analysis().WaterfallRecalc.load());
    EXPECT_EQ(form_->BackBitmap().cacheKey(), picture) << "the picture stays";
    EXPECT_TRUE(Action("EnergyStorage1")->isChecked());

    // The wavelet: the first update after the change draws nothing, the next computation has the frame's
    // counts and the one after it is painted.
    Action("WaveletSpectrogram1")->trigger();
    EXPECT_EQ(Capture().CurrentPassSettings().WaterfallType, 3);
    EXPECT_TRUE(form_->cbSmoothWS->isVisible());
    EXPECT_EQ(form_->cbSmoothWS->currentText(), "1 octave");
    EXPECT_FALSE(form_->seCycles->isVisible());
    EXPECT_FALSE(form_->Smoothing1->menuAction()->isVisible());
    host_.Update();
    EXPECT_TRUE(form_->BackBitmap().isNull()) << "skipped once";
    ASSERT_TRUE(Worker());
    const WaterfallFrameLayout L = form_->FrameLayout();
    const WaterfallResultPtr map = Analysis().WaterfallLatest.load();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->Type, kWaterfallWavelet);
    EXPECT_EQ(map->WaveletTimeCount, L.PlotWidth);
    EXPECT_EQ(map->WaveletFreqCount, L.PlotHeight);
    host_.Update();
    EXPECT_EQ(form_->BackBitmap().size(), QSize(L.PlotWidth, L.PlotHeight));
    EXPECT_TRUE(Analysis().WaterfallRecalc.load());

    // A size change between computing and drawing: nothing painted, a new computation with the new counts.
    form_->resize(form_->width() + 40, form_->height());
    QApplication::processEvents();
    ASSERT_TRUE(Worker());
    form_->resize(form_->width() + 40, form_->height());
    QApplication::processEvents();
    const QImage before = form_->BackBitmap();
    host_.Update();
    EXPECT_EQ(form_->BackBitmap().cacheKey(), before.cacheKey()) << "counts differ: not painted";
    ASSERT_TRUE(Worker());
    host_.Update();
    const WaterfallFrameLayout L2 = form_->FrameLayout();
    EXPECT_EQ(form_->BackBitmap().size(), QSize(L2.PlotWidth, L2.PlotHeight));

    // CSD with its smoothing menu; the menu's choice reaches the computation at the next update.
    Action("CSD1")->trigger();
    EXPECT_TRUE(form_->Smoothing1->menuAction()->isVisible());
    EXPECT_TRUE(form_->AutoWFt->isVisible());
    Action("Smoothing3")->trigger();
    host_.Update();
    EXPECT_DOUBLE_EQ(Analysis().WaterfallView.Load()->CSDSmoothing, 1.0 / 12);
    ASSERT_TRUE(Worker());
    host_.Update();
    ASSERT_TRUE(form_->Renderer()->CsdData());
    EXPECT_EQ(form_->Renderer()->CsdData()->SliceCount, 39);
}

// The window keeps its width whatever type it shows, cannot be made smaller than its controls need, and
// its pictures leave the buttons on the paint box clear.
TEST_F(WaterfallWindow, GeometryHoldsAcrossTypesSizesAndButtons) {
    form_->resize(form_->minimumSizeHint());
    QApplication::processEvents();
    const int width = form_->width();
    for (int type : {kWaterfallCsd, kWaterfallWavelet, kWaterfallEnergyStorage, kWaterfallCsd}) {
        form_->PickType(type);
        QApplication::processEvents();
        EXPECT_EQ(form_->width(), width) << type;
    }

    // A size below what the controls need (as a window manager may allow) is raised again.
    form_->resize(300, 250);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_GE(form_->width(), form_->minimumSizeHint().width());
    EXPECT_GE(form_->height(), form_->minimumSizeHint().height());
    EXPECT_GE(form_->PaintBox()->width(), WaterfallBoxMinWidth);
    EXPECT_GE(form_->PaintBox()->height(), WaterfallBoxMinHeight);
    const QRect left = form_->sbVComFResp->geometry(), bottom = form_->sbLowFRespLt->geometry();
    EXPECT_FALSE(left.intersects(bottom));

    // Decay and energy-storage pictures at the default size: nothing under the right-hand button column
    // and the bottom button row.
    form_->resize(900, 720);
    QApplication::processEvents();
    for (int type : {kWaterfallCsd, kWaterfallEnergyStorage}) {
        form_->PickType(type);
        host_.Update();
        ASSERT_TRUE(Worker());
        host_.Update();
        const QImage& image = form_->BackBitmap();
        ASSERT_FALSE(image.isNull()) << type;
        const QRgb button = form_->palette().color(QPalette::Button).rgb();
        int covered = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((x >= image.width() - WaterfallButtonColumn ||
                     y >= image.height() - WaterfallButtonRow) &&
                    image.pixel(x, y) != button)
                    ++covered;
        EXPECT_EQ(covered, 0) << type;
    }
}

// At the smallest size the window allows, the wavelet picture's labels stand apart: the frequency
// labels over the widest range the buttons reach (10 Hz .. 40 kHz), the time labels at every span, and
// the product label and the buttons clear of them.
TEST_F(WaterfallWindow, AtItsSmallestTheWaveletLabelsCanBeRead) {
    form_->PickType(kWaterfallWavelet);
    form_->resize(300, 200);
    QApplication::processEvents();
    QApplication::processEvents();
    const WaterfallFrameLayout L = form_->FrameLayout();
    ASSERT_TRUE(L.HasPlot());
    ASSERT_LE(L.H, WaterfallBoxMinHeight + 40) << "the window was not at its smallest";
    auto apart = [](const std::vector<QRect>& rects, const char* what) {
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(rects[i].intersects(rects[j])) << what << " labels " << i << " and " << j;
    };

    // As the frame places them: left at 8, the ends below the bottom line and above the top one.
    const QFontMetrics freq(WaveletFreqFont(), form_->PaintBox());
    const int h = freq.height() / 2;
    const WaveletFrameSettings wide{.MinFreq = 10.0, .MaxFreq = 40000.0};
    const int y0 = L.PlotTop + L.PlotHeight + 1;
    std::vector<QRect> labels{freq.boundingRect("10").translated(8, y0 + 2 + freq.ascent()),
                              freq.boundingRect("40k").translated(8, L.PlotTop - 2 * h - 2 + freq.ascent())};
    for (const FrameTick& t : WaveletFreqTicks(L, wide.MinFreq, wide.MaxFreq, h))
        if (!t.Label.isEmpty())
            labels.push_back(freq.boundingRect(t.Label).translated(8, t.Pos - h + freq.ascent()));
    ASSERT_GE(labels.size(), 10u);
    apart(labels, "frequency");
    for (QToolButton* b : {form_->sbWSFMaxup, form_->sbWSFMinup, form_->sbWSFMinDn})
        for (const QRect& r : labels)
            EXPECT_FALSE(b->geometry().intersects(r)) << b->objectName().toStdString();

    const QFontMetrics small(WaveletSmallFont(), form_->PaintBox());
    for (double span : {0.0012, 0.011, 0.021, 0.05, 0.1, 0.2, 0.4}) {
        WaveletFrameSettings s;
        s.TimeSpan = span;
        std::vector<QRect> times;
        for (const FrameTick& t : WaveletTimeTicks(L, s))
            if (!t.Label.isEmpty())
                times.push_back(
                    small.boundingRect(t.Label).translated(t.Pos, L.PlotBottom + 5 + small.ascent()));
        apart(times, (std::to_string(span) + " s").c_str());
    }
}

TEST_F(WaterfallWindow, ButtonsClicksKeysAndClosing) {
    form_->PickType(1);
    host_.Update();
    ASSERT_TRUE(Worker());
    host_.Update();
    // Depth buttons keep their limits; "auto" goes off.
    form_->sbDepthIncr->click();
    EXPECT_DOUBLE_EQ(form_->S.TimeSpan, 0.0045);
    EXPECT_FALSE(form_->AutoWFt->isChecked());
    // The right button steps as Shift does: two steps at once.
    form_->S.TimeSpan = 0.05;
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(form_->sbDepthDecr, &right);
    EXPECT_DOUBLE_EQ(form_->S.TimeSpan, 0.15);
    for (int i = 0; i < 20; ++i) form_->sbLowFRespLt->click();
    EXPECT_DOUBLE_EQ(form_->S.FreqMin, 20.0) << "never below 20 Hz";
    form_->seCycles->setValue(0);
    EXPECT_EQ(form_->S.BurstCycles, 1);

    // A click near the depth axis selects a slice, then one near the frequency axis a point.
    const T3D& v = *form_->Renderer();
    const int depthY = (v.DepthAxisFrontY() + v.DepthAxisBackY()) / 2;
    const int depthX =
        static_cast<int>((depthY - v.DepthAxisLine().Intercept) / v.DepthAxisLine().Slope) + 10;
    form_->PaintBox1MouseDown(depthX, depthY);
    EXPECT_TRUE(form_->Selection.SliceSelected);
    const int fx = (v.FrequencyAxisMinX() * 1 + v.FrequencyAxisMaxX() * 3) / 4;
    const int fy = static_cast<int>(v.FrequencyAxisLine().Slope * fx + v.FrequencyAxisLine().Intercept) - 10;
    form_->PaintBox1MouseDown(fx, fy);
    EXPECT_TRUE(form_->Selection.FreqSelected);
    EXPECT_GE(form_->Selection.SelectedFreqIndex, 1);

    QKeyEvent key(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &key);
    ASSERT_EQ(host_.keys.size(), 1u);
    EXPECT_EQ(host_.keys[0], Qt::Key_F2);

    int closed = 0, polarity = -1;
    bool linear = false;
    form_->SetHandOverCallbacks([&] { ++closed; },
                                [&](int p, bool l) {
                                    polarity = p;
                                    linear = l;
                                });
    form_->SetIRChoices(2, false);
    EXPECT_EQ(polarity, -1) << "setting the choices from the frame does not echo back";
    form_->rbLinW->click();
    EXPECT_EQ(polarity, 2);
    EXPECT_TRUE(linear);
    EXPECT_TRUE(form_->IRLinear());
    Action("ReturntoFR1")->trigger();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Capture().CurrentPassSettings().WaterfallType, 0) << "the pass stops computing pictures";
    EXPECT_EQ(form_->HandShake.SavedWaterfallType, 1);
}

TEST_F(WaterfallWindow, SnapshotsOfEveryKindPauseAndResume) {
    QTemporaryDir dir;
    form_->PickType(1);
    host_.Update();
    ASSERT_TRUE(Worker());
    host_.Update();
    for (const char* ext : {"png", "jpg", "bmp", "svg", "pdf", "PNG"}) {
        const QString name = dir.filePath(QString("wf.") + ext);
        form_->ChooseSnapshotFile = [&] { return std::pair{name, SnapshotKind::Png}; };
        const int changes = host_.runChanges;
        form_->Snapshot1Click();
        EXPECT_EQ(host_.runChanges, changes + 2) << ext << ": paused and resumed";
        EXPECT_TRUE(host_.running);
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << ext;
        const QByteArray head = f.read(8);
        if (QString(ext).toLower() == "pdf")
            EXPECT_TRUE(head.startsWith("%PDF")) << ext;
        else if (QString(ext) == "svg")
            EXPECT_TRUE(f.readAll().contains("<svg") || head.contains("<?xml")) << ext;
        else
            EXPECT_FALSE(QImageReader(name).read().isNull()) << ext;
    }
    // A name with an unknown extension takes the chosen filter's kind.
    const QString odd = dir.filePath("wf.xyz");
    form_->ChooseSnapshotFile = [&] { return std::pair{odd, SnapshotKind::Jpeg}; };
    form_->Snapshot1Click();
    EXPECT_EQ(QImageReader(odd).format(), "jpeg");
    // No temporary file is left beside them.
    for (const QString& n : QDir(dir.path()).entryList(QDir::Files))
        EXPECT_TRUE(n.startsWith("wf.")) << n.toStdString();

    // A failed write is reported; the measurement resumes and the next pictures keep their fonts.
    const int fontBase = form_->Renderer()->FontBase;
    form_->ChooseSnapshotFile = [&] { return std::pair{dir.filePath("missing/wf.png"), SnapshotKind::Png}; };
    form_->Snapshot1Click();
    EXPECT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_TRUE(host_.running);
    EXPECT_EQ(form_->Renderer()->FontBase, fontBase);
    // Cancelled: nothing written, still resumed.
    form_->ChooseSnapshotFile = [] { return std::pair{QString(), SnapshotKind::Png}; };
    form_->Snapshot1Click();
    EXPECT_TRUE(host_.running);
}

// A result finished after the last drawing is drawn before the snapshot is written: the file and the
// screen show the same picture, never one the screen is about to replace.
TEST_F(WaterfallWindow, ASnapshotHoldsThePictureTheScreenShowsAfterIt) {
    QTemporaryDir dir;
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type);
        form_->PickType(type);
        host_.Update();
        ASSERT_TRUE(Worker());
        host_.Update(); // drawn; the next computation is asked for
        form_->S.EQFlat = !form_->S.EQFlat;
        form_->S.BurstCycles += 3;
        host_.Update(); // the changed settings reach the computation
        ASSERT_TRUE(Worker());
        const QString name = dir.filePath(QString("snap%1.png").arg(type));
        form_->ChooseSnapshotFile = [&] { return std::pair{name, SnapshotKind::Png}; };
        form_->Snapshot1Click();
        const QString again = dir.filePath(QString("again%1.png").arg(type));
        QString why;
        ASSERT_TRUE(form_->SaveSnapshot(again, SnapshotKind::Png, why)) << why.toStdString();
        const QImage taken = QImageReader(name).read();
        ASSERT_FALSE(taken.isNull());
        EXPECT_EQ(taken, QImageReader(again).read()) << "the snapshot holds the picture drawn after it";
        const T3D& v = *form_->Renderer();
        EXPECT_EQ(type == 1 ? v.CsdData() : v.EsData(), Analysis().WaterfallLatest.load());
    }
}

// The polarity and scale buttons read as the main window's impulse-response choices do.
TEST_F(WaterfallWindow, ChoiceCaptionsMatchTheMainWindows) {
    const std::pair<QRadioButton*, const char*> captions[] = {{form_->rbPosNegW, "+/-"},
                                                              {form_->rbPosW, "+"},
                                                              {form_->rbNegW, "-"},
                                                              {form_->rbLogW, "log"},
                                                              {form_->rbLinW, "lin"}};
    for (const auto& [button, text] : captions) EXPECT_EQ(button->text().toStdString(), text);
}

TEST_F(WaterfallWindow, PrintsToAPdfPrinter) {
    QTemporaryDir dir;
    const QString out = dir.filePath("print.pdf");
    form_->AskPrinter = [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(out);
        return true;
    };
    form_->Print1Click();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(4).startsWith("%PDF"));
    EXPECT_TRUE(host_.running);
}

// The worker computes on its own thread while the window draws, snapshots, is clicked, changes type and
// closes (run under ThreadSanitizer: the window only ever reads results published whole).
TEST_F(WaterfallWindow, WorkerComputesWhileTheWindowIsUsed) {
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::thread worker([&] {
        while (!stop.load()) {
            if (Worker()) ++served;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QTemporaryDir dir;
    form_->ChooseSnapshotFile = [&] { return std::pair{dir.filePath("wf.png"), SnapshotKind::Png}; };
    for (int round = 0; round < 6; ++round) {
        const int servedBefore = served.load();
        form_->PickType(1 + round % 3);
        for (int i = 0; i < 4; ++i) {
            host_.Update();
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        form_->PaintBox1MouseDown(form_->PaintBox()->width() - 40, form_->PaintBox()->height() / 2);
        form_->Snapshot1Click();
        // The round's requests are served before the next round: how many serves the worker managed
        // while the window was busy depends on how often a loaded machine let it run.
        EXPECT_TRUE(test::WaitFor([&] { return served.load() > servedBefore; })) << "round " << round;
    }
    form_->close();
    host_.Update();
    stop.store(true);
    worker.join();
    EXPECT_GT(served.load(), 3);
    EXPECT_TRUE(host_.running);
}

TEST_F(WaterfallWindow, ABoxTooSmallForAMapShowsTheFrameOnly) {
    form_->PickType(3);
    host_.Update();
    form_->setMinimumSize(0, 0);
    form_->PaintBox()->setMinimumSize(0, 0);
    form_->PaintBox()->setFixedWidth(80);
    QApplication::processEvents();
    EXPECT_FALSE(form_->FrameLayout().HasPlot());
    host_.Update();
    EXPECT_EQ(Analysis().WaterfallView.Load()->WaveletTimeCount, 0);
    Worker(); // asks for no map: the computation refuses fewer than 2 columns
    host_.Update();
    EXPECT_TRUE(form_->BackBitmap().isNull());
    form_->PaintBox()->repaint();
}

} // namespace
} // namespace kel
