#include "engine/devices/PlayLevel.h"

#include "engine/devices/DeviceState.h"
#include "engine/stimuli/OutputBlock.h"
#include "support/EngineState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kel {
namespace {

TEST(PlayLevel, LevelNeverAboveZeroAndPlays3dBLower) {
    struct Case {
        double typed, level, gain;
    };
    for (const Case& c : {Case{3.0, 0.0, 0.70794578}, Case{0.0, 0.0, 0.70794578},
                          Case{-20.0, -20.0, 0.070794578}, Case{double(NAN), 0.0, 0.70794578}}) {
        EXPECT_EQ(ClampPlayLevel(c.typed), c.level) << c.typed;
        EXPECT_NEAR(PlayLevelGainOf(c.typed), c.gain, 1e-8) << c.typed;
    }
    EXPECT_DOUBLE_EQ(ComprGainOf(-6.0), std::pow(10.0, -0.3));
    // The box starts at 0 dB, and so does the output, before anyone touches the box.
    EXPECT_NEAR(Playback().PlayLevelGain.load(), PlayLevelGainOf(0.0), 1e-15);
}

TEST(PlayLevel, LevelEditorsKeepAQuarterDecibelGrid) {
    struct Case {
        double start, step, wantStart, wantStep;
        bool moved;
    };
    for (const Case& c :
         {Case{-16, 3, -18, 3, true}, Case{-16, 2, -16, 2, false}, Case{-16, 0.3, -16, 0.25, true},
          Case{-15.5, 2, -16, 2, true}, Case{-10, 0, -10, 0.25, true}, Case{-1, 0.75, -1.5, 0.75, true}}) {
        const ComprLevelSteps s = SnapComprLevels(c.start, c.step);
        EXPECT_DOUBLE_EQ(s.Start, c.wantStart) << c.start << " step " << c.step;
        EXPECT_DOUBLE_EQ(s.Step, c.wantStep) << c.start << " step " << c.step;
        EXPECT_EQ(s.Moved, c.moved) << c.start << " step " << c.step;
    }
}

TEST(PlayLevel, SweepBandIsClampedPerRateAndTakenInRisingOrder) {
    SweepBand b = ClampSweepBand(30000.0, 40000.0, 1);
    EXPECT_EQ(b.StartEdit, 23000.0);
    EXPECT_EQ(b.StopEdit, 23000.0);
    b = ClampSweepBand(30000.0, 40000.0, 2);
    EXPECT_EQ(b.StartEdit, 30000.0);
    EXPECT_EQ(b.StopEdit, 40000.0);
    // Swapped in the settings, not in the editors.
    b = ClampSweepBand(5000.0, 100.0, 1);
    EXPECT_EQ(b.StartEdit, 5000.0);
    EXPECT_EQ(b.StopEdit, 100.0);
    EXPECT_EQ(b.Start, 100.0);
    EXPECT_EQ(b.Stop, 5000.0);
}

TEST(PlayLevel, DriveVoltageAndSweepLevelForAPower) {
    EXPECT_DOUBLE_EQ(*DriveVrms(2.0, 8), 4.0);
    EXPECT_NEAR(*PowerSweepLevelDB(1.0, 8, false), 0.0, 1e-12);
    EXPECT_NEAR(*PowerSweepLevelDB(4.0, 4, false), -9.0309, 1e-4);
    EXPECT_NEAR(*PowerSweepLevelDB(1.0, 8, true), -6.0206, 1e-4);
    // No power means no level: never an infinite gain.
    for (double w : {0.0, -1.0, 0.0009, double(NAN), double(INFINITY)}) {
        EXPECT_FALSE(DriveVrms(w, 8).has_value()) << w;
        EXPECT_FALSE(PowerSweepLevelDB(w, 8, false).has_value()) << w;
    }
}

TEST(PlayLevel, TwoSyncsWithNothingChangedTouchTheMuteOnce) {
    std::vector<bool> mutes;
    auto mute = [&](bool m) { mutes.push_back(m); };
    int restarts = 0;
    auto restart = [&] { ++restarts; };
    Devices().PlayEnabled.store(true);
    PlaySyncView view;
    view.MenuSaysPlaying = false; // the menu still reads "off": a change
    EXPECT_TRUE(SyncSoundcardPlayState(view, mute, restart));
    view.MenuSaysPlaying = true; // the window set it
    EXPECT_TRUE(SyncSoundcardPlayState(view, mute, restart));
    EXPECT_EQ(mutes, (std::vector<bool>{false}));
    EXPECT_TRUE(Devices().SoundcardPlaying.load());
    EXPECT_TRUE(Playback().PlaySyncDone.load());

    // Only the first sync that acts asks for the restart of the audio chain.
    view.Force = true;
    SyncSoundcardPlayState(view, mute, restart);
    EXPECT_EQ(mutes.size(), 2u);
    EXPECT_EQ(restarts, 1);
    view.Force = false;
    Devices().PlayEnabled.store(false);
    EXPECT_FALSE(SyncSoundcardPlayState(view, mute));
    EXPECT_EQ(mutes.back(), true);
    // Play held off by the board test: wanted is off whatever PlayEnabled says.
    Devices().PlayEnabled.store(true);
    Playback().PlayPaused.store(true);
    view.PauseButtonDown = true;
    EXPECT_FALSE(SyncSoundcardPlayState(view, mute));
}

TEST(PlayLevel, StartRefusalsInOrder) {
    EXPECT_EQ(ComprStartRefusal(false, "", ""), ComprPowerFirstText);
    EXPECT_EQ(ComprStartRefusal(true, "", "a"), ComprNotSelectedText);
    EXPECT_EQ(ComprStartRefusal(true, "/d", ""), ComprNotSelectedText);
    EXPECT_EQ(ComprStartRefusal(true, "/d", "a"), "");
}

// The run from -16 to 0 dB in 2 dB steps as the three threads carry it: the output path's level step,
// the handler's "played long enough", and the live update's hand-off (two captures per level).
TEST(PlayLevel, RunStepsToZeroAndEndsWithNineLevels) {
    PlayState& play = Playback();
    CompressionRun run;
    play.ComprStartLevel.store(-16.0);
    play.ComprStepSize.store(2.0);
    BeginComprRun(play, run);
    EXPECT_NEAR(play.PlayLevelGain.load(), std::pow(10.0, -0.8), 1e-12);
    EXPECT_EQ(play.ComprStepStart.load(), 1000000.0);
    play.ComprState.store(1); // the un-mute timer
    const DataArray f{100, 1000, 10000}, m{80, 81, 82}, p{0, 10, 20};
    OutputPosition pos;
    ComprHandOff last = ComprHandOff::None;
    int levels = 0;
    for (int guard = 0; guard < 100 && last != ComprHandOff::Finished; ++guard) {
        // Without a due level nothing is handed over.
        EXPECT_EQ(ComprLiveStep(play, run, true, f, m, p), ComprHandOff::None);
        ComprStepCheck(pos, play);
        ASSERT_EQ(play.ComprState.load(), 2);
        play.ComprTakenLevel.store(play.ComprLevel.load());
        play.ComprState.store(3);
        EXPECT_EQ(ComprLiveStep(play, run, false, f, m, p), ComprHandOff::None) << "no impulse, no capture";
        EXPECT_EQ(ComprLiveStep(play, run, true, f, m, p), ComprHandOff::Counted);
        last = ComprLiveStep(play, run, true, f, m, p);
        ++levels;
    }
    EXPECT_EQ(last, ComprHandOff::Finished);
    EXPECT_EQ(levels, 9);
    EXPECT_EQ(play.ComprState.load(), 0);
    ASSERT_EQ(run.Set.size(), 2u + 2u * 9u);
    for (int n = 1; n <= 9; ++n) EXPECT_DOUBLE_EQ(run.Set[1][n], -16.0 + 2.0 * (n - 1)) << n;
    EXPECT_EQ(run.Set[0], f);

    HaltComprRun(play, run, false);
    EXPECT_FALSE(run.Halted);
    EXPECT_EQ(play.ComprStep.load(), -1);
    EXPECT_EQ(play.ComprLevelIndex.load(), 0);
    EXPECT_FALSE(Devices().PlayEnabled.load());
    // Back at the start level as the play level box reads it: 3 dB below the run's -16 dB.
    EXPECT_NEAR(play.PlayLevelGain.load(), std::pow(10.0, -19.0 / 20.0), 1e-12);
}

TEST(PlayLevel, HaltedRunKeepsWhatItHasOutOfTheSet) {
    PlayState& play = Playback();
    CompressionRun run;
    BeginComprRun(play, run);
    play.ComprState.store(3);
    play.ComprTakenLevel.store(-16.0);
    const DataArray f{100, 1000}, m{80, 81}, p{0, 0};
    EXPECT_EQ(ComprLiveStep(play, run, true, f, m, p), ComprHandOff::Counted);
    EXPECT_EQ(ComprLiveStep(play, run, true, f, m, p), ComprHandOff::Appended);
    HaltComprRun(play, run, true);
    EXPECT_TRUE(run.Halted);
    EXPECT_EQ(play.ComprState.load(), 0);
    EXPECT_EQ(ComprLiveStep(play, run, true, f, m, p), ComprHandOff::None);
}

TEST(PlayLevel, ALevelOnAnotherAxisIsPutOntoTheSetsAxis) {
    TDAArray set{DataArray{}};
    AppendCompressionStep(set, -4.0, {100, 200, 400}, {1, 2, 3}, {10, 20, 30});
    AppendCompressionStep(set, -2.0, {100, 300, 400}, {5, 7, 9}, {0, 0, 0});
    ASSERT_EQ(set.size(), 6u);
    EXPECT_EQ(set[1], (DataArray{-1.0, -4.0, -2.0}));
    EXPECT_EQ(set[4], (DataArray{5, 6, 9}));
}

} // namespace
} // namespace kel
