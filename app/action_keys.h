// The keys of the program's own actions over the main window, beside the joypad's eight:
// the keyboard filter looks here first. They act whatever Ctrl or Shift is held (Ctrl is
// the B button, Shift goes with Tab), are consumed while a cartridge runs, and their
// auto-repeat does nothing.
#pragma once

enum class ProgramAction {
    FastForward,  // while held: flat out
    Pause,        // press: pause or go on
    StepFrame,    // press, while paused: one frame
    Rewind,       // while held: the game runs backwards
};

struct ActionKey {
    int virtualKey;  // Backspace 8, Pause 19, N 78, P 80, R 82
    ProgramAction action;
    const char* key;  // as the help window names them
    const char* does;
};

extern const ActionKey ActionKeyMap[5];

// The table's row for a virtual-key code, or null.
const ActionKey* FindActionKey(int virtualKey);
