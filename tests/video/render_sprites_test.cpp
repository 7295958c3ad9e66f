// The sprite renderer: clipping, flips, 8- and 16-row sprites, OAM order, transparency
// and the choice of sprite palette.
//
// The frame, and guard rows around it, are filled with a marker before each drawing; pictures are compared as text,
// '.' for a pixel that kept the marker and '0'..'3' for frame index 12..15.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace {

using Picture = std::vector<std::string>;
constexpr u8 kMarker = 0x55;

class RenderSpritesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lm.Loaded());
        m.m_pFrame = frame;
        std::memset(&lm.Mem(0x8000), 0, 0x1000);
        std::memset(&lm.Mem(0xFE00), 0, 160);
        m.WriteByte(io::OBP0, 0xE4);  // colour c is frame index 12 + c
        m.WriteByte(io::OBP1, 0x1B);  // colour c is frame index 15 - c
        m.WriteByte(io::LCDC, 0x83);
    }

    void Tall(bool on) { m.WriteByte(io::LCDC, on ? 0x87 : 0x83); }

    void SetSprite(int index, u8 y, u8 x, u8 tile, u8 attributes = 0) {
        u8* e = &lm.Mem(static_cast<u16>(0xFE00 + 4 * index));
        e[0] = y;
        e[1] = x;
        e[2] = tile;
        e[3] = attributes;
    }

    // A tile row from text: '.' or '0' colour 0, '1'..'3' those colours.
    void PutRow(int tile, int row, const std::string& text) {
        u8 lo = 0, hi = 0;
        for (int n = 0; n < 8; ++n) {
            const int c = text[n] == '.' ? 0 : text[n] - '0';
            lo = static_cast<u8>(lo | ((c & 1) << (7 - n)));
            hi = static_cast<u8>(hi | ((c >> 1) << (7 - n)));
        }
        PutRowBytes(tile, row, lo, hi);
    }
    void PutRowBytes(int tile, int row, u8 lo, u8 hi) {
        lm.Mem(static_cast<u16>(0x8000 + 16 * tile + 2 * row)) = lo;
        lm.Mem(static_cast<u16>(0x8000 + 16 * tile + 2 * row + 1)) = hi;
    }
    void PutTile(int tile, const Picture& rows) {
        for (int r = 0; r < 8; ++r) PutRow(tile, r, rows[r]);
    }

    void Draw() {
        std::fill(buffer.begin(), buffer.end(), kMarker);
        m.RenderSprites();
    }

    Picture Region(int left, int top, int width, int height) const {
        Picture picture;
        for (int y = top; y < top + height; ++y) {
            std::string line;
            for (int x = left; x < left + width; ++x) {
                const u8 v = frame[y * 160 + x];
                line += v == kMarker ? '.' : (v >= 12 && v <= 15) ? static_cast<char>('0' + v - 12) : '?';
            }
            picture.push_back(line);
        }
        return picture;
    }

    // Bytes outside the rectangle, the guard rows included, that lost the marker.
    int ChangedOutside(int left, int top, int width, int height) const {
        int changed = 0;
        for (int y = -kGuardRows; y < 144 + kGuardRows; ++y)
            for (int x = 0; x < 160; ++x) {
                const bool inside = x >= left && x < left + width && y >= top && y < top + height;
                if (!inside && frame[y * 160 + x] != kMarker) ++changed;
            }
        return changed;
    }

    test::ScratchDir dir;
    test::LoadedMachine lm{test::CartBuilder()};
    CMachine& m = lm.M();
    // The frame the machine draws into, with marked guard rows above and below it.
    static constexpr int kGuardRows = 16;
    std::vector<u8> buffer = std::vector<u8>((144 + 2 * kGuardRows) * 160, kMarker);
    u8* frame = buffer.data() + kGuardRows * 160;
};

const Picture kGlyph = {
    "3332221.", "3.......", "3..1....", "322.....", "3.......", "3.....2.", "3......3", "........",
};

