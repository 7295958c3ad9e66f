// Frames per second of a whole emulated frame, rendering every frame and making its sound,
// for Brisklet and for a peer emulator built as a libretro core (Debian's
// libretro-gambatte, which always makes its sound), measured the same way: N frames after a
// warm-up, timed around the run loop only, the picture and the samples thrown away.
//
//   fps_runner brisklet CARTRIDGE [FRAMES]          (brisklet-silent: without the sound unit)
//   fps_runner libretro CORE.so CARTRIDGE [FRAMES]
//
// Prints one line, "<frames> frames in <seconds> s: <fps> frames/s". bench/fps_vs_gambatte.sh
// runs both interleaved and prints the ratios.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/machine.h"
#include "session/sound_link.h"
#include "video/screen_wnd.h"

namespace {

constexpr u64 kWarmUpFrames = 10;
using Clock = std::chrono::steady_clock;

void Report(u64 frames, Clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    std::printf("%llu frames in %.3f s: %.1f frames/s\n", static_cast<unsigned long long>(frames), seconds,
                static_cast<double>(frames) / seconds);
}

// ---- Brisklet: the machine's own run loop, every frame shown ----

class StopAfter : public IScreenView {
public:
    void PlaceScreen(int, int, int, int) override {}
    void RequestRepaint() override {}
    void FramePresented() override {
        if (++m_presented == m_stopAt) m_machine->m_running.store(0, std::memory_order_relaxed);
    }
    CMachine* m_machine = nullptr;
    u64 m_presented = 0;
    u64 m_stopAt = 0;
};

// sound: the run's sound unit as a window has it, its samples made every frame and dropped.
int RunBrisklet(const char* cartridge, u64 frames, bool sound) {
    CScreenWnd screen;
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    StopAfter stop;
    screen.AttachView(&stop);
    auto machine = std::make_unique<CMachine>(&screen, cartridge);
    stop.m_machine = machine.get();
    CSoundLink soundLink(nullptr);
    if (sound) machine->SetFrameObserver(&soundLink);
    machine->m_refreshRate.store(0, std::memory_order_relaxed);
    machine->m_running.store(0, std::memory_order_relaxed);  // load and reset only
    if (machine->LoadAndRun() != 1) {
        std::fprintf(stderr, "fps_runner: %s was rejected\n", cartridge);
        return 1;
    }
    auto runTo = [&](u64 presented) {
        stop.m_stopAt = presented;
        machine->m_running.store(1, std::memory_order_relaxed);
        machine->RunLoop();
    };
    runTo(kWarmUpFrames);
    const Clock::time_point start = Clock::now();
    runTo(kWarmUpFrames + frames);
    Report(frames, Clock::now() - start);
    screen.AttachView(nullptr);
    return 0;
}

// ---- A libretro core: the few entry points a frame loop needs ----

struct GameInfo {
    const char* path;
    const void* data;
    std::size_t size;
    const char* meta;
};

constexpr unsigned kEnvironmentGetCanDupe = 3;  // the core may hand the same frame again
constexpr unsigned kEnvironmentSetPixelFormat = 10;

// Accepts the pixel format and says frames may be handed over twice (the core refuses to
// load otherwise); everything else is answered "not supported".
bool Environment(unsigned command, void* data) {
    if (command == kEnvironmentGetCanDupe) {
        *static_cast<bool*>(data) = true;
        return true;
    }
    return command == kEnvironmentSetPixelFormat;
}
void Video(const void*, unsigned, unsigned, std::size_t) {}
void AudioSample(int16_t, int16_t) {}
std::size_t AudioBatch(const int16_t*, std::size_t frames) { return frames; }
void InputPoll() {}
int16_t InputState(unsigned, unsigned, unsigned, unsigned) { return 0; }

template <class F>
F Symbol(void* library, const char* name) {
    void* const address = dlsym(library, name);
    if (!address) {
        std::fprintf(stderr, "fps_runner: the core has no %s\n", name);
        std::exit(1);
    }
    return reinterpret_cast<F>(address);
}

int RunLibretro(const char* corePath, const char* cartridge, u64 frames) {
    void* const core = dlopen(corePath, RTLD_NOW | RTLD_LOCAL);
    if (!core) {
        std::fprintf(stderr, "fps_runner: %s\n", dlerror());
        return 1;
    }
    std::ifstream file(cartridge, std::ios::binary);
    const std::vector<char> rom((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (rom.empty()) {
        std::fprintf(stderr, "fps_runner: cannot read %s\n", cartridge);
        return 1;
    }

    Symbol<void (*)(bool (*)(unsigned, void*))>(core, "retro_set_environment")(Environment);
    Symbol<void (*)(void (*)(const void*, unsigned, unsigned, std::size_t))>(core, "retro_set_video_refresh")(Video);
    Symbol<void (*)(void (*)(int16_t, int16_t))>(core, "retro_set_audio_sample")(AudioSample);
    Symbol<void (*)(std::size_t(*)(const int16_t*, std::size_t))>(core, "retro_set_audio_sample_batch")(AudioBatch);
    Symbol<void (*)(void (*)())>(core, "retro_set_input_poll")(InputPoll);
    Symbol<void (*)(int16_t(*)(unsigned, unsigned, unsigned, unsigned))>(core, "retro_set_input_state")(InputState);
    Symbol<void (*)()>(core, "retro_init")();
    const GameInfo game{cartridge, rom.data(), rom.size(), nullptr};
    if (!Symbol<bool (*)(const GameInfo*)>(core, "retro_load_game")(&game)) {
        std::fprintf(stderr, "fps_runner: the core did not load %s\n", cartridge);
        return 1;
    }
    const auto run = Symbol<void (*)()>(core, "retro_run");
    for (u64 i = 0; i < kWarmUpFrames; ++i) run();
    const Clock::time_point start = Clock::now();
    for (u64 i = 0; i < frames; ++i) run();
    Report(frames, Clock::now() - start);
    Symbol<void (*)()>(core, "retro_unload_game")();
    Symbol<void (*)()>(core, "retro_deinit")();
    return 0;
}

u64 Frames(int argc, char** argv, int index) { return argc > index ? std::strtoull(argv[index], nullptr, 10) : 3000; }

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "brisklet") == 0) return RunBrisklet(argv[2], Frames(argc, argv, 3), true);
    if (argc >= 3 && std::strcmp(argv[1], "brisklet-silent") == 0)
        return RunBrisklet(argv[2], Frames(argc, argv, 3), false);
    if (argc >= 4 && std::strcmp(argv[1], "libretro") == 0) return RunLibretro(argv[2], argv[3], Frames(argc, argv, 4));
    std::fprintf(stderr,
                 "usage: fps_runner brisklet|brisklet-silent CARTRIDGE [FRAMES]\n"
                 "       fps_runner libretro CORE.so CARTRIDGE [FRAMES]\n");
    return 2;
}
