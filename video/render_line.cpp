// The background and window line renderer: one LCD line into 160 bytes of the frame.
//
// Whole tile rows come from the tile-row table, one 8-byte entry per tile. When BGP
// equals one of the table's shade orders those bytes are final (shades 0..3); otherwise
// the table's section 0 gives colour numbers, and the finished row with its window (or,
// on a row without background, each window tile) goes through m_bgpColours
// (12 + shade). Leading pixels of a scrolled line are always written as 12 + shade.
#include <climits>
#include <cstring>

#include "core/machine.h"
#include "video/tile_pixels.h"

using pixels::Block;
using pixels::Load8;
using pixels::Store16;
using pixels::Store8;
using pixels::TableEntry;

// What every tile of a background line needs: the tiles of its map row from the line's
// first on (copied, so that the frame's stores need not be taken to change them), where
// the rows of its tiles are, and the table section.
struct BgLine {
    const u8* tiles;     // map row entries from the first tile's column on, 21 of them,
                         // counted from the tile data base (for the 0x8800 numbering, with
                         // bit 7 flipped: tile 0 is at 0x9000)
    const u8* tileRows;  // tile data base + 2 * row inside the tile
    const u8* section;   // table section of the matched shade order, or section 0
    bool matched;        // BGP matches that order: the section's bytes are final
};

namespace {
constexpr u32 kLineBytes = 160;

// The eight pixels of the line's tile `index`, counted from its first.
[[gnu::always_inline]] inline u64 BgTile(const BgLine& line, const u8* section, u32 index) {
    return TableEntry(section, line.tileRows + 16u * line.tiles[index]);
}
}  // namespace

// SCX a multiple of 8: twenty whole tiles.
[[gnu::always_inline]] inline void CMachine::DrawBgAligned(u8* row, const BgLine& line) {
#pragma GCC unroll 10
    for (u32 tile = 0; tile < 20; tile += 2)
        Store16(row + 8 * tile, BgTile(line, line.section, tile), BgTile(line, line.section, tile + 1));
}

// SCX not a multiple of 8 (k = SCX mod 8): the first tile's last 8 - k pixels through
// m_bgpColours whatever the palette state, nineteen whole tiles, then the first k pixels
// of the tile after them. Every store is eight bytes inside the row: the first holds the
// leading pixels and is partly overwritten by the next tile, the last is the final eight
// bytes of the row, the end of tile 19 joined to the start of tile 20.
// Without a matched order everything is colour numbers here, and RenderLine puts the
// whole row through m_bgpColours, the leading pixels with the rest.
[[gnu::always_inline]] inline void CMachine::DrawBgShifted(u8* row, const BgLine& line, u32 fine) {
    u64 leading = BgTile(line, line.section, 0);
    if (line.matched) leading = pixels::ColourMap(m_bgpColours).Apply(BgTile(line, m_pTileRows, 0));
    Store8(row, leading >> (8 * fine));

    // Held in a register of its own (the empty asm): g++ otherwise works it out anew for
    // every tile.
    u8* dest = row + 8 - fine;
    asm("" : "+r"(dest));
#pragma GCC unroll 9
    for (u32 tile = 1; tile < 19; tile += 2)
        Store16(dest + 8 * (tile - 1), BgTile(line, line.section, tile), BgTile(line, line.section, tile + 1));
    const u64 last = BgTile(line, line.section, 19);
    Store8(dest + 8 * 18, last);
    Store8(row + 152, (last >> (8 * fine)) | (BgTile(line, line.section, 20) << (8 * (8 - fine))));
}

