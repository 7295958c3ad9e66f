// brisklet-headless: runs a cartridge without a window, for tests, benchmarks and anyone
// who wants a cartridge's frames, memory or registers.
//
// The machine runs on an emulation thread, as in the desktop program. The tool stops it
// by the machine's own stop path: on the emulation thread, at the N-th presented frame,
// or from the main thread when the time limit runs out. What happens at the frames (the
// joypad events, the states taken and put back, the stop) is done by the frame observer,
// between two instructions; with --speed a pacer then keeps the machine at the console's
// pace (or a multiple of it) as the desktop program does.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/joypad_events.h"
#include "core/machine.h"
#include "core/machine_state.h"
#include "core/pacer.h"
#include "core/version.h"
#include "cart/safe_file.h"
#include "tools/png_writer.h"
#include "video/screen_wnd.h"

namespace {
constexpr int kExitRan = 0, kExitRejected = 1, kExitUsage = 2, kExitTimeLimit = 3;

const char* const kUsage =
    "usage: brisklet-headless [--frames N] [--refresh R] [--joypad F:HH ...] [--joypad-file FILE]\n"
    "                         [--timeout S] [--speed K] [--load-state FILE] [--save-state F:FILE ...]\n"
    "                         [--png FILE [--colours C]] [--dump-frame FILE] [--dump-memory FILE] CARTRIDGE\n"
    "       brisklet-headless --help | --version\n"
    "  --frames N        stop after N presented frames (default 60)\n"
    "  --refresh R       frames skipped between two presented frames, 0 to 255 (default 2)\n"
    "  --joypad F:HH     after the F-th presented frame (0: at the start) the buttons are\n"
    "                    the hexadecimal byte HH, active-low; repeatable\n"
    "  --joypad-file FILE  the events of FILE, one F:HH a line, '#' starting a comment\n"
    "  --timeout S       stop after S seconds of wall time, exit status 3 (default 60);\n"
    "                    with --speed, seconds of running time (the pacing's sleeps not counted)\n"
    "  --speed K         0 flat out (default); 1, 2 or 4 times the console's 59.7275 frames\n"
    "                    a second, every frame presented unless --refresh is given\n"
    "  --load-state FILE start from the machine state in FILE; frames count from there\n"
    "  --save-state F:FILE  write the machine state after the F-th presented frame\n"
    "                    (0: at the start) to FILE; repeatable\n"
    "  --png FILE        write the final frame as a 160 x 144 RGB PNG\n"
    "  --colours C       the PNG's colours: original (default), grey or green\n"
    "  --dump-frame FILE write the 23040 frame-buffer bytes\n"
    "  --dump-memory FILE write the 65536 bytes of the address space\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "exit status: 0 ran, 1 cartridge or state rejected, 2 usage error, 3 time limit reached\n";

struct StateRequest {
    u64 frame;
    std::string path;
};

struct Options {
    u64 frames = 60;
    u32 refresh = 2;
    bool refreshGiven = false;
    u32 speed = kSpeedUnlimited;
    std::vector<JoypadEvent> joypad;  // in the order given; the last of a frame wins
    double timeoutSeconds = 60;
    std::string png, dumpFrame, dumpMemory, cartridge, loadState;
    std::vector<StateRequest> saveStates;
    ColourScheme colours = ColourScheme::Original;
    bool help = false;
    bool version = false;
};

// Digits only: no sign, no blanks, no "0x".
bool ParseUnsigned(const std::string& text, u64 max, u64& value, int base = 10) {
    if (text.empty()) return false;
    for (const char c : text)
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || parsed > max) return false;
    value = parsed;
    return true;
}

// "F:FILE": a frame number, a colon, a path.
bool ParseStateRequest(const std::string& text, StateRequest& request) {
    const std::size_t colon = text.find(':');
    u64 frame = 0;
    if (colon == std::string::npos || colon + 1 == text.size() || !ParseUnsigned(text.substr(0, colon), UINT64_MAX, frame))
        return false;
    request = {frame, text.substr(colon + 1)};
    return true;
}

