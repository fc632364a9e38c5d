/*
 * Checks the decisions taken on timer ticks and device changes, without a window or a sound
 * device. The tick functions work on state that the caller owns: an atomic counter for DeadmanTick
 * and a FastTimerState for the others. PublishFastTimerState copies that state into a mirror, from
 * which FastTimerTickIdle tells whether a tick would do anything, so a changed state must be
 * published again before asking. DeviceChangeGate takes its time from a ManualClock, and ResetDone
 * has to follow a reset before the gate opens again.
 */
#include "mainwindow/Watchdog.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

using namespace std::chrono_literals;

TEST(Deadman, NoCountWhilePausedUnpluggedOrSelectorShown) {
    // Starting at 5 shows that the tick clears the count and does not merely leave it alone.
    std::atomic<int> ticks{5};
    DeadmanInputs in;
    in.micPresent = true;
    in.soundcardSelectorVisible = true;
    EXPECT_FALSE(DeadmanTick(in, ticks).restart);
    EXPECT_EQ(ticks, 0);
    in.soundcardSelectorVisible = false;
    in.paused = true;
    // Twenty ticks are well past both restart limits, 3 and 9.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(DeadmanTick(in, ticks).restart);
    EXPECT_EQ(ticks, 0);
    in.paused = false;
    in.micPresent = false;
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(DeadmanTick(in, ticks).restart);
    EXPECT_EQ(ticks, 0);
}

TEST(Deadman, RestartAfterThreeOrNineSilentTicks) {
    for (int mode = 0; mode <= 5; ++mode) {
        SCOPED_TRACE(mode);
        std::atomic<int> ticks{0};
        DeadmanInputs in;
        in.micPresent = true;
        in.measMode = mode;
        // Modes 0 to 2 restart at the third silent tick, modes 3 to 5 at the ninth.
        const int expected = mode >= 3 ? 9 : 3;
        int first = 0;
        // Without a restart in ten ticks, first stays 0 and the comparison fails.
        for (int i = 1; i <= 10 && first == 0; ++i)
            if (DeadmanTick(in, ticks).restart) first = i;
        EXPECT_EQ(first, expected);
        // Data arriving resets the count.
        ticks = 0;
        EXPECT_FALSE(DeadmanTick(in, ticks).restart);
    }
}

TEST(Deadman, CloseRequestAndStartUp) {
    std::atomic<int> ticks{0};
    DeadmanInputs in;
    in.closeRequested = true;
    in.startingUp = true;
    DeadmanResult r = DeadmanTick(in, ticks);
    // With both flags set the close request wins, and start-up is not reported as finished.
    EXPECT_TRUE(r.close);
    EXPECT_FALSE(r.finishStartUp);
    in.closeRequested = false;
    in.paused = true;
    r = DeadmanTick(in, ticks);
    EXPECT_TRUE(r.finishStartUp); // start-up ends even while paused
    EXPECT_FALSE(r.restart);
}