// The window's row follows from the screen line alone; its tiles always use the
// 0x8800 numbering, and it starts at column WX - 7 whatever the background did. A tile
// cut by the row's end is joined to the bytes before it in the row's last eight. With
// palettePass the tiles' colour numbers go through m_bgpColours, else the section's bytes
// are stored as they are. LCDC is read here again rather than handed over by RenderLine:
// kept live across the background's stores it would cost a register, more than the load.
template <bool palettePass>
[[gnu::always_inline]] inline void CMachine::DrawWindow(u8* row, u8 line, const u8* section) {
    const u8* const mem = m_pMem;
    if ((mem[io::LCDC] & 0xA0) != 0xA0 || line < mem[io::WY]) return;
    const u8 left = static_cast<u8>(mem[io::WX] - 7);
    if (left >= kLineBytes) return;

    const u32 windowRow = line - mem[io::WY];
    const u8* const mapRow = m_pWinMap + 32u * (windowRow >> 3);
    // The 0x8800 numbering: tile 0 at 0x9000, 128 to 255 (-128 to -1 as signed bytes) below.
    const u8* const tileRows = mem + 0x9000 + 2u * (windowRow & 7);
    const pixels::ColourMap palette(m_bgpColours);
    auto tilePixels = [&](u32 tile) {
        const u64 entry = TableEntry(section, tileRows + 16 * std::ptrdiff_t{static_cast<i8>(mapRow[tile])});
        return palettePass ? palette.Apply(entry) : entry;
    };

    // The whole tiles: a jump into a run of stores, the last tile first.
    u8* const dest = row + left;
    auto put = [&](u32 tile) { Store8(dest + 8 * tile, tilePixels(tile)); };
    const u32 whole = (kLineBytes - left) / 8, cut = (kLineBytes - left) % 8;
    switch (whole) {
        case 20:
            put(19);
            [[fallthrough]];
        case 19:
            put(18);
            [[fallthrough]];
        case 18:
            put(17);
            [[fallthrough]];
        case 17:
            put(16);
            [[fallthrough]];
        case 16:
            put(15);
            [[fallthrough]];
        case 15:
            put(14);
            [[fallthrough]];
        case 14:
            put(13);
            [[fallthrough]];
        case 13:
            put(12);
            [[fallthrough]];
        case 12:
            put(11);
            [[fallthrough]];
        case 11:
            put(10);
            [[fallthrough]];
        case 10:
            put(9);
            [[fallthrough]];
        case 9:
            put(8);
            [[fallthrough]];
        case 8:
            put(7);
            [[fallthrough]];
        case 7:
            put(6);
            [[fallthrough]];
        case 6:
            put(5);
            [[fallthrough]];
        case 5:
            put(4);
            [[fallthrough]];
        case 4:
            put(3);
            [[fallthrough]];
        case 3:
            put(2);
            [[fallthrough]];
        case 2:
            put(1);
            [[fallthrough]];
        case 1:
            put(0);
            [[fallthrough]];
        default:
            break;
    }
    if (cut != 0) {
        const u32 kept = 8 - cut;
        const u64 before = Load8(row + 152) & (~0ull >> (8 * cut));
        Store8(row + 152, before | (tilePixels(whole) << (8 * kept)));
    }
}

void CMachine::RenderLine(u8 line) {
    u8* const row = m_pFrame + line * kLineBytes;
    const u8* const mem = m_pMem;
    const u8 lcdc = mem[io::LCDC];

    const u8* const section = m_pTileRows + m_bgpKnownIndex * kTileRowSectionBytes;
    if ((lcdc & 0x81) != 0x81) {
        std::memset(row, m_shadeColour[0], kLineBytes);
        if (m_bgpIsKnown)
            DrawWindow<false>(row, line, section);
        else
            DrawWindow<true>(row, line, section);
    } else {
        const u8 scx = mem[io::SCX];
        const u8 y = static_cast<u8>(mem[io::SCY] + line);
        // The map row twice over: the 21 tiles a line can touch then need no wrap from
        // column 31 to column 0. The numbering is applied once, to the copy.
        const u8* const mapRow = m_pBgMap + 32u * (y >> 3);
        Block left, right;
        std::memcpy(&left, mapRow, 16);
        std::memcpy(&right, mapRow + 16, 16);
        // Bit 7 flipped for the 0x8800 numbering (LCDC bit 4 clear).
        static constexpr Block kNumbering[2] = {Block{} + 0x80, Block{}};
        const Block numbering = kNumbering[(lcdc >> 4) & 1];
        left ^= numbering;
        right ^= numbering;
        u8 map[64];
        for (u32 copy = 0; copy < 64; copy += 32) {
            std::memcpy(map + copy, &left, 16);
            std::memcpy(map + copy + 16, &right, 16);
        }
        const BgLine bg{map + (scx >> 3), m_pTileData + 2u * (y & 7), section, m_bgpIsKnown != 0};
        if ((scx & 7) == 0)
            DrawBgAligned(row, bg);
        else
            DrawBgShifted(row, bg, scx & 7);
        DrawWindow<false>(row, line, section);
        if (!m_bgpIsKnown) pixels::MapThrough(m_bgpColours, row, kLineBytes);
    }

    // Counts every rendered line, blank or not; saturates instead of overflowing.
    i32& usage = m_bgpUsage[m_bgpCode];
    usage += usage != INT32_MAX;
}