// Appends the events of an events file, as if each had been given with --joypad.
bool ReadJoypadFile(const std::string& path, std::vector<JoypadEvent>& events, std::string& error) {
    std::vector<u8> bytes;
    std::string reason;
    if (!safe_file::ReadWholeFile(path, kMaxJoypadFileBytes, bytes, reason)) {
        error = "cannot read events file " + path + ": " + reason;
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!ParseJoypadEvents(text, events, reason)) {
        error = "events file " + path + ", " + reason;
        return false;
    }
    return true;
}

// False on any usage error, with the reason in error.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        }
        if (arg == "--version") {
            options.version = true;
            return true;
        }
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            const std::string value = argv[++i];
            u64 number = 0;
            JoypadEvent event{};
            StateRequest request;
            const std::optional<ColourScheme> colours = ColourSchemeFromName(value);
            if (arg == "--frames" && ParseUnsigned(value, UINT64_MAX, number)) {
                options.frames = number;
            } else if (arg == "--refresh" && ParseUnsigned(value, kMaxRefreshRate, number)) {
                options.refresh = static_cast<u32>(number);
                options.refreshGiven = true;
            } else if (arg == "--speed" && ParseUnsigned(value, 4, number) && IsSpeed(static_cast<u32>(number))) {
                options.speed = static_cast<u32>(number);
            } else if (arg == "--joypad" && ParseJoypadEvent(value, event)) {
                options.joypad.push_back(event);
            } else if (arg == "--joypad-file" && !value.empty()) {
                if (!ReadJoypadFile(value, options.joypad, error)) return false;
            } else if (arg == "--save-state" && ParseStateRequest(value, request)) {
                options.saveStates.push_back(request);
            } else if (arg == "--load-state" && !value.empty()) {
                options.loadState = value;
            } else if (arg == "--timeout") {
                char* end = nullptr;
                options.timeoutSeconds = std::strtod(value.c_str(), &end);
                if (value.empty() || *end != '\0' || !(options.timeoutSeconds > 0) || options.timeoutSeconds > 1e6) {
                    error = "bad value for --timeout: " + value;
                    return false;
                }
            } else if (arg == "--colours" && colours) {
                options.colours = *colours;
            } else if ((arg == "--png" || arg == "--dump-frame" || arg == "--dump-memory") && !value.empty()) {
                (arg == "--png" ? options.png : arg == "--dump-frame" ? options.dumpFrame : options.dumpMemory) = value;
            } else if (arg == "--frames" || arg == "--refresh" || arg == "--joypad" || arg == "--speed" ||
                       arg == "--png" || arg == "--dump-frame" || arg == "--dump-memory" || arg == "--joypad-file" ||
                       arg == "--save-state" || arg == "--load-state" || arg == "--colours") {
                error = "bad value for " + arg + ": " + value;
                return false;
            } else {
                error = "unknown option " + arg;
                return false;
            }
        } else if (options.cartridge.empty()) {
            options.cartridge = arg;
        } else {
            error = "more than one cartridge given";
            return false;
        }
    }
    if (options.cartridge.empty()) {
        error = "no cartridge given";
        return false;
    }
    for (const StateRequest& request : options.saveStates) {
        if (request.frame > options.frames) {
            error = "--save-state " + std::to_string(request.frame) + ":" + request.path + " comes after the last frame (" +
                    std::to_string(options.frames) + ")";
            return false;
        }
    }
    return true;
}

