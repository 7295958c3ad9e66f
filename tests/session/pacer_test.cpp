// The pacer on a clock of the test's own: absolute deadlines at every speed, the catch-up
// limit, speed changes, fast-forward, rewinding, pause and step, stops during a sleep and
// during a pause, the refresh rate it chooses, requests served between frames, and the
// time it reports as waited. Two cases wake a real waiting thread from another.
#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <thread>

#include "session/pacer.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace std::chrono_literals;

double Ms(PaceTime t) { return std::chrono::duration<double, std::milli>(t).count(); }

// Time moves only when the test moves it. A wait with a deadline sleeps until it, unless
// something is queued in `during`: that runs with the lock released, as another thread
// acting while the emulation thread sleeps, and ends the wait (the pacer then looks again).
class FakeClock : public IPaceClock {
public:
    PaceTime Now() override { return now; }
    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable&, std::optional<PaceTime> deadline) override {
        waits.push_back(deadline);
        if (!during.empty()) {
            const std::function<void()> action = std::move(during.front());
            during.pop_front();
            lock.unlock();
            action();
            lock.lock();
            return;
        }
        if (deadline) {
            now = std::max(now, *deadline);
            return;
        }
        // Nothing would ever end this wait: fail, and stop so that the case ends.
        ADD_FAILURE() << "a wait without end";
        lock.unlock();
        pacer->RequestStop();
        lock.lock();
    }

    PaceTime now{0};
    std::vector<std::optional<PaceTime>> waits;
    std::deque<std::function<void()>> during;
    CPacer* pacer = nullptr;
};

test::CartBuilder SpinCart() {
    test::CartBuilder cart;
    cart.At(0x0150).Label("spin").Jr(0x18, "spin");
    return cart;
}

// The emulation thread's side, played by the test: each frame takes its work time, then
// ends.
class PacerTest : public ::testing::Test {
protected:
    PacerTest() { m_clock.pacer = &m_pacer; }

    void Start(u32 speed) {
        m_pacer.SetSpeed(speed);
        m_pacer.SetFastForwardSpeed(kFastForwardDefault);
        m_pacer.BeginRun();
        m_pacer.RunStarting(M());
    }
    // Ends one frame that took `work`; the time at which the next frame may start.
    PaceTime EndFrame(PaceTime work = 1ms) {
        m_clock.now += work;
        m_pacer.FrameEnded(M(), true);
        return m_clock.now;
    }
    CMachine& M() { return m_machine.M(); }

    test::ScratchDir m_dir;
    test::LoadedMachine m_machine{SpinCart()};
    FakeClock m_clock;
    CPacer m_pacer{m_clock};
};

struct PaceCase {
    const char* name;
    u32 speed;
    int frames;
    // Before frame f (1, 2, ...) ends: what happens while it runs (besides its 1 ms of work).
    std::function<void(FakeClock&, CPacer&, int f)> during;
    // Frame -> the time (ms from the start) when the frame after it may start.
    std::vector<std::pair<int, double>> ends;
    int waits;  // waits in all, -1: not counted
};

