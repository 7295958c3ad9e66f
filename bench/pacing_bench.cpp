// The pacer on the real clock: a machine runs N frames (default 600) at x1, x2 and x4 on an
// emulation thread, and the figures are how long that took against the console's time
// (N / (59.7275 k) s), how late each frame ended against its deadline, and the processor
// time the run used. Then fast-forward held over x1 at x2, x4, x8 and x16 (k N frames
// each) and unlimited (100 N): the frames a second it reached.
//
//   brisklet_pacing_bench [--frames N] [CARTRIDGE]
//
// Without a cartridge: the benchmark cartridge (it never idles). Runs inside a temporary
// directory with a settings store of its own.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_cart.h"
#include "core/machine.h"
#include "session/emulation_thread.h"
#include "session/pacer.h"
#include "video/screen_wnd.h"

namespace {

double Seconds(PaceTime t) { return std::chrono::duration<double>(t).count(); }

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The pacer as the machine's observer, with the time each frame end returned; stops the
// machine once `frames` frames have ended (their waits included).
class TimedPacer : public IFrameObserver {
public:
    TimedPacer(CPacer& pacer, IPaceClock& clock, u64 frames) : m_pacer(pacer), m_clock(clock), m_frames(frames) {}

    void RunStarting(CMachine& machine) override {
        m_pacer.RunStarting(machine);
        m_start = m_clock.Now();
    }
    void FrameEnded(CMachine& machine, bool presented) override {
        m_pacer.FrameEnded(machine, presented);
        m_ends.push_back(m_clock.Now() - m_start);
        if (m_ends.size() == m_frames) machine.m_running.store(0, std::memory_order_relaxed);
    }
    const std::vector<PaceTime>& Ends() const { return m_ends; }

private:
    CPacer& m_pacer;
    IPaceClock& m_clock;
    u64 m_frames;
    PaceTime m_start{};
    std::vector<PaceTime> m_ends;
};

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

// fastForward: held through the run at that multiple (0 flat out).
bool RunAt(const std::string& cart, u32 speed, u64 frames, std::optional<u32> fastForward = std::nullopt) {
    CScreenWnd screen;
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    CSteadyClock clock;
    CPacer pacer(clock);
    pacer.SetSpeed(speed);
    pacer.BeginRun();
    if (fastForward) {
        pacer.SetFastForwardSpeed(*fastForward);
        pacer.SetFastForward(true);
    }
    TimedPacer timed(pacer, clock, frames);

    const double processorBefore = ProcessorSeconds();
    CEmulationThread emulation;
    // Every frame shown, as in the window.
    EmulationRun run;
    run.cartridgePath = cart;
    run.screen = &screen;
    run.refreshRate = 0;
    run.observer = &timed;
    run.pacer = &pacer;
    emulation.Start(run);
    emulation.Join();
    const double processor = ProcessorSeconds() - processorBefore;
    if (!emulation.Loaded() || timed.Ends().size() != frames) {
        std::fprintf(stderr, "brisklet_pacing_bench: %s did not run\n", cart.c_str());
        return false;
    }

    const double took = Seconds(timed.Ends().back());
    if (fastForward) {
        char multiple[16] = "unlimited";
        if (*fastForward != kSpeedUnlimited) std::snprintf(multiple, sizeof multiple, "x%u", *fastForward);
        std::printf(
            "fast-forward %s over x%u: %llu frames in %.4f s, %.1f frames a second, %.2f times the console's "
            "pace; processor %.3f s (%.2f %% of one core)\n",
            multiple, speed, static_cast<unsigned long long>(frames), took, frames / took, frames / took / 59.7275,
            processor, processor / took * 100);
        return true;
    }
    std::vector<double> lateMs;
    for (u64 k = 0; k < frames; ++k) lateMs.push_back(Seconds(timed.Ends()[k] - FramesDuration(k + 1, speed)) * 1000);
    const double wanted = Seconds(FramesDuration(frames, speed));
    std::printf(
        "x%u: %llu frames in %.4f s, the console's time %.4f s, drift %+.3f %%; frame ends late by "
        "median %.3f ms, 99th percentile %.3f ms, at most %.3f ms; processor %.3f s (%.2f %% of one core)\n",
        speed, static_cast<unsigned long long>(frames), took, wanted, (took - wanted) / wanted * 100,
        Percentile(lateMs, 0.5), Percentile(lateMs, 0.99), *std::max_element(lateMs.begin(), lateMs.end()), processor,
        processor / took * 100);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    u64 frames = 600;
    std::string cart;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::strtoull(argv[++i], nullptr, 10);
        } else if (argv[i][0] != '-' && cart.empty()) {
            cart = std::filesystem::absolute(argv[i]).string();
        } else {
            std::fprintf(stderr, "usage: brisklet_pacing_bench [--frames N] [CARTRIDGE]\n");
            return 2;
        }
    }
    if (frames == 0) frames = 600;

    std::string dir = (std::filesystem::temp_directory_path() / "brisklet-pacing-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    std::filesystem::current_path(dir);
    if (cart.empty()) {
        cart = dir + "/bench.gb";
        bench::BenchCart().WriteTo(cart);
    }
    std::printf("%s\n", cart.c_str());
    bool ok = true;
    for (const u32 speed : {1u, 2u, 4u}) ok = RunAt(cart, speed, frames) && ok;
    // Backspace held at each multiple of Emulation > Speed > Fast-Forward over Normal: as
    // many frames as the multiple gives in the time N take at x1 (unlimited: 100 N).
    for (const u32 multiple : {2u, 4u, 8u, 16u, kSpeedUnlimited})
        ok = RunAt(cart, 1, frames * (multiple == kSpeedUnlimited ? 100 : multiple), multiple) && ok;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok ? 0 : 1;
}
