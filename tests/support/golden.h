// What the golden tests share: an FNV-1a 64 hash, its hexadecimal form, a reproducible
// random byte source, and the files of recorded values in tests/tools/golden/.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "base/types.h"

namespace test {

// FNV-1a 64, fed piece by piece.
class Fnv1a64 {
public:
    void Add(const u8* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            m_value ^= bytes[i];
            m_value *= 0x100000001B3ull;
        }
    }
    template <class T>
    void AddValue(T value) {
        Add(reinterpret_cast<const u8*>(&value), sizeof value);
    }
    u64 Value() const { return m_value; }

private:
    u64 m_value = 0xCBF29CE484222325ull;
};

u64 HashBytes(const std::vector<u8>& bytes);
std::string Hex64(u64 value);

// A small reproducible generator (xorshift64*), the same on every platform.
class Random {
public:
    explicit Random(u64 seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    u8 Byte() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return static_cast<u8>((m_state * 0x2545F4914F6CDD1Dull) >> 56);
    }

private:
    u64 m_state;
};

// "name value" lines of tests/tools/golden/<file>; blank lines and '#' comments skipped.
std::map<std::string, std::string> ReadGoldens(const std::string& file);

}  // namespace test
