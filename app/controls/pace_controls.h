// What the user does to the emulation's pace: Options > Speed (kept in the settings store,
// group "Emulation", entry "Speed"), Options > Pause, and the keys of the program's pace
// actions (fast-forward, pause, one frame). Everything acts on the main window's pacer; the menu's
// check marks are read back from here.
#pragma once

#include "app/input/key_map.h"
#include "session/pacer.h"

class CPaceControls {
public:
    explicit CPaceControls(CPacer& pacer) : m_pacer(pacer) {}

    // The stored speed (1 when absent or not one of 0, 1, 2, 4) to the pacer.
    void LoadSpeed();

    // The speed items and Pause; false for every other command. Pause acts only while a
    // cartridge runs.
    bool OnCommand(int id, bool running);
    // The key of FastForward, Pause or Step went down or up over the main window while a
    // cartridge runs; other actions are not the pace's.
    void OnAction(KeyAction action, bool down);
    // Whether the item of this command shows a check mark.
    bool IsChecked(int id, bool running) const;

private:
    void SetSpeed(u32 speed);

    CPacer& m_pacer;
};
