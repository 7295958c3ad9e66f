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

void CMachine::FillTileRowSection(int section) {
    // spread[v]: byte n holds bit 7-n of v, so spread[lo] | spread[hi] << 1 is the row's
    // eight colour numbers, left pixel first.
    u64 spread[256];
    for (u32 v = 0; v < 256; ++v) {
        spread[v] = 0;
        for (int n = 0; n < 8; ++n) spread[v] |= u64{(v >> (7 - n)) & 1} << (8 * n);
    }
    const u8* const order = m_shadeOrders[section];
    u8* entry = m_pTileRows + section * kTileRowSectionBytes;
    for (u32 hi = 0; hi < 256; ++hi) {
        for (u32 lo = 0; lo < 256; ++lo, entry += 8) {
            u8 colours[8];
            const u64 packed = spread[lo] | (spread[hi] << 1);
            std::memcpy(colours, &packed, 8);
            for (int n = 0; n < 8; ++n) entry[n] = order[colours[n]];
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
