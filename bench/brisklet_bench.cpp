// Benchmarks of the emulator's hot paths (Google Benchmark).
//
//   brisklet_bench                      run every benchmark
//   brisklet_bench --write-cart=FILE    write the benchmark cartridge to FILE and end
//
// BM_RunLoop     the run loop flat out, in emulated instructions per second (items/s),
//                with frames skipped (refresh 8) and with every other frame shown
//                (refresh 1), on the benchmark cartridge and on tobutobugirl.gb when
//                present in $BRISKLET_ROM_DIR (default /work/shared/roms).
// BM_RenderFrame one shown frame's rendering: 144 RenderLine calls and RenderSprites over
//                the benchmark cartridge's busy screen, background scrolled by 3 pixels,
//                with a precomputed background palette and with one that needs the
//                second pass.
//
// Everything runs inside a temporary directory (debugout.txt lands there) with a
// settings store of its own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_cart.h"
#include "core/machine.h"
#include "video/screen_wnd.h"

namespace {

constexpr u64 kInstructionsPerFrame = 154 * 65;

// Stops the run loop at every stopEvery-th presented frame. RunLoop returns right after
// that frame's line tick, with the line countdown reloaded, so the next RunLoop call
// goes on exactly where the last one stopped.
class FrameStop : public IScreenView {
public:
    explicit FrameStop(CMachine*& machine) : m_machine(machine) {}
    void PlaceScreen(int, int, int, int) override {}
    void RequestRepaint() override {}
    void FramePresented() override {
        if (++m_presented % m_stopEvery == 0) m_machine->m_running.store(0, std::memory_order_relaxed);
    }
    u64 m_stopEvery = 1;

private:
    CMachine*& m_machine;
    u64 m_presented = 0;
};

// A machine loaded from a cartridge file and stopped at a presented frame.
class BenchMachine {
public:
    BenchMachine(const std::string& cartPath, u32 refresh) : m_stop(m_raw) {
        m_screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
        m_machine = std::make_unique<CMachine>(&m_screen, cartPath.c_str());
        m_raw = m_machine.get();
        m_screen.AttachView(&m_stop);
        m_machine->m_refreshRate.store(refresh, std::memory_order_relaxed);
        m_machine->m_running.store(0, std::memory_order_relaxed);  // load and reset only
        m_loaded = m_machine->LoadAndRun() == 1;
    }
    ~BenchMachine() { m_screen.AttachView(nullptr); }

    bool Loaded() const { return m_loaded; }
    CMachine& M() { return *m_machine; }

    // Runs until the next `frames`-th presented frame.
    void RunPresented(u64 frames) {
        m_stop.m_stopEvery = frames;
        m_machine->m_running.store(1, std::memory_order_relaxed);
        m_machine->RunLoop();
    }

private:
    CScreenWnd m_screen;
    CMachine* m_raw = nullptr;
    FrameStop m_stop;
    std::unique_ptr<CMachine> m_machine;
    bool m_loaded = false;
};

std::string g_benchCartPath;

std::string RomDir() {
    const char* dir = std::getenv("BRISKLET_ROM_DIR");
    return dir && *dir ? dir : "/work/shared/roms";
}

// Cartridge 0: the benchmark cartridge; 1: tobutobugirl.gb (skipped when absent).
bool CartPath(benchmark::State& state, std::string& path) {
    if (state.range(1) == 0) {
        path = g_benchCartPath;
        state.SetLabel("bench cart");
        return true;
    }
    const std::string rom = RomDir() + "/tobutobugirl.gb";
    if (!std::filesystem::exists(rom)) {
        state.SkipWithError(("not present: " + rom).c_str());
        return false;
    }
    // Run from a copy in the scratch directory: nothing is ever written beside the original.
    path = "tobutobugirl.gb";
    std::error_code error;
    std::filesystem::copy_file(rom, path, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        state.SkipWithError(("cannot copy " + rom).c_str());
        return false;
    }
    state.SetLabel("tobutobugirl");
    return true;
}

void BM_RunLoop(benchmark::State& state) {
    const u32 refresh = static_cast<u32>(state.range(0));
    std::string path;
    if (!CartPath(state, path)) return;
    BenchMachine machine(path, refresh);
    if (!machine.Loaded()) {
        state.SkipWithError("cartridge rejected");
        return;
    }
    // About 90000 instructions per iteration: whole periods of refresh + 1 frames.
    const u64 presentedPerIteration = refresh >= 8 ? 1 : 9 / (refresh + 1);
    const u64 instructionsPerIteration = presentedPerIteration * (refresh + 1) * kInstructionsPerFrame;
    machine.RunPresented(30);  // past the cartridge's start-up, stopped at a presented frame
    for (auto _ : state) machine.RunPresented(presentedPerIteration);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * instructionsPerIteration));
    state.counters["instr/iter"] = static_cast<double>(instructionsPerIteration);
}
BENCHMARK(BM_RunLoop)->ArgNames({"refresh", "cart"})->ArgsProduct({{8, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_RenderFrame(benchmark::State& state) {
    BenchMachine machine(g_benchCartPath, 1);
    if (!machine.Loaded()) {
        state.SkipWithError("cartridge rejected");
        return;
    }
    machine.RunPresented(30);  // the cartridge has filled tiles, maps and sprites
    CMachine& m = machine.M();
    m.m_pMem[io::SCX] = 3;  // background drawn through the shifted path
    // 0xE4 is the first precomputed shade order; 0x9C = shades {0, 3, 1, 2} is none of them.
    m.WriteByte(io::BGP, state.range(0) ? 0x9C : 0xE4);
    const bool wantKnown = state.range(0) == 0;
    if ((m.m_bgpIsKnown != 0) != wantKnown || m.m_pMem[io::LCDC] != 0xF7) {
        state.SkipWithError("the screen is not in the state this benchmark measures");
        return;
    }
    state.SetLabel(wantKnown ? "precomputed palette" : "palette pass");
    for (auto _ : state) {
        for (u32 line = 0; line < kScreenHeight; ++line) m.RenderLine(static_cast<u8>(line));
        m.RenderSprites();
        benchmark::DoNotOptimize(m.m_pFrame[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderFrame)->ArgName("unknown_bgp")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* const option = "--write-cart=";
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0) {
            bench::BenchCart().WriteTo(argv[i] + std::strlen(option));
            return 0;
        }
    }

    // A scratch directory as the current directory and as the settings store's home.
    std::string scratch = (std::filesystem::temp_directory_path() / "brisklet-bench-XXXXXX").string();
    if (!mkdtemp(scratch.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch);
    g_benchCartPath = scratch + "/bench.gb";
    bench::BenchCart().WriteTo(g_benchCartPath);

    benchmark::Initialize(&argc, argv);
    int status = 0;
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        status = 1;
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return status;
}
