// A game controller without hardware: an SDL virtual joystick that SDL takes for a game
// controller (every button and axis, mapped by SDL's own rule for virtual controllers, so
// its button and axis numbers are SDL_GameControllerButton and SDL_GameControllerAxis).
// SDL's joystick subsystem must be running while it exists.
#pragma once

#include <SDL.h>

namespace test {

class VirtualPad {
public:
    VirtualPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.name = "Brisklet test pad";
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        if (device >= 0) m_joystick = SDL_JoystickOpen(device);
    }
    ~VirtualPad() { Unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool Plugged() const { return m_joystick != nullptr; }
    // Seen by the controller's reader at its next update. False (SDL_GetError says why)
    // when SDL refused.
    bool Button(SDL_GameControllerButton button, bool down) {
        return m_joystick && SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0) == 0;
    }
    bool Axis(SDL_GameControllerAxis axis, int value) {
        return m_joystick && SDL_JoystickSetVirtualAxis(m_joystick, axis, static_cast<Sint16>(value)) == 0;
    }
    void Unplug() {
        if (!m_joystick) return;
        const SDL_JoystickID instance = SDL_JoystickInstanceID(m_joystick);
        for (int device = 0; device < SDL_NumJoysticks(); ++device)
            if (SDL_JoystickGetDeviceInstanceID(device) == instance) SDL_JoystickDetachVirtual(device);
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
    }

private:
    SDL_Joystick* m_joystick = nullptr;
};

}  // namespace test
