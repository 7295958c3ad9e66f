// The background and window line renderer: one LCD line into 160 bytes of the frame.
//
// Whole tile rows come from the tile-row table as 8-byte copies. When BGP equals one of
// the table's shade orders those bytes are final (shades 0..3); otherwise the table's
// section 0 gives colour numbers and a second pass puts them through m_bgpColours
// (12 + shade). Leading pixels of a scrolled line are always written as 12 + shade.
#include <climits>
#include <cstring>

#include "core/machine.h"

// The running state of a background line.
struct BgCursor {
    const u8* tileRow;  // the two bitplane bytes of the current tile's row
    u8* dest;           // next byte of the frame row
    const u8* mapRow;   // the tile-map row of this line
    u32 rowOffset;      // 2 * row inside the tile
    u8 x;               // background column, wrapping at 256
};

namespace {
constexpr u32 kLineBytes = 160;

// Tile data at 0x8800 numbers tiles from -128: tile 0 at 0x9000, tile 128 at 0x8800.
constexpr u32 SignedTileOffset(u8 tile) { return 16u * static_cast<u8>(tile + 128); }

const u8* TableEntry(const u8* section, const u8* tileRow) {
    return section + 8u * (tileRow[0] + 256u * tileRow[1]);
}

void MapThrough(const u8* colours, u8* bytes, u32 count) {
    for (u32 i = 0; i < count; ++i) bytes[i] = colours[bytes[i]];
}
}  // namespace

// SCX a multiple of 8: twenty whole tiles.
void CMachine::DrawBgAligned(BgCursor& cursor) {
    const u8* const section = m_pTileRows + m_bgpKnownIndex * kTileRowSectionBytes;
    const bool unsignedTiles = m_pMem[io::LCDC] & 0x10;
    u8* const start = cursor.dest;
    for (int tile = 0; tile < 20; ++tile) {
        std::memcpy(cursor.dest, TableEntry(section, cursor.tileRow), 8);
        cursor.dest += 8;
        cursor.x = static_cast<u8>(cursor.x + 8);
        const u8 next = cursor.mapRow[cursor.x >> 3];
        cursor.tileRow = m_pTileData + (unsignedTiles ? 16u * next : SignedTileOffset(next)) + cursor.rowOffset;
    }
    if (!m_bgpIsKnown) MapThrough(m_bgpColours, start, kLineBytes);
}

// SCX not a multiple of 8: the first tile's last 8 - k pixels one by one, nineteen whole
// tiles, then the first k pixels of the tile after them (k = SCX mod 8).
void CMachine::DrawBgShifted(BgCursor& cursor, u8 mask) {
    const u8 lo = cursor.tileRow[0], hi = cursor.tileRow[1];
    u32 leading = 0;
    for (; mask; mask >>= 1, ++leading) {
        const u8 colour = static_cast<u8>(((lo & mask) ? 1 : 0) + ((hi & mask) ? 2 : 0));
        *cursor.dest++ = m_bgpColours[colour];
        ++cursor.x;
    }
    const u32 tail = 8 - leading;

    const u8* const section = m_pTileRows + m_bgpKnownIndex * kTileRowSectionBytes;
    const bool unsignedTiles = m_pMem[io::LCDC] & 0x10;
    auto tileRowAt = [&](u8 x) {
        const u8 tile = cursor.mapRow[x >> 3];
        return m_pTileData + (unsignedTiles ? 16u * tile : SignedTileOffset(tile)) + cursor.rowOffset;
    };
    u8* const fromTable = cursor.dest;
    for (int tile = 0; tile < 19; ++tile) {
        std::memcpy(cursor.dest, TableEntry(section, tileRowAt(cursor.x)), 8);
        cursor.dest += 8;
        cursor.x = static_cast<u8>(cursor.x + 8);
    }
    std::memcpy(cursor.dest, TableEntry(section, tileRowAt(cursor.x)), tail);
    cursor.dest += tail;
    if (!m_bgpIsKnown) MapThrough(m_bgpColours, fromTable, 152 + tail);
}

void CMachine::RenderLine(u8 line) {
    u8* const row = m_pFrame + line * kLineBytes;
    const u8* const mem = m_pMem;
    const u8 lcdc = mem[io::LCDC];

    if ((lcdc & 0x81) != 0x81) {
        std::memset(row, m_shadeColour[0], kLineBytes);
    } else {
        const u8 scx = mem[io::SCX];
        const u8 y = static_cast<u8>(mem[io::SCY] + line);
        BgCursor cursor;
        cursor.mapRow = m_pBgMap + 32u * (y >> 3);
        cursor.rowOffset = 2u * (y & 7);
        const u8 first = cursor.mapRow[scx >> 3];
        cursor.tileRow = m_pTileData + ((lcdc & 0x10) ? 16u * first : SignedTileOffset(first)) + cursor.rowOffset;
        cursor.dest = row;
        cursor.x = scx;
        const u8 mask = static_cast<u8>(0x80 >> (scx & 7));
        if (mask == 0x80) {
            DrawBgAligned(cursor);
        } else {
            DrawBgShifted(cursor, mask);
        }
    }

    // Counts every rendered line, blank or not; saturates instead of overflowing.
    if (m_bgpUsage[m_bgpCode] != INT32_MAX) ++m_bgpUsage[m_bgpCode];

    DrawWindow(line);
}

// The window's row follows from the screen line alone; its tiles always use the
// 0x8800 numbering, and it starts at column WX - 7 whatever the background did.
void CMachine::DrawWindow(u8 line) {
    const u8* const mem = m_pMem;
    if ((mem[io::LCDC] & 0xA0) != 0xA0 || line < mem[io::WY]) return;
    const u8 left = static_cast<u8>(mem[io::WX] - 7);
    if (left >= kLineBytes) return;

    const u32 windowRow = line - mem[io::WY];
    const u8* const mapRow = m_pWinMap + 32u * (windowRow >> 3);
    const u32 rowOffset = 2u * (windowRow & 7);
    const u8* const section = m_pTileRows + m_bgpKnownIndex * kTileRowSectionBytes;
    u8* const start = m_pFrame + line * kLineBytes + left;
    u8* dest = start;
    u32 column = left;
    for (u32 tile = 0; column < kLineBytes; ++tile) {
        const u8* const tileRow = mem + 0x8800 + SignedTileOffset(mapRow[tile]) + rowOffset;
        const u32 count = kLineBytes - column < 8 ? kLineBytes - column : 8;
        std::memcpy(dest, TableEntry(section, tileRow), count);
        dest += count;
        column += count;
    }
    if (!m_bgpIsKnown) MapThrough(m_bgpColours, start, kLineBytes - left);
}
