// Eight pixels at a time: a tile row's eight frame bytes held in one 64-bit word, pixel 0
// (the leftmost) in the lowest byte, as the tile-row table stores them.
#pragma once

#include <cstring>

#include "core/machine.h"

namespace pixels {

inline constexpr u64 kOnes = 0x0101010101010101ull;

// Sixteen bytes, or two 64-bit words, held in one vector register.
using Block = u8 __attribute__((vector_size(16)));
using WordPair = u64 __attribute__((vector_size(16)));

inline u64 Load8(const u8* bytes) {
    u64 word;
    std::memcpy(&word, bytes, 8);
    return word;
}

inline void Store8(u8* bytes, u64 word) { std::memcpy(bytes, &word, 8); }

// Two words in one 16-byte store, `first` at bytes[0..7].
inline void Store16(u8* bytes, u64 first, u64 second) {
    const WordPair pair = {first, second};
    std::memcpy(bytes, &pair, 16);
}

// The entry of a table section for the tile row at `row` (low bitplane byte first):
// entry lo + 256 * hi, which is the two bytes read as one little-endian word.
inline u64 TableEntry(const u8* section, const u8* row) {
    u16 bitplanes;
    std::memcpy(&bitplanes, row, 2);
    return Load8(section + std::size_t{8} * bitplanes);
}

// Puts eight colour numbers (0..3, one per byte) through a four-entry colour map at once.
// Each byte is selected by exactly one of the masks m1, m2, m3 or by none (colour 0), so
// base + m1 * (c1 - c0) + m2 * (c2 - c0) + m3 * (c3 - c0) leaves every byte at its own
// colour: the sum, taken modulo 2^64, is the exact sum of bytes that each fit in 8 bits.
class ColourMap {
public:
    explicit ColourMap(const u8* colours)
        : m_base(kOnes * colours[0]),
          m_step1(static_cast<u64>(colours[1] - colours[0])),
          m_step2(static_cast<u64>(colours[2] - colours[0])),
          m_step3(static_cast<u64>(colours[3] - colours[0])) {}

    u64 Apply(u64 colourNumbers) const {
        const u64 low = colourNumbers & kOnes, high = (colourNumbers >> 1) & kOnes;
        const u64 three = low & high;
        return m_base + (low ^ three) * m_step1 + (high ^ three) * m_step2 + three * m_step3;
    }

private:
    u64 m_base, m_step1, m_step2, m_step3;
};

// Puts a run of colour numbers (0..3, a multiple of 16 bytes) through a four-entry colour
// map in place, sixteen bytes at a time.
inline void MapThrough(const u8* colours, u8* bytes, u32 count) {
    const Block one = Block{} + 1, two = Block{} + 2, three = Block{} + 3;
    const Block base = Block{} + colours[0];
    const Block step1 = Block{} + static_cast<u8>(colours[1] - colours[0]);
    const Block step2 = Block{} + static_cast<u8>(colours[2] - colours[0]);
    const Block step3 = Block{} + static_cast<u8>(colours[3] - colours[0]);
    for (u32 i = 0; i < count; i += 16) {
        Block numbers;
        std::memcpy(&numbers, bytes + i, 16);
        const Block mapped = base + (reinterpret_cast<Block>(numbers == one) & step1) +
                             (reinterpret_cast<Block>(numbers == two) & step2) +
                             (reinterpret_cast<Block>(numbers == three) & step3);
        std::memcpy(bytes + i, &mapped, 16);
    }
}

}  // namespace pixels
