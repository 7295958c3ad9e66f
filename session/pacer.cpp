/*
 * Holds the emulation thread at each frame end until that frame's deadline, while other threads
 * steer the wait through fields guarded by m_lock. A setter writes its field and, where a sleeping
 * machine has to react, notifies m_wake; FrameEnded then goes round its loop and decides afresh
 * from the fields, so a wake carries no message of its own. Deadlines come from an anchor time
 * plus FramesDuration of the frames counted since. BeginRun belongs before RunStarting, and work
 * for the new run is posted after BeginRun, which empties the queue.
 */
#include "session/pacer.h"

#include <algorithm>

namespace {
// 59.7275 frames a second: 23891 frames in 400 s.
constexpr u64 kFramesPerPeriod = 23891;
constexpr PaceTime::rep kPeriodNanoseconds = 400'000'000'000;
}  // namespace

PaceTime CSteadyClock::Now() {
    return std::chrono::duration_cast<PaceTime>(std::chrono::steady_clock::now().time_since_epoch());
}

void CSteadyClock::Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                        std::optional<PaceTime> deadline) {
    // Neither wait has a predicate, so a spurious wake returns to the caller. That is harmless
    // because FrameEnded checks everything again after each wait.
    if (deadline)
        wake.wait_until(lock, std::chrono::steady_clock::time_point(
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(*deadline)));
    else
        wake.wait(lock);
}

bool IsSpeed(u32 value) { return value == 0 || value == 1 || value == 2 || value == 4; }

u32 SpeedFromSetting(u32 stored) { return IsSpeed(stored) ? stored : 1; }

bool IsFastForward(u32 value) { return value == 0 || value == 2 || value == 4 || value == 8 || value == 16; }

u32 FastForwardFromSetting(u32 stored) { return IsFastForward(stored) ? stored : kFastForwardDefault; }

// Whole periods of 23891 k frames are exactly 400 s; the rest is rounded down to the
// nanosecond, so the rounding never grows beyond one nanosecond.
PaceTime FramesDuration(u64 frames, u32 speed) {
    // Speed must not be 0, which would divide by zero; callers anchor only at paced speeds. At
    // speed 2 a period holds 47782 frames and still lasts 400 s.
    const u64 framesPerPeriod = kFramesPerPeriod * speed;
    const u64 periods = frames / framesPerPeriod;
    const u64 rest = frames % framesPerPeriod;
    // Splitting off whole periods keeps the product within 64 bits: rest stays below 23891 *
    // speed, whereas frames * 400'000'000'000 would overflow after about 46 million frames. One
    // frame at speed 1 gives 16742706 ns.
    return PaceTime(static_cast<PaceTime::rep>(periods) * kPeriodNanoseconds +
                    static_cast<PaceTime::rep>(rest * kPeriodNanoseconds / framesPerPeriod));
}

// ---- Emulation thread ----

void CPacer::RunStarting(CMachine& machine) {
    std::unique_lock<std::mutex> lock(m_lock);
    // Served before the speed is read, since a request may change it.
    ServeRequests(lock, machine);
    const u32 speed = EffectiveSpeed();
    if (speed != kSpeedUnlimited)
        Anchor(m_clock.Now(), speed);
    else
        m_anchored = false;
    ApplyRefreshRate(machine);
}

// The frame that has just ended waits for its deadline. Whatever changes meanwhile (a
// request, a stop, a pause, another speed) wakes the wait and is looked at again.
void CPacer::FrameEnded(CMachine& machine, bool) {
    std::unique_lock<std::mutex> lock(m_lock);
    ++m_framesEnded;
    bool counted = false;  // this frame is in m_framesSinceAnchor
    for (;;) {
        ServeRequests(lock, machine);
        // Tested before the pause, so that a stop also gets a paused machine out of the loop.
        if (m_stopRequested) machine.m_running.store(0, std::memory_order_relaxed);
        if (!machine.m_running.load(std::memory_order_relaxed)) break;

        if (m_paused) {
            m_anchored = false;  // resumed, the pace starts over
            if (m_stepsWanted > 0) {
                --m_stepsWanted;
                break;
            }
            // Other threads can see this set only while the wait has released the lock, so
            // HeldPaused is true just when the thread really is parked here.
            m_heldPaused = true;
            WaitLocked(lock, std::nullopt);
            m_heldPaused = false;
            continue;
        }

        const u32 speed = EffectiveSpeed();
        if (speed == kSpeedUnlimited) {
            m_anchored = false;
            break;
        }
        const PaceTime now = m_clock.Now();
        if (!m_anchored || m_anchorSpeed != speed) {
            Anchor(now, speed);
            // Anchor has set the count back to 0, so this frame must be counted again; its
            // deadline is then one frame after now rather than now itself.
            counted = false;
        }
        if (!counted) {
            ++m_framesSinceAnchor;
            counted = true;
        }
        PaceTime deadline = Deadline();
        // 50 ms late, the frame ends at once and later ones skip their waits until the lag is made
        // up. 150 ms late, the lag is dropped: the frame becomes number 1 after a new anchor and
        // waits one full frame time.
        if (now > deadline + kCatchUpLimit) {
            Anchor(now, speed);
            m_framesSinceAnchor = 1;
            deadline = Deadline();
        }
        if (now >= deadline) break;
        WaitLocked(lock, deadline);
    }
    ApplyRefreshRate(machine);
}

// Each request runs without the lock, so that it may use the pacer itself.
void CPacer::ServeRequests(std::unique_lock<std::mutex>& lock, CMachine& machine) {
    while (!m_requests.empty()) {
        std::vector<std::function<void(CMachine&)>> requests;
        // Requests posted while this batch runs unlocked land in the emptied m_requests and are
        // taken by the next pass, so the posting order holds.
        requests.swap(m_requests);
        lock.unlock();
        for (auto& request : requests) request(machine);
        lock.lock();
    }
}

