// A clock that moves only when the test moves it (set `now`), and never waits.
#pragma once

#include "session/pacer.h"

namespace test {

class StepClock : public IPaceClock {
public:
    PaceTime Now() override { return now; }
    void Wait(std::unique_lock<std::mutex>&, std::condition_variable&, std::optional<PaceTime>) override {}
    PaceTime now{0};
};

}  // namespace test
