// The joypad's classic key table: the eight keys that stand in for the console's buttons,
// by virtual-key code, and which of them the window never sees. The key map's defaults
// (app/key_map.h) are this table, and the keyboard filter reads the key map.
#pragma once

#include "base/types.h"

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

// Qt key code (Qt::Key) to virtual-key code; 0 for keys the table does not know.
int VirtualKeyFromQt(int qtKey);
