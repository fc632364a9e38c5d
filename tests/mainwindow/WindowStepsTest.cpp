// Steps the main window takes besides drawing: the automatic gain step the capture thread proposes
// is applied by the window thread when the buffer's message arrives; the large SPL readout keeps
// filling its page when the window changes size; the page change and the first show set what the
// views and menus read; hostile settings give controls within range and a clean settings file.

#include "dsp/RateConfig.h"
#include "engine/Clock.h"
#include "engine/EngineHost.h"
#include "engine/devices/InputGain.h"
#include "engine/session/EngineFacade.h"
#include "engine/stimuli/StimulusState.h"
#include "io/IniFile.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/LiveViewsHost.h"
#include "mainwindow/SpectrumPage.h"
#include "mainwindow/SplReadout.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QStyle>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kel {
namespace {

namespace fs = std::filesystem;

class WindowSteps : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        dir_ = fs::temp_directory_path() / ("kel_ws_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "Kelvora");
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        SetClosing(false);
        options_.engine = &engine_;
        options_.clock = &clock_;
        options_.watchDevices = false;
        options_.installAsHost = false;
    }
    void TearDown() override {
        SetClosing(false);
        Devices().GainStepRequest.store(-1);
        Devices().GainPos.store(0);
        for (auto& t : Devices().GainTarget) t.store(0);
        fs::remove_all(dir_);
    }

    fs::path dir_;
    EngineFacade engine_;
    ManualClock clock_;
    TEasyAnalyzerForm::Options options_;
};

TEST_F(WindowSteps, TheProposedGainStepIsAppliedWithTheBuffersMessage) {
    TEasyAnalyzerForm form(options_);
    Devices().GainPos.store(24);
    Devices().GainTarget[0].store(24);
    Devices().GainTarget[1].store(42);
    Devices().GainStepRequest.store(20);
    form.post({EngineEvent::LevelTick});
    QCoreApplication::processEvents();
    EXPECT_EQ(Devices().GainPos.load(), 24); // other messages leave it waiting
    form.post({EngineEvent::SplReadout, 1000});
    QCoreApplication::processEvents();
    EXPECT_EQ(Devices().GainStepRequest.load(), -1);
    EXPECT_EQ(Devices().GainPos.load(), 20);
    EXPECT_EQ(Devices().GainTarget[0].load(), 20);
    EXPECT_EQ(Devices().GainTarget[1].load(), 38);
}

TEST_F(WindowSteps, TheLargeSplReadoutFillsItsPageAfterAResize) {
    options_.installAsHost = true;
    TEasyAnalyzerForm form(options_);
    form.resize(800, 600);
    form.show();
    form.PageControl()->show(); // the first watchdog tick reveals the pages
    form.ShowPage(Page::SPL);
    QAction* big = form.Menus().BigSPL;
    QLabel* panel = form.Spl().Meter->pnBigSPL;
    ASSERT_TRUE(big && panel);
    EXPECT_EQ(panel->parentWidget(), form.PageWidget(Page::SPL));
    big->setChecked(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel->isVisible());
    QWidget* page = panel->parentWidget();
    EXPECT_EQ(panel->geometry(), page->rect());
    for (const QSize size : {QSize(1200, 900), QSize(760, 600)}) {
        form.resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->geometry(), page->rect()) << size.width();
    }
    EXPECT_GT(page->width(), 1000 - 800); // the page did change with the window
    form.close();
}