// The tool's work at the machine's frame boundaries, on the emulation thread: before the
// first instruction it puts the loaded state in; after every presented frame it applies
// that frame's joypad events, takes the states asked for and stops the machine at the last
// frame. Frame 0 is the start. Then the pacer, when there is one, keeps the pace.
class FrameHandler : public IFrameObserver {
public:
    FrameHandler(const Options& options, const std::vector<u8>& loadedState, IFrameObserver* pacer)
        : m_options(options), m_loadedState(loadedState), m_pacer(pacer), m_events(options.joypad),
          m_states(options.saveStates.size()) {
        std::stable_sort(m_events.begin(), m_events.end(),
                         [](const JoypadEvent& a, const JoypadEvent& b) { return a.frame < b.frame; });
    }

    void RunStarting(CMachine& machine) override {
        if (!m_options.loadState.empty() && !LoadState(machine, m_loadedState, m_refusal)) {
            machine.m_running.store(0, std::memory_order_relaxed);
            return;
        }
        AtFrame(machine, 0);
        if (m_pacer) m_pacer->RunStarting(machine);
    }
    void FrameEnded(CMachine& machine, bool presented) override {
        if (presented) AtFrame(machine, ++m_presented);
        if (m_pacer) m_pacer->FrameEnded(machine, presented);  // emulated frames, presented or not
    }

    // After the run: why the loaded state was refused (empty when it was not), and the
    // states taken, one per --save-state (empty: its frame never came).
    const std::string& Refusal() const { return m_refusal; }
    const std::vector<std::vector<u8>>& States() const { return m_states; }

private:
    void AtFrame(CMachine& machine, u64 frame) {
        for (; m_nextEvent < m_events.size() && m_events[m_nextEvent].frame <= frame; ++m_nextEvent)
            if (m_events[m_nextEvent].frame == frame)
                machine.m_joypad.store(m_events[m_nextEvent].buttons, std::memory_order_relaxed);
        for (std::size_t i = 0; i < m_options.saveStates.size(); ++i)
            if (m_options.saveStates[i].frame == frame) m_states[i] = SaveState(machine);
        if (frame == m_options.frames) machine.m_running.store(0, std::memory_order_relaxed);
    }

    const Options& m_options;
    const std::vector<u8>& m_loadedState;
    IFrameObserver* const m_pacer;
    std::vector<JoypadEvent> m_events;  // by frame, in the given order within one
    std::size_t m_nextEvent = 0;
    std::vector<std::vector<u8>> m_states;
    std::string m_refusal;
    u64 m_presented = 0;
};