// 59.7275 frames a second: one frame is 16.7427 ms at x1. A frame that ends early waits
// for its deadline; one that ends late does not wait.
const PaceCase kPaceCases[] = {
    {"x1 keeps absolute deadlines, whatever each frame took",
     1,
     600,
     [](FakeClock& c, CPacer&, int f) {
         if (f % 2) c.now += 11ms;
     },
     {{1, 16.742706}, {300, 5022.811937}, {600, 10045.623875}},
     600},
    {"x2", 2, 600, {}, {{1, 8.371353}, {600, 5022.811937}}, 600},
    {"x4", 4, 600, {}, {{1, 4.185676}, {600, 2511.405968}}, 600},
    {"unlimited never waits", 0, 100, {}, {{1, 1}, {100, 100}}, 0},
    {"80 ms late: frames run without waiting until they are on time again",
     1,
     11,
     [](FakeClock& c, CPacer&, int f) {
         if (f == 5) c.now += 79ms;
     },
     {{4, 66.970825}, {5, 146.970825}, {9, 150.970825}, {10, 167.427064}, {11, 184.169771}},
     6},
    {"5 s late (a suspended machine): a new deadline from then on",
     1,
     6,
     [](FakeClock& c, CPacer&, int f) {
         if (f == 5) c.now += 4999ms;
     },
     {{5, 5083.713532}, {6, 5100.456238}},
     6},
    {"speed changed between frames: the new pace from there",
     1,
     12,
     [](FakeClock&, CPacer& p, int f) {
         if (f == 11) p.SetSpeed(4);
     },
     {{10, 167.427064}, {11, 172.612741}, {12, 176.798417}},
     12},
    {"speed changed during a sleep",
     1,
     3,
     [](FakeClock& c, CPacer& p, int f) {
         if (f == 3)
             c.during.push_back([&c, &p] {
                 c.now += 5ms;
                 p.SetSpeed(2);
             });
     },
     {{2, 33.485412}, {3, 47.856766}},
     4},
    {"fast-forward unlimited held from frame 5 to 9, then a fresh deadline",
     1,
     11,
     [](FakeClock&, CPacer& p, int f) {
         if (f == 1) p.SetFastForwardSpeed(kSpeedUnlimited);
         if (f == 5) p.SetFastForward(true);
         if (f == 10) p.SetFastForward(false);
     },
     {{4, 66.970825}, {5, 67.970825}, {9, 71.970825}, {10, 89.713532}, {11, 106.456238}},
     6},
    {"fast-forward unlimited pressed during a sleep ends it",
     1,
     2,
     [](FakeClock& c, CPacer& p, int f) {
         if (f == 2)
             c.during.push_back([&c, &p] {
                 c.now += 3ms;
                 p.SetFastForwardSpeed(kSpeedUnlimited);
                 p.SetFastForward(true);
             });
     },
     {{1, 16.742706}, {2, 20.742706}},
     2},
    {"fast-forward x8 (unless chosen) from frame 3: eight times the pace from there",
     1,
     5,
     [](FakeClock&, CPacer& p, int f) {
         if (f == 3) p.SetFastForward(true);
     },
     {{2, 33.485412}, {3, 36.578250}, {4, 38.671088}, {5, 40.763926}},
     5},
    {"fast-forward x16 at Double",
     2,
     3,
     [](FakeClock&, CPacer& p, int f) {
         if (f == 1) {
             p.SetFastForwardSpeed(16);
             p.SetFastForward(true);
         }
     },
     {{1, 2.046419}, {2, 3.092838}, {3, 4.139257}},
     3},
    {"fast-forward x2 never slows Quadruple down",
     4,
     3,
     [](FakeClock&, CPacer& p, int f) {
         if (f == 1) {
             p.SetFastForwardSpeed(2);
             p.SetFastForward(true);
         }
     },
     {{1, 4.185676}, {2, 8.371353}, {3, 12.557029}},
     3},
    {"fast-forward x4 at Unlimited: still flat out",
     0,
     3,
     [](FakeClock&, CPacer& p, int f) {
         if (f == 1) {
             p.SetFastForwardSpeed(4);
             p.SetFastForward(true);
         }
     },
     {{3, 3}},
     0},
    {"pause, one step, resume",
     1,
     4,
     [](FakeClock& c, CPacer& p, int f) {
         if (f == 3) {
             p.SetPaused(true);
             c.during.push_back([&c, &p] {
                 EXPECT_TRUE(p.HeldPaused());
                 c.now += 1000ms;
                 p.StepFrame();
             });
         }
         if (f == 4)
             c.during.push_back([&c, &p] {
                 c.now += 500ms;
                 p.SetPaused(false);
             });
     },
     {{3, 1034.485412}, {4, 1552.228119}},
     5},
    {"rewinding at Unlimited: the console's pace, then flat out again",
     0,
     7,
     [](FakeClock&, CPacer& p, int f) {
         if (f == 4) p.SetRewinding(true);
         if (f == 7) p.SetRewinding(false);
     },
     {{3, 3}, {4, 20.742706}, {5, 37.485412}, {6, 54.228119}, {7, 55.228119}},
     3},
    {"rewinding at Normal, R's auto-repeat reported as a release and a press: the pace goes on",
     1,
     5,
     [](FakeClock& c, CPacer& p, int f) {
         if (f == 2) p.SetRewinding(true);
         if (f == 4)
             c.during.push_back([&c, &p] {
                 c.now += 5ms;
                 p.SetRewinding(false);
                 p.SetRewinding(true);
             });
     },
     {{3, 50.228119}, {4, 66.970825}, {5, 83.713532}},
     6},
    {"rewinding beats Quadruple and fast-forward",
     4,
     4,
     [](FakeClock&, CPacer& p, int f) {
         if (f == 1) {
             p.SetFastForwardSpeed(kSpeedUnlimited);
             p.SetFastForward(true);
         }
         if (f == 3) p.SetRewinding(true);
     },
     {{2, 2}, {3, 19.742706}, {4, 36.485412}},
     2},
    {"a step asked for while running does nothing",
     1,
     3,
     [](FakeClock&, CPacer& p, int f) {
         if (f == 2) p.StepFrame();
     },
     {{3, 50.228119}},
     3},
};

