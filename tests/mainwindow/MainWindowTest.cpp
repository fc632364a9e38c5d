#include "dsp/Envelope.h"
#include "dsp/LogSweep.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/ModePasses.h"
#include "engine/analysis/ResultStore.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/AudioChain.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/MMEThread.h"
#include "engine/session/SessionEngine.h"
#include "engine/session/StreamControl.h"
#include "engine/stimuli/StimulusSpectra.h"
#include "engine/streaming/WaveStreaming.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/LivePages.h"
#include "mainwindow/LiveViewsHost.h"
#include "mainwindow/ReverbPage.h"
#include "mainwindow/SpectrumPage.h"
#include "mainwindow/SplReadout.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"
#include "support/EngineState.h"
#include "support/RigSteps.h"
#include "widgets/KChartView.h"
#include "widgets/ThdTimer.h"
#include "widgets/WaitFor.h"

#include <gtest/gtest.h>

#include <QSlider>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace kel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QApplication& App() {
    static int argc = 1;
    static char name[] = "test_mainwindow";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv); // lives until the process ends
    return *app;
}

// An engine whose answers the test sets and whose calls it counts.
class FakeEngine : public EngineFacade {
public:
    bool micPresent = true;
    bool is96k = false;
    bool streamsOpen = true;
    int devices = 1;
    int starts = 0, restarts = 0, closes = 0, shutdowns = 0, workerStops = 0, detects = 0, calLoads = 0;
    double trim = -99;

    void EnumerateAudioDevices() override {
        ++detects;
        Devices().MicPresent.store(micPresent);
        Devices().Is96kMic.store(is96k);
    }
    int CaptureDeviceCount() override { return devices; }
    bool LoadStartupMicCalibration(const std::string&) override {
        ++calLoads;
        return false;
    }
    void SetMicTrim(double dB) override { trim = dB; }
    std::string MainCaption() override {
        return micPresent ? "Kelvora v2  S/N: 1234567" : "--- Kelvora NOT found! ---";
    }
    // As the real chain: opened streams clear the stop flags.
    bool Open() {
        if (streamsOpen) {
            Streams().StopRequested.store(false);
            Streams().StreamsClosed.store(false);
            Streams().AudioStopped.store(false);
        }
        return streamsOpen;
    }
    bool StartAudioChain() override {
        ++starts;
        return Open();
    }
    void RestartAudioChain() override {
        ++restarts;
        EnumerateAudioDevices();
        Open();
    }
    void CloseAudioStreams() override {
        ++closes;
        Streams().AudioStopped.store(true);
    }
    bool Streaming() const override { return streamsOpen; }
    // Asked on the service timer's own thread; counts the ticks it declared idle.
    bool ServiceTimerIdle() const override {
        const bool idle = EngineFacade::ServiceTimerIdle();
        if (idle) idleServiceTicks.fetch_add(1);
        return idle;
    }
    mutable std::atomic<int> idleServiceTicks{0};
    void Shutdown() override { ++shutdowns; }
    void StopWorker() override { ++workerStops; }
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        dir_ = fs::temp_directory_path() / ("kel_mw_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Kelvora");
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        SetClosing(false);
        Chain().RestartRequested.store(false);
        Streams().StopRequested.store(true);
        Streams().StreamsClosed.store(true);
        Streams().AudioStopped.store(true);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void WriteIni(const std::string& text) { std::ofstream(dir_ / "Kelvora" / "Kelvora.ini") << text; }

    std::unique_ptr<TEasyAnalyzerForm> MakeForm() {
        TEasyAnalyzerForm::Options o;
        o.engine = &engine_;
        o.clock = &clock_;
        o.watchDevices = false;
        return std::make_unique<TEasyAnalyzerForm>(o);
    }

    fs::path dir_;
    FakeEngine engine_;
    ManualClock clock_;
};

