// The sprite renderer: all 40 sprites over the finished frame, once per presented frame.
// Entries are drawn from 39 down to 0, so the lower OAM index ends on top; colour 0 is
// transparent; there is no per-line limit and no priority bit.
//
// A sprite row is drawn eight pixels at a time: its colour numbers from the tile-row
// table's section 0 (byte-reversed for a horizontal flip), put through the sprite
// palette, and merged into the frame where they are not 0.
#include <cstring>

#include "core/machine.h"
#include "video/tile_pixels.h"

void CMachine::RenderSprites() {
    const u8* const mem = m_pMem;
    const u32 height = (mem[io::LCDC] & 0x04) ? 16 : 8;
    const u8* const colourNumbers = m_pTileRows;  // section 0: the colour numbers themselves
    const pixels::SpritePalette palettes[2] = {pixels::SpritePalette(m_obp0Colours),
                                               pixels::SpritePalette(m_obp1Colours)};
    u8* const frame = m_pFrame;

    for (int index = 39; index >= 0; --index) {
        const u8* const sprite = mem + 0xFE00 + 4 * index;
        const u32 y = sprite[0], x = sprite[1];
        const u8 attributes = sprite[3];
        // Drawn whole across the width or not at all: X from 8 to 152.
        if (y == 0 || y >= 160 || x < 8 || x > 152) continue;

        u32 top, skipped, rows;
        if (y < 16) {
            top = 0;
            skipped = 16 - y;
            rows = height > skipped ? height - skipped : 0;
        } else {
            top = y - 16;
            skipped = 0;
            rows = height < 160 - y ? height : 160 - y;
        }

        const bool flipY = attributes & 0x40, flipX = attributes & 0x20;
        const u32 firstRow = flipY ? height - 1 - skipped : skipped;
        const u8 tile = height == 16 ? (sprite[2] & 0xFE) : sprite[2];
        const u8* tileRow = mem + 0x8000 + 16u * tile + 2 * firstRow;
        const int rowStep = flipY ? -2 : 2;
        const pixels::SpritePalette& palette = palettes[(attributes >> 4) & 1];
        u8* dest = frame + top * 160 + (x - 8);

        for (u32 row = 0; row < rows; ++row, tileRow += rowStep, dest += 160) {
            u16 bitplanes;
            std::memcpy(&bitplanes, tileRow, 2);
            if (bitplanes == 0) continue;
            u64 numbers = pixels::Load8(colourNumbers + std::size_t{8} * bitplanes);
            if (flipX) numbers = __builtin_bswap64(numbers);  // pixel n lands at column x - 1 - n
            palette.Draw(dest, numbers);
        }
    }
}
