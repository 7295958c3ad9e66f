// CSampleRing: stereo 16-bit samples handed from one thread (the emulation thread, which
// writes) to another (the sound device's callback, which reads) without a lock.
//
// A single-producer, single-consumer ring: the writer alone moves the write count, the
// reader alone the read count; each publishes its count with release and reads the
// other's with acquire, so the samples between them are whole when seen.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include "base/types.h"

class CSampleRing {
public:
    // Room for `capacity` stereo samples (rounded up to a power of two).
    explicit CSampleRing(std::size_t capacity) {
        std::size_t size = 1;
        while (size < capacity) size <<= 1;
        m_mask = size - 1;
        m_data.assign(size * 2, 0);
    }

    std::size_t Capacity() const { return m_mask + 1; }
    // Stereo samples waiting; exact on the reader's side, a lower bound on the writer's.
    std::size_t Queued() const {
        return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire);
    }

    // ---- Writer ----
    // Copies as many of `count` stereo samples as there is room for; returns how many.
    std::size_t Write(const i16* samples, std::size_t count) {
        const std::size_t written = m_written.load(std::memory_order_relaxed);
        const std::size_t room = Capacity() - (written - m_read.load(std::memory_order_acquire));
        count = std::min(count, room);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = ((written + i) & m_mask) * 2;
            m_data[at] = samples[2 * i];
            m_data[at + 1] = samples[2 * i + 1];
        }
        m_written.store(written + count, std::memory_order_release);
        return count;
    }

    // ---- Reader ----
    // Copies up to `count` stereo samples out; returns how many.
    std::size_t Read(i16* out, std::size_t count) {
        const std::size_t read = m_read.load(std::memory_order_relaxed);
        count = std::min(count, m_written.load(std::memory_order_acquire) - read);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = ((read + i) & m_mask) * 2;
            out[2 * i] = m_data[at];
            out[2 * i + 1] = m_data[at + 1];
        }
        m_read.store(read + count, std::memory_order_release);
        return count;
    }
    // Drops everything waiting (the reader's to call).
    void Drain() { m_read.store(m_written.load(std::memory_order_acquire), std::memory_order_release); }

private:
    std::vector<i16> m_data;
    std::size_t m_mask;
    std::atomic<std::size_t> m_written{0};
    std::atomic<std::size_t> m_read{0};
};