TEST_F(MainWindowTest, SixPagesInOrderWithTheirCharts) {
    auto form = MakeForm();
    ASSERT_EQ(form->PageControl()->count(), kPageCount);
    const char* captions[] = {"Frequency Response", "SPL/Spectrum", "Oscilloscope",
                              "H.Distortion",       "Reverb/ETC",   "Bass Decay"};
    for (int i = 0; i < kPageCount; ++i) EXPECT_EQ(form->PageControl()->tabText(i), captions[i]);
    EXPECT_TRUE(form->PageWidget(static_cast<Page>(0))->isAncestorOf(form->FResp().chFResp));
    EXPECT_TRUE(form->PageWidget(static_cast<Page>(0))->isAncestorOf(form->FResp().chIR));
    EXPECT_TRUE(form->PageWidget(static_cast<Page>(1))->isAncestorOf(form->Spl().chSpectrum));
    EXPECT_TRUE(form->PageWidget(static_cast<Page>(2))->isAncestorOf(form->Chart(ChartRole::Scope)));
    EXPECT_TRUE(form->PageWidget(static_cast<Page>(3))->isAncestorOf(form->Disto().chDist));
    EXPECT_TRUE(form->PageWidget(static_cast<Page>(4))->isAncestorOf(form->RT60().chRT60));
    for (KChartView* c : {form->Chart(ChartRole::BassDecay), form->Chart(ChartRole::BassImpulse),
                          form->Chart(ChartRole::BassResponse)})
        EXPECT_TRUE(form->PageWidget(static_cast<Page>(5))->isAncestorOf(c));
    EXPECT_EQ(form->Series(SeriesRole::FRPhase)->GetVertAxisKind(), VertAxis::Right);
    EXPECT_EQ(form->minimumSize(), QSize(722, 584));
    EXPECT_EQ(form->windowTitle(), "Kelvora");
}

TEST_F(MainWindowTest, FeaturesReachChartsMenusSettingsAndResultsThroughTheHost) {
    auto form = MakeForm();
    FeatureHost& host = *form;

    const struct {
        ChartRole role;
        const char* chart;
        Page page;
    } charts[] = {
        {ChartRole::FrequencyResponse, "chFResp", Page::FResp},
        {ChartRole::ImpulseResponse, "chIR", Page::FResp},
        {ChartRole::Spectrum, "chSpectrum", Page::SPL},
        {ChartRole::Scope, "chScope", Page::Scope},
        {ChartRole::Distortion, "chDist", Page::Disto},
        {ChartRole::EnergyTime, "chRT60", Page::RT60},
        {ChartRole::BassDecay, "chBassMode", Page::BD},
        {ChartRole::BassImpulse, "chIRBD", Page::BD},
        {ChartRole::BassResponse, "chBassResponse", Page::BD},
    };
    static_assert(std::size(charts) == kChartRoleCount);
    for (const auto& c : charts) {
        KChartView* chart = host.Chart(c.role);
        ASSERT_NE(chart, nullptr) << c.chart;
        EXPECT_EQ(chart->objectName(), c.chart);
        EXPECT_TRUE(form->PageWidget(c.page)->isAncestorOf(chart)) << c.chart;
    }

    const struct {
        MenuRole role;
        const char* menu;
    } menus[] = {{MenuRole::File, "File1"},         {MenuRole::Curves, "Curves1"},
                 {MenuRole::Math, "Math1"},         {MenuRole::Plot3D, "N3Dplot"},
                 {MenuRole::AddedETC, "AddedETC1"}, {MenuRole::AddedBass, "AddedBassCurves1"},
                 {MenuRole::Config, "Config1"},     {MenuRole::Help, "HelpMenu"}};
    static_assert(std::size(menus) == kMenuRoleCount);
    int fired = 0;
    for (const auto& m : menus) {
        QAction* a = host.AddMenuAction(m.role, "Feature entry", [&] { ++fired; });
        ASSERT_NE(a, nullptr) << m.menu;
        auto* menu = form->findChild<QMenu*>(m.menu);
        ASSERT_NE(menu, nullptr) << m.menu;
        EXPECT_TRUE(menu->actions().contains(a)) << m.menu;
        a->trigger();
    }
    EXPECT_EQ(fired, kMenuRoleCount);
    // A new file command comes before the separator and "Exit".
    EXPECT_EQ(form->Menus().File1->actions().back()->text(), "Exit");
    EXPECT_TRUE(form->Menus().File1->actions()[form->Menus().File1->actions().size() - 2]->isSeparator());

    EXPECT_EQ(&host.Results(), &EngineResults());

    EXPECT_EQ(host.Settings().Path(), dir_ / "Kelvora" / "Kelvora.ini");
    EXPECT_TRUE(host.Settings().WriteString("Feature", "Key", "Value"));
    EXPECT_EQ(host.Settings().ReadString("Feature", "Key", ""), "Value");

    // A feature's window stays a window of its own and goes with the main window.
    QPointer<QWidget> window = new QWidget;
    host.AddWindow(window);
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), form.get());
    form.reset();
    EXPECT_TRUE(window.isNull());
}

