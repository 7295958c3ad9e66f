#include "session/input_recorder.h"

#include <cstdio>
#include <filesystem>

#include "base/safe_file.h"
#include "core/machine.h"
#include "session/held_buttons.h"
#include "session/machine_state.h"

namespace {
std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A word the shell takes as it stands: in single quotes, each quote closed and escaped.
std::string ShellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
}  // namespace

RecordingFiles RecordingFiles::For(const std::string& chosen) {
    std::string base = chosen;
    const std::size_t nameLength = std::filesystem::path(chosen).filename().string().size();
    for (const std::string suffix : {".txt", ".state"}) {
        if (nameLength > suffix.size() && base.ends_with(suffix)) {
            base.resize(base.size() - suffix.size());
            break;
        }
    }
    return {base + ".txt", base + ".state"};
}

// ---- User-interface thread ----

void CInputRecorder::Start(const RecordingFiles& files, const std::string& cartridgePath) {
    if (m_wanted.exchange(true)) return;
    const u64 start = ++m_starts;
    m_pacer.Post([this, files, cartridgePath, start](CMachine& machine) {
        if (!Begin(machine, files, cartridgePath)) EndWanted(start);
    });
}

void CInputRecorder::Stop() {
    if (!m_wanted.exchange(false)) return;
    m_pacer.Post([this](CMachine& machine) { Finish(machine); });
}

void CInputRecorder::BeginRun() { m_wanted.store(false); }

// A start that failed ends the recording the user interface waits for, unless another
// start came after it.
void CInputRecorder::EndWanted(u64 start) {
    if (m_starts.load() == start) m_wanted.store(false);
}

// ---- Emulation thread ----

void CInputRecorder::Say(CMachine& machine, const std::string& logged, const std::string& shown) const {
    machine.m_log << logged << "\n";
    if (m_tell) m_tell(shown);
}

bool CInputRecorder::Begin(CMachine& machine, const RecordingFiles& files, const std::string& cartridgePath) {
    if (m_active) return true;
    // From here the buttons wait for the frame ends and every frame is shown, as the replay
    // at refresh 0 shows them; the state is taken with the buttons held now.
    m_buttons.PutBack(machine);
    m_buttons.SetAtFrameEnds(true);
    m_pacer.SetEveryFramePresented(true);
    machine.m_refreshRate.store(0, std::memory_order_relaxed);
    g_frameSkipCountdown = 0;

    std::string error;
    if (!safe_file::WriteWholeFile(files.state, SaveState(machine), error)) {
        Say(machine, "Recording not started: cannot write " + files.state + ": " + error,
            "Recording not started: cannot write " + NameOf(files.state) + ": " + error);
        Abandon(machine);
        return false;
    }
    m_files = files;
    m_cartridgePath = cartridgePath;
    m_frames = 0;
    m_events = {{0, machine.m_joypad.load(std::memory_order_relaxed)}};
    if (!WriteEvents(error)) {
        std::remove(files.state.c_str());  // half a recording is none
        Say(machine, "Recording not started: cannot write " + files.events + ": " + error,
            "Recording not started: cannot write " + NameOf(files.events) + ": " + error);
        Abandon(machine);
        return false;
    }
    m_active = true;
    Say(machine, "Recording input to " + files.events + ", from the state in " + files.state,
        "Recording input to " + NameOf(files.events));
    return true;
}

void CInputRecorder::FrameEnded(CMachine& machine) {
    if (!m_active) return;
    ++m_frames;
    // Every frame shown: a refresh rate stored from elsewhere while the frame ran (the
    // Display dialog's OK lands at any instruction) skips none of the next ones.
    g_frameSkipCountdown = 0;
    u8 buttons = 0;
    if (m_buttons.Apply(machine, buttons)) m_events.push_back({m_frames, buttons});
}

void CInputRecorder::Finish(CMachine& machine) {
    if (!m_active) return;
    m_active = false;
    std::string error;
    const std::string frames = std::to_string(m_frames);  // the log may be left in hexadecimal
    if (WriteEvents(error))
        Say(machine, "Recording stopped after " + frames + " frames: " + m_files.events,
            "Recording stopped after " + frames + " frames: " + NameOf(m_files.events));
    else
        Say(machine,
            "Recording of " + frames + " frames not stored: cannot write " + m_files.events + ": " + error +
                " (it holds no frames)",
            "Recording of " + frames + " frames not stored: cannot write " + NameOf(m_files.events) + ": " + error);
    Abandon(machine);
}

void CInputRecorder::RunEnded(CMachine& machine) {
    Finish(machine);
    Abandon(machine);
    m_wanted.store(false);
}

void CInputRecorder::Abandon(CMachine& machine) {
    m_buttons.SetAtFrameEnds(false);
    m_buttons.PutBack(machine);
    m_pacer.SetEveryFramePresented(false);
}

bool CInputRecorder::WriteEvents(std::string& error) const {
    const std::string frames = std::to_string(m_frames);
    const std::string text = FormatJoypadEvents(
        m_events,
        {"Brisklet input recording: the buttons by frame, counted from the state in " + m_files.state,
         "cartridge: " + m_cartridgePath, "frames: " + frames,
         "replay: brisklet-headless --refresh 0 --load-state " + ShellQuoted(m_files.state) + " --joypad-file " +
             ShellQuoted(m_files.events) + " --frames " + frames + " " + ShellQuoted(m_cartridgePath)});
    return safe_file::WriteWholeFile(m_files.events, std::span(reinterpret_cast<const u8*>(text.data()), text.size()),
                                     error);
}