TEST_F(RenderSpritesTest, FlipsMirrorTheSpriteInPlace) {
    PutTile(1, kGlyph);
    const struct {
        u8 attributes;
        Picture expected;
    } cases[] = {
        {0x00, kGlyph},
        {0x20, {".1222333", ".......3", "....1..3", ".....223", ".......3", ".2.....3", "3......3", "........"}},
        {0x40, {"........", "3......3", "3.....2.", "3.......", "322.....", "3..1....", "3.......", "3332221."}},
        {0x60, {"........", "3......3", ".2.....3", ".......3", ".....223", "....1..3", ".......3", ".1222333"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("attributes " + std::to_string(c.attributes));
        SetSprite(0, 16, 8, 1, c.attributes);  // screen columns 0-7, rows 0-7
        Draw();
        EXPECT_EQ(Region(0, 0, 8, 8), c.expected);
        EXPECT_EQ(ChangedOutside(0, 0, 8, 8), 0);

        SetSprite(0, 100, 100, 1, c.attributes);  // columns 92-99, rows 84-91
        Draw();
        EXPECT_EQ(Region(92, 84, 8, 8), c.expected);
        EXPECT_EQ(ChangedOutside(92, 84, 8, 8), 0);
    }
}

TEST_F(RenderSpritesTest, SpriteIsDrawnWholeAcrossTheWidthOrNotAtAll) {
    PutTile(2, Picture(8, "33333333"));
    const struct {
        u8 x;
        int left;  // -1: not drawn
    } cases[] = {{8, 0}, {80, 72}, {152, 144}, {7, -1}, {1, -1}, {0, -1}, {153, -1}, {160, -1}, {168, -1}, {255, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("X " + std::to_string(c.x));
        SetSprite(5, 16, c.x, 2);
        Draw();
        if (c.left >= 0) {
            EXPECT_EQ(Region(c.left, 0, 8, 8), Picture(8, "33333333"));
            EXPECT_EQ(ChangedOutside(c.left, 0, 8, 8), 0);
        } else {
            EXPECT_EQ(ChangedOutside(0, 0, 0, 0), 0);
        }
    }
}

TEST_F(RenderSpritesTest, VerticalClippingFlipAndSixteenRowMode) {
    // Sprite row k (tiles 4 and 5) shows the number k + 1 in colour 1, bit 7 leftmost;
    // tile 6 holds colour 2 only, so reading past tile 5 shows.
    for (int k = 0; k < 16; ++k) PutRowBytes(4 + k / 8, k % 8, static_cast<u8>(k + 1), 0);
    for (int r = 0; r < 8; ++r) PutRowBytes(6, r, 0, 0xFF);
    auto rowValue = [&](int y) {  // the number screen row y shows in columns 42-49
        int value = 0;
        for (int n = 0; n < 8; ++n) {
            const u8 v = frame[y * 160 + 42 + n];
            if (v == 13)
                value |= 1 << (7 - n);
            else if (v != kMarker)
                return -1;
        }
        return value;
    };

    struct Case {
        u8 y;
        bool tall;
        u8 attributes;
        int top;
        std::vector<int> rows;  // sprite rows on screen rows top, top + 1, ...
    };
    const Case cases[] = {
        {16, false, 0x00, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {8, false, 0x00, 0, {}},
        {1, false, 0x00, 0, {}},
        {10, false, 0x00, 0, {6, 7}},
        {10, false, 0x40, 0, {1, 0}},
        {152, false, 0x00, 136, {0, 1, 2, 3, 4, 5, 6, 7}},
        {153, false, 0x00, 137, {0, 1, 2, 3, 4, 5, 6}},
        {159, false, 0x00, 143, {0}},
        {159, false, 0x40, 143, {7}},
        {16, true, 0x00, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {20, true, 0x40, 4, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {8, true, 0x00, 0, {8, 9, 10, 11, 12, 13, 14, 15}},
        {8, true, 0x40, 0, {7, 6, 5, 4, 3, 2, 1, 0}},
        {1, true, 0x00, 0, {15}},
        {150, true, 0x00, 134, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {150, true, 0x40, 134, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6}},
        {159, true, 0x40, 143, {15}},
        {0, false, 0x00, 0, {}},
        {0, true, 0x00, 0, {}},
        {160, false, 0x00, 0, {}},
        {160, true, 0x00, 0, {}},
        {255, true, 0x00, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Y " + std::to_string(c.y) + (c.tall ? " tall" : "") + " attributes " +
                     std::to_string(c.attributes));
        Tall(c.tall);
        // 16-row sprites ignore bit 0 of the tile number: 0x05 reads tiles 4 and 5.
        SetSprite(0, c.y, 50, c.tall ? 0x05 : 0x04, c.attributes);
        Draw();
        for (int y = 0; y < 144; ++y) {
            const int i = y - c.top;
            const int expected = i >= 0 && i < static_cast<int>(c.rows.size()) ? c.rows[i] + 1 : 0;
            EXPECT_EQ(rowValue(y), expected) << "screen row " << y;
        }
        EXPECT_EQ(ChangedOutside(42, 0, 8, 144), 0);
    }
}

TEST_F(RenderSpritesTest, LowerOamIndexIsOnTopWhateverTheXOrder) {
    PutTile(7, Picture(8, "11111111"));
    PutTile(8, Picture(8, "22222222"));

    SetSprite(0, 20, 20, 8);
    SetSprite(1, 20, 20, 7);
    Draw();
    EXPECT_EQ(Region(12, 4, 8, 8), Picture(8, "22222222"));

    // Entry 3 at X 24 (columns 16-23) over entry 7 at X 20 (columns 12-19).
    std::memset(&lm.Mem(0xFE00), 0, 160);
    SetSprite(7, 20, 20, 8);
    SetSprite(3, 20, 24, 7);
    Draw();
    EXPECT_EQ(Region(12, 4, 12, 8), Picture(8, "222211111111"));
    EXPECT_EQ(ChangedOutside(12, 4, 12, 8), 0);

    SetSprite(3, 20, 16, 7);  // now entry 3 is left of entry 7: still on top
    Draw();
    EXPECT_EQ(Region(8, 4, 12, 8), Picture(8, "111111112222"));
}

TEST_F(RenderSpritesTest, AllFortyEntriesAreDrawn) {
    PutTile(2, Picture(8, "33333333"));
    for (int i = 0; i < 40; ++i)
        SetSprite(i, static_cast<u8>(16 + 16 * (i / 10)), static_cast<u8>(8 + 16 * (i % 10)), 2);
    Draw();
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(Region(16 * (i % 10), 16 * (i / 10), 8, 8), Picture(8, "33333333")) << "entry " << i;
    int drawn = 0;
    for (u32 p = 0; p < kFrameBytes; ++p) drawn += frame[p] != kMarker;
    EXPECT_EQ(drawn, 40 * 64);
}

TEST_F(RenderSpritesTest, ColourZeroLetsTheBackgroundShowThrough) {
    // A dark background; OBP0 gives colour 0 shade 3, which must not matter.
    m.WriteByte(io::OBP0, 0xE7);  // colours {15, 13, 14, 15}
    PutRow(3, 0, ".1.2.3..");
    SetSprite(0, 16, 8, 3);
    std::memset(frame, 3, kFrameBytes);
    m.RenderSprites();
    EXPECT_EQ(std::vector<u8>(frame, frame + 8), (std::vector<u8>{3, 13, 3, 14, 3, 15, 3, 3}));
    for (u32 p = 8; p < kFrameBytes; ++p) ASSERT_EQ(frame[p], 3) << "byte " << p;  // rows 1-7 are all colour 0
}

TEST_F(RenderSpritesTest, AttributeBit4ChoosesTheSecondPaletteAndOtherBitsAreIgnored) {
    PutRow(1, 0, "1230123.");
    const struct {
        u8 attributes;
        std::string expected;
    } cases[] = {
        {0x00, "123.123."},  // OBP0 0xE4: 12 + c
        {0x10, "210.210."},  // OBP1 0x1B: 15 - c
        {0x8F, "123.123."},  // priority bit and bits 0-3: no effect
        {0x9F, "210.210."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("attributes " + std::to_string(c.attributes));
        SetSprite(0, 16, 8, 1, c.attributes);
        Draw();
        EXPECT_EQ(Region(0, 0, 8, 1), Picture{c.expected});
        EXPECT_EQ(ChangedOutside(0, 0, 8, 1), 0);
    }
}

}  // namespace