TEST_F(MainWindowTest, FirstShowReadsTheSettingsOnceAndStartsStreaming) {
    WriteIni("[FR]\nStart=1\nStop=48000\nMagMax=500\nMagMin=92\nAutoscale=0\nSmoothing=24\n"
             "[Specan]\nMagMax=20\n[HD]\nMagMin=92\nMagMax=95\n[MicPars]\nTrim=1.3\n"
             "[UserID]\nUserID=Me\n");
    auto form = MakeForm();
    form->FormShow();
    EXPECT_EQ(form->FResp().chFResp->BottomAxis().Minimum(), 5);
    EXPECT_EQ(form->FResp().chFResp->BottomAxis().Maximum(), 40000);
    EXPECT_EQ(form->FResp().chFResp->LeftAxis().Maximum(), 300);
    EXPECT_EQ(form->FResp().chFResp->LeftAxis().Minimum(), 92);
    EXPECT_FALSE(form->FResp().cbAutFR->isChecked());
    EXPECT_EQ(form->Spl().chSpectrum->LeftAxis().Maximum(), 40);
    EXPECT_EQ(form->Disto().chDist->LeftAxis().Minimum(), 89);
    // The three smoothing boxes move together; [HD] (read last) wins.
    EXPECT_EQ(form->FResp().cbSmoothFR->currentIndex(), 5);
    EXPECT_DOUBLE_EQ(engine_.trim, 1.3); // the trim reads back as stored
    EXPECT_EQ(form->Prefs().TrimPosition, 13);
    EXPECT_EQ(form->Prefs().UserIDText, "Me");
    EXPECT_EQ(engine_.calLoads, 1);
    EXPECT_EQ(engine_.starts, 1);
    EXPECT_FALSE(form->LifeCycle().SettingsNotLoaded.load());
    EXPECT_EQ(form->CurrentPage(), Page::FResp);
    EXPECT_EQ(static_cast<int>(Playback().MeasMode.load()), 2);
    EXPECT_EQ(form->windowTitle().toStdString(), "Kelvora v2  S/N: 1234567");

    // A second show repeats nothing.
    form->FormShow();
    EXPECT_EQ(engine_.starts, 1);
    EXPECT_EQ(engine_.calLoads, 1);
}

TEST_F(MainWindowTest, NoSettingsFileGivesTheDefaultsAndTheLogGrid) {
    auto form = MakeForm();
    form->FormShow();
    for (KChartView* c : {form->FResp().chFResp, form->Spl().chSpectrum, form->Disto().chDist}) {
        EXPECT_EQ(c->BottomAxis().Minimum(), 20);
        EXPECT_EQ(c->LeftAxis().Minimum(), 35);
        EXPECT_EQ(c->LeftAxis().Maximum(), 95);
    }
    EXPECT_EQ(form->FResp().chFResp->BottomAxis().Maximum(), 40000);
    EXPECT_EQ(form->Disto().chDist->BottomAxis().Maximum(), 10000);
    EXPECT_TRUE(form->FResp().cbAutFR->isChecked() && form->Spl().cbAutSA->isChecked() &&
                form->Disto().cbAutHD->isChecked());
    EXPECT_EQ(form->FResp().cbSmoothFR->currentIndex(), 5);
    EXPECT_TRUE(form->Menus().WhiteBackgroundforFR1->isChecked());
    EXPECT_FALSE(form->Menus().ShowCurveangles1->isChecked());
    EXPECT_EQ(engine_.trim, 0.0);
    EXPECT_EQ(Worker().LiveSnapshot.HeightRatio, 0.05); // the defaults on read, not the record's start values
    EXPECT_TRUE(Worker().LiveSnapshot.AutoWindowEnable);
    ASSERT_EQ(LogFreqs700().size(), 700u);
    EXPECT_EQ(LogFreqs700().front(), 3.0);
    EXPECT_NEAR(LogFreqs700().back(), 42000.0, 1e-6);
}

// The spectrum kind reaches the pass and the live view: FFT smooths with the page's box, RTA computes
// the band levels with the box greyed.
TEST_F(MainWindowTest, SpectrumKindDrivesThePassAndTheView) {
    Analysis().SpectrumSmoothingOn.store(false);
    auto form = MakeForm();
    form->FormShow();
    EXPECT_TRUE(form->Spl().rbFFT->isChecked());
    EXPECT_TRUE(Analysis().SpectrumSmoothingOn.load());
    EXPECT_TRUE(form->Spl().cbSmoothSA->isEnabled());
    EXPECT_EQ(form->Spl().cbSmoothSA->currentIndex(), 5);
    EXPECT_EQ(form->Spl().chSpectrum->LeftAxis().Title(), "[dBSPL, 1.47Hz BW]");

    TLiveViewHost* host = CurrentLiveViews();
    ASSERT_NE(host, nullptr);
    host->Views.SpecMarkers[0].Index = 7;
    host->Views.Scaler.AutoScaleStates.Spectrum.Count = 3; // a run of FFT passes about to move the axis
    form->Spl().rbRTA->click();
    EXPECT_EQ(host->Views.Scaler.AutoScaleStates.Spectrum.Count, 0);
    EXPECT_FALSE(Analysis().SpectrumSmoothingOn.load());
    EXPECT_FALSE(form->Spl().cbSmoothSA->isEnabled());
    EXPECT_EQ(form->Prefs().SpectrumView, 1);
    EXPECT_EQ(form->Spl().chSpectrum->LeftAxis().Title(), "[dBSPL, 1/6 oct BW]");
    EXPECT_EQ(Capture().SkipCaptures.load(), 3);
    EXPECT_EQ(host->Views.SpecMarkers[0].Index, -1);

    host->Views.SpecMarkers[0].Index = 7;
    form->Spl().rbRTA->click(); // the same item keeps the markers
    EXPECT_EQ(host->Views.SpecMarkers[0].Index, 7);
    form->Spl().rbFFT->click();
    EXPECT_TRUE(Analysis().SpectrumSmoothingOn.load());
    EXPECT_TRUE(form->Spl().cbSmoothSA->isEnabled());
}

