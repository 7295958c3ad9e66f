// The sprite renderer: all 40 sprites over the finished frame, once per presented frame.
// Entries are drawn from 39 down to 0, so the lower OAM index ends on top; colour 0 is
// transparent; there is no per-line limit and no priority bit.
#include "core/machine.h"

void CMachine::RenderSprites() {
    const u8* const mem = m_pMem;
    const u32 height = (mem[io::LCDC] & 0x04) ? 16 : 8;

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
        const u8* const colours = (attributes & 0x10) ? m_obp1Colours : m_obp0Colours;

        for (u32 row = 0; row < rows; ++row, tileRow += rowStep) {
            const u8 lo = tileRow[0], hi = tileRow[1];
            if ((lo | hi) == 0) continue;
            u8* const line = m_pFrame + (top + row) * 160;
            for (u32 n = 0; n < 8; ++n) {
                const u32 colour = ((lo >> (7 - n)) & 1) | (((hi >> (7 - n)) & 1) << 1);
                if (colour) line[flipX ? x - 1 - n : x - 8 + n] = colours[colour];
            }
        }
    }
}
