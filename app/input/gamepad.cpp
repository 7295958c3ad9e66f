#include "app/input/gamepad.h"

#include <SDL.h>

#include <cstdio>
#include <mutex>

namespace {
// The controller's buttons, in the console's terms.
struct ButtonRow {
    SDL_GameControllerButton button;
    u8 mask;  // m_joypad's bit
};
constexpr ButtonRow kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x01}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x02},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x04},    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x08},
    {SDL_CONTROLLER_BUTTON_A, 0x10},          {SDL_CONTROLLER_BUTTON_B, 0x20},
    {SDL_CONTROLLER_BUTTON_BACK, 0x40},       {SDL_CONTROLLER_BUTTON_START, 0x80},
};
constexpr u8 kRight = 0x01, kLeft = 0x02, kUp = 0x04, kDown = 0x08;

// Events the buttons are read without: left out of SDL's queue, so that a poll only ever
// finds the rare device events there.
constexpr Uint32 kIgnoredEvents[] = {
    SDL_JOYAXISMOTION,
    SDL_JOYBALLMOTION,
    SDL_JOYHATMOTION,
    SDL_JOYBUTTONDOWN,
    SDL_JOYBUTTONUP,
    SDL_JOYBATTERYUPDATED,
    SDL_CONTROLLERAXISMOTION,
    SDL_CONTROLLERBUTTONDOWN,
    SDL_CONTROLLERBUTTONUP,
    SDL_CONTROLLERTOUCHPADDOWN,
    SDL_CONTROLLERTOUCHPADMOTION,
    SDL_CONTROLLERTOUCHPADUP,
    SDL_CONTROLLERSENSORUPDATE,
};

std::once_flag g_failureLogged;

bool StartSdl() {
    // The program handles SIGINT and SIGTERM itself; SDL must not take them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The poll updates the controllers itself, instead of SDL doing it in every pump.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::call_once(g_failureLogged, [] {
            std::fprintf(stderr, "brisklet: game controllers are not available: %s\n", SDL_GetError());
        });
        return false;
    }
    for (const Uint32 type : kIgnoredEvents) SDL_EventState(type, SDL_IGNORE);
    return true;
}

SDL_JoystickID InstanceOf(SDL_GameController* controller) {
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
}
}  // namespace

CGamepad::CGamepad(QObject* parent) : QObject(parent) {
    m_started = StartSdl();
    if (!m_started) return;
    // Controllers attached before the start; SDL also queues an "added" event for each,
    // which finds them open already.
    for (int device = 0; device < SDL_NumJoysticks(); ++device) OpenController(device);
    connect(&m_timer, &QTimer::timeout, this, &CGamepad::Poll);
    AdjustTimer();
    m_timer.start();
}

CGamepad::~CGamepad() {
    if (!m_started) return;
    for (SDL_GameController* controller : m_controllers) SDL_GameControllerClose(controller);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void CGamepad::Poll() {
    if (!m_started) return;
    SDL_GameControllerUpdate();  // notices devices plugged in or out, reads every controller
    SDL_Event events[8];
    int count = 0;
    while ((count = SDL_PeepEvents(events, 8, SDL_GETEVENT, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEADDED)) > 0)
        for (int i = 0; i < count; ++i) OpenController(events[i].cdevice.which);
    // The rest (removals among them, seen below by attachment) is of no further use.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    CloseDetached();

    const u8 held = ReadButtons();
    if (held != m_held) {
        m_held = held;
        emit ButtonsChanged(held);
    }
    AdjustTimer();
}

void CGamepad::OpenController(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;  // a joystick SDL has no mapping for
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (SDL_GameController* open : m_controllers)
        if (InstanceOf(open) == instance) return;
    if (SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex)) m_controllers.push_back(controller);
}

// An unplugged controller holds nothing any more: closing it lets go of its buttons.
void CGamepad::CloseDetached() {
    std::erase_if(m_controllers, [](SDL_GameController* controller) {
        if (SDL_GameControllerGetAttached(controller)) return false;
        SDL_GameControllerClose(controller);
        return true;
    });
}

u8 CGamepad::ReadButtons() const {
    u8 held = 0;
    for (SDL_GameController* controller : m_controllers) {
        for (const ButtonRow& row : kButtons)
            if (SDL_GameControllerGetButton(controller, row.button)) held |= row.mask;
        const int x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
        const int y = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);  // down is positive
        if (x > kStickDeadZone) held |= kRight;
        if (x < -kStickDeadZone) held |= kLeft;
        if (y > kStickDeadZone) held |= kDown;
        if (y < -kStickDeadZone) held |= kUp;
    }
    return held;
}

void CGamepad::SetActive(bool active) {
    m_active = active;
    AdjustTimer();
}

void CGamepad::AdjustTimer() {
    const int interval = m_active && !m_controllers.empty() ? kPollMs : kIdlePollMs;
    if (m_timer.interval() != interval) m_timer.setInterval(interval);
}
