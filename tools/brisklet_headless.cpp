// brisklet-headless: runs a cartridge without a window, for tests, benchmarks and anyone
// who wants a cartridge's frames, memory or registers.
//
// The machine runs on an emulation thread (session/emulation_thread.h), as in the desktop
// program. The tool stops it by the machine's own stop path: on the emulation thread, at
// the N-th presented frame, or from the main thread when the time limit runs out. What
// happens at the frames (the joypad events, the states taken and put back, the stop) and
// at the end (the files asked for) is done by the frame observers, between two
// instructions; with --speed a pacer then keeps the machine at the console's pace (or a
// multiple of it) as the desktop program does. With --trace the frame work attaches the
// instruction trace (session/instruction_trace.h) for its range of frames.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/wav_header.h"
#include "base/safe_file.h"
#include "base/version.h"
#include "core/machine.h"
#include "session/emulation_thread.h"
#include "session/instruction_trace.h"
#include "session/joypad_events.h"
#include "session/machine_state.h"
#include "session/observer_chain.h"
#include "session/pacer.h"
#include "session/sound_link.h"
#include "tools/png_writer.h"
#include "video/screen_wnd.h"

namespace {
constexpr int kExitRan = 0, kExitRejected = 1, kExitUsage = 2, kExitTimeLimit = 3;
// A trace of one frame is about half a megabyte: the longest range asked for at once.
constexpr u64 kMaxTraceFrames = 100000;
constexpr u64 kMaxTraceFrame = 0xFFFFFFFF;  // the frame column's 8 digits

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
    std::string png, dumpFrame, dumpMemory, cartridge, loadState, wav;
    u32 sampleRate = audio::CBandLimitedBuffer::kDefaultRate;
    std::vector<StateRequest> saveStates;
    std::string trace;
    u64 traceFirst = 0, traceLast = 0;  // 0, 0: --trace-frames not given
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
    if (colon == std::string::npos || colon + 1 == text.size() ||
        !ParseUnsigned(text.substr(0, colon), UINT64_MAX, frame))
        return false;
    request = {frame, text.substr(colon + 1)};
    return true;
}

