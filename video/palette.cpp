// Palette state and the tile-row table.
//
// A tile row (two bitplane bytes lo, hi) decodes to eight pixels; the table holds that
// decoding, already put through a shade order, for every (lo, hi) and three orders:
// {0,1,2,3}, {3,2,1,0} and a favourite that follows the BGP value most used on rendered
// lines. When BGP equals one of the three, the renderer copies pixels straight from it.
#include <algorithm>
#include <cstring>

#include "core/machine.h"

namespace {
// The favourite order before its first refresh: shades above 3 match no BGP value.
constexpr u8 kNoOrder[4] = {4, 4, 4, 4};
}  // namespace

void CMachine::DecodePalette(u8 value, u8* shades, u8* colours) const {
    for (int i = 0; i < 4; ++i) {
        shades[i] = (value >> (2 * i)) & 3;
        colours[i] = m_shadeColour[shades[i]];
    }
}

void CMachine::WriteBgp(u8 value) {
    DecodePalette(value, m_bgpShades, m_bgpColours);
    m_bgpIsKnown = 0;
    m_bgpKnownIndex = 0;
    m_bgpCode = 0;
    for (int i = 0; i < 4; ++i) m_bgpCode = m_bgpCode * 4 + m_bgpShades[i];
    for (u32 order = 0; order < 3; ++order) {
        if (std::memcmp(m_bgpShades, m_shadeOrders[order], 4) == 0) {
            m_bgpIsKnown = 1;
            m_bgpKnownIndex = order;
            break;
        }
    }
}

// An entry is two halves of four pixels: pixels 0-3 come from the high nibbles of lo and
// hi, pixels 4-7 from the low nibbles. half[n], for the nibble pair n = lo nibble +
// 16 x hi nibble, holds those four pixels put through the section's order.
void CMachine::FillTileRowSection(int section) {
    const u8* const order = m_shadeOrders[section];
    u32 half[256];
    for (u32 pair = 0; pair < 256; ++pair) {
        half[pair] = 0;
        for (u32 pixel = 0; pixel < 4; ++pixel) {
            const u32 bit = 3 - pixel;
            const u32 colour = ((pair >> bit) & 1) | (((pair >> (4 + bit)) & 1) << 1);
            half[pair] |= u32{order[colour]} << (8 * pixel);
        }
    }
    u8* entry = m_pTileRows + section * kTileRowSectionBytes;
    for (u32 hi = 0; hi < 256; ++hi) {
        const u32 hiHigh = hi & 0xF0, hiLow = (hi & 0x0F) << 4;
        for (u32 lo = 0; lo < 256; ++lo, entry += 8) {
            const u64 pixels = half[(lo >> 4) | hiHigh] | (u64{half[(lo & 0x0F) | hiLow]} << 32);
            std::memcpy(entry, &pixels, 8);
        }
    }
}

void CMachine::BuildTileRowTable() {
    m_pTileRows = new u8[kTileRowTableBytes];
    static constexpr u8 kOrders[2][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}};
    std::memcpy(m_shadeOrders[0], kOrders[0], 4);
    std::memcpy(m_shadeOrders[1], kOrders[1], 4);
    std::memcpy(m_shadeOrders[2], kNoOrder, 4);
    for (int section = 0; section < 3; ++section) FillTileRowSection(section);
}

// Makes the most used BGP value of the machine's life the favourite order.
void CMachine::RefreshShadeTable() {
    u32 bestCode = 0;
    i32 bestCount = 0;
    for (u32 code = 0; code < 256; ++code) {
        if (m_bgpUsage[code] > bestCount) {
            bestCount = m_bgpUsage[code];
            bestCode = code;
        }
    }
    const u8 shades[4] = {static_cast<u8>((bestCode >> 6) & 3), static_cast<u8>((bestCode >> 4) & 3),
                          static_cast<u8>((bestCode >> 2) & 3), static_cast<u8>(bestCode & 3)};
    if (std::memcmp(shades, m_shadeOrders[2], 4) == 0) return;

    std::memcpy(m_shadeOrders[2], shades, 4);
    FillTileRowSection(2);
    // A BGP matched to the old favourite is matched again only at its next write.
    if (m_bgpIsKnown == 1 && m_bgpKnownIndex == 2) {
        m_bgpIsKnown = 0;
        m_bgpKnownIndex = 0;
    }
}
