// Benchmarks of the settings store, part of brisklet_bench (whose main gives it a scratch
// directory as $XDG_CONFIG_HOME):
//
//   brisklet_bench --benchmark_filter='Settings'
//
// BM_SettingsRead/entries:N   the first read after another program replaced a file of N
//                             entries: it is read and parsed again.
// BM_SettingsStore/entries:N  one WriteProfileInt that changes a value: the whole file of N
//                             entries written to a new file, synced, renamed over the old
//                             one and the folder synced. Bound by the disk's sync.
//
// N: 60, about what the program stores (keys, recent cartridges, display, speed, colours);
// 20000, a file just under the 1 MB a settings file may have.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/settings_store.h"
#include "base/safe_file.h"

namespace {

// A place of its own for each benchmark, its file of `entries` entries of 50 bytes.
std::string PlaceWithEntries(benchmark::State& state) {
    static int places = 0;
    const std::string name = "settings-bench-" + std::to_string(++places);
    CSettingsStore::SetRegistryKey("Corvale", name.c_str());
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Corvale";
    std::filesystem::create_directories(folder);
    std::string text = "[Display%20Settings]\nMagnification=2\nRefresh%20Rate=4\n\n[Padding]\n";
    for (int i = 0; i < state.range(0); ++i)
        text += "Entry" + std::to_string(i) + "=0123456789012345678901234567890123456\n";
    const std::string path = folder + "/" + name + ".conf";
    std::string error;
    if (!safe_file::WriteWholeFile(path, std::span(reinterpret_cast<const u8*>(text.data()), text.size()), error))
        state.SkipWithError(error.c_str());
    state.counters["file_bytes"] = static_cast<double>(text.size());
    return path;
}

void BM_SettingsRead(benchmark::State& state) {
    const std::string path = PlaceWithEntries(state);
    const CSettingsStore store;
    u32 value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Another program's store: a new file, so the next read takes it in.
        std::filesystem::copy_file(path, path + ".new", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(path + ".new", path);
        state.ResumeTiming();
        value += store.GetProfileInt("Display Settings", "Magnification", 0);
    }
    benchmark::DoNotOptimize(value);
}

void BM_SettingsStore(benchmark::State& state) {
    PlaceWithEntries(state);
    const CSettingsStore store;
    u32 value = 0;
    for (auto _ : state)
        if (!store.WriteProfileInt("Colours", "Scheme", ++value % 3)) state.SkipWithError("not stored");
}

BENCHMARK(BM_SettingsRead)->ArgName("entries")->Arg(60)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsStore)->ArgName("entries")->Arg(60)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
