// The sound unit's state as bytes: fields written one after another, little-endian, and
// read back with each one held to the range the unit can give it.
#pragma once

#include <cstddef>
#include <vector>

#include "base/types.h"

namespace audio {

class CStateWriter {
public:
    explicit CStateWriter(std::vector<u8>& out) : m_out(out) {}
    void U8(u8 value) { m_out.push_back(value); }
    void Bool(bool value) { U8(value ? 1 : 0); }
    void U16(u16 value) { Bytes(value, 2); }
    void U32(u32 value) { Bytes(value, 4); }
    void U64(u64 value) { Bytes(value, 8); }

private:
    void Bytes(u64 value, int count) {
        for (int i = 0; i < count; ++i) m_out.push_back(static_cast<u8>(value >> (8 * i)));
    }
    std::vector<u8>& m_out;
};

// Reads fields in the order they were written. A field beyond the end, or outside the
// range it is given, makes the reader fail; every later read gives 0.
class CStateReader {
public:
    CStateReader(const u8* data, std::size_t size) : m_data(data), m_size(size) {}
    u8 U8(u8 max = 0xFF) { return static_cast<u8>(Field(1, max)); }
    bool Bool() { return U8(1) != 0; }
    u16 U16(u16 max = 0xFFFF) { return static_cast<u16>(Field(2, max)); }
    // min..max
    u32 U32(u32 min, u32 max) {
        const u32 value = static_cast<u32>(Field(4, max));
        if (value < min) m_ok = false;
        return m_ok ? value : 0;
    }
    u64 U64(u64 max) { return Field(8, max); }
    const u8* Raw(std::size_t count) {
        if (!m_ok || m_size - m_used < count) {
            m_ok = false;
            return nullptr;
        }
        const u8* at = m_data + m_used;
        m_used += count;
        return at;
    }
    void Fail() { m_ok = false; }
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_used == m_size; }

private:
    u64 Field(int count, u64 max) {
        const u8* at = Raw(static_cast<std::size_t>(count));
        if (!at) return 0;
        u64 value = 0;
        for (int i = 0; i < count; ++i) value |= u64{at[i]} << (8 * i);
        if (value > max) m_ok = false;
        return m_ok ? value : 0;
    }
    const u8* m_data;
    std::size_t m_size;
    std::size_t m_used = 0;
    bool m_ok = true;
};

}  // namespace audio
