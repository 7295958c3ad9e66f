// Input recordings: a state taken when the recording starts and the button changes from
// there on, as an events file in the headless tool's --joypad-file form, so that
//
//   brisklet-headless --refresh 0 --load-state NAME.state --joypad-file NAME.txt --frames N CART
//
// ends in the picture the window showed when the recording stopped. The events file names
// N, the cartridge and that command in its comment lines.
//
// The replay counts presented frames from the state; the recording counts the frames
// that end after it, so while it runs every frame is presented, at every speed (Unlimited
// and fast-forward run flat out, every frame shown), and the state is taken with the frame
// skip countdown at 0. A change of the buttons reaches the machine only at a frame end,
// where it is noted with that frame's number: the replay applies it right after the same
// frame, before the same instruction. Rewinding and loading a state would leave the
// recorded run, so neither is done while a recording runs; the run ending (Close, Open,
// Reset, Exit) ends the recording with it.
//
// Both files are written whole or not at all: the events file once when the recording
// starts (no frames yet) and again when it ends. A recording whose files cannot be written
// does not start, and leaves no file of its own behind; each outcome is a line in the
// machine's log.
//
// Threads: Start, Stop and Recording on the user-interface thread; the work they post, and
// FrameEnded and RunEnded, on the emulation thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "session/joypad_events.h"
#include "session/pacer.h"

class CHeldButtons;

struct RecordingFiles {
    std::string events;  // NAME.txt
    std::string state;   // NAME.state

    // The two files of a name the user chose: a ".txt" or ".state" at its end is left out.
    static RecordingFiles For(const std::string& chosen);
};

class CInputRecorder {
public:
    CInputRecorder(CPacer& pacer, CHeldButtons& buttons) : m_pacer(pacer), m_buttons(buttons) {}

    // ---- User-interface thread ----
    // From the next frame end on; ignored while a recording runs.
    void Start(const RecordingFiles& files, const std::string& cartridgePath);
    void Stop();
    // A recording was asked for and has not ended.
    bool Recording() const { return m_wanted.load(); }
    // Before a machine starts: no recording.
    void BeginRun();

    // Told what a recording did, in a few words (the log's line with the file's name for
    // its path): on the emulation thread. Set before the run.
    std::function<void(const std::string&)> m_tell;

    // ---- Emulation thread ----
    bool Active() const { return m_active; }
    void FrameEnded(CMachine& machine);
    void RunEnded(CMachine& machine);

private:
    bool Begin(CMachine& machine, const RecordingFiles& files, const std::string& cartridgePath);
    void EndWanted(u64 start);
    void Finish(CMachine& machine);
    void Abandon(CMachine& machine);  // buttons at once again, the usual refresh rate
    bool WriteEvents(std::string& error) const;
    void Say(CMachine& machine, const std::string& logged, const std::string& shown) const;

    CPacer& m_pacer;
    CHeldButtons& m_buttons;
    std::atomic<bool> m_wanted{false};
    std::atomic<u64> m_starts{0};  // Start calls so far

    // Emulation thread.
    bool m_active = false;
    RecordingFiles m_files;
    std::string m_cartridgePath;
    u64 m_frames = 0;  // frames ended since the state
    std::vector<JoypadEvent> m_events;
};
