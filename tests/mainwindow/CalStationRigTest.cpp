// The calibration station on the simulated 96 kHz rig, stepped by the test, through the main window: a
// reference taken on one loudspeaker, then the unit under test on the same loudspeaker and, after a
// "(sound reset)" with one more filter line in "Simulator.ini", on a changed one.

#include "dsp/RateConfig.h"
#include "engine/devices/DeviceState.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/SessionEngine.h"
#include "io/Paths.h"
#include "mainwindow/CalStationMainSide.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/LiveViewsHost.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"
#include "support/EngineState.h"
#include "support/RigSteps.h"
#include "widgets/ChartSeries.h"
#include "widgets/ChartTestApp.h"
#include "widgets/TestPrompter.h"
#include "windows/CalCtl.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool OnePass(SimRig& rig, TEasyAnalyzerForm& form) {
    if (!test::RunRigUntilCaptureSet(rig)) return false;
    form.ServiceTimerTimer();
    const auto passLimit = std::chrono::steady_clock::now() + 30s;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (!(Worker().WorkerIdle.load() && !Worker().WorkerBusy.load()) &&
             std::chrono::steady_clock::now() < passLimit);
    return Worker().WorkerIdle.load();
}

// The value at the point nearest Hz.
double At(const DataArray& f, const DataArray& v, double hz) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < f.size(); ++i)
        if (std::abs(std::log(f[i] / hz)) < std::abs(std::log(f[best] / hz))) best = i;
    return best < v.size() ? v[best] : -999.0;
}

// The rig's default loudspeaker, written out, and optionally a +2 dB high shelf at 10 kHz.
void WriteSimulatorIni(const fs::path& file, bool shelf) {
    std::ofstream ini(file);
    ini << "[Simulator]\nModel=96000\nFilter1=highpass,90,0.9\nFilter2=peak,1800,2,3\n"
           "Filter3=highshelf,6000,0.7,-2\nFilter4=lowpass,18000,0.7\n";
    if (shelf) ini << "Filter5=highshelf,10000,0.7,2\n";
}

