// The play switch on the running program and the simulated rig: the program starts with play off, so
// the microphone hears only the rig's noise; F2 plays the stimulus, Esc silences it again.

#include "engine/capture/CaptureState.h"
#include "engine/session/MMEThread.h"
#include "engine/streaming/StreamState.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/PageTable.h"
#include "platform/mixer/MasterMute.h"
#include "support/MainWindowRig.h"
#include "windows/PlaySlider.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace kel {
namespace {

using PlaySwitchRig = test::MainWindowRig;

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

    // Runs the rig for `seconds` while the program keeps up (each step waits until the handler has
    // taken every returned buffer), handing each capture set over as the program does; the largest
    // captured sample after the step it was asked in, in dB (full scale 0 dB).
    auto run = [&](double seconds, bool track) {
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
    };
    // The level at the state now, once the blocks filled before a switch have played and the room's
    // echo has died away.
    auto level = [&] {
        run(1.0, false);
        {
            HandlerHold hold;
            Capture().PeakSampleClearRequested.store(true);
        }
        return run(1.0, true);
    };
    auto key = [&](Qt::Key k) {
        QTest::keyClick(form_.get(), k);
        QCoreApplication::processEvents();
    };

    const double silent = level();
    key(Qt::Key_F2);
    EXPECT_EQ(entry->text(), MuteCaption);
    EXPECT_FALSE(MasterMuted());
    const double playing = level();
    key(Qt::Key_Escape);
    EXPECT_EQ(entry->text(), PlayOffCaption);
    EXPECT_TRUE(MasterMuted());
    const double silentAgain = level();
    std::printf("captured peak: %.1f dB off, %.1f dB on, %.1f dB off again\n", silent, playing, silentAgain);
    ASSERT_LT(silent, 0.0);
    EXPECT_GT(playing, silent + 30.0);
    EXPECT_LT(silentAgain, playing - 30.0);
}

} // namespace
} // namespace kel
