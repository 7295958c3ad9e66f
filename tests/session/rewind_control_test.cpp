// Which frames the window's rewind keeps, on a clock of the test's own: one for every
// console frame of the player's time at every speed, so that flat out the history costs a
// few hundred records a second, not thousands; and a history only while a run lasts.
#include <gtest/gtest.h>

#include "session/rewind_control.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace std::chrono_literals;

class StepClock : public IPaceClock {
public:
    PaceTime Now() override { return now; }
    void Wait(std::unique_lock<std::mutex>&, std::condition_variable&, std::optional<PaceTime>) override {}
    PaceTime now{0};
};

TEST(RewindControl, KeepsOneFrameForEveryConsoleFrameOfThePlayersTime) {
    struct Case {
        const char* name;
        u32 speed;
        bool fastForward;
        PaceTime perFrame;  // wall time from one frame end to the next
        int frames;
        std::size_t kept;
    };
    const Case cases[] = {
        {"Normal: every frame", 1, false, 16742706ns, 12, 12},
        {"Double: every 2nd", 2, false, 8371353ns, 12, 6},
        {"Quadruple: every 4th", 4, false, 4185676ns, 12, 3},
        {"Unlimited at 1000 frames a second: one in 16.7 ms", 0, false, 1ms, 100, 6},
        {"fast-forward at Normal: the same", 1, true, 1ms, 100, 6},
        {"Unlimited on a slow computer: every frame", 0, false, 40ms, 10, 10},
    };
    test::ScratchDir dir;
    test::LoadedMachine machine{test::CartBuilder()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepClock clock;
        CPacer pacer(clock);
        pacer.SetSpeed(c.speed);
        pacer.SetFastForward(c.fastForward);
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

}  // namespace
