#include "session/rewind.h"

#include <cstring>
#include <string>

#include "core/machine.h"
#include "session/machine_state.h"

// A delta is a list of runs over the state taken as 8-byte words: the number of equal
// words to skip, the number of words that differ (both as base-128 varints), then those
// words as the older frame has them.
namespace {
constexpr std::size_t kWord = 8;
constexpr std::size_t kBlockWords = 32;
// What a stored delta costs beyond its bytes: the vector and the allocator's header.
constexpr std::size_t kDeltaOverhead = sizeof(std::vector<u8>) + 16;

u64 WordAt(const u8* bytes, std::size_t word) {
    u64 value;
    std::memcpy(&value, bytes + word * kWord, kWord);
    return value;
}

void PutVarint(std::vector<u8>& out, std::size_t value) {
    for (; value >= 0x80; value >>= 7) out.push_back(static_cast<u8>(value | 0x80));
    out.push_back(static_cast<u8>(value));
}

std::size_t GetVarint(const u8*& in) {
    std::size_t value = 0;
    for (int shift = 0;; shift += 7) {
        const u8 byte = *in++;
        value |= std::size_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80)) return value;
    }
}
}  // namespace

CRewindHistory::CRewindHistory(std::size_t memoryCap, std::size_t frameCap)
    : m_memoryCap(memoryCap), m_frameCap(frameCap < 1 ? 1 : frameCap) {}

void CRewindHistory::Clear() {
    m_deltas.clear();
    m_deltaBytes = 0;
    m_hasNewest = false;
}

std::size_t CRewindHistory::MemoryUsed() const {
    return m_newest.capacity() + m_recording.capacity() + m_encoding.capacity() + m_deltaBytes +
           m_deltas.size() * kDeltaOverhead;
}

void CRewindHistory::EncodeDelta(const u8* newer, const u8* older) {
    m_encoding.clear();
    const std::size_t words = m_paddedSize / kWord;
    std::size_t word = 0, runEnd = 0;
    while (word < words) {
        // Most of a state stays the same from frame to frame: whole equal blocks first.
        if (word % kBlockWords == 0 && word + kBlockWords <= words &&
            std::memcmp(newer + word * kWord, older + word * kWord, kBlockWords * kWord) == 0) {
            word += kBlockWords;
            continue;
        }
        if (WordAt(newer, word) == WordAt(older, word)) {
            ++word;
            continue;
        }
        const std::size_t first = word;
        while (word < words && WordAt(newer, word) != WordAt(older, word)) ++word;
        PutVarint(m_encoding, first - runEnd);
        PutVarint(m_encoding, word - first);
        m_encoding.insert(m_encoding.end(), older + first * kWord, older + word * kWord);
        runEnd = word;
    }
}

void CRewindHistory::ApplyDelta(const std::vector<u8>& delta, u8* state) const {
    const u8* in = delta.data();
    const u8* const end = in + delta.size();
    std::size_t word = 0;
    while (in < end) {
        word += GetVarint(in);
        const std::size_t count = GetVarint(in);
        std::memcpy(state + word * kWord, in, count * kWord);
        in += count * kWord;
        word += count;
    }
}

void CRewindHistory::DropOldest() {
    m_deltaBytes -= m_deltas.front().capacity();
    m_deltas.pop_front();
}

void CRewindHistory::Record(const CMachine& machine) {
    const std::size_t size = StateBodySize(machine);
    if (size != m_bodySize) {
        Clear();
        m_bodySize = size;
        m_paddedSize = (size + kWord - 1) / kWord * kWord;
        // The padding stays zero in both buffers, so it never differs.
        m_newest.assign(m_paddedSize, 0);
        m_recording.assign(m_paddedSize, 0);
        m_encoding.reserve(m_paddedSize + m_paddedSize / 4);
    }
    CaptureStateBody(machine, std::span<u8>(m_recording.data(), m_bodySize));
    if (m_hasNewest) {
        EncodeDelta(m_recording.data(), m_newest.data());
        m_deltas.emplace_back(m_encoding.begin(), m_encoding.end());
        m_deltaBytes += m_deltas.back().capacity();
    }
    m_newest.swap(m_recording);
    m_hasNewest = true;
    while (!m_deltas.empty() && (Frames() > m_frameCap || MemoryUsed() > m_memoryCap)) DropOldest();
}

bool CRewindHistory::StepBack(CMachine& machine) {
    if (!m_hasNewest || StateBodySize(machine) != m_bodySize) return false;
    std::string reason;
    if (!RestoreStateBody(machine, std::span<const u8>(m_newest.data(), m_bodySize), reason)) return false;
    if (m_deltas.empty()) {
        m_hasNewest = false;
    } else {
        ApplyDelta(m_deltas.back(), m_newest.data());
        m_deltaBytes -= m_deltas.back().capacity();
        m_deltas.pop_back();
    }
    return true;
}