bool WriteFile(const std::string& path, const u8* data, std::size_t size) {
    std::FILE* const file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

bool WritePng(const std::string& path, const CScreenWnd& screen) {
    std::vector<u8> rgb(kFrameBytes * 3);
    for (u32 i = 0; i < kFrameBytes; ++i) {
        const RgbQuad& colour = screen.m_colorTable[screen.m_pBits[i]];
        rgb[3 * i] = colour.rgbRed;
        rgb[3 * i + 1] = colour.rgbGreen;
        rgb[3 * i + 2] = colour.rgbBlue;
    }
    return WritePngRgb(path, rgb.data(), kScreenWidth, kScreenHeight);
}

// The states taken during the run, each to its file; false when one could not be written.
bool WriteStates(const Options& options, const FrameHandler& frames) {
    bool written = true;
    for (std::size_t i = 0; i < options.saveStates.size(); ++i) {
        const StateRequest& request = options.saveStates[i];
        const std::vector<u8>& state = frames.States()[i];
        std::string reason;
        if (state.empty()) {
            std::fprintf(stderr, "brisklet-headless: state %s not written: the run stopped before frame %llu\n",
                         request.path.c_str(), static_cast<unsigned long long>(request.frame));
            written = false;
        } else if (!safe_file::WriteWholeFile(request.path, state, reason)) {
            std::fprintf(stderr, "brisklet-headless: could not write state %s: %s\n", request.path.c_str(),
                         reason.c_str());
            written = false;
        }
    }
    return written;
}

bool Report(bool ok, const char* what, const std::string& path) {
    if (!ok) std::fprintf(stderr, "brisklet-headless: could not write %s %s\n", what, path.c_str());
    return ok;
}
}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "brisklet-headless: %s\n%s", error.c_str(), kUsage);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kExitRan;
    }
    if (options.version) {
        std::printf("%s\n", kVersionText);
        return kExitRan;
    }

    std::vector<u8> loadedState;
    if (!options.loadState.empty() && !safe_file::ReadWholeFile(options.loadState, kMaxStateBytes, loadedState, error)) {
        std::fprintf(stderr, "brisklet-headless: cannot load state %s: %s\n", options.loadState.c_str(), error.c_str());
        return kExitRejected;
    }

    CScreenWnd screen;
    screen.SetColourScheme(options.colours);
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    auto machine = std::make_unique<CMachine>(&screen, options.cartridge.c_str());
    // Paced, every frame is presented as in the window, unless asked otherwise.
    const bool paced = options.speed != kSpeedUnlimited;
    machine->m_refreshRate.store(paced && !options.refreshGiven ? 0 : options.refresh, std::memory_order_relaxed);
    CSteadyClock clock;
    CPacer pacer(clock);
    if (paced) {
        pacer.SetSpeed(options.speed);
        pacer.BeginRun();
    }
    FrameHandler frames(options, loadedState, paced ? &pacer : nullptr);
    machine->SetFrameObserver(&frames);

    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    int loaded = 0;
    std::thread emulation([&] {
        loaded = machine->LoadAndRun();
        const std::lock_guard<std::mutex> guard(lock);
        done = true;
        finished.notify_one();
    });

    // The time limit counts running time: wall time less the pacer's sleeps.
    bool timedOut = false;
    {
        std::unique_lock<std::mutex> guard(lock);
        const auto limit = std::chrono::duration<double>(options.timeoutSeconds);
        const auto start = std::chrono::steady_clock::now();
        while (!done) {
            const auto running = std::chrono::steady_clock::now() - start - pacer.TimeWaited();
            if (running >= limit) {
                timedOut = true;
                machine->m_running.store(0, std::memory_order_relaxed);
                pacer.RequestStop();
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit - running);
            finished.wait_for(guard, std::max<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(1)),
                              [&] { return done; });
        }
    }
    emulation.join();

    if (!loaded) {
        const std::string reason = machine->RejectionReason();
        machine.reset();
        std::fprintf(stderr, "brisklet-headless: cartridge rejected: %s\n", reason.c_str());
        return kExitRejected;
    }
    if (!frames.Refusal().empty()) {
        // Nothing ran: the battery file is left exactly as it was, not stored again.
        delete[] machine->m_savePath;
        machine->m_savePath = nullptr;
        machine.reset();
        std::fprintf(stderr, "brisklet-headless: cannot load state %s: %s\n", options.loadState.c_str(),
                     frames.Refusal().c_str());
        return kExitRejected;
    }

    bool written = WriteStates(options, frames);
    if (!options.dumpMemory.empty())
        written &= Report(WriteFile(options.dumpMemory, machine->m_pMem, 65536), "memory dump", options.dumpMemory);
    if (!options.dumpFrame.empty())
        written &= Report(WriteFile(options.dumpFrame, screen.m_pBits, kFrameBytes), "frame dump", options.dumpFrame);
    if (!options.png.empty()) written &= Report(WritePng(options.png, screen), "PNG", options.png);

    machine.reset();  // stores battery RAM

    std::printf("AF=%04X BC=%04X DE=%04X HL=%04X SP=%04X PC=%04X IFF=%02X\n", g_regs.AF.w, g_regs.BC.w, g_regs.DE.w,
                g_regs.HL.w, g_regs.SP, g_regs.PC, g_regs.IFF);
    if (timedOut) {
        std::fprintf(stderr, "brisklet-headless: time limit of %g s reached, machine stopped\n", options.timeoutSeconds);
        return kExitTimeLimit;
    }
    return written ? kExitRan : kExitUsage;
}