// The reverberation page's expected reverberation time: the track bar's position in tenths of a second
// goes to the decay integration the pass runs, its label shows the position in the page's own units,
// and the control belongs to the decay view only.
TEST_F(MainWindowTest, ExpectedReverbTimeReachesTheDecayIntegration) {
    auto form = MakeForm();
    ReverbPage& p = form->RT60();
    EXPECT_EQ(p.tbExpRT60->value(), 4);
    EXPECT_EQ(p.lbExpRT60->text(), "750 msec");
    p.tbExpRT60->setValue(16);
    EXPECT_EQ(p.lbExpRT60->text(), "1950 msec");
    EXPECT_DOUBLE_EQ(Analysis().ExpectedRT60.load(), 1.6);
    p.tbExpRT60->setValue(0); // below the range: 0.1 s, never an empty integration
    EXPECT_DOUBLE_EQ(Analysis().ExpectedRT60.load(), 0.1);

    EXPECT_FALSE(p.Panel3->isHidden());
    p.rbETC->setChecked(true);
    EXPECT_TRUE(p.Panel3->isHidden());
    p.rbRT60->setChecked(true);
    EXPECT_FALSE(p.Panel3->isHidden());
    form.reset();
}

TEST_F(MainWindowTest, SettingsWrittenOnChangeOnlyAfterTheFirstShow) {
    WriteIni("[FR]\nMagMax=90\nMagMin=10\n");
    auto form = MakeForm();
    form->SaveViewSettings();
    IniDocument doc = IniDocument::Load(dir_ / "Kelvora" / "Kelvora.ini");
    EXPECT_TRUE(doc.SectionExists("Gen"));
    EXPECT_FALSE(doc.Value("FR", "Start").has_value());
    form->FormShow();
    form->FResp().chFResp->LeftAxis().SetMinMax(-10, 350); // neither limit is written for [FR]
    form->Spl().chSpectrum->BottomAxis().SetMinMax(31.6, 12000.4);
    form->SaveViewSettings();
    doc = IniDocument::Load(dir_ / "Kelvora" / "Kelvora.ini");
    EXPECT_EQ(doc.Value("FR", "MagMax"), "90");
    EXPECT_EQ(doc.Value("FR", "MagMin"), "10");
    EXPECT_EQ(doc.Value("FR", "Start"), "20");
    EXPECT_EQ(doc.Value("Specan", "Start"), "32");
    EXPECT_EQ(doc.Value("Specan", "Stop"), "12000");
    EXPECT_EQ(doc.Value("HD", "Stop"), "10000");
}

