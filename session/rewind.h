// The rewind history: the machine's state at the end of each recent frame, kept compact,
// to step back through one frame at a time.
//
// The newest state is kept whole; every older one only as the bytes in which it differs
// from the one after it (a reverse delta), so stepping back costs one delta whatever the
// depth, and the oldest frames are dropped from the far end when the history is full.
// Nothing is allocated before the first Record: a program that never enables rewind pays
// nothing for it.
//
// Threads: every call on the emulation thread, from the frame observer (between two
// instructions), like the machine state it keeps.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "base/types.h"

class CMachine;

class CRewindHistory {
public:
    static constexpr std::size_t kDefaultMemoryCap = 64u << 20;
    // 30 seconds at the console's pace, a little under 60 frames a second.
    static constexpr std::size_t kDefaultFrameCap = 30 * 60;

    explicit CRewindHistory(std::size_t memoryCap = kDefaultMemoryCap, std::size_t frameCap = kDefaultFrameCap);

    // Adds the machine's state as the newest frame; drops the oldest ones beyond the caps.
    // A machine whose state has another size (another cartridge) starts a new history.
    void Record(const CMachine& machine);

    // Puts the machine back to the newest frame and removes it from the history, so that
    // the next call goes one frame further back. False when the history is empty or was
    // recorded from a cartridge of another memory size; the machine is then untouched.
    bool StepBack(CMachine& machine);

    void Clear();
    std::size_t Frames() const { return m_hasNewest ? m_deltas.size() + 1 : 0; }
    // Bytes held: the whole newest state, the deltas and the working buffers.
    std::size_t MemoryUsed() const;

private:
    void EncodeDelta(const u8* newer, const u8* older);
    void ApplyDelta(const std::vector<u8>& delta, u8* state) const;
    void DropOldest();

    std::size_t m_memoryCap, m_frameCap;
    std::size_t m_bodySize = 0;
    std::size_t m_paddedSize = 0;  // m_bodySize rounded up to whole words
    std::vector<u8> m_newest;      // the newest frame's state, whole
    std::vector<u8> m_recording;   // the frame being recorded
    std::vector<u8> m_encoding;    // a delta being built
    bool m_hasNewest = false;
    std::deque<std::vector<u8>> m_deltas;  // back(): turns m_newest into the frame before it
    std::size_t m_deltaBytes = 0;
};
