// The sprite renderer: all 40 sprites over the finished frame, once per presented frame.
// Entries are drawn from 39 down to 0, so the lower OAM index ends on top; colour 0 is
// transparent; there is no per-line limit and no priority bit.
//
// Sprite rows are drawn two at a time, sixteen bytes: the four bitplane bytes of two
// consecutive tile rows are spread into one mask byte per pixel for each plane (a
// horizontal flip is only another order of the bits tested), the masks pick the palette's
// colours, and the frame keeps its bytes where both planes are clear.
#include <cstring>

#include "core/machine.h"
#include "video/tile_pixels.h"

namespace {
using pixels::Block;
using pixels::WordPair;
using Words = u16 __attribute__((vector_size(16)));
using Longs = u32 __attribute__((vector_size(16)));

// With lo and hi the plane masks of a pixel, its colour is
// (lo & one) ^ (hi & (two ^ (lo & mix))): one for colour 1 (lo alone), two for colour 2
// (hi alone), and with mix = one ^ two ^ three both masks set give three.
struct SpriteColours {
    Block one, two, mix;
};

SpriteColours ColoursOf(const u8* colours) {
    return {Block{} + colours[1], Block{} + colours[2],
            Block{} + static_cast<u8>(colours[1] ^ colours[2] ^ colours[3])};
}

// Two sprite rows from the four bytes at rows (lo, hi of the first row, then of the
// second), the first over the eight frame bytes at first, the second over those at
// second. bits[n] is the plane bit pixel n shows (in both halves).
[[gnu::always_inline]] inline void DrawRowPair(const u8* rows, u8* first, u8* second, Block bits,
                                               const SpriteColours& palette) {
    u32 four;
    std::memcpy(&four, rows, 4);
    const Block planes = reinterpret_cast<Block>(Longs{four, 0, 0, 0});
    // lo0 lo0 hi0 hi0 lo1 lo1 hi1 hi1 ..., then lo0 x4 hi0 x4 lo1 x4 hi1 x4.
    const Block doubled = __builtin_shufflevector(planes, planes, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const Words words = reinterpret_cast<Words>(doubled);
    const Longs quadrupled = reinterpret_cast<Longs>(__builtin_shufflevector(words, words, 0, 0, 1, 1, 2, 2, 3, 3));
    const Block lo = reinterpret_cast<Block>(__builtin_shufflevector(quadrupled, quadrupled, 0, 0, 2, 2));
    const Block hi = reinterpret_cast<Block>(__builtin_shufflevector(quadrupled, quadrupled, 1, 1, 3, 3));
    const Block loMask = reinterpret_cast<Block>((lo & bits) == bits);
    const Block hiMask = reinterpret_cast<Block>((hi & bits) == bits);
    const Block colour = (loMask & palette.one) ^ (hiMask & (palette.two ^ (loMask & palette.mix)));

    const WordPair below = {pixels::Load8(first), pixels::Load8(second)};
    const WordPair drawn = reinterpret_cast<WordPair>((reinterpret_cast<Block>(below) & ~(loMask | hiMask)) | colour);
    pixels::Store8(first, drawn[0]);
    pixels::Store8(second, drawn[1]);
}
}  // namespace

void CMachine::RenderSprites() {
    const u8* const mem = m_pMem;
    const u32 height = (mem[io::LCDC] & 0x04) ? 16 : 8;
    const SpriteColours palettes[2] = {ColoursOf(m_obp0Colours), ColoursOf(m_obp1Colours)};
    // Pixel n shows plane bit 7 - n, or bit n when flipped.
    const Block bitOrders[2] = {
        {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
        {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}};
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

        const bool flipY = attributes & 0x40;
        const u32 firstRow = flipY ? height - 1 - skipped : skipped;
        const u8 tile = height == 16 ? (sprite[2] & 0xFE) : sprite[2];
        const u8* tileRow = mem + 0x8000 + 16u * tile + 2 * firstRow;
        const SpriteColours& palette = palettes[(attributes >> 4) & 1];
        const Block bits = bitOrders[(attributes >> 5) & 1];
        u8* dest = frame + top * 160 + (x - 8);

        // A pair of screen rows reads two tile rows at once: going up the tile when
        // flipped, so the lower of them is the second screen row.
        const int rowStep = flipY ? -4 : 4;
        const u8* pairRows = flipY ? tileRow - 2 : tileRow;
        const u32 firstOffset = flipY ? 160 : 0, secondOffset = 160 - firstOffset;
        for (u32 row = 0; row + 1 < rows; row += 2, pairRows += rowStep, dest += 320)
            DrawRowPair(pairRows, dest + firstOffset, dest + secondOffset, bits, palette);
        // An odd row left: the pair whose second row is its tile row, both halves over the
        // same bytes, so that the second store, the row's own, is the one that stays.
        if (rows & 1) DrawRowPair(flipY ? pairRows : pairRows - 2, dest, dest, bits, palette);
    }
}