TEST_F(MainWindowTest, PageChangePublishesTheCaptureGroupAndMenus) {
    auto form = MakeForm();
    form->FormShow();
    form->Chart(ChartRole::Scope)->BottomAxis().SetMinMax(-2, 50);
    form->ShowPage(Page::Scope);
    EXPECT_EQ(static_cast<int>(Playback().MeasMode.load()), 1);
    EXPECT_EQ(Capture().CurrentCaptureConfig().CaptureLength, 2976); // 1.2 x 50 ms at 48000 Hz + 96
    EXPECT_TRUE(form->Menus().whitescope->isVisible());
    EXPECT_FALSE(form->Menus().Save2->isVisible());
    Capture().CaptureSetReady.store(true);
    form->Disto().cbSweepLength->setChecked(true);
    form->ShowPage(Page::Disto);
    EXPECT_FALSE(Capture().CaptureSetReady.load()); // a set begun under the old settings is not handed over
    EXPECT_EQ(Capture().CurrentCaptureConfig().MeasMode, 3);
    // "Ultra-Long Sweep" is not offered (the distortion analysis knows only the long sweep), so even a
    // checked box keeps the long sweep's capture.
    EXPECT_FALSE(form->Disto().cbSweepLength->isEnabled());
    EXPECT_EQ(Capture().CurrentCaptureConfig().CaptureLength, 262144 * CurrentRate()->RateFactor);
    EXPECT_TRUE(Capture().CurrentCaptureConfig().PhotoSyncAlign);
    EXPECT_EQ(form->ActiveChart(), form->Disto().chDist);
    EXPECT_TRUE(form->Menus().mSpkrPower->isVisible());
    form->ShowPage(Page::RT60);
    EXPECT_EQ(form->Menus().Save2->text(), "Save ETC Curve");
    EXPECT_TRUE(form->Menus().Save2->isVisible());
    EXPECT_FALSE(form->Menus().Curves1->menuAction()->isVisible());
    form->ShowPage(Page::FResp);
    EXPECT_EQ(form->Menus().Save2->text(), "Save FRD Curve");
    EXPECT_TRUE(form->Menus().Math1->menuAction()->isVisible());
    EXPECT_EQ(form->Strip().pSourcePrompt->text(), "Use ONLY Kelvora  short sweep tracks");
    form->LifeCycle().IsPaused.store(true);
    form->UpdateSourcePrompt();
    form->ShowPage(Page::BD);
    EXPECT_EQ(form->Strip().pSourcePrompt->text(), "Paused: use |>Run or [SPACEBAR] to resume");
}

// Leaving the reverberation page hides the speech index choice; coming back from any page shows what
// the view chosen there needs.
TEST_F(MainWindowTest, TheReverbPageComesBackWithTheControlsOfItsView) {
    auto form = MakeForm();
    form->FormShow();
    ReverbPage& rev = form->RT60();
    struct Case {
        QRadioButton* view;
        bool fullBand, sti;
    };
    const Case cases[] = {
        {rev.rbETC, true, true},
        {rev.rbETC, false, false},
        {rev.rbRT60, true, false},
        {rev.rbLogIR, true, false},
    };
    for (const Case& c : cases)
        for (Page other : {Page::FResp, Page::SPL, Page::Scope, Page::Disto, Page::BD}) {
            const std::string what = c.view->text().toStdString() + (c.fullBand ? " full band" : " band") +
                                     " via page " + std::to_string(static_cast<int>(other));
            form->ShowPage(Page::RT60);
            c.view->setChecked(true);
            if (rev.cbFullBW->isChecked() != c.fullBand) rev.cbFullBW->click();
            EXPECT_EQ(!rev.rgSTI->isHidden(), c.sti) << what;
            form->ShowPage(other);
            EXPECT_TRUE(rev.rgSTI->isHidden()) << what;
            form->ShowPage(Page::RT60);
            EXPECT_EQ(!rev.rgSTI->isHidden(), c.sti) << what;
            EXPECT_EQ(Analysis().EtcFullBand.load(), c.fullBand && c.view != rev.rbRT60) << what;
        }
    rev.rbRT60->setChecked(true);
    if (!rev.cbFullBW->isChecked()) rev.cbFullBW->click();
}

// At the size the program starts with, the spectrum page's column holds all its controls without a scroll
// bar: with "Spectral Contam" (FFT) and without it (RTA), with the meter's range buttons and without them.
TEST_F(MainWindowTest, TheSpectrumColumnFitsAtTheStartSize) {
    auto form = MakeForm();
    form->FormShow();
    form->DeadmanTimerTimer();
    form->show();
    form->resize(722, 584);
    form->ShowPage(Page::SPL);
    SpectrumPage& spl = form->Spl();
    const QScrollArea* column = nullptr;
    for (QWidget* p = spl.cbExcludeTones->parentWidget(); p != nullptr && column == nullptr;
         p = p->parentWidget())
        column = qobject_cast<QScrollArea*>(p);
    ASSERT_NE(column, nullptr);
    struct Case {
        QRadioButton* kind;
        bool autoRange; // off: the range buttons are shown
    };
    for (const Case c :
         {Case{spl.rbFFT, true}, Case{spl.rbRTA, true}, Case{spl.rbFFT, false}, Case{spl.rbRTA, false}}) {
        c.kind->click();
        if (spl.Meter->cbAutoSPLRange->isChecked() != c.autoRange) spl.Meter->cbAutoSPLRange->click();
        QCoreApplication::processEvents();
        const std::string what =
            c.kind->text().toStdString() + (c.autoRange ? ", auto range" : ", range by hand");
        EXPECT_EQ(spl.sbSPLRangeUp->isVisible(), !c.autoRange) << what;
        EXPECT_EQ(column->verticalScrollBar()->maximum(), 0)
            << what << ": the column is " << column->widget()->sizeHint().height() << " px for "
            << column->viewport()->height();
        for (QAbstractButton* b : spl.rgSpectrumSpeed->buttons()) {
            const QRect r(b->mapTo(column->viewport(), QPoint(0, 0)), b->size());
            EXPECT_TRUE(column->viewport()->rect().contains(r)) << what << " " << b->text().toStdString();
        }
    }
}

