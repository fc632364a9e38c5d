// The speaker compression test on the simulated rig, stepped by the test, through the main window: a
// compressing loudspeaker, a run from -16 to 0 dB in 2 dB steps, the set on disk and back as curves.

#include "curves/OverlayCurves.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "io/CompressionFileSet.h"
#include "io/FrdFile.h"
#include "mainwindow/ChartControls.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/LiveViewsHost.h"
#include "platform/mixer/MasterMute.h"
#include "support/MainWindowRig.h"
#include "views3d/ColorScale.h"
#include "views3d/PolarForm.h"
#include "widgets/ChartSeries.h"
#include "widgets/EditReal.h"
#include "widgets/TestPrompter.h"
#include "windows/OptoBoxSetup.h"
#include "windows/PlaySlider.h"
#include "windows/V3Drivers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace kel {
namespace {

namespace fs = std::filesystem;

class CompressionRunRig : public test::MainWindowRig {
protected:
    test::RecordingPrompter prompter;
};

// The magnitude of a member at the point nearest Hz.
double MagnitudeAt(const CompressionFileSet& set, int member, double hz) {
    const DataArray& f = set.Set[0];
    std::size_t best = 0;
    for (std::size_t i = 0; i < f.size(); ++i)
        if (std::abs(std::log(f[i] / hz)) < std::abs(std::log(f[best] / hz))) best = i;
    return set.Set[2 * member][best];
}

TEST_F(CompressionRunRig, ARunToZeroWritesNineLevelsThatCompressAtHighDrive) {
    test::RigWindowOptions o;
    o.Sim.distortion2 = 0.0;
    o.Sim.distortion3 = -0.3; // the loudspeaker compresses: 2.2 dB short at full drive
    ASSERT_NO_FATAL_FAILURE(Open(o));
    ASSERT_EQ(form_->MeasModeNow(), 2);
    TPlayLevelForm* play = form_->findChild<TPlayLevelForm*>();
    ASSERT_NE(play, nullptr);

    // The four entries of the Configuration menu with the microphone present, and the play switch of
    // the menu, the keys and the play level window in step.
    MainMenus& m = form_->Menus();
    for (QAction* a : {m.PlaySoundcard1, m.menuPlayLevel, m.mSpkrPower, m.mnCompression})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(m.PlaySoundcard1->text(), MuteCaption); // the fixture's switch
    EXPECT_TRUE(play->cbEnable->isChecked());
    form_->ChartControls->FormKeyUp(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(m.PlaySoundcard1->text(), PlayOffCaption);
    EXPECT_FALSE(play->cbEnable->isChecked());
    EXPECT_TRUE(MasterMuted());
    form_->ChartControls->FormKeyUp(Qt::Key_F2, Qt::NoModifier);
    EXPECT_EQ(m.PlaySoundcard1->text(), MuteCaption);
    EXPECT_TRUE(play->cbEnable->isChecked());
    EXPECT_FALSE(MasterMuted());
    m.menuPlayLevel->trigger();
    EXPECT_TRUE(play->isVisible());
    bool optoShown = false;
    play->OptoBox()->RunModal = [&](TOptoBoxForm&) { optoShown = true; };
    m.mSpkrPower->trigger();
    EXPECT_TRUE(optoShown);
    EXPECT_FALSE(Devices().PlayEnabled.load()) << "the set-up starts silent";
    auto* driver = form_->findChild<TV3DrvForm*>();
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->cbRangeTracks->isChecked());
    m.mnCompression->trigger();
    EXPECT_TRUE(m.mnCompression->isChecked());
    EXPECT_TRUE(play->pnCompTest->isVisible());
    // One impulse window over every level: neither the view nor the window follows the time of flight.
    EXPECT_FALSE(driver->cbRangeTracks->isChecked());
    EXPECT_FALSE(driver->cbStartWinTracks->isChecked());

    const std::string folder = (dir_ / "sets").string();
    fs::create_directories(folder);
    std::ofstream(folder + "/testimonials.txt") << "kept";
    play->Links().RunWarning = [] {};
    play->Run.Folder = folder;
    play->PowerConfigured = true;
    play->ApplySettings(nullptr);
    play->edBaseName->setText("rig");
    // Every level counts from its first capture on; the run's rules are what is tested here.
    Playback().ComprStepTime.store(0.0);
    play->btnStart->click();
    ASSERT_TRUE(play->Running());
    play->OptoBox()->UnMuteTimerTimer();
    ASSERT_EQ(Playback().ComprState.load(), 1);

    for (int i = 0; i < 80 && play->Running(); ++i) ASSERT_TRUE(OnePass());
    ASSERT_FALSE(play->Running()) << "the run stops by itself";
    EXPECT_EQ(play->btnStart->text(), "START");

    const std::vector<std::string> files = ListCompressionSetFiles(folder, "rig");
    ASSERT_EQ(files.size(), 9u);
    for (int n = 0; n < 9; ++n) {
        FrdCurve c;
        std::string why;
        ASSERT_TRUE(ReadFrdCurve(files[n], FrdDialect::FrdFile, c, why)) << why;
        EXPECT_EQ(c.FirstLine, "! " + std::to_string(-16 + 2 * n)) << files[n];
        EXPECT_EQ(c.SecondLine, "! 2.8284271 -1 -1") << "1 W at 8 ohms, full band";
    }
    ASSERT_TRUE(play->HaveSet);
    const CompressionFileSet& set = play->CurrentSet;
    // 1 kHz rises by less than the drive at the top: the loudspeaker compresses.
    const double lowStep = MagnitudeAt(set, 2, 1000.0) - MagnitudeAt(set, 1, 1000.0);
    const double highStep = MagnitudeAt(set, 9, 1000.0) - MagnitudeAt(set, 8, 1000.0);
    const double total = MagnitudeAt(set, 9, 1000.0) - MagnitudeAt(set, 1, 1000.0);
    std::printf("1 kHz: first step %.2f dB, last step %.2f dB, -16 to 0 dB: %.2f dB\n", lowStep, highStep,
                total);
    EXPECT_NEAR(lowStep, 2.0, 0.3);
    EXPECT_LT(highStep, lowStep - 0.2);
    EXPECT_LT(total, 15.5);
    EXPECT_GT(total, 12.0);

    // Shown as added curves, one per level.
    OverlayCurves* overlays = form_->findChild<OverlayCurves*>();
    ASSERT_NE(overlays, nullptr);
    EXPECT_EQ(overlays->Store().UsedCurveSlots(), 9);

    // And as the level-compression map, opened by itself: at 1 kHz the top level compresses more than a
    // level 12 dB below it.
    TPolarForm* polar = form_->findChild<TPolarForm*>();
    ASSERT_NE(polar, nullptr);
    EXPECT_TRUE(polar->isVisible());
    EXPECT_TRUE(polar->LevelCompressionMode);
    ASSERT_EQ(polar->LastCompression, CompressionStatus::Ok);
    polar->dBSPL1->trigger();
    {
        const CompressionFrame& F = polar->CompressionFrameNow();
        const QImage& bmp = polar->PlotBitmap();
        auto column = [&](double hz) {
            int best = 0;
            for (std::size_t x = 0; x < F.FreqAxis.size(); ++x)
                if (std::abs(std::log(F.FreqAxis[x] / hz)) < std::abs(std::log(F.FreqAxis[best] / hz)))
                    best = static_cast<int>(x);
            return best | 2; // off the dashed grid rows
        };
        auto row = [&](double level) {
            int j = 0;
            for (std::size_t i = 0; i < F.LevelAxis.size(); ++i)
                if (F.LevelAxis[i] <= level) j = static_cast<int>(i);
            return bmp.height() - 1 - j;
        };
        auto scaleIndex = [](QRgb c) {
            for (int i = 0; i < ColorTableSize; ++i)
                if (ColorTable()[static_cast<std::size_t>(i)] == c) return i;
            return -1;
        };
        const int x = column(1000.0);
        const double top = MagnitudeAt(set, 9, 1000.0);
        const int high = scaleIndex(bmp.pixel(x, row(top - 0.2)));
        const int low = scaleIndex(bmp.pixel(x, row(top - 12.0)));
        std::printf("1 kHz: map colour %d at the top, %d 12 dB below\n", high, low);
        EXPECT_GT(high, low + 100);
        EXPECT_GE(low, 125);
    }
    if (const char* shots = std::getenv("KELVORA_SCREENSHOTS")) {
        polar->PictureImage().save(QString(shots) + "/compression_map_dbspl.png");
        polar->Voltsrms1->trigger();
        for (int i = 0; i < 6; ++i) polar->sbAngleExpand->click(); // 30 V down to 3 V
        polar->PictureImage().save(QString(shots) + "/compression_map_vrms.png");
    }

    // A set whose members differ is refused by the reader: the map keeps the set it shows.
    {
        std::ofstream(folder + "/bad_001_.frd") << "! -2\n100\t80\t0\n200\t80\t0\n400\t80\t0\n";
        std::ofstream(folder + "/bad_002_.frd") << "! 0\n100\t82\t0\n200\t82\t0\n";
        const std::size_t shown = polar->CompressionSet.size();
        const std::size_t boxes = prompter.boxes.size();
        play->Links().ChooseSetFile = [&](const QString&) {
            return QString::fromStdString(folder + "/bad_001_.frd");
        };
        play->CompplotClick();
        ASSERT_EQ(prompter.boxes.size(), boxes + 1);
        EXPECT_TRUE(prompter.boxes.back().text.startsWith(ComprPointCountText));
        EXPECT_TRUE(prompter.boxes.back().text.contains("bad_002_.frd\" holds 2"))
            << prompter.boxes.back().text.toStdString();
        EXPECT_EQ(polar->CompressionSet.size(), shown);
        EXPECT_EQ(polar->LastCompression, CompressionStatus::Ok);
        fs::remove(folder + "/bad_001_.frd");
        fs::remove(folder + "/bad_002_.frd");
    }

    // A second start removes the nine members only (and the curves after asking).
    prompter.answers = {IdYes, IdYes};
    play->btnStart->click();
    EXPECT_TRUE(play->Running());
    EXPECT_TRUE(ListCompressionSetFiles(folder, "rig").empty());
    EXPECT_TRUE(fs::exists(folder + "/testimonials.txt"));
    play->btnHalt->click();
    // The box shows the start level again and the output plays what it shows.
    EXPECT_EQ(play->ERSPlayLevel->RealValue(), -16.0);
    EXPECT_NEAR(Playback().PlayLevelGain.load(), PlayLevelGainOf(-16.0), 1e-12);
    // The map goes with the play level window.
    ASSERT_TRUE(polar->isVisible());
    play->close();
    EXPECT_FALSE(polar->isVisible());
    EXPECT_FALSE(m.mnCompression->isChecked());
}

// The operator keeps a result by pausing. Opening the power set-up (from the menu or from the play
// level window) and cancelling it gives back the pause with that result: the curve is not replaced by
// one measured while the set-up held the sound off, also when passes come in meanwhile.
TEST_F(CompressionRunRig, APowerSetUpCancelledGivesBackThePausedResult) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(form_->MeasModeNow(), 2);
    TPlayLevelForm* play = form_->findChild<TPlayLevelForm*>();
    ASSERT_NE(play, nullptr);
    ChartSeries* curve = form_->Series(SeriesRole::FRMagnitude);
    ASSERT_TRUE(PassesUntil([&] { return curve->Count() > 100; }));
    ASSERT_TRUE(OnePass());
    form_->Strip().sbPause->click();
    ASSERT_FALSE(form_->Running());
    const auto values = [&] {
        std::vector<double> v;
        for (std::size_t i = 0; i < curve->Count(); ++i) v.push_back(curve->YValue(i));
        return v;
    };
    const std::vector<double> kept = values();
    QLabel* banner = CurrentLiveViews()->Views.T.lbSynch;
    ASSERT_TRUE(banner->isHidden());
    const struct {
        const char* how;
        std::function<void()> open;
    } entries[] = {
        {"Set Sweep Power", [&] { form_->Menus().mSpkrPower->trigger(); }},
        {"Configure Power", [&] { play->btnConfigPwr->click(); }},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.how);
        bool silent = false;
        play->OptoBox()->RunModal = [&](TOptoBoxForm& box) {
            silent = !Devices().PlayEnabled.load();
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(OnePass());
            box.btnCancel->click();
        };
        e.open();
        EXPECT_TRUE(silent) << "the set-up starts silent";
        EXPECT_FALSE(form_->Running());
        EXPECT_TRUE(Devices().PlayEnabled.load());
        ASSERT_TRUE(OnePass());
        EXPECT_EQ(values(), kept);
        EXPECT_TRUE(banner->isHidden());
    }
    // Run: the measurement goes on and draws again.
    form_->Strip().sbRun->click();
    EXPECT_TRUE(PassesUntil([&] { return values() != kept; }));
}

} // namespace
} // namespace kel
