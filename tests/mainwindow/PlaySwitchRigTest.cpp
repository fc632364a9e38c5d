// The play switch on the running program and the simulated rig: the program starts with play off, so
// the microphone hears only the rig's noise; F2 plays the stimulus, Esc silences it again.

#include "engine/capture/CaptureState.h"
#include "engine/session/MMEThread.h"
#include "engine/streaming/StreamState.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/PageTable.h"
#include "platform/mixer/MasterMute.h"
#include "support/MainWindowRig.h"
#include "widgets/EditReal.h"
#include "windows/PlaySlider.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace kel {
namespace {

class PlaySwitchRig : public test::MainWindowRig {
protected:
    // Runs the rig for `seconds` while the program keeps up (each step waits until the handler has
    // taken every returned buffer), handing each capture set over as the program does; the largest
    // captured sample after the step it was asked in, in dB (full scale 0 dB).
    double Run(double seconds, bool track) {
        int peak = 1;
        const auto frames = static_cast<std::int64_t>(seconds * CurrentRate()->SampleRate);
        for (std::int64_t n = 0; n < frames; n += 1024) {
            rig_->Advance(1024);
            const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!(Streams().WaveInDone.Empty() && Streams().WaveOutDone.Empty()) &&
                   std::chrono::steady_clock::now() < patience)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (track) {
                HandlerHold hold; // the handler between two buffers: the peak is the one of whole blocks
                if (!Capture().PeakSampleClearRequested.load())
                    peak = std::max(peak, Capture().PeakSample.load());
            }
            if (Capture().CaptureSetReady.load()) form_->ServiceTimerTimer();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return 20.0 * std::log10(peak / 32768.0);
    }
    // The level at the state now, once the blocks filled before a switch have played and the room's
    // echo has died away.
    double Level() {
        Run(1.0, false);
        {
            HandlerHold hold;
            Capture().PeakSampleClearRequested.store(true);
        }
        return Run(1.0, true);
    }
    void Key(Qt::Key k) {
        QTest::keyClick(form_.get(), k);
        QCoreApplication::processEvents();
    }
};

TEST_F(PlaySwitchRig, TheProgramStartsSilentAndF2AndEscSwitchTheStimulus) {
    test::RigWindowOptions o;
    o.Shown = true; // the keys go to the window
    o.PlayOn = false;
    SetMasterMute(false); // whatever the output did before: the start mutes it
    ASSERT_NO_FATAL_FAILURE(Open(o));
    QAction* entry = form_->Menus().PlaySoundcard1;
    EXPECT_EQ(entry->text(), PlayOffCaption);
    EXPECT_FALSE(Devices().SoundcardPlaying.load());
    ASSERT_EQ(form_->CurrentPage(), Page::FResp);

    const double silent = Level();
    Key(Qt::Key_F2);
    EXPECT_EQ(entry->text(), MuteCaption);
    EXPECT_FALSE(MasterMuted());
    const double playing = Level();
    Key(Qt::Key_Escape);
    EXPECT_EQ(entry->text(), PlayOffCaption);
    EXPECT_TRUE(MasterMuted());
    const double silentAgain = Level();
    std::printf("captured peak: %.1f dB off, %.1f dB on, %.1f dB off again\n", silent, playing, silentAgain);
    ASSERT_LT(silent, 0.0);
    EXPECT_GT(playing, silent + 30.0);
    EXPECT_LT(silentAgain, playing - 30.0);
}

// Pause holds the stimulus off and the caption says so; run plays it again.
TEST_F(PlaySwitchRig, PauseSilencesTheOutputAndRunResumesIt) {
    test::RigWindowOptions o;
    o.Shown = true;
    ASSERT_NO_FATAL_FAILURE(Open(o));
    const double playing = Level();
    EXPECT_TRUE(form_->windowTitle().endsWith("  (computer sound PLAYING)"))
        << form_->windowTitle().toStdString();
    Key(Qt::Key_Space);
    ASSERT_TRUE(form_->LifeCycle().IsPaused.load());
    EXPECT_TRUE(MasterMuted());
    EXPECT_TRUE(form_->windowTitle().endsWith(" (paused)")) << form_->windowTitle().toStdString();
    const double paused = Level();
    QTest::mouseClick(form_->Strip().sbRun, Qt::LeftButton);
    EXPECT_FALSE(form_->LifeCycle().IsPaused.load());
    EXPECT_FALSE(MasterMuted());
    EXPECT_TRUE(form_->windowTitle().endsWith("  (computer sound PLAYING)"))
        << form_->windowTitle().toStdString();
    const double resumed = Level();
    std::printf("captured peak: %.1f dB playing, %.1f dB paused, %.1f dB resumed\n", playing, paused,
                resumed);
    EXPECT_LT(paused, playing - 30.0);
    EXPECT_NEAR(resumed, playing, 0.5);
}

// The output plays at the level the play level box shows from the start: "to Max" at the box's 0 dB
// changes nothing.
TEST_F(PlaySwitchRig, TheStartPlaysTheLevelTheBoxShows) {
    ASSERT_NO_FATAL_FAILURE(Open());
    auto* play = form_->findChild<TPlayLevelForm*>();
    ASSERT_NE(play, nullptr);
    ASSERT_EQ(play->ERSPlayLevel->RealValue(), 0.0);
    const double atStart = Level();
    form_->Menus().menuPlayLevel->trigger();
    ASSERT_TRUE(play->isVisible());
    play->btnZero->click();
    const double toMax = Level();
    play->ToMinus20->click();
    const double minus20 = Level();
    std::printf("captured peak: %.2f dB at start, %.2f dB after \"to Max\", %.2f dB at -20 dB\n", atStart,
                toMax, minus20);
    EXPECT_NEAR(toMax, atStart, 0.1);
    EXPECT_NEAR(minus20, toMax - 20.0, 0.5);
}

} // namespace
} // namespace kel