TEST_F(MainWindowTest, WatchdogRestartsAStalledChainAndStartUpEnds) {
    auto form = MakeForm();
    form->FormShow();
    // The start's first play sync asks for one restart of the chain; the first service tick runs it.
    ASSERT_TRUE(Chain().RestartRequested.load());
    form->ServiceTimerTimer();
    ASSERT_EQ(engine_.restarts, 1);
    EXPECT_FALSE(form->PageControl()->isVisibleTo(form.get()));
    form->DeadmanTimerTimer();
    EXPECT_TRUE(form->PageControl()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->LifeCycle().StartingUp.load());
    // Ticks 1 and 2 of silence were counted above and here; the third restarts.
    form->DeadmanTimerTimer();
    EXPECT_EQ(engine_.restarts, 1);
    form->DeadmanTimerTimer();
    EXPECT_EQ(engine_.restarts, 2);
    EXPECT_EQ(form->DeadmanTicks().load(), 0);
    // Data arriving (a capture set taken) keeps the watchdog quiet.
    for (int i = 0; i < 5; ++i) {
        Capture().CaptureSetReady.store(true);
        form->ServiceTimerTimer();
        form->DeadmanTimerTimer();
    }
    EXPECT_EQ(engine_.restarts, 2);
    // Paused or unplugged: no count, no restart.
    form->LifeCycle().IsPaused.store(true);
    for (int i = 0; i < 5; ++i) form->DeadmanTimerTimer();
    form->LifeCycle().IsPaused.store(false);
    Devices().MicPresent.store(false);
    for (int i = 0; i < 5; ++i) form->DeadmanTimerTimer();
    EXPECT_EQ(engine_.restarts, 2);
}

// The record-level controls above the pages reach the gain logic the way a user moves them: the 96 kHz
// model's positions and attenuator box change the input scale and the maximum-level hint, the 48 kHz
// model's slider switches the +20 dB range (as the automatic gain relies on).
TEST_F(MainWindowTest, GainControlsReachTheInputScale) {
    auto form = MakeForm();
    form->show();
    form->FormShow();
    form->DeadmanTimerTimer(); // the start-up ends
    const MainStatusStrip& strip = form->Strip();
    Devices().MicPresent.store(true);

    Devices().Is96kMic.store(true);
    SetUpMixerAtStreamStart(true);
    EXPECT_TRUE(strip.tbGain96k->isVisible());
    EXPECT_TRUE(strip.cbAtten->isVisible());
    EXPECT_FALSE(strip.tbRecLevel->isVisible());
    QTest::keyClick(strip.tbGain96k, Qt::Key_Home);
    EXPECT_EQ(Devices().RecLevelPos.load(), 0);
    EXPECT_EQ(strip.tbGain96k->toolTip(), "Max SPL approx. 131");
    const double plain = Devices().InScale.load();
    QTest::mouseClick(strip.cbAtten, Qt::LeftButton, Qt::NoModifier, QPoint(6, strip.cbAtten->height() / 2));
    EXPECT_TRUE(Devices().ui.attenuatorUsed);
    EXPECT_NEAR(Devices().InScale.load() / plain, 15.8489, 1e-9);
    EXPECT_EQ(strip.tbGain96k->toolTip(), "Max SPL approx. 150");
    QTest::keyClick(strip.tbGain96k, Qt::Key_Right);
    EXPECT_EQ(Devices().RecLevelPos.load(), 1);
    EXPECT_EQ(strip.lbGain96k->text(), "8 dB");
    EXPECT_EQ(strip.tbGain96k->toolTip(), "Max SPL approx. 147");

    Devices().Is96kMic.store(false);
    SetUpMixerAtStreamStart(true);
    EXPECT_TRUE(strip.tbRecLevel->isVisible());
    EXPECT_FALSE(strip.tbGain96k->isVisible());
    EXPECT_FALSE(strip.cbAtten->isVisible());
    strip.tbRecLevel->setValue(30);
    EXPECT_TRUE(Devices().Plus20Range.load());
    EXPECT_EQ(Devices().GainPos.load(), 30);
    strip.tbRecLevel->setValue(10);
    EXPECT_FALSE(Devices().Plus20Range.load());
    EXPECT_EQ(Devices().GainPos.load(), 10);
}

