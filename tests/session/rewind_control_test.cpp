// Which frames the window's rewind keeps, on a clock of the test's own: one for every
// console frame of the player's time at every speed, so that flat out the history costs a
// few hundred records a second, not thousands; and a history only while a run lasts. And
// R's auto-repeat given as a release and a press: the rewind goes on at the console's pace.
#include <gtest/gtest.h>

#include "session/held_buttons.h"
#include "session/rewind_control.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/step_clock.h"

namespace {

using namespace std::chrono_literals;

using test::StepClock;

TEST(RewindControl, KeepsOneFrameForEveryConsoleFrameOfThePlayersTime) {
    struct Case {
        const char* name;
        u32 speed;
        std::optional<u32> fastForward;  // held, at this multiple
        PaceTime perFrame;               // wall time from one frame end to the next
        int frames;
        std::size_t kept;
    };
    const Case cases[] = {
        {"Normal: every frame", 1, {}, 16742706ns, 12, 12},
        {"Double: every 2nd", 2, {}, 8371353ns, 12, 6},
        {"Quadruple: every 4th", 4, {}, 4185676ns, 12, 3},
        {"Unlimited at 1000 frames a second: one in 16.7 ms", 0, {}, 1ms, 100, 6},
        {"fast-forward x8 at Normal: every 8th", 1, 8, 2092838ns, 96, 12},
        {"fast-forward x16 at Double: every 16th", 2, 16, 1046419ns, 96, 6},
        {"fast-forward unlimited at Normal: one in 16.7 ms", 1, 0, 1ms, 100, 6},
        {"Unlimited on a slow computer: every frame", 0, {}, 40ms, 10, 10},
    };
    test::ScratchDir dir;
    test::LoadedMachine machine{test::CartBuilder()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepClock clock;
        CPacer pacer(clock);
        pacer.SetSpeed(c.speed);
        if (c.fastForward) pacer.SetFastForwardSpeed(*c.fastForward);
        pacer.SetFastForward(c.fastForward.has_value());
        CRewindControl rewind(pacer, clock);
        EXPECT_EQ(rewind.History(), nullptr);
        rewind.RunStarting();
        ASSERT_NE(rewind.History(), nullptr);
        EXPECT_EQ(rewind.History()->MemoryUsed(), 0u);  // nothing allocated before the first frame
        for (int frame = 0; frame < c.frames; ++frame) {
            clock.now += c.perFrame;
            rewind.FrameEnded(machine.M());
        }
        EXPECT_EQ(rewind.History()->Frames(), c.kept);
        rewind.RunEnded();
        EXPECT_EQ(rewind.History(), nullptr);
    }
}

// R's auto-repeat as a window system may give it, a release and a press 16.7 ms apart (each
// in another sleep between two steps), every third step: every step still goes one frame
// back, one console frame apart. Let go for good, the rewind ends within kRepeatGrace.
TEST(RewindControl, AutoRepeatGivenAsReleaseAndPressKeepsThePace) {
    test::ScratchDir dir;
    test::LoadedMachine machine{test::CartBuilder()};
    test::SleepClock clock;
    CPacer pacer(clock);
    pacer.BeginRun();
    CRewindControl rewind(pacer, clock);
    rewind.RunStarting();
    for (int frame = 0; frame < 60; ++frame) {
        clock.now += FramesDuration(1, 1);
        rewind.FrameEnded(machine.M());
    }
    ASSERT_EQ(rewind.History()->Frames(), 60u);

    rewind.SetHeld(true);
    int sleeps = 0;
    std::vector<PaceTime> steps;
    clock.during = [&] {
        steps.push_back(clock.now);
        ++sleeps;
        if (sleeps < 30 && sleeps % 3 == 0) rewind.SetHeld(false);
        if (sleeps < 30 && sleeps % 3 == 1 && sleeps > 1) rewind.SetHeld(true);
        if (sleeps == 30) rewind.SetHeld(false);  // for good
    };
    CHeldButtons buttons;
    rewind.RunBackwards(machine.M(), buttons, [] { return true; });
    // 30 steps while held, then those within kRepeatGrace (30 ms) of the release: one more.
    EXPECT_EQ(sleeps, 31);
    EXPECT_EQ(rewind.History()->Frames(), 60u - 31u + 1u);  // the frame it stopped at, kept again
    for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i] - steps[0], FramesDuration(i, 1)) << i;
    EXPECT_FALSE(rewind.Rewinding());
    rewind.FrameEnded(machine.M());  // the game plays on at its own pace
    EXPECT_EQ(pacer.ForwardSpeed(), 1u);
}

}  // namespace
