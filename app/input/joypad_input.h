// The console's buttons as the player holds them, on the user-interface thread: keys
// through the key map, game controllers through CGamepad, merged (a button is down while
// either holds it) and stored into the running machine's m_joypad after every change.
//
// The rules the keyboard filter relies on: a key press presses its button, but not while
// the machine is paused; a release always releases, wherever and however it comes (Alt
// held, another window), an auto-repeat release never does. The keyboard lets go of
// everything when the main window loses the focus, when a cartridge starts and when the
// key map changes; a controller whose buttons change while paused only lets go.
#pragma once

#include <QObject>
#include <functional>

#include "app/input/joypad_state.h"
#include "app/input/key_map.h"

class CGamepad;

class CJoypadInput : public QObject {
public:
    // store: writes the merged byte into the running machine; false when none runs.
    // paused: whether the machine is paused now.
    CJoypadInput(std::function<bool(u8 joypad)> store, std::function<bool()> paused);

    const CKeyMap& KeyMap() const { return m_keyMap; }
    void SetKeyMap(const CKeyMap& map);
    // The controllers' buttons from now on; null: none. The gamepad outlives this object
    // or is detached first.
    void AttachGamepad(CGamepad* gamepad);
    CGamepad* Gamepad() const { return m_pGamepad; }

    // A key of a button went down or up over the main window. True when a machine runs.
    bool OnButtonKey(u8 mask, bool down, bool repeat);
    // A key of a button let go where the filter does not act on it.
    void ReleaseButton(u8 mask);
    void ReleaseKeyboard();
    // A cartridge started or stopped: the keyboard starts afresh, the controllers are polled
    // often only while one runs.
    void RunChanged(bool running);
    // After the pause ends: what the controllers hold now counts again.
    void Refresh();

    const JoypadState& State() const { return m_state; }
    // The merged byte into the running machine; false when none runs.
    bool Store() const { return m_store(m_state.Joypad()); }

private:
    void OnGamepadButtons(u8 held);

    std::function<bool(u8)> m_store;
    std::function<bool()> m_paused;
    CKeyMap m_keyMap;
    JoypadState m_state;
    CGamepad* m_pGamepad = nullptr;
    QMetaObject::Connection m_gamepadConnection;
    u8 m_gamepadHeld = 0;  // what the controllers hold, pause or not
    bool m_running = false;
};