// "A:B": two frame numbers, the first at most the second.
bool ParseFrameRange(const std::string& text, u64& first, u64& last) {
    const std::size_t colon = text.find(':');
    return colon != std::string::npos && ParseUnsigned(text.substr(0, colon), UINT64_MAX, first) &&
           ParseUnsigned(text.substr(colon + 1), UINT64_MAX, last) && first >= 1 && first <= last;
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

// What an option does with its value: false for a bad value, with the reason in error, or
// with error empty for the usual "bad value for OPTION: VALUE".
using ApplyValue = bool (*)(const std::string& value, Options& options, std::string& error);

bool ApplyNonEmpty(const std::string& value, std::string& to) {
    to = value;
    return !value.empty();
}

// One row per option: its name, the name of its value (null: it takes none), its help
// (lines after the first are indented under it) and what it does. The usage text and the
// parser are both made from here.
struct OptionRow {
    const char* name;
    const char* argument;
    const char* help;
    ApplyValue apply;
};

// The help column starts at 20; two rows keep one more space, as they always have.
const OptionRow kOptions[] = {
    {"--frames", "N", "stop after N presented frames (default 60)",
     [](const std::string& value, Options& o, std::string&) { return ParseUnsigned(value, UINT64_MAX, o.frames); }},
    {"--refresh", "R", "frames skipped between two presented frames, 0 to 255 (default 2)",
     [](const std::string& value, Options& o, std::string&) {
         u64 number = 0;
         if (!ParseUnsigned(value, kMaxRefreshRate, number)) return false;
         o.refresh = static_cast<u32>(number);
         o.refreshGiven = true;
         return true;
     }},
    {"--joypad", "F:HH",
     "after the F-th presented frame (0: at the start) the buttons are\n"
     "the hexadecimal byte HH, active-low; repeatable",
     [](const std::string& value, Options& o, std::string&) {
         JoypadEvent event{};
         if (!ParseJoypadEvent(value, event)) return false;
         o.joypad.push_back(event);
         return true;
     }},
    {"--joypad-file", "FILE", " the events of FILE, one F:HH a line, '#' starting a comment",
     [](const std::string& value, Options& o, std::string& error) {
         return !value.empty() && ReadJoypadFile(value, o.joypad, error);
     }},
    {"--timeout", "S",
     "stop after S seconds of wall time, exit status 3 (default 60);\n"
     "with --speed, seconds of running time (the pacing's sleeps not counted)",
     [](const std::string& value, Options& o, std::string&) {
         char* end = nullptr;
         o.timeoutSeconds = std::strtod(value.c_str(), &end);
         return !value.empty() && *end == '\0' && o.timeoutSeconds > 0 && o.timeoutSeconds <= 1e6;
     }},
    {"--speed", "K",
     "0 flat out (default); 1, 2 or 4 times the console's 59.7275 frames\n"
     "a second, every frame presented unless --refresh is given",
     [](const std::string& value, Options& o, std::string&) {
         u64 number = 0;
         if (!ParseUnsigned(value, 4, number) || !IsSpeed(static_cast<u32>(number))) return false;
         o.speed = static_cast<u32>(number);
         return true;
     }},
    {"--load-state", "FILE", "start from the machine state in FILE; frames count from there",
     [](const std::string& value, Options& o, std::string&) { return ApplyNonEmpty(value, o.loadState); }},
    {"--save-state", "F:FILE",
     " write the machine state after the F-th presented frame\n"
     "(0: at the start) to FILE; repeatable",
     [](const std::string& value, Options& o, std::string&) {
         StateRequest request;
         if (!ParseStateRequest(value, request)) return false;
         o.saveStates.push_back(request);
         return true;
     }},
    {"--png", "FILE", "write the final frame as a 160 x 144 RGB PNG",
     [](const std::string& value, Options& o, std::string&) { return ApplyNonEmpty(value, o.png); }},
    {"--colours", "C", "the PNG's colours: original (default), grey or green",
     [](const std::string& value, Options& o, std::string&) {
         const std::optional<ColourScheme> colours = ColourSchemeFromName(value);
         if (colours) o.colours = *colours;
         return colours.has_value();
     }},
    {"--wav", "FILE",
     "write the run's sound (every emulated frame's, from the start or the\n"
     "loaded state) as a 16-bit stereo WAV file",
     [](const std::string& value, Options& o, std::string&) { return ApplyNonEmpty(value, o.wav); }},
    {"--sample-rate", "HZ", "the WAV file's samples a second, 8000 to 192000 (default 48000)",
     [](const std::string& value, Options& o, std::string&) {
         u64 number = 0;
         if (!ParseUnsigned(value, 192000, number) || number < audio::CBandLimitedBuffer::kMinRate) return false;
         o.sampleRate = static_cast<u32>(number);
         return true;
     }},
    {"--dump-frame", "FILE", "write the 23040 frame-buffer bytes",
     [](const std::string& value, Options& o, std::string&) { return ApplyNonEmpty(value, o.dumpFrame); }},
    {"--dump-memory", "FILE", "write the 65536 bytes of the address space",
     [](const std::string& value, Options& o, std::string&) { return ApplyNonEmpty(value, o.dumpMemory); }},
    {"--trace", "FILE",
     "write a line for every instruction run in the --trace-frames range:\n"
     "frame line countdown PC opcode AF BC DE HL SP, hexadecimal",
     [](const std::string& value, Options& o, std::string&) { return ApplyNonEmpty(value, o.trace); }},
    {"--trace-frames", "A:B",
     "the presented frames traced, A to B (default 1 to --frames),\n"
     "at most 100000 of them",
     [](const std::string& value, Options& o, std::string&) {
         return ParseFrameRange(value, o.traceFirst, o.traceLast);
     }},
    {"--help", nullptr, "show this text", nullptr},
    {"--version", nullptr, "show the version", nullptr},
};

constexpr const char* kSynopsis =
    "usage: brisklet-headless [--frames N] [--refresh R] [--joypad F:HH ...] [--joypad-file FILE]\n"
    "                         [--timeout S] [--speed K] [--load-state FILE] [--save-state F:FILE ...]\n"
    "                         [--png FILE [--colours C]] [--wav FILE [--sample-rate HZ]]\n"
    "                         [--dump-frame FILE] [--dump-memory FILE] [--trace FILE [--trace-frames A:B]]\n"
    "                         CARTRIDGE\n"
    "       brisklet-headless --help | --version\n";
constexpr const char* kExitStatus =
    "exit status: 0 ran, 1 cartridge or state rejected or trace not written, 2 usage error,\n"
    "3 time limit reached\n";

std::string UsageText() {
    constexpr std::size_t kHelpColumn = 20;
    std::string text = kSynopsis;
    for (const OptionRow& row : kOptions) {
        std::string line = std::string("  ") + row.name + (row.argument ? std::string(" ") + row.argument : "");
        line.resize(std::max(kHelpColumn - 1, line.size()), ' ');
        line += ' ';
        for (const char* c = row.help; *c; ++c) {
            line += *c;
            if (*c == '\n') line.append(kHelpColumn, ' ');
        }
        text += line + '\n';
    }
    return text + kExitStatus;
}

const OptionRow* FindOption(const std::string& name) {
    for (const OptionRow& row : kOptions)
        if (name == row.name) return &row;
    return nullptr;
}

// The range of a trace, whole within the run and not too long to write; the default is the
// whole run.
bool CheckTraceRange(Options& options, std::string& error) {
    if (options.trace.empty()) {
        if (options.traceLast != 0) error = "--trace-frames needs --trace";
        return error.empty();
    }
    if (options.traceLast == 0) {
        options.traceFirst = 1;
        options.traceLast = options.frames;
    }
    const std::string range = std::to_string(options.traceFirst) + ":" + std::to_string(options.traceLast);
    if (options.traceLast < options.traceFirst) {
        error = "--trace needs at least one frame (--frames is 0)";
    } else if (options.traceLast - options.traceFirst >= kMaxTraceFrames) {
        error = "the trace of frames " + range + " is more than " + std::to_string(kMaxTraceFrames) + " frames";
    } else if (options.traceLast > options.frames) {
        error = "the trace of frames " + range + " ends after the last frame (" + std::to_string(options.frames) + ")";
    } else if (options.traceLast > kMaxTraceFrame) {
        error = "the trace of frames " + range + " ends after frame " + std::to_string(kMaxTraceFrame);
    }
    return error.empty();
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
            const OptionRow* const row = FindOption(arg);
            if (!row || !row->apply) {
                error = "unknown option " + arg;
                return false;
            }
            if (!row->apply(value, options, error)) {
                if (error.empty()) error = "bad value for " + arg + ": " + value;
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
            error = "--save-state " + std::to_string(request.frame) + ":" + request.path +
                    " comes after the last frame (" + std::to_string(options.frames) + ")";
            return false;
        }
    }
    return CheckTraceRange(options, error);
}