// The SPL page restarts the spectrum's averaging time; leaving it ends a tone set, and the menus
// follow the tone set's state (the generator is offered only without one).
TEST_F(WindowSteps, PageChangeRestartsTheSpectrumClockAndEndsATonesSet) {
    options_.installAsHost = true;
    TEasyAnalyzerForm form(options_);
    TLiveViewHost* host = CurrentLiveViews();
    ASSERT_NE(host, nullptr);
    host->SpectrumUpdateTime = {};
    const auto before = std::chrono::steady_clock::now();
    form.ShowPage(Page::SPL);
    EXPECT_GE(host->SpectrumUpdateTime, before);

    QAction* generator = form.Menus().Generator1;
    Stimulus().toneSets.ToneSetActive = true;
    form.ShowPage(Page::SPL);
    EXPECT_FALSE(generator->isVisible());
    Stimulus().toneSets.ToneSetActive = false;
    form.ShowPage(Page::Scope);
    EXPECT_TRUE(generator->isVisible());
    form.ShowPage(Page::SPL);
    Stimulus().toneSets.ToneSetActive = true;
    form.ShowPage(Page::FResp);
    EXPECT_FALSE(Stimulus().toneSets.ToneSetActive.load());
    form.close();
}

// The first show takes the thick-trace choice from its menu item and sets the tool-tip pause.
TEST_F(WindowSteps, FirstShowTakesThickTracesAndTheHintPause) {
    for (bool thick : {false, true}) {
        TEasyAnalyzerForm form(options_);
        QAction* item = form.Menus().Thicktraces1;
        item->setChecked(thick);
        form.Prefs().ThickTraces = !thick;
        form.FormShow();
        EXPECT_EQ(form.Prefs().ThickTraces, thick);
        item->trigger(); // the menu command toggles the item and the choice with it
        EXPECT_EQ(form.Prefs().ThickTraces, !thick);
        EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 150);
        form.close();
    }
}

// A settings file with values no control can take: the controls come up within their ranges, and the
// file holds what they show (a damaged file is replaced by a clean one).
TEST_F(WindowSteps, HostileSettingsGiveControlsInRangeAndACleanFile) {
    std::string noise(3000, '\0');
    std::uint32_t x = 7;
    for (char& c : noise) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    const std::string files[] = {
        "[FR]\nMagMax=1e300\nMagMin=inf\nSmoothing=2147483647\nStart=-5\n[Specan]\nMagMax=nan\nMagMin=\n"
        "Stop=99999999999\n[HD]\nMagMax=-1e300\nStart=" +
            std::string(20000, '9') + "\n[MicPars]\nTrim=1e300\n",
        noise,
    };
    const fs::path ini = dir_ / "Kelvora" / "Kelvora.ini";
    for (const std::string& text : files) {
        std::ofstream(ini, std::ios::binary) << text;
        {
            TEasyAnalyzerForm form(options_);
            form.FormShow();
            for (KChartView* c : {form.FResp().chFResp, form.Spl().chSpectrum, form.Disto().chDist}) {
                const ChartAxis& left = c->LeftAxis();
                const ChartAxis& bottom = c->BottomAxis();
                EXPECT_TRUE(std::isfinite(left.Minimum()) && std::isfinite(left.Maximum()));
                EXPECT_GE(left.Minimum(), -300);
                EXPECT_LE(left.Maximum(), 300);
                EXPECT_GT(left.Maximum() - left.Minimum(), 6 - 1e-9);
                EXPECT_GE(bottom.Minimum(), 5);
                EXPECT_LE(bottom.Maximum(), 40000);
                EXPECT_LT(bottom.Minimum(), bottom.Maximum());
            }
            EXPECT_GE(form.Prefs().TrimPosition, -100);
            EXPECT_LE(form.Prefs().TrimPosition, 100);
            form.close();
        }
        std::ifstream in(ini, std::ios::binary);
        const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const IniDocument doc = IniDocument::Parse(saved);
        EXPECT_FALSE(doc.Damaged());
        for (const char* sec : {"FR", "Specan", "HD"})
            for (const char* key : {"MagMax", "MagMin"})
                if (const auto v = doc.Value(sec, key)) {
                    const auto f = ParseIniFloat(*v);
                    ASSERT_TRUE(f.has_value()) << sec << " " << key << "=" << *v;
                    EXPECT_LE(std::abs(*f), 300.0) << sec << " " << key;
                }
        if (const auto trim = doc.Value("MicPars", "Trim")) {
            EXPECT_EQ(*trim, "10");
        }
    }
}

} // namespace
} // namespace kel