void CPacer::WaitLocked(std::unique_lock<std::mutex>& lock, std::optional<PaceTime> deadline) {
    const PaceTime start = m_clock.Now();
    // Set while the lock is held, so that TimeWaited can count a wait in progress. It is cleared
    // in the same locked stretch that adds the time to m_waited, so no wait is counted twice.
    m_waitingSince = start;
    m_clock.Wait(lock, m_wake, deadline);
    m_waitingSince.reset();
    m_waited += m_clock.Now() - start;
}

void CPacer::Anchor(PaceTime now, u32 speed) {
    m_anchored = true;
    m_anchor = now;
    m_anchorSpeed = speed;
    m_framesSinceAnchor = 0;
}

PaceTime CPacer::Deadline() const { return m_anchor + FramesDuration(m_framesSinceAnchor, m_anchorSpeed); }

u32 CPacer::ForwardSpeedLocked() const {
    // Unlimited is 0, the smallest number but the fastest speed, so both speeds are tested for it
    // before std::max compares them. Speed 4 with fast-forward 2 gives 4.
    if (!m_fastForward || m_speed == kSpeedUnlimited) return m_speed;
    if (m_fastForwardSpeed == kSpeedUnlimited) return kSpeedUnlimited;
    return std::max(m_fastForwardSpeed, m_speed);
}

u32 CPacer::EffectiveSpeed() const { return m_rewinding ? 1 : ForwardSpeedLocked(); }

void CPacer::ApplyRefreshRate(CMachine& machine) const {
    if (const std::optional<u32> rate = RefreshRateLocked())
        machine.m_refreshRate.store(*rate, std::memory_order_relaxed);
}

std::optional<u32> CPacer::RefreshRateLocked() const {
    // Comes first so that it overrides a chosen rate. With a chosen rate of 60 and this flag off,
    // speed 0 gives 60 and speed 2 gives 0.
    if (m_everyFramePresented) return 0;
    if (!m_unlimitedRefreshRate) return std::nullopt;
    return EffectiveSpeed() == kSpeedUnlimited ? *m_unlimitedRefreshRate : 0;
}

// ---- Any thread ----

void CPacer::Changed() { m_wake.notify_all(); }

// The chosen speed, fast-forward speed and refresh rate settings carry over into the next run.
void CPacer::BeginRun() {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_fastForward = false;
    m_rewinding = false;
    m_paused = false;
    m_stepsWanted = 0;
    m_stopRequested = false;
    m_requests.clear();
    m_anchored = false;
    m_framesEnded = 0;
    m_waited = PaceTime{};
}

void CPacer::SetSpeed(u32 speed) {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_speed = SpeedFromSetting(speed);
    Changed();
}

u32 CPacer::Speed() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_speed;
}

// A change that leaves the pace as it was (rewinding at Normal, fast-forward at Unlimited)
// leaves a waiting machine and its deadlines alone: the window system may report a key's
// auto-repeat as a release and a press, and the pair must not cost the pace anything. A new
// pace is taken up at once, from a fresh deadline (the frame end re-anchors on a change of
// speed).
void CPacer::SetFastForward(bool held) {
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_fastForward == held) return;
    const u32 before = EffectiveSpeed();
    m_fastForward = held;
    if (EffectiveSpeed() != before) Changed();
}

bool CPacer::FastForward() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_fastForward;
}

bool CPacer::AtConsolePace() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    // Rewinding needs its own test because EffectiveSpeed is 1 then too.
    return !m_paused && !m_rewinding && EffectiveSpeed() == 1;
}

void CPacer::SetFastForwardSpeed(u32 speed) {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_fastForwardSpeed = FastForwardFromSetting(speed);
    Changed();
}

u32 CPacer::FastForwardSpeed() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_fastForwardSpeed;
}

u32 CPacer::ForwardSpeed() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return ForwardSpeedLocked();
}

void CPacer::SetRewinding(bool rewinding) {
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_rewinding == rewinding) return;
    const u32 before = EffectiveSpeed();
    m_rewinding = rewinding;
    if (EffectiveSpeed() != before) Changed();
}

void CPacer::SetPaused(bool paused) {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_paused = paused;
    // Steps not yet taken are dropped on pausing as well as resuming, so none leaks into a later
    // pause.
    m_stepsWanted = 0;
    Changed();
}

bool CPacer::Paused() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_paused;
}

bool CPacer::HeldPaused() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_heldPaused;
}

void CPacer::StepFrame() {
    const std::lock_guard<std::mutex> lock(m_lock);
    if (!m_paused) return;
    // Steps add up: three calls before the thread wakes let three frames run.
    ++m_stepsWanted;
    Changed();
}

void CPacer::RequestStop() {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_stopRequested = true;
    Changed();
}

void CPacer::Post(std::function<void(CMachine&)> request) {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_requests.push_back(std::move(request));
    Changed();
}

void CPacer::SetUnlimitedRefreshRate(std::optional<u32> refreshRate) {
    const std::lock_guard<std::mutex> lock(m_lock);
    // Wakes nobody; the machine gets the new rate when the current or next frame end finishes.
    m_unlimitedRefreshRate = refreshRate;
}

void CPacer::SetEveryFramePresented(bool every) {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_everyFramePresented = every;
}

std::optional<u32> CPacer::RefreshRate() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return RefreshRateLocked();
}

PaceTime CPacer::TimeWaited() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    PaceTime waited = m_waited;
    if (m_waitingSince) waited += m_clock.Now() - *m_waitingSince;
    return waited;
}

u64 CPacer::FramesEnded() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_framesEnded;
}