// The tool's work at the machine's frame boundaries, on the emulation thread: before the
// first instruction it puts the loaded state in (a state it cannot put in stops the run,
// and the battery file is left as it was); after every presented frame it applies that
// frame's joypad events, takes the states asked for and stops the machine at the last
// frame. Frame 0 is the start.
class FrameHandler : public IFrameObserver {
public:
    FrameHandler(const Options& options, const std::vector<u8>& loadedState, CInstructionTrace* trace)
        : m_options(options),
          m_trace(trace),
          m_loadedState(loadedState),
          m_events(options.joypad),
          m_states(options.saveStates.size()) {
        std::stable_sort(m_events.begin(), m_events.end(),
                         [](const JoypadEvent& a, const JoypadEvent& b) { return a.frame < b.frame; });
    }

    void RunStarting(CMachine& machine) override {
        m_started = true;
        if (!m_options.loadState.empty() && !LoadState(machine, m_loadedState, m_refusal)) {
            machine.SkipBatteryStore();  // nothing ran: the battery file stays exactly as it was
            machine.m_running.store(0, std::memory_order_relaxed);
            return;
        }
        AtFrame(machine, 0);
    }
    void FrameEnded(CMachine& machine, bool presented) override {
        if (presented) AtFrame(machine, ++m_presented);
    }

    // After the run: whether it started (the image was accepted), why the loaded state was
    // refused (empty when it was not), and the states taken, one per --save-state (empty:
    // its frame never came).
    bool Started() const { return m_started; }
    const std::string& Refusal() const { return m_refusal; }
    const std::vector<std::vector<u8>>& States() const { return m_states; }

private:
    void AtFrame(CMachine& machine, u64 frame) {
        for (; m_nextEvent < m_events.size() && m_events[m_nextEvent].frame <= frame; ++m_nextEvent)
            if (m_events[m_nextEvent].frame == frame)
                machine.m_joypad.store(m_events[m_nextEvent].buttons, std::memory_order_relaxed);
        for (std::size_t i = 0; i < m_options.saveStates.size(); ++i)
            if (m_options.saveStates[i].frame == frame) m_states[i] = SaveState(machine);
        if (m_trace) m_trace->AtFrame(machine, frame);
        if (frame == m_options.frames) machine.m_running.store(0, std::memory_order_relaxed);
    }

