// The console's buttons as the player holds them now, and when they reach the machine: at
// once, or, while an input recording runs, only at the end of a frame, where the recorder
// notes each change, so that a replay applies it at the same instruction.
//
// Threads: the keyboard filter sets the buttons on the user-interface thread; the emulation
// thread puts them back into the machine after a state was loaded or a rewind let go, and
// applies them at frame ends while they wait for one. One lock orders the two, so that a
// change is never lost between the emulation thread's read and its store.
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
        m_atFrameEnds = false;
    }
    // Active-low, as m_joypad holds them.
    u8 Get() const {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_held;
    }
    void Set(CMachine& machine, u8 joypad) {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_held = joypad;
        if (!m_atFrameEnds) machine.m_joypad.store(joypad, std::memory_order_relaxed);
    }

    // ---- Any thread ----
    void SetAtFrameEnds(bool atFrameEnds) {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_atFrameEnds = atFrameEnds;
    }

    // ---- Emulation thread, between two instructions ----
    // The machine gets the held buttons, unless they wait for frame ends: then only Apply
    // gives them, where the recorder notes them.
    void PutBack(CMachine& machine) {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (!m_atFrameEnds) machine.m_joypad.store(m_held, std::memory_order_relaxed);
    }
    // The held buttons to the machine; true, with the new byte, when that changed it.
    bool Apply(CMachine& machine, u8& applied) {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (machine.m_joypad.load(std::memory_order_relaxed) == m_held) return false;
        machine.m_joypad.store(m_held, std::memory_order_relaxed);
        applied = m_held;
        return true;
    }

private:
    mutable std::mutex m_lock;
    u8 m_held = 0xFF;            // guarded by m_lock
    bool m_atFrameEnds = false;  // guarded by m_lock
};