TEST_F(PacerTest, DeadlinesTable) {
    for (const PaceCase& c : kPaceCases) {
        SCOPED_TRACE(c.name);
        m_clock.now = PaceTime{0};
        m_clock.waits.clear();
        Start(c.speed);
        std::vector<double> ends(c.frames + 1);
        for (int f = 1; f <= c.frames; ++f) {
            if (c.during) c.during(m_clock, m_pacer, f);
            ends[f] = Ms(EndFrame());
        }
        for (const auto& [frame, ms] : c.ends) EXPECT_NEAR(ends[frame], ms, 0.001) << "frame " << frame;
        if (c.waits >= 0) {
            EXPECT_EQ(static_cast<int>(m_clock.waits.size()), c.waits);
        }
        EXPECT_TRUE(m_clock.during.empty());
        EXPECT_EQ(M().m_running.load(), 1);
        EXPECT_EQ(m_pacer.FramesEnded(), static_cast<u64>(c.frames));
        EXPECT_FALSE(m_pacer.HeldPaused());
    }
}

// Long runs stay on the exact pace: 23891 frames are 400 s to the nanosecond.
TEST(PacerDuration, WholePeriodsAreExact) {
    EXPECT_EQ(FramesDuration(23891, 1), PaceTime(400'000'000'000));
    EXPECT_EQ(FramesDuration(23891 * 4, 4), PaceTime(400'000'000'000));
    EXPECT_EQ(FramesDuration(23891ull * 1000000, 1), PaceTime(400'000'000'000'000'000));  // 12,700 years
    EXPECT_EQ(FramesDuration(1, 1), PaceTime(16'742'706));
    EXPECT_EQ(FramesDuration(23892, 1), PaceTime(400'016'742'706));
}

TEST(PacerSpeed, SettingValues) {
    const std::pair<u32, u32> cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 4}, {3, 1}, {5, 1}, {8, 1}, {0xFFFFFFFF, 1}};
    for (const auto& [stored, speed] : cases) {
        EXPECT_EQ(SpeedFromSetting(stored), speed) << stored;
        EXPECT_EQ(IsSpeed(stored), stored == speed);
    }
    const std::pair<u32, u32> fastForwards[] = {{0, 0}, {2, 2}, {4, 4},  {8, 8},         {16, 16},
                                                {1, 8}, {3, 8}, {32, 8}, {0xFFFFFFFF, 8}};
    for (const auto& [stored, speed] : fastForwards) {
        EXPECT_EQ(FastForwardFromSetting(stored), speed) << stored;
        EXPECT_EQ(IsFastForward(stored), stored == speed);
    }
}

// A stop wakes the machine at once, sleeping or paused, and ends the run; so does the
// machine's own m_running, cleared on its thread before the frame ends.
TEST_F(PacerTest, StopsEndWaitsAtOnce) {
    enum class Where { Sleeping, Paused, StoppedByTheMachine };
    for (const Where where : {Where::Sleeping, Where::Paused, Where::StoppedByTheMachine}) {
        SCOPED_TRACE(static_cast<int>(where));
        m_clock.now = PaceTime{0};
        M().m_running.store(1);
        Start(1);
        EndFrame();
        if (where == Where::Paused) m_pacer.SetPaused(true);
        if (where == Where::StoppedByTheMachine) M().m_running.store(0);
        m_clock.during.push_back([this] {
            m_clock.now += 2ms;
            m_pacer.RequestStop();
        });
        const PaceTime start = m_clock.now + 1ms;
        EXPECT_EQ(EndFrame() - start, where == Where::StoppedByTheMachine ? 0ms : 2ms);
        EXPECT_EQ(M().m_running.load(), 0);
        m_clock.during.clear();
        // Stopped stays stopped: the next frame end does not wait either.
        EXPECT_EQ(EndFrame(), start + (where == Where::StoppedByTheMachine ? 1ms : 3ms));
    }
}

// The machine's refresh rate: 0 (every frame shown) at the paced speeds, the given rate
// flat out and while fast-forwarding; left alone when nothing is given.
TEST_F(PacerTest, RefreshRateFollowsTheSpeed) {
    M().m_refreshRate.store(7);
    Start(1);
    EndFrame();
    EXPECT_EQ(M().m_refreshRate.load(), 7u);
    EXPECT_EQ(m_pacer.RefreshRate(), std::nullopt);

    m_pacer.SetUnlimitedRefreshRate(3);
    EXPECT_EQ(m_pacer.RefreshRate(), 0u);
    EndFrame();
    EXPECT_EQ(M().m_refreshRate.load(), 0u);
    m_pacer.SetFastForward(true);  // x8: paced, every frame shown
    EXPECT_EQ(m_pacer.RefreshRate(), 0u);
    m_pacer.SetFastForwardSpeed(kSpeedUnlimited);
    EXPECT_EQ(m_pacer.RefreshRate(), 3u);
    EndFrame();
    EXPECT_EQ(M().m_refreshRate.load(), 3u);
    m_pacer.SetFastForward(false);
    EndFrame();
    EXPECT_EQ(M().m_refreshRate.load(), 0u);
    m_pacer.SetSpeed(0);
    EndFrame();
    EXPECT_EQ(M().m_refreshRate.load(), 3u);
    // Before the first instruction too.
    Start(2);
    EXPECT_EQ(M().m_refreshRate.load(), 0u);

    // Every frame presented: 0 flat out and fast-forwarding too, until it is let go.
    m_pacer.SetSpeed(0);
    m_pacer.SetEveryFramePresented(true);
    EXPECT_EQ(m_pacer.RefreshRate(), 0u);
    EndFrame();
    EXPECT_EQ(M().m_refreshRate.load(), 0u);
    m_pacer.SetFastForward(true);
    EndFrame();
    EXPECT_EQ(M().m_refreshRate.load(), 0u);
    m_pacer.SetEveryFramePresented(false);
    EndFrame();
    EXPECT_EQ(M().m_refreshRate.load(), 3u);
}

// Requests run on the emulation thread between frames, in order, also while paused (the
// pause goes on afterwards), and before the first instruction; a new run drops old ones.
TEST_F(PacerTest, RequestsServedBetweenFrames) {
    std::vector<int> served;
    Start(1);
    m_pacer.Post([&](CMachine& m) {
        EXPECT_EQ(&m, &M());
        served.push_back(1);
    });
    m_pacer.Post([&](CMachine&) { served.push_back(2); });
    EXPECT_TRUE(served.empty());
    EndFrame();
    EXPECT_EQ(served, (std::vector<int>{1, 2}));

    m_clock.waits.clear();
    m_pacer.SetPaused(true);
    m_clock.during.push_back([&] { m_pacer.Post([&](CMachine&) { served.push_back(3); }); });
    m_clock.during.push_back([&] {
        EXPECT_EQ(served.back(), 3);  // served, and the machine waits on
        m_pacer.SetPaused(false);
    });
    EndFrame();
    EXPECT_EQ(served, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m_clock.waits.size(), 3u);  // paused, paused again after the request, the frame's sleep

    m_pacer.Post([&](CMachine&) { served.push_back(4); });
    m_pacer.BeginRun();  // a new cartridge: dropped
    m_pacer.Post([&](CMachine&) { served.push_back(5); });
    m_pacer.RunStarting(M());
    EXPECT_EQ(served, (std::vector<int>{1, 2, 3, 5}));
}

// The time waited is the sleeps and pauses, the one under way included; BeginRun starts
// it over.
TEST_F(PacerTest, TimeWaited) {
    Start(1);
    EndFrame(10ms);  // waits 6.74 ms
    EndFrame(20ms);  // late: no wait
    EXPECT_EQ(m_pacer.TimeWaited(), FramesDuration(1, 1) - 10ms);
    m_pacer.SetPaused(true);
    m_clock.during.push_back([&] {
        m_clock.now += 250ms;
        EXPECT_EQ(m_pacer.TimeWaited(), FramesDuration(1, 1) - 10ms + 250ms);
        m_pacer.SetPaused(false);
    });
    EndFrame();
    EXPECT_EQ(m_pacer.TimeWaited(), FramesDuration(1, 1) - 10ms + 250ms + FramesDuration(1, 1));
    m_pacer.BeginRun();
    EXPECT_EQ(m_pacer.TimeWaited(), PaceTime{0});
}

// A clock whose waits never end by themselves: only a notification ends them.
class EndlessClock : public IPaceClock {
public:
    PaceTime Now() override { return PaceTime{0}; }
    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::optional<PaceTime>) override {
        waiting = true;
        wake.wait(lock);
    }
    std::atomic<bool> waiting{false};
};

// On real threads: the emulation thread waits (asleep before a deadline that never comes,
// or paused), and another thread's stop wakes it.
TEST(PacerThreads, StopFromAnotherThreadWakesTheWait) {
    test::ScratchDir dir;
    test::LoadedMachine machine{SpinCart()};
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "sleeping");
        EndlessClock clock;
        CPacer pacer(clock);
        machine.M().m_running.store(1);
        pacer.BeginRun();
        pacer.SetPaused(paused);
        auto ended = std::async(std::launch::async, [&] { pacer.FrameEnded(machine.M(), true); });
        while (!clock.waiting) std::this_thread::yield();
        EXPECT_EQ(ended.wait_for(20ms), std::future_status::timeout);  // really waiting
        pacer.RequestStop();
        ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(machine.M().m_running.load(), 0);
    }
}

}  // namespace