    const Options& m_options;
    CInstructionTrace* const m_trace;
    const std::vector<u8>& m_loadedState;
    std::vector<JoypadEvent> m_events;  // by frame, in the given order within one
    std::size_t m_nextEvent = 0;
    std::vector<std::vector<u8>> m_states;
    std::string m_refusal;
    u64 m_presented = 0;
    bool m_started = false;
};

bool WriteBytes(const std::string& path, const u8* data, std::size_t size) {
    std::string reason;
    return safe_file::WriteWholeFile(path, std::span<const u8>(data, size), reason);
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

bool Report(bool ok, const char* what, const std::string& path) {
    if (!ok) std::fprintf(stderr, "brisklet-headless: could not write %s %s\n", what, path.c_str());
    return ok;
}

// The run's sound as a WAV file: each emulated frame's samples as the sound unit gives them,
// written as they come to a temporary file that replaces the file once the run has ended
// (its sizes then go into the header). WAV's sizes are 32 bits: a run of more than about
// six hours at 48 kHz is not written.
class WavOutput final : public ISoundSink {
public:
    WavOutput(const std::string& path, u32 rate) : m_path(path), m_file(path), m_rate(rate) {
        const auto header = audio::WavHeader(m_rate, 0);
        m_file.Write(header.data(), header.size());
    }
    void FrameSound(std::span<const i16> samples) override {
        const u64 bytes = samples.size() * sizeof(i16);
        if (m_bytes + bytes > kMostBytes) {
            m_tooLong = true;
            return;
        }
        if (m_file.Write(samples.data(), bytes)) m_bytes += bytes;
    }
    bool Finish() {
        const auto header = audio::WavHeader(m_rate, static_cast<u32>(m_bytes));
        if (!m_tooLong && m_file.WriteAt(0, header.data(), header.size()) && m_file.Commit()) return true;
        std::fprintf(stderr, "brisklet-headless: could not write WAV %s: %s\n", m_path.c_str(),
                     m_tooLong ? "the run is too long for a WAV file" : m_file.Error().c_str());
        return false;
    }

private:
    static constexpr u64 kMostBytes = 0xFFFFFFFFull - audio::kWavHeaderBytes;
    std::string m_path;
    safe_file::CFileReplacement m_file;
    u32 m_rate;
    u64 m_bytes = 0;
    bool m_tooLong = false;
};

// The files asked for, written once the run has ended and before the machine goes (its
// battery RAM stored): the states taken, the memory and frame dumps, the PNG. Nothing for
// a run that never started or whose state was refused.
class RunOutputs : public IFrameObserver {
public:
    RunOutputs(const Options& options, const FrameHandler& frames, const CScreenWnd& screen, WavOutput* wav)
        : m_options(options), m_frames(frames), m_screen(screen), m_wav(wav) {}

    void FrameEnded(CMachine&, bool) override {}
    void RunEnded(CMachine& machine) override {
        if (!m_frames.Started() || !m_frames.Refusal().empty()) return;
        m_written = WriteStates();
        if (!m_options.dumpMemory.empty())
            m_written &=
                Report(WriteBytes(m_options.dumpMemory, machine.m_pMem, 65536), "memory dump", m_options.dumpMemory);
        if (!m_options.dumpFrame.empty())
            m_written &= Report(WriteBytes(m_options.dumpFrame, m_screen.m_pBits, kFrameBytes), "frame dump",
                                m_options.dumpFrame);
        if (!m_options.png.empty()) m_written &= Report(WritePng(m_options.png, m_screen), "PNG", m_options.png);
        if (m_wav) m_written &= m_wav->Finish();
    }
    // False when a file could not be written.
    bool Written() const { return m_written; }

private:
    bool WriteStates() const {
        bool written = true;
        for (std::size_t i = 0; i < m_options.saveStates.size(); ++i) {
            const StateRequest& request = m_options.saveStates[i];
            const std::vector<u8>& state = m_frames.States()[i];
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

    const Options& m_options;
    const FrameHandler& m_frames;
    const CScreenWnd& m_screen;
    WavOutput* m_wav;
    bool m_written = true;
};
}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "brisklet-headless: %s\n%s", error.c_str(), UsageText().c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitRan;
    }
    if (options.version) {
        std::printf("%s\n", kVersionText);
        return kExitRan;
    }

    std::vector<u8> loadedState;
    if (!options.loadState.empty() &&
        !safe_file::ReadWholeFile(options.loadState, kMaxStateBytes, loadedState, error)) {
        std::fprintf(stderr, "brisklet-headless: cannot load state %s: %s\n", options.loadState.c_str(), error.c_str());
        return kExitRejected;
    }

    CScreenWnd screen;
    screen.SetColourScheme(options.colours);
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    // Paced, every frame is presented as in the window, unless asked otherwise.
    const bool paced = options.speed != kSpeedUnlimited;
    CSteadyClock clock;
    CPacer pacer(clock);
    if (paced) {
        pacer.SetSpeed(options.speed);
        pacer.BeginRun();
    }
    // The trace file is made (as a temporary file beside it) before anything runs, so that
    // one that cannot be written is refused up front.
    std::optional<CInstructionTrace> trace;
    if (!options.trace.empty()) {
        trace.emplace(options.trace, options.traceFirst, options.traceLast);
        if (!trace->Ready()) {
            std::fprintf(stderr, "brisklet-headless: cannot write trace %s: %s\n", options.trace.c_str(),
                         trace->Error().c_str());
            return kExitRejected;
        }
    }
    FrameHandler frames(options, loadedState, trace ? &*trace : nullptr);
    // Sound only with --wav: without it no unit listens and the run is as it always was.
    std::unique_ptr<WavOutput> wav;
    std::unique_ptr<CSoundLink> sound;
    if (!options.wav.empty()) {
        wav = std::make_unique<WavOutput>(options.wav, options.sampleRate);
        sound = std::make_unique<CSoundLink>(wav.get(), options.sampleRate);
    }
    RunOutputs outputs(options, frames, screen, wav.get());
    CFrameObserverChain observers{sound.get(), &frames, paced ? &pacer : nullptr, &outputs};

    EmulationRun run;
    run.cartridgePath = options.cartridge;
    run.screen = &screen;
    run.refreshRate = paced && !options.refreshGiven ? 0 : options.refresh;
    run.observer = &observers;
    run.pacer = &pacer;
    CEmulationThread emulation;
    if (!emulation.Start(run)) {
        std::fprintf(stderr, "brisklet-headless: could not start the emulation thread\n");
        return kExitRejected;
    }

    // The time limit counts running time: wall time less the pacer's sleeps.
    bool timedOut = false;
    const auto limit = std::chrono::duration<double>(options.timeoutSeconds);
    const auto start = std::chrono::steady_clock::now();
    while (!emulation.WaitForEnd(std::chrono::nanoseconds(0))) {
        const auto running = std::chrono::steady_clock::now() - start - pacer.TimeWaited();
        if (running >= limit) {
            timedOut = true;
            emulation.RequestStop();
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit - running);
        emulation.WaitForEnd(std::max<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(1)));
    }
    emulation.Join();  // the machine is gone: its battery RAM is stored

    if (!emulation.Loaded()) {
        std::fprintf(stderr, "brisklet-headless: cartridge rejected: %s\n", emulation.Rejection().c_str());
        return kExitRejected;
    }
    if (!frames.Refusal().empty()) {
        std::fprintf(stderr, "brisklet-headless: cannot load state %s: %s\n", options.loadState.c_str(),
                     frames.Refusal().c_str());
        return kExitRejected;
    }

    std::printf("AF=%04X BC=%04X DE=%04X HL=%04X SP=%04X PC=%04X IFF=%02X\n", g_regs.AF.w, g_regs.BC.w, g_regs.DE.w,
                g_regs.HL.w, g_regs.SP, g_regs.PC, g_regs.IFF);
    // A trace is there whole or not at all.
    const bool traced = !trace || trace->Written();
    if (!traced)
        std::fprintf(stderr, "brisklet-headless: trace %s not written: %s\n", options.trace.c_str(),
                     trace->Error().empty() ? "the run stopped before its last frame" : trace->Error().c_str());
    if (timedOut) {
        std::fprintf(stderr, "brisklet-headless: time limit of %g s reached, machine stopped\n",
                     options.timeoutSeconds);
        return kExitTimeLimit;
    }
    if (!traced) return kExitRejected;
    return outputs.Written() ? kExitRan : kExitUsage;
}
