// Clocks of the tests' own for the pacer and what takes its clock.
#pragma once

#include <algorithm>
#include <functional>

#include "session/pacer.h"

namespace test {

// Moves only when the test moves it (set `now`), and never waits.
class StepClock : public IPaceClock {
public:
    PaceTime Now() override { return now; }
    void Wait(std::unique_lock<std::mutex>&, std::condition_variable&, std::optional<PaceTime>) override {}
    PaceTime now{0};
};

// Time moves to each deadline at once; every wait first runs `during`, with the pacer's
// lock released, as another thread acting while the machine sleeps between two frames.
class SleepClock : public IPaceClock {
public:
    PaceTime Now() override { return now; }
    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable&, std::optional<PaceTime> deadline) override {
        lock.unlock();
        if (during) during();
        lock.lock();
        if (deadline) now = std::max(now, *deadline);
    }
    PaceTime now{0};
    std::function<void()> during;
};

}  // namespace test
