#include "session/rewind_control.h"

#include "session/held_buttons.h"
#include "video/screen_wnd.h"

void CRewindControl::SetHeld(bool held) {
    if (held) m_cancelled.store(false);  // a new press
    m_held.store(held);
    m_pacer.SetRewinding(held);
}

void CRewindControl::RunStarting() {
    m_history = std::make_unique<CRewindHistory>();
    m_framesSinceKept = 0;
    m_keptOnce = false;
}

void CRewindControl::RunEnded() { m_history.reset(); }

// One frame for every console frame of the player's time (see the top of the header).
bool CRewindControl::FrameDue() {
    const u32 speed = m_pacer.FastForward() ? kSpeedUnlimited : m_pacer.Speed();
    if (speed != kSpeedUnlimited) {
        if (++m_framesSinceKept < speed) return false;
    } else if (m_keptOnce && m_clock.Now() - m_lastKept < FramesDuration(1, 1)) {
        return false;
    }
    m_framesSinceKept = 0;
    m_lastKept = m_clock.Now();
    m_keptOnce = true;
    return true;
}

void CRewindControl::FrameEnded(CMachine& machine) {
    if (m_history && FrameDue()) m_history->Record(machine);
}

// Each pass puts the machine back one kept frame and shows it, then lets the pacer end a
// frame: it keeps the pace, serves requests, holds while paused and ends the loop at a
// stop. The machine runs no instruction meanwhile.
void CRewindControl::RunBackwards(CMachine& machine, CHeldButtons& buttons, const std::function<bool()>& mayGoOn) {
    bool steppedBack = false;
    while (Rewinding() && machine.m_running.load(std::memory_order_relaxed) && mayGoOn()) {
        if (m_history && m_history->StepBack(machine)) {
            if (machine.m_pScreen) machine.m_pScreen->Present();
            steppedBack = true;
        }
        m_pacer.FrameEnded(machine, true);
    }
    // StepBack took the frame it put back out of the history: kept again, it is where the
    // next rewind starts.
    if (steppedBack && m_history) {
        m_history->Record(machine);
        m_framesSinceKept = 0;
        m_lastKept = m_clock.Now();
        m_keptOnce = true;
    }
    buttons.PutBack(machine);
}

void CRewindControl::StateLoaded() {
    if (!m_held.load()) return;
    m_cancelled.store(true);
    m_pacer.SetRewinding(false);
}
