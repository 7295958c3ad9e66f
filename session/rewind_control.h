// Rewind in the window: while R is held, the game runs backwards through the last 30
// seconds, about 60 frames of history a second; let go, it plays on from there.
//
// The history (CRewindHistory, at most 64 MB) exists from the start of each run in the
// window to its end, and only then: the window always has rewind enabled, the headless
// tool never. It keeps one frame for every console frame (1/59.7 s) of the player's time,
// so that 30 s of history are the last 30 s seen at any speed, and rewinding plays them
// back at the pace they were seen: every frame at Normal, every 2nd at Double, every 4th at
// Quadruple, and flat out (Unlimited, fast-forward) the frame that ends once a console
// frame of wall time has passed since the last one kept. Recording a frame costs about a
// quarter of a frame run flat out, so flat out this keeps the cost to a few hundred
// records a second whatever the speed.
//
// Rewinding steps back at the console's pace whatever the speed (the pacer's rewinding
// pace), without running the machine between two steps, each frame put back shown at
// once. Pause holds it and N steps it back one frame; a state loaded meanwhile ends it
// until R is pressed again.
//
// Threads: SetHeld from the user-interface thread; the rest on the emulation thread, from
// the frame observer.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "session/pacer.h"
#include "session/rewind.h"

class CHeldButtons;

class CRewindControl {
public:
    CRewindControl(CPacer& pacer, IPaceClock& clock) : m_pacer(pacer), m_clock(clock) {}

    // ---- User-interface thread ----
    // R went down or up over the main window.
    void SetHeld(bool held);
    bool Held() const { return m_held.load(); }

    // ---- Emulation thread ----
    void RunStarting();
    // A frame ended and the game goes on forward: the frame is kept when one is due.
    void FrameEnded(CMachine& machine);
    // R is held (and not cancelled): steps back until it is let go, the run stops or
    // mayGoOn() turns false, then gives the machine the buttons held now.
    bool Rewinding() const { return m_held.load() && !m_cancelled.load(); }
    void RunBackwards(CMachine& machine, CHeldButtons& buttons, const std::function<bool()>& mayGoOn);
    // A state was put back: the rewind under way ends until R is pressed again.
    void StateLoaded();
    void RunEnded();

    // The history of the run, null outside a run.
    const CRewindHistory* History() const { return m_history.get(); }

private:
    bool FrameDue();

    CPacer& m_pacer;
    IPaceClock& m_clock;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_cancelled{false};

    // Emulation thread.
    std::unique_ptr<CRewindHistory> m_history;
    u32 m_framesSinceKept = 0;  // at the paced speeds
    bool m_keptOnce = false;
    PaceTime m_lastKept{};
};
