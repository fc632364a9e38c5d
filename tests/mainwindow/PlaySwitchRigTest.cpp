// The play switch on the running program and the simulated rig: the program starts with play off, so
// the microphone hears only the rig's noise; F2 plays the stimulus, Esc silences it again.

#include "engine/capture/CaptureState.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/PageTable.h"
#include "platform/mixer/MasterMute.h"
#include "support/MainWindowRig.h"
#include "windows/PlaySlider.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>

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

    // The largest captured sample over a few passes at the state now, in dB (full scale 0 dB); the
    // blocks filled before a switch are played out first.
    auto level = [&] {
        if (!OnePass()) return 999.0;
        Capture().PeakSampleClearRequested.store(true);
        for (int i = 0; i < 2; ++i)
            if (!OnePass()) return 999.0;
        return 20.0 * std::log10(std::max(1, Capture().PeakSample.load()) / 32768.0);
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