TEST_F(MainWindowTest, DeviceChangesAreDebouncedAndNeverNest) {
    auto form = MakeForm();
    form->FormShow();
    for (int i = 0; i < 4; ++i) {
        form->DeviceChangeEvent();
        clock_.advance(30ms);
        form->DeviceChangeCheck();
    }
    EXPECT_EQ(form->ResetCount(), 0);
    clock_.advance(100ms);
    form->DeviceChangeCheck();
    EXPECT_EQ(form->ResetCount(), 1);
    EXPECT_TRUE(Chain().RestartRequested.load());
    // The service timer carries out the restart once the worker is idle.
    form->ServiceTimerTimer();
    EXPECT_EQ(engine_.restarts, 1);
    EXPECT_FALSE(Chain().RestartRequested.load());
    // The window hears of the restart from the tick: it counts it and runs its timers again.
    EXPECT_EQ(form->RestartCount(), 1);
    EXPECT_TRUE(form->Timers().ServiceTimer->Enabled());

    // A changed capture-device count closes the streams and asks for a restart.
    Streams().AudioStopped.store(false);
    Streams().StopRequested.store(false);
    Streams().StreamsClosed.store(false);
    engine_.devices = 2;
    const int closes = engine_.closes;
    form->ttTimer();
    EXPECT_EQ(engine_.closes, closes + 1);
    EXPECT_TRUE(Chain().RestartRequested.load());
}

// The running service timer hands a tick to the window thread only when it has work: idle ticks are told
// on the timer's own thread, a waiting capture set and a restart request are carried out by the window.
TEST_F(MainWindowTest, IdleServiceTicksStayOffTheWindowThread) {
    auto form = MakeForm();
    form->FormShow();
    TThreadedTimer* timer = form->Timers().ServiceTimer;
    ASSERT_TRUE(timer->Enabled());
    const auto pumpUntil = [](const auto& done) { return test::WaitFor(done, 120000); };
    ASSERT_TRUE(pumpUntil([] { return !Chain().RestartRequested.load(); })); // the start's restart, if any
    Capture().CaptureSetReady.store(false);
    int handedOver = 0;
    timer->OnTimer = [&, tick = timer->OnTimer](TThreadedTimer* sender) {
        ++handedOver;
        tick(sender);
    };

    const int idleBefore = engine_.idleServiceTicks.load();
    ASSERT_TRUE(pumpUntil([&] { return engine_.idleServiceTicks.load() >= idleBefore + 10; }));
    EXPECT_EQ(handedOver, 0);

    Capture().CaptureSetReady.store(true);
    ASSERT_TRUE(pumpUntil([] { return !Capture().CaptureSetReady.load(); }));
    EXPECT_GE(handedOver, 1);

    const int restarts = engine_.restarts;
    Chain().RestartRequested.store(true);
    ASSERT_TRUE(pumpUntil([&] { return engine_.restarts == restarts + 1; }));
    EXPECT_FALSE(Chain().RestartRequested.load());
    EXPECT_TRUE(timer->Enabled());
}

TEST_F(MainWindowTest, ClosingReleasesAWorkerWaitingOnTheWindowAndShutsDownInOrder) {
    auto form = MakeForm();
    form->FormShow();
    std::atomic<bool> started{false}, returned{false};
    std::thread worker([&] {
        started = true;
        // The window never gets to run this: it is closing.
        form->invokeAndWait([] { std::this_thread::sleep_for(10ms); });
        form->invokeAndWait([] { FAIL() << "ran after close"; });
        returned = true;
    });
    while (!started) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    form->close();
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(IsClosing());
    EXPECT_EQ(engine_.shutdowns, 1);
    EXPECT_EQ(engine_.workerStops, 1);
    EXPECT_TRUE(form->FinalShutdown());
    form.reset();
    EXPECT_EQ(engine_.shutdowns, 1); // the destructor does not close twice
}

TEST_F(MainWindowTest, SynchronisedCallsRunOnTheWindowThread) {
    auto form = MakeForm();
    std::thread::id ranOn;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        form->invokeAndWait([&] { ranOn = std::this_thread::get_id(); });
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    int seen = 0;
    form->SetMessageHandler(EngineEvent::SplReadout, [&](const EngineMessage&) { ++seen; });
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) form->post({EngineEvent::SplReadout, i, 0});
    });
    poster.join();
    QCoreApplication::processEvents();
    EXPECT_GE(seen, 1);
    EXPECT_LE(seen, 2); // one waiting message stands for many blocks
}

