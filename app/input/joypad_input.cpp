/*
 * Keeps what the keyboard and the controllers hold in two separate sets of m_state, and Store
 * hands their merged byte to the machine. Key events change the keyboard's set directly.
 * Controller reports pass through OnGamepadButtons, which also records the raw set in
 * m_gamepadHeld so that Refresh can replay it once a pause is over.
 */
#include "app/input/joypad_input.h"

#include "app/input/gamepad.h"

CJoypadInput::CJoypadInput(std::function<bool(u8)> store, std::function<bool()> paused)
    : m_store(std::move(store)), m_paused(std::move(paused)) {}

// A key that held a button may now stand for something else: its release would not let go.
void CJoypadInput::SetKeyMap(const CKeyMap& map) {
    m_keyMap = map;
    ReleaseKeyboard();
}

void CJoypadInput::AttachGamepad(CGamepad* gamepad) {
    disconnect(m_gamepadConnection);
    m_pGamepad = gamepad;
    m_gamepadHeld = 0;
    m_state.ReleaseAll(JoypadSource::Gamepad);
    if (gamepad) {
        // The signal tells only of changes, so buttons already down are fetched through Held()
        // below.
        m_gamepadConnection = connect(gamepad, &CGamepad::ButtonsChanged, this, &CJoypadInput::OnGamepadButtons);
        gamepad->SetActive(m_running);
        OnGamepadButtons(gamepad->Held());
    }
    Store();
}

// Repeated presses are let through: a key held across a pause presses its button at the next
// repeat.
bool CJoypadInput::OnButtonKey(u8 mask, bool down, bool repeat) {
    if (down && !m_paused()) m_state.Press(JoypadSource::Keyboard, mask);
    if (!down && !repeat) m_state.Release(JoypadSource::Keyboard, mask);
    return Store();
}

void CJoypadInput::ReleaseButton(u8 mask) {
    m_state.Release(JoypadSource::Keyboard, mask);
    Store();
}

void CJoypadInput::ReleaseKeyboard() {
    m_state.ReleaseAll(JoypadSource::Keyboard);
    Store();
}

void CJoypadInput::RunChanged(bool running) {
    m_running = running;
    m_state.ReleaseAll(JoypadSource::Keyboard);
    Store();
    if (m_pGamepad) m_pGamepad->SetActive(running);
}

void CJoypadInput::Refresh() { OnGamepadButtons(m_gamepadHeld); }

void CJoypadInput::OnGamepadButtons(u8 held) {
    m_gamepadHeld = held;
    const u8 before = m_state.Held(JoypadSource::Gamepad);
    // Paused, with before 0x11 and held 0x30, the set becomes 0x10: bit 0 lets go, bit 5 waits for
    // Refresh.
    m_state.Set(JoypadSource::Gamepad, m_paused() ? static_cast<u8>(before & held) : held);
    Store();
}
