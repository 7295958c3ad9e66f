// Game controllers as the console's buttons, through SDL2's game-controller API (no SDL
// window, video or audio). D-pad and left stick give the arrows, the controller's A and B
// the console's A and B, Start and Back give Start and Select. Controllers plugged in or
// out while the program runs are taken up or let go at the next poll; the buttons of all
// of them are merged. Without SDL (it failed to start: logged once) or without a controller
// nothing is ever held and the program works as before.
//
// Polled on the user-interface thread by a timer: often while a controller is attached,
// rarely (only to notice one being plugged in) while none is or while the program needs
// no buttons. One object per process:
// SDL's device events are the process's own.
#pragma once

#include <QObject>
#include <QTimer>
#include <vector>

#include "base/types.h"

struct _SDL_GameController;

class CGamepad : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 10;            // while a controller is attached: under a frame
    static constexpr int kIdlePollMs = 250;       // while none is: notices one plugged in
    static constexpr int kStickDeadZone = 16384;  // half the stick's travel

    explicit CGamepad(QObject* parent = nullptr);
    ~CGamepad() override;
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    // False when SDL could not start: then nothing is polled and nothing is ever held.
    bool Available() const { return m_started; }
    int Controllers() const { return static_cast<int>(m_controllers.size()); }
    // The console buttons the controllers hold, in m_joypad's bit order, a set bit held.
    u8 Held() const { return m_held; }
    // The timer's interval now, in milliseconds (0: not polling).
    int PollInterval() const { return m_timer.isActive() ? m_timer.interval() : 0; }
    // Inactive (no cartridge runs, say), the controllers are polled at the idle pace only:
    // plugging in and out is still followed, buttons are seen late. Active at the start.
    void SetActive(bool active);

    // Takes up plugged-in controllers, lets go of unplugged ones and reads the buttons.
    // The timer calls it; tests call it directly.
    void Poll();

signals:
    // The merged set changed (a button pressed or released, a controller unplugged while
    // it held one).
    void ButtonsChanged(u8 held);

private:
    void OpenController(int deviceIndex);
    void CloseDetached();
    u8 ReadButtons() const;
    void AdjustTimer();

    bool m_started = false;
    bool m_active = true;
    u8 m_held = 0;
    std::vector<_SDL_GameController*> m_controllers;
    QTimer m_timer;
};