// A tick is idle only when it would change nothing: each thing a tick acts on makes it busy.
TEST(FastTimer, TickIsIdleOnlyWhenNothingWouldChange) {
    struct Case {
        const char* what;
        bool sessionIdle, autoGainChecked, warningsOff, formatArmed, mic, promptDirty, idle;
    };
    // An armed format check makes a tick busy only with a microphone, and auto gain does so only
    // until its warnings are off.
    const Case cases[] = {
        {"all quiet", true, false, false, false, true, false, true},
        {"stream flags or device count", false, false, false, false, true, false, false},
        {"auto gain counting", true, true, false, false, true, false, false},
        {"auto gain warnings off", true, true, true, false, true, false, true},
        {"format check counting", true, false, false, true, true, false, false},
        {"format check armed, no mic", true, false, false, true, false, false, true},
        {"source prompt to redraw", true, false, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        FastTimerState s;
        s.autoGainWarningsOff = c.warningsOff;
        s.formatCheckArmed = c.formatArmed;
        s.lastWaveInCount = 3;
        FastTimerMirror m;
        PublishFastTimerState(s, c.autoGainChecked, m);
        EXPECT_EQ(m.lastWaveInCount.load(), 3);
        EXPECT_EQ(FastTimerTickIdle(m, c.sessionIdle, c.mic, c.promptDirty), c.idle) << c.what;
    }
    // An expired format check makes the ticks idle again.
    FastTimerState s;
    s.formatCheckArmed = true;
    // Two ticks are left, so the state is busy twice and idle after the second FormatCheckTick.
    s.formatCheckTicks = 2;
    FastTimerMirror m;
    for (int i = 0; i < 2; ++i) {
        PublishFastTimerState(s, false, m);
        EXPECT_FALSE(FastTimerTickIdle(m, true, true, false));
        FormatCheckTick(s);
    }
    PublishFastTimerState(s, false, m);
    EXPECT_TRUE(FastTimerTickIdle(m, true, true, false));
}

TEST(FastTimer, AutoGainWarningEvery701TicksUntilSwitchedOff) {
    FastTimerState s;
    std::vector<int> warnings;
    for (int i = 1; i <= 1500; ++i)
        if (AutoGainTick(s, true)) warnings.push_back(i);
    // The count starts again after each warning: 701, then 2 x 701 = 1402; the next would be 2103,
    // past the 1500 ticks run here.
    EXPECT_EQ(warnings, (std::vector<int>{701, 1402}));
    s.autoGainWarningsOff = true;
    for (int i = 0; i < 2000; ++i) EXPECT_FALSE(AutoGainTick(s, true));
    // A fresh state is needed, because the switched-off warnings would hide the effect of passing
    // false.
    s = FastTimerState{};
    for (int i = 0; i < 2000; ++i) EXPECT_FALSE(AutoGainTick(s, false));
}

TEST(FastTimer, DeviceCountChangeRearmsTheFormatCheck) {
    FastTimerState s;
    EXPECT_TRUE(DeviceCountTick(s, 2, false)); // first look: -1 -> 2
    EXPECT_FALSE(s.formatCheckArmed);
    EXPECT_FALSE(DeviceCountTick(s, 2, true));
    // Set by hand so that the change of count can be seen to clear it.
    s.formatWarningShown = true;
    EXPECT_TRUE(DeviceCountTick(s, 3, true)); // any capture device, even with the microphone unchanged
    EXPECT_TRUE(s.formatCheckArmed);
    EXPECT_EQ(s.formatCheckTicks, 100);
    EXPECT_TRUE(s.formatCheckPending);
    EXPECT_FALSE(s.formatWarningShown);
    // 99 of the 100 ticks must not expire the check; the next one does, and disarms it.
    for (int i = 0; i < 99; ++i) FormatCheckTick(s);
    EXPECT_FALSE(s.formatCheckExpired);
    FormatCheckTick(s);
    EXPECT_TRUE(s.formatCheckExpired);
    EXPECT_FALSE(s.formatCheckArmed);
}

TEST(DeviceChange, BurstGivesOneResetAndEventsDuringAResetGiveOneMore) {
    ManualClock clock;
    DeviceChangeGate gate(clock);
    int resets = 0;
    for (int i = 0; i < 5; ++i) {
        gate.Event();
        clock.advance(20ms);
        if (gate.Due()) ++resets;
    }
    EXPECT_EQ(resets, 0); // still within the burst
    // This makes 120 ms since the last event, where 20 ms was too short for a reset.
    clock.advance(100ms);
    ASSERT_TRUE(gate.Due());
    ++resets;
    // Events while the reset runs never start a nested one.
    gate.Event();
    // 500 ms is longer than the wait that opened the gate before, so only the unfinished reset
    // holds it shut.
    clock.advance(500ms);
    EXPECT_FALSE(gate.Due());
    gate.ResetDone();
    // The event that came during the reset was kept and is due at once, without a new wait.
    EXPECT_TRUE(gate.Due());
    gate.ResetDone();
    EXPECT_FALSE(gate.Due());
    EXPECT_EQ(resets, 1);
}

} // namespace
} // namespace kel
