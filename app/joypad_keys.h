// The eight keys that stand in for the console's buttons, and the rule the keyboard
// filter applies to them. Platform-free apart from the translation of Qt's key codes to
// the virtual-key codes the table uses.
#pragma once

#include "core/types.h"

struct JoypadKey {
    int virtualKey;   // Right 39, Left 37, Up 38, Down 40, Space 32, Control 17, Tab 9, Return 13
    u8 mask;          // the bit of m_joypad (active-low)
    bool consumed;    // true: the window never sees the key
    const char* key;  // as the help window names it
    const char* button;
};

extern const JoypadKey JoypadKeyMap[8];

// The table's row for a virtual-key code, or null.
const JoypadKey* FindJoypadKey(int virtualKey);

// Qt key code (Qt::Key) to virtual-key code; 0 for keys neither this table nor the action
// keys' know.
int VirtualKeyFromQt(int qtKey);

// A key going down clears its bit (pressed), going up sets it (released).
inline u8 ApplyJoypadKey(u8 joypad, const JoypadKey& key, bool down) {
    return down ? static_cast<u8>(joypad & ~key.mask) : static_cast<u8>(joypad | key.mask);
}
