// CSoundFeed: the emulation's samples on their way to the sound device, one frame at a
// time from the emulation thread, read by the device's callback on its own thread.
//
// Between the two sits a lock-free ring (CSampleRing). The pace stays the pacer's: a small
// rate adjustment (CRateControl, at most 0.5 %) keeps the ring near its target, so no
// sample is dropped or repeated while the two clocks drift apart. Level changes are ramped
// over a few milliseconds, so starting, stopping, pausing or jumping (a state loaded, a
// reset) never clicks: the reader fades out from the last sample when the ring runs dry
// and in again when samples come back, and a jump is cross-faded from the last sample fed.
//
// Threads: Play and Jump on the writer's (emulation) thread, Fill on the reader's (the
// device's callback), Restart while no one reads, Hold and GetStats on any.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "app/sound/rate_control.h"
#include "app/sound/sample_ring.h"
#include "base/types.h"

class CSoundFeed {
public:
    static constexpr int kRate = 48000;
    // The ring's target right after a frame's samples are in: a frame (803) and 12.5 ms for
    // the emulation thread waking late (bench/README.md: the soak's queue and latency).
    static constexpr std::size_t kTarget = 803 + 600;
    static constexpr std::size_t kRampSamples = 240;  // 5 ms
    // Queued beyond the target by more than this (two frames), the writer has come back from
    // a stall (the pacer then runs the frames it missed at once): it drops frames until the
    // queue is back near its target rather than lag behind the picture for seconds.
    static constexpr std::size_t kMostBehind = 2 * 803;

    struct Stats {
        u64 frames = 0;     // frames played
        u64 underruns = 0;  // reads that found the ring short while frames were coming
        u64 overruns = 0;   // samples the ring had no room for
        u64 dropped = 0;    // frames dropped after a stall (kMostBehind)
        double longestWriterGapMs = 0, longestReaderGapMs = 0;  // between two frames in, two reads
        std::size_t lowestQueue = 0, highestQueue = 0;          // right after a frame went in
        double lowestRatio = 1, highestRatio = 1;
        double latencyMs = 0, worstLatencyMs = 0;  // a frame's last sample: frame end to the reader, mean and worst
    };

    // readerDelayMs: what the reader adds after it takes a sample (the device's buffer),
    // counted into the latency.
    explicit CSoundFeed(double readerDelayMs = 0);

    // ---- Writer ----
    // A frame's samples at the console's pace, to be heard.
    void Play(std::span<const i16> samples);
    // A frame not to be heard (another speed, fast-forward, rewind, a pause): what is
    // queued plays out and fades; the next Play starts afresh.
    void Hold();
    // The next Play does not follow from the last (a state loaded, a reset).
    void Jump() { m_jump = true; }

    // ---- Reader ----
    // `count` stereo samples for the device.
    void Fill(i16* out, std::size_t count);
    // Before a new reader starts (the device opened again): what the ring holds is stale,
    // and the writer primes it afresh.
    void Restart();
    // From now on the reader fades to silence within kRampSamples, whatever the ring holds
    // (the device is about to close); Restart ends it. Any thread.
    void FadeOut() { m_fadingOut.store(true, std::memory_order_release); }

    // ---- Any thread ----
    Stats GetStats() const;
    // The longest gaps so far are forgotten (a benchmark's figures per minute).
    void ForgetGaps() {
        m_writerGap.store(0, std::memory_order_relaxed);
        m_readerGap.store(0, std::memory_order_relaxed);
    }

private:
    CSampleRing m_ring;
    std::atomic<bool> m_playing{false};  // the writer is feeding the ring
    std::atomic<u32> m_restarts{0};
    std::int64_t m_readerDelayNs;

    // The writer's.
    CRateControl m_rate{kTarget};
    CResampler m_resampler;
    std::vector<i16> m_resampled;
    double m_ratio = 1;
    std::atomic<bool> m_holding{true};  // the next Play starts afresh
    std::atomic<bool> m_fadingOut{false};
    u32 m_fedRestart = 0;  // the reader's restart the writer last fed
    bool m_jump = false;
    i16 m_lastFed[2] = {0, 0};

    // The reader's.
    float m_gain = 0;
    i16 m_held[2] = {0, 0};
    std::vector<i16> m_block;

    // Figures, written by either side.
    std::atomic<u64> m_frames{0}, m_underruns{0}, m_overruns{0}, m_dropped{0};
    std::atomic<std::int64_t> m_lastWrite{0}, m_lastRead{0}, m_writerGap{0}, m_readerGap{0};
    std::atomic<std::size_t> m_lowestQueue{~std::size_t{0}}, m_highestQueue{0};
    std::atomic<double> m_lowestRatio{1}, m_highestRatio{1};
    std::atomic<u64> m_written{0}, m_read{0};  // stereo samples through the ring
    // One frame's last sample at a time is followed from its frame end to the reader.
    std::atomic<u64> m_probeSample{0};          // 0: none followed
    std::atomic<std::int64_t> m_probeStart{0};  // steady-clock nanoseconds at its frame end
    std::atomic<std::int64_t> m_latencySum{0}, m_latencyWorst{0};
    std::atomic<u64> m_latencyCount{0};
};
