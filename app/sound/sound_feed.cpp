/*
 * Carries the emulation's frames to the device's callback through a lock-free ring whose queue is
 * steered towards kTarget. Play resamples a frame by the ratio worked out from the queue after the
 * frame before, and writes it; Fill reads on the audio thread and ramps the gain, so that a gap or
 * a stop does not click. Play and Fill share only the ring and atomics. Restart resets plain
 * fields of the reader, so it must run while no Fill can.
 */
#include "app/sound/sound_feed.h"

#include <algorithm>

namespace {

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The longest time between two calls of one side, for the figures.
void KeepGap(std::atomic<std::int64_t>& last, std::atomic<std::int64_t>& longest) {
    // A last time of 0 means no call yet: the first call only sets the mark.
    const std::int64_t now = NowNs();
    const std::int64_t before = last.exchange(now, std::memory_order_relaxed);
    if (before != 0 && now - before > longest.load(std::memory_order_relaxed))
        longest.store(now - before, std::memory_order_relaxed);
}

// A separate load and store are enough, because Play's thread alone updates the queue figures.
void KeepLowest(std::atomic<std::size_t>& kept, std::size_t value) {
    if (value < kept.load(std::memory_order_relaxed)) kept.store(value, std::memory_order_relaxed);
}
void KeepHighest(std::atomic<std::size_t>& kept, std::size_t value) {
    if (value > kept.load(std::memory_order_relaxed)) kept.store(value, std::memory_order_relaxed);
}

}  // namespace

// Room for a quarter of a second: far more than the target, so that a late reader never
// makes the ring drop samples.
CSoundFeed::CSoundFeed(double readerDelayMs)
    : m_ring(kRate / 4), m_readerDelayNs(static_cast<std::int64_t>(readerDelayMs * 1e6)) {
    // Sized once here, so that Fill does not allocate on the audio thread; a request for more than
    // 4096 stereo samples is served in several rounds.
    m_block.resize(2 * 4096);
}

// Draining is the reader's right, so this stands in for it before the callback starts. With gain
// and held sample at zero the sound fades in from silence, and the raised count makes the next
// Play prime the ring again.
void CSoundFeed::Restart() {
    m_ring.Drain();
    m_gain = 0;
    m_held[0] = m_held[1] = 0;
    m_fadingOut.store(false, std::memory_order_release);
    m_restarts.fetch_add(1, std::memory_order_relaxed);
}

void CSoundFeed::Play(std::span<const i16> samples) {
    // Read once and kept in m_fedRestart below, so a Restart that comes during this call still
    // differs at the next one.
    const u32 restart = m_restarts.load(std::memory_order_relaxed);
    if (m_holding.exchange(false, std::memory_order_acq_rel) || restart != m_fedRestart) {
        // Starting (or the reader started again): the ring is primed to its target with the
        // last sample fed (silence at first), which the reader fades in from, then the
        // frame is cross-faded from it; the rate starts from even.
        m_resampler.Reset();
        m_rate.Restart();
        m_ratio = 1;
        const std::size_t queued = m_ring.Queued();
        const std::size_t frame = samples.size() / 2;
        // Only the shortfall is filled, since samples from before a Hold may still wait. Were the
        // target 2000, with 300 queued and a frame of 800, 900 held samples would go in.
        if (queued + frame < kTarget) {
            std::vector<i16> hold((kTarget - queued - frame) * 2);
            for (std::size_t i = 0; i < hold.size(); i += 2) {
                hold[i] = m_lastFed[0];
                hold[i + 1] = m_lastFed[1];
            }
            m_written.fetch_add(m_ring.Write(hold.data(), hold.size() / 2), std::memory_order_relaxed);
        }
        m_fedRestart = restart;
        m_jump = true;
        m_playing.store(true, std::memory_order_release);
    }
    KeepGap(m_lastWrite, m_writerGap);
    // Too far ahead of the reader, the whole frame is left out, which shortens the delay; the next
    // frame fed is cross-faded over the cut.
    if (m_ring.Queued() > kTarget + kMostBehind) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        m_jump = true;
        return;
    }
    m_resampled.clear();
    m_resampler.Process(samples, m_ratio, m_resampled);
    const std::size_t count = m_resampled.size() / 2;
    if (m_jump && count != 0) {
        // Cross-faded from the last sample fed, so that the jump is no step.
        const std::size_t n = std::min(count, kRampSamples);
        for (std::size_t i = 0; i < n; ++i) {
            // The weight stays strictly between 0 and 1: for n = 4 it runs 0.2, 0.4, 0.6, 0.8.
            const float w = static_cast<float>(i + 1) / static_cast<float>(n + 1);
            for (int side = 0; side < 2; ++side) {
                i16& s = m_resampled[2 * i + static_cast<std::size_t>(side)];
                s = static_cast<i16>(static_cast<float>(s) * w + static_cast<float>(m_lastFed[side]) * (1 - w));
            }
        }
    }
    m_jump = false;
    if (count != 0) {
        m_lastFed[0] = m_resampled[2 * count - 2];
        m_lastFed[1] = m_resampled[2 * count - 1];
    }
    const std::size_t written = m_ring.Write(m_resampled.data(), count);
    if (written < count) m_overruns.fetch_add(count - written, std::memory_order_relaxed);
    const u64 total = m_written.fetch_add(written, std::memory_order_relaxed) + written;
    // One latency probe is under way at a time, marking the last sample just written. The start
    // time is stored before the release of m_probeSample, so a reader that sees the mark sees its
    // time too.
    if (m_probeSample.load(std::memory_order_acquire) == 0 && written != 0) {
        m_probeStart.store(NowNs(), std::memory_order_relaxed);
        m_probeSample.store(total, std::memory_order_release);
    }
    const std::size_t queued = m_ring.Queued();
    KeepLowest(m_lowestQueue, queued);
    KeepHighest(m_highestQueue, queued);
    // Used for the next frame. An average queue 10 % under the target gives 1 + 0.1 * 0.02 =
    // 1.002, slightly more samples, which refills it.
    m_ratio = m_rate.Update(queued);
    m_lowestRatio.store(m_rate.LowestRatio(), std::memory_order_relaxed);
    m_highestRatio.store(m_rate.HighestRatio(), std::memory_order_relaxed);
    m_frames.fetch_add(1, std::memory_order_relaxed);
}

