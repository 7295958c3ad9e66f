// Rewind in the window: while R is held, the game runs backwards through the last 30
// seconds, about 60 frames of history a second; let go, it plays on from there.
//
// The history (CRewindHistory, at most 64 MB) exists from the start of each run in the
// window to its end, and only then: the window always has rewind enabled, the headless
// tool never. It keeps one frame for every console frame (1/59.7 s) of the player's time,
// so that 30 s of history are the last 30 s seen at any speed, and rewinding plays them
// back at the pace they were seen: every frame at Normal, every 2nd at Double, every k-th
// at k times the pace (the speeds and the fast-forward's multiples), and flat out
// (Unlimited) the frame that ends once a console frame of wall time has passed since the
// last one kept. Recording a frame costs about a quarter of a frame run flat out, so flat
// out this keeps the cost to a few hundred records a second whatever the speed.
//
// Rewinding steps back at the console's pace whatever the speed (the pacer's rewinding
// pace), without running the machine between two steps, each frame put back shown at
// once. Pause holds it and N steps it back one frame; a state loaded meanwhile ends it
// until R is pressed again. Let go, it goes on for kRepeatGrace: a press that comes
// within it again was the key's auto-repeat, which a window system may give as a release
// and a press without marking them, and the rewind goes on as if R had been held; only
// then does the game play on. So rewinding keeps the console's pace whatever the
// desktop's key repeat, and a real release costs at most two frames more of rewinding.
//
// Threads: SetHeld, Reset and Rewinding from the user-interface thread; the rest on the
// emulation thread, from the frame observer. One lock orders the key's changes and the
// pacer's rewinding pace.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "session/pacer.h"
#include "session/rewind.h"

class CHeldButtons;

class CRewindControl {
public:
    CRewindControl(CPacer& pacer, IPaceClock& clock) : m_pacer(pacer), m_clock(clock) {}

    // Shorter than any key repeat's interval (40 ms at X11's 25 a second), longer than the
    // time between the release and the press of one repeat.
    static constexpr PaceTime kRepeatGrace = std::chrono::milliseconds(30);

    // ---- User-interface thread ----
    // R went down or up over the main window.
    void SetHeld(bool held);
    bool Held() const;
    // A new run: R not held, nothing left of the last rewind.
    void Reset();

    // ---- Either thread ----
    // R is held, or was let go less than kRepeatGrace ago, and no state loaded since it
    // went down.
    bool Rewinding() const;

    // ---- Emulation thread ----
    void RunStarting();
    // A frame ended and the game goes on forward: the frame is kept when one is due, and
    // a rewind that was let go gives the pacer its own pace back.
    void FrameEnded(CMachine& machine);
    // While Rewinding(): steps back until it ends, the run stops or mayGoOn() turns false,
    // then gives the machine the buttons held now.
    void RunBackwards(CMachine& machine, CHeldButtons& buttons, const std::function<bool()>& mayGoOn);
    // A state was put back: the rewind under way ends until R is pressed again.
    void StateLoaded();
    void RunEnded();

    // The history of the run, null outside a run.
    const CRewindHistory* History() const { return m_history.get(); }

private:
    bool FrameDue();
    bool RewindingLocked() const;
    void EndRewindingPace();  // once the rewind is over, the pacer's own pace

    CPacer& m_pacer;
    IPaceClock& m_clock;
    mutable std::mutex m_lock;
    // Guarded by m_lock.
    bool m_held = false;
    bool m_cancelled = false;             // by a state loaded, until R is pressed again
    bool m_rewindingPace = false;         // the pacer keeps the rewinding pace for us
    std::optional<PaceTime> m_lastLetGo;  // when R last went up

    // Emulation thread.
    std::unique_ptr<CRewindHistory> m_history;
    u32 m_framesSinceKept = 0;  // at the paced speeds
    bool m_keptOnce = false;
    PaceTime m_lastKept{};
};
