// brisklet-headless: runs a cartridge without a window, for tests, benchmarks and anyone
// who wants a cartridge's frames, memory or registers.
//
// The machine runs on an emulation thread, as in the desktop program. The tool stops it
// by the machine's own stop path: on the emulation thread, at the N-th presented frame,
// or from the main thread when the time limit runs out. With --speed a pacer keeps it at
// the console's pace (or a multiple of it) as the desktop program does.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/machine.h"
#include "core/pacer.h"
#include "tools/png_writer.h"
#include "video/screen_wnd.h"

namespace {
constexpr int kExitRan = 0, kExitRejected = 1, kExitUsage = 2, kExitTimeLimit = 3;

const char* const kUsage =
    "usage: brisklet-headless [--frames N] [--refresh R] [--joypad F:HH ...] [--timeout S]\n"
    "                         [--speed K] [--png FILE] [--dump-frame FILE] [--dump-memory FILE]\n"
    "                         CARTRIDGE\n"
    "  --frames N        stop after N presented frames (default 60)\n"
    "  --refresh R       frames skipped between two presented frames (default 2)\n"
    "  --joypad F:HH     after the F-th presented frame (0: at the start) the buttons are\n"
    "                    the hexadecimal byte HH, active-low; repeatable\n"
    "  --timeout S       stop after S seconds of wall time, exit status 3 (default 60);\n"
    "                    with --speed, seconds of running time (the pacing's sleeps not counted)\n"
    "  --speed K         0 flat out (default); 1, 2 or 4 times the console's 59.7275 frames\n"
    "                    a second, every frame presented unless --refresh is given\n"
    "  --png FILE        write the final frame as a 160 x 144 RGB PNG\n"
    "  --dump-frame FILE write the 23040 frame-buffer bytes\n"
    "  --dump-memory FILE write the 65536 bytes of the address space\n"
    "  --help            show this text\n"
    "exit status: 0 ran, 1 cartridge rejected, 2 usage error, 3 time limit reached\n";

struct JoypadEvent {
    u64 frame;
    u8 buttons;
};

struct Options {
    u64 frames = 60;
    u32 refresh = 2;
    bool refreshGiven = false;
    u32 speed = kSpeedUnlimited;
    std::vector<JoypadEvent> joypad;
    double timeoutSeconds = 60;
    std::string png, dumpFrame, dumpMemory, cartridge;
    bool help = false;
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

bool ParseJoypad(const std::string& text, JoypadEvent& event) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const std::string buttons = text.substr(colon + 1);
    u64 frame = 0, value = 0;
    if (buttons.size() < 1 || buttons.size() > 2 || !ParseUnsigned(text.substr(0, colon), UINT64_MAX, frame) ||
        !ParseUnsigned(buttons, 0xFF, value, 16))
        return false;
    event = {frame, static_cast<u8>(value)};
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
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            const std::string value = argv[++i];
            u64 number = 0;
            JoypadEvent event{};
            if (arg == "--frames" && ParseUnsigned(value, UINT64_MAX, number)) {
                options.frames = number;
            } else if (arg == "--refresh" && ParseUnsigned(value, 0xFFFFFFFFu, number)) {
                options.refresh = static_cast<u32>(number);
                options.refreshGiven = true;
            } else if (arg == "--speed" && ParseUnsigned(value, 4, number) && IsSpeed(static_cast<u32>(number))) {
                options.speed = static_cast<u32>(number);
            } else if (arg == "--joypad" && ParseJoypad(value, event)) {
                options.joypad.push_back(event);
            } else if (arg == "--timeout") {
                char* end = nullptr;
                options.timeoutSeconds = std::strtod(value.c_str(), &end);
                if (value.empty() || *end != '\0' || !(options.timeoutSeconds > 0) || options.timeoutSeconds > 1e6) {
                    error = "bad value for --timeout: " + value;
                    return false;
                }
            } else if ((arg == "--png" || arg == "--dump-frame" || arg == "--dump-memory") && !value.empty()) {
                (arg == "--png" ? options.png : arg == "--dump-frame" ? options.dumpFrame : options.dumpMemory) = value;
            } else if (arg == "--frames" || arg == "--refresh" || arg == "--joypad" || arg == "--speed" || arg == "--png" ||
                       arg == "--dump-frame" || arg == "--dump-memory") {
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
    return true;
}

// Counts presented frames on the emulation thread, applies the joypad events and stops
// the machine at the wanted frame.
class FrameCounter : public IScreenView {
public:
    FrameCounter(const Options& options, CMachine& machine) : m_options(options), m_machine(machine) {}

    void PlaceScreen(int, int, int, int) override {}
    void RequestRepaint() override {}
    void FramePresented() override {
        ++m_presented;
        ApplyJoypad(m_presented);
        if (m_presented == m_options.frames) m_machine.m_running.store(0, std::memory_order_relaxed);
    }

    void ApplyJoypad(u64 frame) {
        for (const JoypadEvent& event : m_options.joypad)
            if (event.frame == frame) m_machine.m_joypad.store(event.buttons, std::memory_order_relaxed);
    }

private:
    const Options& m_options;
    CMachine& m_machine;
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

// The last line the loader wrote to the log: its reason for refusing the image.
std::string RejectionReason() {
    std::ifstream log("debugout.txt", std::ios::binary);
    std::string line, last;
    while (std::getline(log, line))
        if (!line.empty()) last = line;
    return last.empty() ? "the image could not be loaded" : last;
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

    CScreenWnd screen;
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    auto machine = std::make_unique<CMachine>(&screen, options.cartridge.c_str());
    FrameCounter counter(options, *machine);
    screen.AttachView(&counter);

    // Paced, every frame is presented as in the window, unless asked otherwise.
    const bool paced = options.speed != kSpeedUnlimited;
    machine->m_refreshRate.store(paced && !options.refreshGiven ? 0 : options.refresh, std::memory_order_relaxed);
    CSteadyClock clock;
    CPacer pacer(clock);
    if (paced) {
        pacer.SetSpeed(options.speed);
        pacer.BeginRun();
        machine->SetFrameObserver(&pacer);
    }
    counter.ApplyJoypad(0);
    if (options.frames == 0) machine->m_running.store(0, std::memory_order_relaxed);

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
    screen.AttachView(nullptr);

    if (!loaded) {
        machine.reset();
        std::fprintf(stderr, "brisklet-headless: cartridge rejected: %s\n", RejectionReason().c_str());
        return kExitRejected;
    }

    bool written = true;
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
