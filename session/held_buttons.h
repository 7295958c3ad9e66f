// The console's buttons as the player holds them now, and when they reach the machine: at
// once, or, while an input recording runs, only at the end of a frame, where the recorder
// notes each change, so that a replay applies it at the same instruction.
//
// A press counts however short it is. At the console's pace a frame lasts 16.7 ms, and a
// game looks at its buttons once or twice in it; a key tapped and let go in between would
// never be seen. So a button pressed stays down in the machine until the game has run one
// whole frame with it (from its start to its end, the joypad register's rebuild at line
// 144 and the reads of the game's vertical-blank code included), and only then lets go if
// it was released meanwhile. The frames that count are told by the session (FrameStarting,
// FrameEnded) around each frame the game really runs: frames run for any other purpose do
// not use a press up. While recording, a tap reaches the machine at a frame end like every
// change, so the recording notes the press and the release as the game saw them.
//
// Threads: the keyboard filter sets the buttons on the user-interface thread; the emulation
// thread puts them back into the machine after a state was loaded or a rewind let go, and
// applies them at frame ends. One lock orders the two, so that a change is never lost
// between the emulation thread's read and its store.
#pragma once

#include <mutex>

#include "core/machine.h"

class CHeldButtons {
public:
    // ---- User-interface thread ----
    // A new machine: nothing held, changes reach the machine at once.
    void Reset() {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_held = 0xFF;
        m_unshown = 0;
        m_shownFrom = 0;
        m_atFrameEnds = false;
    }
    // What the player holds, active-low, as m_joypad holds it.
    u8 Get() const {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_held;
    }
    // Every press so far has been shown to the game.
    bool PressesShown() const {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_unshown == 0;
    }
    void Set(CMachine& machine, u8 joypad) {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_unshown |= static_cast<u8>(m_held & ~joypad);  // up before, down now
        m_held = joypad;
        if (!m_atFrameEnds) Store(machine);
    }

    // ---- Any thread ----
    void SetAtFrameEnds(bool atFrameEnds) {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_atFrameEnds = atFrameEnds;
    }

    // ---- Emulation thread, between two instructions ----
    // The end of a frame the game ran: the presses it ran with from its start have been
    // shown, and let go when released. Waiting for frame ends, the buttons are then given
    // by Apply.
    void FrameEnded(CMachine& machine) {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_unshown &= static_cast<u8>(~m_shownFrom);
        m_shownFrom = 0;
        if (!m_atFrameEnds) Store(machine);
    }
    // The next frame the game runs starts (after the pace's wait, where most presses come):
    // the presses in the machine now are shown by it.
    void FrameStarting(const CMachine& machine) {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_shownFrom = static_cast<u8>(m_unshown & ~machine.m_joypad.load(std::memory_order_relaxed));
    }
    // The machine gets the buttons, unless they wait for frame ends: then only Apply
    // gives them, where the recorder notes them.
    void PutBack(CMachine& machine) {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (!m_atFrameEnds) Store(machine);
    }
    // The buttons to the machine; true, with the new byte, when that changed it.
    bool Apply(CMachine& machine, u8& applied) {
        const std::lock_guard<std::mutex> lock(m_lock);
        const u8 given = Given();
        if (machine.m_joypad.load(std::memory_order_relaxed) == given) return false;
        machine.m_joypad.store(given, std::memory_order_relaxed);
        applied = given;
        return true;
    }

private:
    // What the machine is given: the buttons held and the presses not yet shown, active-low.
    u8 Given() const { return static_cast<u8>(m_held & ~m_unshown); }
    void Store(CMachine& machine) const { machine.m_joypad.store(Given(), std::memory_order_relaxed); }

    mutable std::mutex m_lock;
    // Guarded by m_lock.
    u8 m_held = 0xFF;
    u8 m_unshown = 0;    // presses the game has not run a whole frame with (a set bit is one)
    u8 m_shownFrom = 0;  // those of them the frame under way has run with from its start
    bool m_atFrameEnds = false;
};