QPushButton* ButtonOf(QWidget& w, const QString& caption) {
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

TEST(CalStationRig, TheUutCurveIsSteadyAndFollowsEverySoundReset) {
    test::EnsureQtApp();
    test::RecordingPrompter prompter;
    const fs::path dir = fs::temp_directory_path() / ("kel_calrig_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Kelvora");
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    SetClosing(false);
    std::string data;
    GetProgramDataFolder(data);
    std::ofstream(dir / "Kelvora" / "QCRef.txt")
        << "[RefMic]\nRefMicKvmFile=" << (fs::path(data) / "flat96k0dB.kvm").string() << "\n";
    const fs::path simIni = dir / "Kelvora" / "Simulator.ini";
    WriteSimulatorIni(simIni, false);

    SimRig rig(LoadSimSettings(simIni), SimPacing::Stepped);
    PublishSimMicrophone(rig);
    std::unique_ptr<EngineFacade> engine = MakeSystemEngine(&rig);
    TEasyAnalyzerForm::Options o;
    o.engine = engine.get();
    o.watchDevices = false;
    auto form = std::make_unique<TEasyAnalyzerForm>(o);
    form->FormShow();
    ASSERT_TRUE(engine->Streaming());
    form->DeadmanTimerTimer();
    ASSERT_EQ(CurrentRate()->SampleRate, 96000);

    ASSERT_TRUE(OpenCalStationWindow(*form));
    TfrmCalCtl* st = form->findChild<TfrmCalCtl*>();
    ASSERT_NE(st, nullptr);
    st->GoTo(TfrmCalCtl::tsRefHF);
    ASSERT_EQ(st->CurrentPage(), TfrmCalCtl::tsRefHF);
    // The technician switches the sound on with the page's "Play Sound" box and saves at once: the
    // capture still holds the silence before, so the reference waits for a pass of sound.
    if (!st->cbPlay[0]->isChecked()) st->cbPlay[0]->click();
    ASSERT_TRUE(Devices().PlayEnabled.load());
    QPushButton* saveRef = ButtonOf(*st, "Save new  REF HF Sample");
    saveRef->click();
    EXPECT_FALSE(st->RefHFValid);
    ASSERT_FALSE(prompter.boxes.empty());
    EXPECT_EQ(prompter.boxes.back().text, "Wait for curve to show!");
    // The first pass after the switch began before the sound reached the microphone.
    ASSERT_TRUE(OnePass(rig, *form));
    EXPECT_FALSE(st->CurveFresh());
    for (int i = 0; i < 3 && !st->CurveFresh(); ++i) ASSERT_TRUE(OnePass(rig, *form));
    ASSERT_TRUE(st->CurveFresh());
    EXPECT_TRUE(st->lbWaitCurve[0]->isHidden());
    saveRef->click();
    ASSERT_TRUE(st->RefHFValid);
    st->EditSerno->setText("1234567");
    st->btnSnOKClick();
    ASSERT_EQ(st->CurrentPage(), TfrmCalCtl::tsUutHF);

    const DataArray& f = st->RefHFFreqs;
    // The largest change of the UUT curve between 1 and 20 kHz over a few passes, and its last verdict;
    // first the curve of a pass begun after the page opened or the sound was reset.
    auto steadyOver = [&](int passes, DataArray& last) {
        for (int i = 0; i < 4 && st->UutCurve.empty(); ++i) EXPECT_TRUE(OnePass(rig, *form));
        EXPECT_FALSE(st->UutCurve.empty());
        double ripple = 0.0;
        DataArray first;
        for (int i = 0; i < passes; ++i) {
            const int before = CurrentLiveViews()->Stats.Passes;
            EXPECT_TRUE(OnePass(rig, *form));
            EXPECT_GT(CurrentLiveViews()->Stats.Passes, before) << "the curve is updated by every pass";
            if (i == 0) first = st->UutCurve;
            for (std::size_t k = 0; k < f.size() && k < first.size() && k < st->UutCurve.size(); ++k)
                if (f[k] >= 1000.0 && f[k] <= 20000.0)
                    ripple = std::max(ripple, std::abs(st->UutCurve[k] - first[k]));
        }
        last = st->UutCurve;
        return ripple;
    };
    DataArray uut;
    EXPECT_LT(steadyOver(4, uut), 0.1);
    EXPECT_EQ(st->pShapePF->text(), "Shape:  PASS");
    EXPECT_EQ(st->seLimitUp->Count(), f.size()) << "the limits are drawn";
    for (double hz : {2000.0, 5000.0, 10000.0, 15000.0}) EXPECT_NEAR(At(f, uut, hz), 0.0, 0.1) << hz;

    // A unit with a brighter top: one filter line more, "(sound reset)"; then back again. The curve
    // follows both resets.
    QPushButton* soundReset = ButtonOf(*st, "(sound reset)");
    ASSERT_NE(soundReset, nullptr);
    for (const bool shelf : {true, false}) {
        WriteSimulatorIni(simIni, shelf);
        soundReset->click();
        for (int i = 0; i < 50 && !engine->Streaming(); ++i) {
            form->ServiceTimerTimer();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_TRUE(engine->Streaming());
        EXPECT_LT(steadyOver(3, uut), 0.1) << "shelf " << shelf;
        EXPECT_EQ(st->pShapePF->text(), "Shape:  PASS");
        EXPECT_NEAR(At(f, uut, 2000.0), 0.0, 0.1);
        // A 2 dB shelf at 10 kHz: half its gain at the corner, most of it at 15 kHz.
        EXPECT_NEAR(At(f, uut, 10000.0), shelf ? 1.0 : 0.0, 0.15);
        EXPECT_NEAR(At(f, uut, 15000.0), shelf ? 1.7 : 0.0, 0.2);
    }
    // At the station's gain the rig's loudspeaker overdrives the input: the panel says so on the
    // station's chart, near its top.
    QLabel* alarm = form->Strip().pAlarm;
    EXPECT_FALSE(alarm->isHidden());
    EXPECT_EQ(alarm->window(), st);
    EXPECT_EQ(alarm->y(), 5);

    st->close();
    form.reset();
    engine.reset();
    test::ResetMicState();
    fs::remove_all(dir);
}

} // namespace
} // namespace kel
