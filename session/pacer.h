// CPacer: keeps a running machine at the console's own pace, or a multiple of it, and
// lets another thread pause it, step it one frame, fast-forward it, stop it, or ask for
// work done on the emulation thread between two frames.
//
// The console shows 59.7275 frames a second (23891 frames in exactly 400 s). At speed k (the
// chosen speed, or the fast-forward's while it is held) the pacer lets one emulated frame
// (154 line ticks, presented or not) end every 1 / (59.7275 k) s, on absolute deadlines
// counted from an anchor on a monotonic clock, so rounding never adds up to drift. The
// emulation thread sleeps between frames, waking at once when anything changes; a machine
// that falls behind by more than kCatchUpLimit (a suspended computer, a stalled system)
// takes a new anchor instead of racing to catch up. Speed 0 is flat out.
//
// Threads: FrameEnded and RunStarting run on the emulation thread (the pacer is the
// machine's frame observer); it is the only thread that ever waits here. Every other
// operation may be called from any thread, returns at once and wakes a waiting
// emulation thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/machine.h"

using PaceTime = std::chrono::nanoseconds;  // a point on a monotonic clock, from its origin

// The clock the pacer reads and the way it sleeps; tests put a clock of their own here.
class IPaceClock {
public:
    virtual ~IPaceClock() = default;
    virtual PaceTime Now() = 0;
    // Waits on wake with lock held (released while waiting) until wake is notified or, with
    // a deadline, until Now() reaches it. May return early; the caller looks again.
    virtual void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                      std::optional<PaceTime> deadline) = 0;
};

// std::chrono::steady_clock.
class CSteadyClock : public IPaceClock {
public:
    PaceTime Now() override;
    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
              std::optional<PaceTime> deadline) override;
};

// Speeds: 1, 2 and 4 times the console's pace, 0 flat out.
inline constexpr u32 kSpeedUnlimited = 0;
bool IsSpeed(u32 value);
// The speed a stored setting stands for: anything but 0, 1, 2 or 4 is 1.
u32 SpeedFromSetting(u32 stored);

// Fast-forward: 2, 4, 8 or 16 times the console's pace, 0 flat out; 8 unless chosen.
inline constexpr u32 kFastForwardDefault = 8;
bool IsFastForward(u32 value);
// The fast-forward a stored setting stands for: anything but 2, 4, 8, 16 or 0 is 8.
u32 FastForwardFromSetting(u32 stored);

// When a paced machine is this late, it starts over from now.
inline constexpr PaceTime kCatchUpLimit = std::chrono::milliseconds(100);

// Time from the anchor to the end of the frames-th frame after it at the given speed.
PaceTime FramesDuration(u64 frames, u32 speed);

class CPacer : public IFrameObserver {
public:
    explicit CPacer(IPaceClock& clock) : m_clock(clock) {}

    // ---- Emulation thread ----
    void RunStarting(CMachine& machine) override;
    void FrameEnded(CMachine& machine, bool presented) override;

    // ---- Any thread ----
    // Before a machine starts: no stop, pause, fast-forward, rewinding or request is left over.
    void BeginRun();

    void SetSpeed(u32 speed);  // 0, 1, 2 or 4; anything else counts as 1
    u32 Speed() const;
    // While set, the machine runs at the fast-forward's multiple of the console's pace, or
    // at its speed when that is faster (fast-forward never slows a game down); let go, it
    // goes on at its speed from a fresh deadline.
    void SetFastForward(bool held);
    bool FastForward() const;
    void SetFastForwardSpeed(u32 speed);  // 2, 4, 8, 16 or 0; anything else counts as 8
    u32 FastForwardSpeed() const;
    // The multiple of the console's pace frames end at while the game runs forward (0 flat
    // out): the speed, or the fast-forward's while it is held. Rewinding is not counted.
    u32 ForwardSpeed() const;
    // While set, frames end at the console's own pace whatever the speed and the
    // fast-forward: the window steps back through its rewind history one frame end at a
    // time, about 60 a second.
    void SetRewinding(bool rewinding);

    // Frames go forward at the console's own pace now: speed 1, neither fast-forwarding nor
    // rewinding nor paused (what the window's sound plays at; it is silent otherwise).
    bool AtConsolePace() const;

    // Paused, the machine waits at its next frame end until it is resumed, stepped or
    // stopped, and uses no processor time meanwhile.
    void SetPaused(bool paused);
    bool Paused() const;
    // The emulation thread is waiting, paused, between two frames.
    bool HeldPaused() const;
    // While paused: lets exactly one more frame run.
    void StepFrame();

    // Ends the run at the next frame end, at once when the machine is waiting. The caller
    // also clears the machine's m_running, which ends it between frames.
    void RequestStop();

    // Work for the emulation thread: done at the next frame end (also while paused) or
    // before the first instruction, between two instructions, in the order posted.
    // Requests still waiting when the run ends are dropped.
    void Post(std::function<void(CMachine&)> request);

    // The refresh rate is chosen here when this is set: the given rate while the machine
    // runs flat out (speed 0 or fast-forward), 0 at the paced speeds so that every frame is
    // shown. Not set, the machine's m_refreshRate is left as it is.
    void SetUnlimitedRefreshRate(std::optional<u32> refreshRate);
    // While set, the refresh rate is 0 at every speed, Unlimited and fast-forward too: an
    // input recording counts frames as the headless tool does at refresh 0, each one shown.
    void SetEveryFramePresented(bool every);
    // What the machine's m_refreshRate is given now (nothing when the rate is not chosen here).
    std::optional<u32> RefreshRate() const;

    // Time the emulation thread has spent waiting here since BeginRun, the wait under way
    // included.
    PaceTime TimeWaited() const;
    // Frames ended since BeginRun.
    u64 FramesEnded() const;

private:
    u32 ForwardSpeedLocked() const;
    u32 EffectiveSpeed() const;  // lock held
    void ServeRequests(std::unique_lock<std::mutex>& lock, CMachine& machine);
    void WaitLocked(std::unique_lock<std::mutex>& lock, std::optional<PaceTime> deadline);
    void Anchor(PaceTime now, u32 speed);
    PaceTime Deadline() const;
    void ApplyRefreshRate(CMachine& machine) const;
    std::optional<u32> RefreshRateLocked() const;
    void Changed();  // lock held: wake the emulation thread

    IPaceClock& m_clock;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;

    // Guarded by m_lock.
    u32 m_speed = 1;
    bool m_fastForward = false;
    u32 m_fastForwardSpeed = kFastForwardDefault;
    bool m_rewinding = false;
    bool m_paused = false;
    u32 m_stepsWanted = 0;
    bool m_stopRequested = false;
    std::vector<std::function<void(CMachine&)>> m_requests;
    std::optional<u32> m_unlimitedRefreshRate;
    bool m_everyFramePresented = false;

    // The pace: frame m_framesSinceAnchor after the anchor ends at
    // m_anchor + FramesDuration(m_framesSinceAnchor, m_anchorSpeed).
    bool m_anchored = false;
    PaceTime m_anchor{};
    u32 m_anchorSpeed = 1;
    u64 m_framesSinceAnchor = 0;

    u64 m_framesEnded = 0;
    PaceTime m_waited{};
    std::optional<PaceTime> m_waitingSince;
    bool m_heldPaused = false;
};
