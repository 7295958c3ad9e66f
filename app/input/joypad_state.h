// The console's buttons as the keyboard and the game controllers hold them. Each source
// keeps its own set; a button is down while either source holds it, so the keyboard and a
// controller never undo each other's presses. Belongs to the user-interface thread: the
// machine only ever sees the merged byte.
#pragma once

#include "base/types.h"

enum class JoypadSource : u8 { Keyboard, Gamepad };

class JoypadState {
public:
    // Masks in m_joypad's bit order (bit 0 Right, 1 Left, 2 Up, 3 Down, 4 A, 5 B,
    // 6 Select, 7 Start); a set bit is a button held.
    void Press(JoypadSource source, u8 buttons) { Slot(source) |= buttons; }
    void Release(JoypadSource source, u8 buttons) { Slot(source) &= static_cast<u8>(~buttons); }
    // The whole set of a source at once (a controller reports all it holds every poll).
    void Set(JoypadSource source, u8 buttons) { Slot(source) = buttons; }
    // Focus lost, controllers unplugged: the source lets go of everything.
    void ReleaseAll(JoypadSource source) { Slot(source) = 0; }

    u8 Held(JoypadSource source) const { return m_held[Index(source)]; }
    // The machine's m_joypad: active-low, 0xFF when nothing is held.
    u8 Joypad() const { return static_cast<u8>(~(m_held[0] | m_held[1])); }

private:
    static constexpr int Index(JoypadSource source) { return static_cast<int>(source); }
    u8& Slot(JoypadSource source) { return m_held[Index(source)]; }

    u8 m_held[2] = {0, 0};
};
