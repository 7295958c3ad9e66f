#include "session/rewind_control.h"

#include "session/held_buttons.h"
#include "video/screen_wnd.h"

void CRewindControl::SetHeld(bool held) {
    const std::lock_guard<std::mutex> lock(m_lock);
    const PaceTime now = m_clock.Now();
    if (held) {
        const bool repeat = m_lastLetGo && now - *m_lastLetGo < kRepeatGrace;
        if (!repeat) m_cancelled = false;  // a new press
        m_held = true;
        if (!m_cancelled && !m_rewindingPace) {
            m_pacer.SetRewinding(true);
            m_rewindingPace = true;
        }
        return;
    }
    if (!m_held) return;
    m_held = false;
    m_lastLetGo = now;  // the emulation thread ends the rewinding pace once the grace is over
}

bool CRewindControl::Held() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_held;
}

void CRewindControl::Reset() {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_held = m_cancelled = m_rewindingPace = false;
    m_lastLetGo.reset();
    m_pacer.SetRewinding(false);
}

bool CRewindControl::Rewinding() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return RewindingLocked();
}

bool CRewindControl::RewindingLocked() const {
    if (m_cancelled) return false;
    return m_held || (m_lastLetGo && m_clock.Now() - *m_lastLetGo < kRepeatGrace);
}

void CRewindControl::EndRewindingPace() {
    const std::lock_guard<std::mutex> lock(m_lock);
    if (!m_rewindingPace || RewindingLocked()) return;
    m_rewindingPace = false;
    m_pacer.SetRewinding(false);
}

void CRewindControl::RunStarting() {
    m_history = std::make_unique<CRewindHistory>();
    m_framesSinceKept = 0;
    m_keptOnce = false;
}

void CRewindControl::RunEnded() { m_history.reset(); }

// One frame for every console frame of the player's time (see the top of the header).
bool CRewindControl::FrameDue() {
    const u32 speed = m_pacer.ForwardSpeed();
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
    EndRewindingPace();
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
    EndRewindingPace();
    buttons.PutBack(machine);
}

void CRewindControl::StateLoaded() {
    const std::lock_guard<std::mutex> lock(m_lock);
    if (!RewindingLocked()) return;
    m_cancelled = true;
    m_rewindingPace = false;
    m_pacer.SetRewinding(false);
}