// The program's engine on a stepped simulated rig: the first show opens the streams, captures reach
// the service timer, a rig that stops delivering is restarted by the watchdog, and closing leaves no
// stream open and no thread running.
TEST_F(MainWindowTest, StreamsFromTheRigAndTheWatchdogRestartsItWhenItStalls) {
    SimRig rig(SimSettings{}, SimPacing::Stepped);
    PublishSimMicrophone(rig);
    std::unique_ptr<EngineFacade> engine = MakeSystemEngine(&rig);
    TEasyAnalyzerForm::Options o;
    o.engine = engine.get();
    o.clock = &clock_;
    o.watchDevices = false;
    auto form = std::make_unique<TEasyAnalyzerForm>(o);
    form->FormShow();
    ASSERT_TRUE(Devices().MicPresent.load());
    EXPECT_TRUE(CurrentRate()->StimuliLoaded); // the rate check at first show loaded the stimuli
    EXPECT_NE(Stimulus().StimSpectrumA.load(), nullptr);
    ASSERT_TRUE(engine->Streaming());
    EXPECT_EQ(rig.OpenStreamCount(), 2);
    EXPECT_TRUE(form->Timers().ServiceTimer->Enabled());
    // The start's first play sync asks for one restart; the first service tick runs it and the streams
    // are open again.
    ASSERT_TRUE(Chain().RestartRequested.load());
    form->ServiceTimerTimer();
    EXPECT_EQ(form->RestartCount(), 1);
    ASSERT_TRUE(engine->Streaming());
    EXPECT_EQ(rig.OpenStreamCount(), 2);
    form->DeadmanTimerTimer(); // ends the start-up and counts one silent tick

    // Run the rig until a capture set is ready, and let the service timer take it.
    ASSERT_TRUE(test::RunRigUntilCaptureSet(rig, 120s));
    form->ServiceTimerTimer();
    EXPECT_FALSE(Capture().CaptureSetReady.load());
    // The analysis thread runs the pass and hands the view update to the window thread.
    ASSERT_NE(Worker().HLThread, nullptr);
    EXPECT_FALSE(Worker().HLThread->Suspended());
    const auto passLimit = std::chrono::steady_clock::now() + 120s;
    while (!(Worker().WorkerIdle.load() && !Worker().WorkerBusy.load()) &&
           std::chrono::steady_clock::now() < passLimit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(Worker().WorkerIdle.load());
    EXPECT_EQ(form->DeadmanTicks().load(), 0);

    // The rig stalls: the third silent tick restarts the chain, which opens the streams again.
    form->DeadmanTimerTimer();
    form->DeadmanTimerTimer();
    EXPECT_EQ(form->RestartCount(), 1);
    form->DeadmanTimerTimer();
    EXPECT_EQ(form->RestartCount(), 2);
    EXPECT_TRUE(engine->Streaming());
    EXPECT_EQ(rig.OpenStreamCount(), 2);
    EXPECT_EQ(Capture().CurrentCaptureConfig().CaptureLength,
              CurrentRate()->BlockLength); // the page's length is kept

    form->close();
    EXPECT_EQ(rig.OpenStreamCount(), 0);
    EXPECT_EQ(Chain().MMEHandlerThread, nullptr);
    EXPECT_EQ(Worker().HLThread, nullptr);
    form.reset();
    engine.reset();
    test::ResetMicState();
}

// Pictures of every page for a look by eye: set KELVORA_SCREENSHOTS to a folder.
TEST_F(MainWindowTest, PagePictures) {
    const char* out = std::getenv("KELVORA_SCREENSHOTS");
    if (!out) GTEST_SKIP() << "KELVORA_SCREENSHOTS not set";
    auto form = MakeForm();
    form->FormShow();
    form->DeadmanTimerTimer();
    form->show();
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        form->resize(size);
        const QString tag = QString("%1x%2").arg(size.width()).arg(size.height());
        for (int i = 0; i < kPageCount; ++i) {
            form->ShowPage(static_cast<Page>(i));
            QCoreApplication::processEvents();
            const QImage img = form->grab().toImage();
            EXPECT_TRUE(img.save(QString("%1/page%2_%3.png").arg(out).arg(i).arg(tag)));
        }
    }
    // Every menu of the bar as it opens on the last page (the overlay menus fill themselves on opening).
    int n = 0;
    for (QAction* a : form->menuBar()->actions()) {
        QMenu* m = a->menu();
        if (!m) continue;
        emit m->aboutToShow();
        m->adjustSize();
        EXPECT_TRUE(m->grab().toImage().save(
            QString("%1/menu%2_%3.png").arg(out).arg(n++).arg(m->title().remove('&'))));
    }
}

} // namespace
} // namespace kel