// What is queued still plays out; Fill then fades on the last sample, and the next Play primes the
// ring anew.
void CSoundFeed::Hold() {
    m_holding.store(true, std::memory_order_release);
    m_playing.store(false, std::memory_order_release);
}

// The ring's samples, at a gain that moves to 1 while there are samples and to 0, on the
// last sample held, when there are none.
void CSoundFeed::Fill(i16* out, std::size_t count) {
    KeepGap(m_lastRead, m_readerGap);
    while (count > 0) {
        const std::size_t want = std::min(count, m_block.size() / 2);
        const std::size_t got = m_ring.Read(m_block.data(), want);
        // A short read counts only while playing, so the ring running dry after a Hold is no
        // underrun.
        if (got < want && m_playing.load(std::memory_order_acquire))
            m_underruns.fetch_add(1, std::memory_order_relaxed);
        const u64 read = m_read.fetch_add(got, std::memory_order_relaxed) + got;
        const u64 probe = m_probeSample.load(std::memory_order_acquire);
        if (probe != 0 && read >= probe) {
            // Taken by the reader now; it plays after the reader's own delay.
            const std::int64_t ns = NowNs() - m_probeStart.load(std::memory_order_relaxed) + m_readerDelayNs;
            m_latencySum.fetch_add(ns, std::memory_order_relaxed);
            m_latencyCount.fetch_add(1, std::memory_order_relaxed);
            if (ns > m_latencyWorst.load(std::memory_order_relaxed))
                m_latencyWorst.store(ns, std::memory_order_relaxed);
            m_probeSample.store(0, std::memory_order_release);
        }
        const float step = 1.0f / kRampSamples;
        const bool fadingOut = m_fadingOut.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < want; ++i) {
            // While fading out, samples read are discarded and the held one sinks to zero; a full
            // ramp takes kRampSamples samples either way.
            const bool fresh = i < got && !fadingOut;
            if (fresh) {
                m_held[0] = m_block[2 * i];
                m_held[1] = m_block[2 * i + 1];
                m_gain = std::min(1.0f, m_gain + step);
            } else {
                m_gain = std::max(0.0f, m_gain - step);
            }
            out[2 * i] = static_cast<i16>(static_cast<float>(m_held[0]) * m_gain);
            out[2 * i + 1] = static_cast<i16>(static_cast<float>(m_held[1]) * m_gain);
        }
        out += 2 * want;
        count -= want;
    }
}

// The figures are loaded one by one while both threads may run, so they need not belong to the
// same instant.
CSoundFeed::Stats CSoundFeed::GetStats() const {
    Stats s;
    s.frames = m_frames.load(std::memory_order_relaxed);
    s.underruns = m_underruns.load(std::memory_order_relaxed);
    s.overruns = m_overruns.load(std::memory_order_relaxed);
    s.dropped = m_dropped.load(std::memory_order_relaxed);
    s.longestWriterGapMs = static_cast<double>(m_writerGap.load(std::memory_order_relaxed)) / 1e6;
    s.longestReaderGapMs = static_cast<double>(m_readerGap.load(std::memory_order_relaxed)) / 1e6;
    const std::size_t lowest = m_lowestQueue.load(std::memory_order_relaxed);
    // The largest std::size_t means that no queue was measured yet, and is given as 0.
    s.lowestQueue = lowest == ~std::size_t{0} ? 0 : lowest;
    s.highestQueue = m_highestQueue.load(std::memory_order_relaxed);
    s.lowestRatio = m_lowestRatio.load(std::memory_order_relaxed);
    s.highestRatio = m_highestRatio.load(std::memory_order_relaxed);
    const u64 probes = m_latencyCount.load(std::memory_order_relaxed);
    s.latencyMs = probes ? static_cast<double>(m_latencySum.load(std::memory_order_relaxed)) / probes / 1e6 : 0;
    s.worstLatencyMs = static_cast<double>(m_latencyWorst.load(std::memory_order_relaxed)) / 1e6;
    return s;
}
