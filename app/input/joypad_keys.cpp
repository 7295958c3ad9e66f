/*
 * Holds the fixed table of the eight joypad keys and finds its rows by virtual-key code.
 * VirtualKeyFromQt turns a Qt key into such a code, which FindJoypadKey then looks up.
 */
#include "app/input/joypad_keys.h"

#include <Qt>

const JoypadKey JoypadKeyMap[8] = {
    {39, 0x01, false, "Right arrow", "Right"},
    {37, 0x02, false, "Left arrow", "Left"},
    {38, 0x04, false, "Up arrow", "Up"},
    {40, 0x08, false, "Down arrow", "Down"},
    {32, 0x10, true, "Space", "A"},
    {17, 0x20, false, "Ctrl", "B"},
    {9, 0x40, true, "Tab", "Select"},
    {13, 0x80, true, "Enter", "Start"},
};

const JoypadKey* FindJoypadKey(int virtualKey) {
    for (const JoypadKey& key : JoypadKeyMap)
        if (key.virtualKey == virtualKey) return &key;
    return nullptr;
}

// Keypad Enter gives 13 and so finds the Start row, 0x80. The 0 for other keys matches no row, so
// a lookup with it ends in null.
int VirtualKeyFromQt(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return 9;  // Shift+Tab
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;  // keypad Enter
        default:
            return 0;
    }
}
