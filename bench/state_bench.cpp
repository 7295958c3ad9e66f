// Benchmarks of machine states and the rewind history, part of brisklet_bench (whose main
// runs them in its scratch directory, beside the benchmark cartridge "bench.gb"):
//
//   brisklet_bench --benchmark_filter='State|Rewind|StepBack'
//
// BM_SaveState   SaveState: the state of a running machine, header and cartridge hash
//                included; the counter "state_bytes" is its size.
// BM_LoadState   LoadState of that state: every check, the hash, the restore.
// BM_FrameWithRewind one emulated frame with every frame shown (refresh 0, as at the
//                console's own speed), with and without recording it into a rewind
//                history filled to its caps beforehand; the difference is the history's
//                cost per frame. With rewind, "history_bytes" and "history_frames" are what
//                the history holds at the end (the caps: 64 MB, 1800 frames) and
//                "bytes_per_second" its memory per second of history at 59.7275 frames a
//                second.
// BM_StepBack    one step back through a full history.
//
// Cartridges: 0 the benchmark cartridge (scrolls every frame, no RAM), 1 the demo
// (two RAM banks, nearly still), 2 tobutobugirl.gb from $BRISKLET_ROM_DIR (default
// /work/shared/roms; skipped when absent), 3 the largest cartridge there can be (4 MB of
// ROM, 128 RAM banks) running the benchmark cartridge's program.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_cart.h"
#include "core/machine.h"
#include "session/machine_state.h"
#include "session/rewind.h"
#include "video/screen_wnd.h"

namespace {

constexpr double kFramesPerSecond = 59.7275;

// Stops the run loop at the end of every frame, shown or not.
class EveryFrame : public IFrameObserver {
public:
    void FrameEnded(CMachine& machine, bool) override { machine.m_running.store(0, std::memory_order_relaxed); }
};

class StateMachine {
public:
    explicit StateMachine(const std::string& cartPath) {
        m_screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
        m_machine = std::make_unique<CMachine>(&m_screen, cartPath.c_str());
        m_machine->SetFrameObserver(&m_stop);
        m_machine->m_refreshRate.store(0, std::memory_order_relaxed);
        m_machine->m_running.store(0, std::memory_order_relaxed);  // load and reset only
        m_loaded = m_machine->LoadAndRun() == 1;
    }
    bool Loaded() const { return m_loaded; }
    CMachine& M() { return *m_machine; }
    void RunFrame() {
        m_machine->m_running.store(1, std::memory_order_relaxed);
        m_machine->RunLoop();
    }
    void RunFrames(int frames) {
        for (int i = 0; i < frames; ++i) RunFrame();
    }

private:
    CScreenWnd m_screen;
    EveryFrame m_stop;
    std::unique_ptr<CMachine> m_machine;
    bool m_loaded = false;
};

std::string RomFile(const std::string& name) {
    const char* dir = std::getenv("BRISKLET_ROM_DIR");
    return std::string(dir && *dir ? dir : "/work/shared/roms") + "/" + name;
}

// A copy of the cartridge in the scratch directory, so nothing is written beside the
// original; empty (and the benchmark skipped) when it is not there.
std::string Cartridge(benchmark::State& state) {
    static const char* const kNames[] = {"bench.gb", "brisklet-demo.gb", "tobutobugirl.gb", "largest.gb"};
    const int cart = static_cast<int>(state.range(0));
    const std::string name = kNames[cart];
    state.SetLabel(name);
    std::error_code error;
    if (cart == 1)
        std::filesystem::copy_file(BRISKLET_DEMO_CART, name, std::filesystem::copy_options::skip_existing, error);
    if (cart == 2) std::filesystem::copy_file(RomFile(name), name, std::filesystem::copy_options::skip_existing, error);
    if (cart == 3 && !std::filesystem::exists(name))
        bench::BenchCart().Type(3).RomSizeCode(7).RamSizeCode(4).WriteTo(name);
    if (error || !std::filesystem::exists(name)) {
        state.SkipWithError(("no cartridge " + name).c_str());
        return "";
    }
    return name;
}

// A machine of the benchmark's cartridge, 120 frames into its run.
std::unique_ptr<StateMachine> Running(benchmark::State& state) {
    const std::string path = Cartridge(state);
    if (path.empty()) return nullptr;
    auto machine = std::make_unique<StateMachine>(path);
    if (!machine->Loaded()) {
        state.SkipWithError("cartridge rejected");
        return nullptr;
    }
    machine->RunFrames(120);
    return machine;
}

void BM_SaveState(benchmark::State& state) {
    const auto machine = Running(state);
    if (!machine) return;
    std::size_t size = 0;
    for (auto _ : state) {
        const std::vector<u8> bytes = SaveState(machine->M());
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["state_bytes"] = static_cast<double>(size);
}

void BM_LoadState(benchmark::State& state) {
    const auto machine = Running(state);
    if (!machine) return;
    const std::vector<u8> bytes = SaveState(machine->M());
    std::string reason;
    for (auto _ : state)
        if (!LoadState(machine->M(), bytes, reason)) state.SkipWithError(reason.c_str());
}

void BM_FrameWithRewind(benchmark::State& state) {
    const auto machine = Running(state);
    if (!machine) return;
    const bool rewind = state.range(1) != 0;
    CRewindHistory history;
    // Timed full: the oldest frame is dropped at every frame recorded, as in a long game.
    for (std::size_t i = 0; rewind && i < CRewindHistory::kDefaultFrameCap; ++i) {
        machine->RunFrame();
        history.Record(machine->M());
    }
    for (auto _ : state) {
        machine->RunFrame();
        if (rewind) history.Record(machine->M());
    }
    if (rewind) {
        state.counters["history_bytes"] = static_cast<double>(history.MemoryUsed());
        state.counters["history_frames"] = static_cast<double>(history.Frames());
        state.counters["bytes_per_second"] =
            static_cast<double>(history.MemoryUsed()) / (static_cast<double>(history.Frames()) / kFramesPerSecond);
    }
}

void BM_StepBack(benchmark::State& state) {
    const auto machine = Running(state);
    if (!machine) return;
    CRewindHistory full;
    for (std::size_t i = 0; i < CRewindHistory::kDefaultFrameCap; ++i) {
        machine->RunFrame();
        full.Record(machine->M());
    }
    CRewindHistory history = full;
    for (auto _ : state) {
        if (history.Frames() == 0) {
            state.PauseTiming();
            history = full;
            state.ResumeTiming();
        }
        history.StepBack(machine->M());
    }
}

BENCHMARK(BM_SaveState)->ArgName("cart")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadState)->ArgName("cart")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithRewind)
    ->ArgNames({"cart", "rewind"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepBack)->ArgName("cart")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
