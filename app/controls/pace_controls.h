// What the user does to the emulation's pace: Emulation > Speed with its Fast-Forward
// submenu (kept in the settings store, group "Emulation", entries "Speed" and
// "FastForward"), Emulation > Pause and Next Frame, and the keys of the program's pace
// actions (fast-forward held or turned on and off, pause, one frame). Everything acts on
// the main window's pacer; the menu's check marks are read back from here.
#pragma once

#include "app/input/key_map.h"
#include "session/pacer.h"

class CPaceControls {
public:
    explicit CPaceControls(CPacer& pacer) : m_pacer(pacer) {}

    // The stored speed (1 when absent or not one of 0, 1, 2, 4) and fast-forward (8 when
    // absent or not one of 2, 4, 8, 16, 0) to the pacer.
    void LoadSpeed();

    // The speed and fast-forward items, Pause and Next Frame; false for every other
    // command. Pause and Next Frame act only while a cartridge runs, Next Frame only while
    // it is paused (as N).
    bool OnCommand(int id, bool running);
    // The key of FastForward, FastForwardToggle, Pause or Step went down or up over the
    // main window while a cartridge runs; other actions are not the pace's.
    void OnAction(KeyAction action, bool down);
    // Whether the item of this command shows a check mark.
    bool IsChecked(int id, bool running) const;
    // The keys went to another window: a fast-forward held ends, one turned on goes on.
    void KeysLetGo();
    // A cartridge started or stopped: no fast-forward (the pacer starts a run without).
    void RunChanged();

private:
    void SetSpeed(u32 speed);
    void SetFastForwardSpeed(u32 speed);
    void ApplyFastForward() { m_pacer.SetFastForward(m_fastForwardHeld || m_fastForwardOn); }

    CPacer& m_pacer;
    bool m_fastForwardHeld = false;  // its key is down
    bool m_fastForwardOn = false;    // turned on by its toggle key
};
