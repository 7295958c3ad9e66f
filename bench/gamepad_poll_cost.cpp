// What polling the game controllers costs the desktop program: the process's CPU time per
// second of wall time while only the gamepad's timer runs (no controller, then one virtual
// controller), beside an empty timer of the same pace (the cost of the wake-ups alone),
// and the time of one poll. Prints figures; asserts nothing.
//   gamepad_poll_cost [SECONDS]        default 10 per phase
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/input/gamepad.h"
#include "tests/support/virtual_pad.h"

namespace {
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs the event loop for the given time; the share of a core the process used meanwhile.
double CoreShare(double seconds) {
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    QTimer::singleShot(static_cast<int>(seconds * 1000), QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    return (CpuSeconds() - cpuBefore) / wall;
}

void Report(const char* what, double share, int intervalMs) {
    std::printf("%-40s %7.4f %% of a core", what, share * 100.0);
    if (intervalMs) std::printf("   (a poll every %d ms)", intervalMs);
    std::printf("\n");
}
}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    QCoreApplication application(argc, argv);

    Report("event loop alone", CoreShare(seconds), 0);
    {
        // The wake-ups alone, for comparison: a timer of the same pace doing nothing.
        QTimer empty;
        empty.setInterval(CGamepad::kPollMs);
        QObject::connect(&empty, &QTimer::timeout, [] {});
        empty.start();
        Report("a Qt timer doing nothing", CoreShare(seconds), CGamepad::kPollMs);
    }
    CGamepad gamepad;
    if (!gamepad.Available()) {
        std::printf("SDL did not start: no figures\n");
        return 1;
    }
    std::printf("controllers SDL found: %d\n", gamepad.Controllers());
    Report("gamepad, no controller", CoreShare(seconds), gamepad.PollInterval());

    test::VirtualPad pad;
    if (!pad.Plugged()) {
        std::printf("no virtual controller: %s\n", SDL_GetError());
        return 1;
    }
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    gamepad.Poll();
    Report("gamepad, one controller", CoreShare(seconds), gamepad.PollInterval());

    constexpr int kPolls = 100000;
    const double before = CpuSeconds();
    for (int i = 0; i < kPolls; ++i) gamepad.Poll();
    std::printf("%-40s %7.2f microseconds\n", "one poll, one controller", (CpuSeconds() - before) / kPolls * 1e6);
    return 0;
}
