// The window's rewind on the real clock: a machine runs on an emulation thread with the
// window's frame observer (CStateControls: the rewind history in front of the pacer), and
// once with the pacer alone, for S seconds each (default 10), at Unlimited (refresh 2, the
// window's default there) and at x1 (every frame shown). Printed for each: frames a second,
// the frames the history kept and its memory, that memory per second of history, and the
// emulation thread's processor time per frame. Then how long File > Save State and Load
// State hold the emulation thread: the state taken and written to its slot's file (synced
// and renamed into place), read back and put in, 20 times each 120 frames into the run,
// the median.
//
//   brisklet_rewind_window_bench [--seconds S] [CARTRIDGE]
//
// Without a cartridge: the benchmark cartridge. Runs inside a temporary directory with a
// settings store of its own.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/state_controls.h"
#include "bench/bench_cart.h"
#include "core/machine.h"
#include "session/emulation_thread.h"
#include "video/screen_wnd.h"

namespace {

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Passes every frame on to the observer under test and stops the machine after the given
// wall time; takes the emulation thread's processor time and, at the end, the history.
class TimedRun : public IFrameObserver {
public:
    TimedRun(IFrameObserver& inner, CStateControls* controls, CSteadyClock& clock, double seconds)
        : m_inner(inner), m_controls(controls), m_clock(clock), m_seconds(seconds) {}

    void RunStarting(CMachine& machine) override {
        m_inner.RunStarting(machine);
        m_start = m_clock.Now();
        m_cpuStart = ThreadSeconds();
    }
    void FrameEnded(CMachine& machine, bool presented) override {
        m_inner.FrameEnded(machine, presented);
        ++frames;
        if (std::chrono::duration<double>(m_clock.Now() - m_start).count() < m_seconds) return;
        cpu = ThreadSeconds() - m_cpuStart;
        wall = std::chrono::duration<double>(m_clock.Now() - m_start).count();
        if (m_controls && m_controls->Rewind().History()) {
            kept = m_controls->Rewind().History()->Frames();
            memory = m_controls->Rewind().History()->MemoryUsed();
        }
        machine.m_running.store(0, std::memory_order_relaxed);
    }
    void RunEnded(CMachine& machine) override { m_inner.RunEnded(machine); }

    u64 frames = 0;
    std::size_t kept = 0, memory = 0;
    double cpu = 0, wall = 0;

private:
    IFrameObserver& m_inner;
    CStateControls* m_controls;
    CSteadyClock& m_clock;
    double m_seconds;
    PaceTime m_start{};
    double m_cpuStart = 0;
};

TimedRun Run(const std::string& cartridge, u32 speed, bool rewind, double seconds) {
    CScreenWnd screen;
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    CSteadyClock clock;
    CPacer pacer(clock);
    pacer.SetSpeed(speed);
    pacer.BeginRun();
    pacer.SetUnlimitedRefreshRate(2);
    CStateControls controls(pacer, clock);
    controls.BeginRun(QString::fromStdString(cartridge));
    TimedRun run(rewind ? static_cast<IFrameObserver&>(controls) : pacer, rewind ? &controls : nullptr, clock, seconds);
    CEmulationThread emulation;
    EmulationRun setup;
    setup.cartridgePath = cartridge;
    setup.screen = &screen;
    setup.observer = &run;
    setup.pacer = &pacer;
    emulation.Start(setup);
    emulation.Join();
    return run;
}

// At the 120th frame end: saves and loads into a slot of the folder, timed one by one.
class SlotTimer : public IFrameObserver {
public:
    explicit SlotTimer(std::string folder) : m_folder(std::move(folder)) {}
    void FrameEnded(CMachine& machine, bool) override {
        if (++m_frames < 120) return;
        for (std::vector<double>* times : {&saves, &loads}) {
            for (int i = 0; i < 20; ++i) {
                const auto start = std::chrono::steady_clock::now();
                if (times == &saves)
                    m_slots.Save(machine, 1, m_folder);
                else
                    m_slots.Load(machine, 1, m_folder);
                times->push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
            std::sort(times->begin(), times->end());
        }
        machine.m_running.store(0, std::memory_order_relaxed);
    }
    std::vector<double> saves, loads;

private:
    std::string m_folder;
    CStateSlots m_slots;
    int m_frames = 0;
};

void TimeSlots(const std::string& cartridge, const std::string& folder) {
    CScreenWnd screen;
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    SlotTimer timer(folder);
    CEmulationThread emulation;
    EmulationRun run;
    run.cartridgePath = cartridge;
    run.screen = &screen;
    run.observer = &timer;
    emulation.Start(run);
    emulation.Join();
    if (timer.saves.empty()) return;
    std::printf(
        "Save State %.2f ms, Load State %.2f ms (medians of 20; %ju bytes)\n", timer.saves[10] * 1e3,
        timer.loads[10] * 1e3,
        static_cast<std::uintmax_t>(std::filesystem::file_size(std::filesystem::directory_iterator(folder)->path())));
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    std::string cartridge;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else
            cartridge = std::filesystem::absolute(argv[i]).string();
    }
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "brisklet-rewind-bench";
    std::filesystem::create_directories(scratch / "config");
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    std::filesystem::current_path(scratch);
    if (cartridge.empty()) {
        cartridge = (scratch / "bench.gb").string();
        bench::BenchCart().WriteTo(cartridge);
    }

    std::printf("%s, %.0f s each\n", cartridge.c_str(), seconds);
    std::printf("%-10s %-8s %12s %8s %12s %16s %14s\n", "speed", "rewind", "frames/s", "kept/s", "history",
                "per s of history", "cpu per frame");
    for (const u32 speed : {kSpeedUnlimited, 1u}) {
        for (const bool rewind : {false, true}) {
            const TimedRun run = Run(cartridge, speed, rewind, seconds);
            const double keptPerSecond = static_cast<double>(run.kept) / run.wall;
            // One kept frame stands for one console frame of the player's time.
            const double historySeconds = static_cast<double>(run.kept) / 59.7275;
            std::printf("%-10s %-8s %12.0f %8.1f %9.2f MB %13.1f kB %11.1f us\n", speed ? "x1" : "Unlimited",
                        rewind ? "yes" : "no", static_cast<double>(run.frames) / run.wall, keptPerSecond,
                        static_cast<double>(run.memory) / 1e6,
                        run.kept ? static_cast<double>(run.memory) / historySeconds / 1e3 : 0.0,
                        run.cpu / static_cast<double>(run.frames) * 1e6);
        }
    }
    TimeSlots(cartridge, (scratch / "states").string());
    std::filesystem::remove_all(scratch);
    return 0;
}
