// The background and window line renderer: blank lines, scrolling, tile numbering, the
// matched and per-pixel palette paths, and window placement.
//
// Each test sets video memory and the LCD registers of a loaded machine, renders one line
// and compares that frame row; the rest of the frame is filled with a marker beforehand
// and must keep it, as must guard rows around the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace {

using Colours = std::array<u8, 8>;  // colour numbers of one tile row, left pixel first
using Row = std::vector<u8>;

constexpr u8 kMarker = 0x55;

// Repeats a tile row's pattern n times.
Row Tiles(const Colours& pattern, int n) {
    Row row;
    for (int i = 0; i < n; ++i)
        for (u8 c : pattern) row.push_back(c);
    return row;
}

Row Cat(std::initializer_list<Row> parts) {
    Row row;
    for (const Row& part : parts)
        for (u8 c : part) row.push_back(c);
    return row;
}

// The colour numbers a row (lo, hi) shows: pixel n takes bit 7-n of each plane.
Colours Decode(u8 lo, u8 hi) {
    Colours c;
    for (int n = 0; n < 8; ++n) c[n] = static_cast<u8>(((lo >> (7 - n)) & 1) + 2 * ((hi >> (7 - n)) & 1));
    return c;
}

class RenderLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lm.Loaded());
        m.m_pFrame = frame;
        std::memset(&lm.Mem(0x8000), 0, 0x2000);
        for (u16 r : {io::SCX, io::SCY, io::WX, io::WY}) lm.Mem(r) = 0;
    }

    void Write(u16 address, u8 value) { m.WriteByte(address, value); }

    void PutRow(u16 tile, int row, u8 lo, u8 hi) {
        lm.Mem(static_cast<u16>(tile + 2 * row)) = lo;
        lm.Mem(static_cast<u16>(tile + 2 * row + 1)) = hi;
    }
    void PutRow(u16 tile, int row, const Colours& c) {
        u8 lo = 0, hi = 0;
        for (int n = 0; n < 8; ++n) {
            lo = static_cast<u8>(lo | ((c[n] & 1) << (7 - n)));
            hi = static_cast<u8>(hi | ((c[n] >> 1) << (7 - n)));
        }
        PutRow(tile, row, lo, hi);
    }
    void PutTile(u16 tile, const Colours& c) {
        for (int row = 0; row < 8; ++row) PutRow(tile, row, c);
    }
    void FillMap(u16 map, u8 tile) { std::memset(&lm.Mem(map), tile, 0x400); }

    Row Render(u8 line) {
        m.RenderLine(line);
        return Row(frame + line * 160, frame + line * 160 + 160);
    }

    // Bytes outside frame row `line`, the guard rows included, that lost the marker.
    int ChangedOutside(int line) const {
        int changed = 0;
        for (std::size_t i = 0; i < buffer.size(); ++i)
            if (static_cast<int>(i / 160) - kGuardRows != line && buffer[i] != kMarker) ++changed;
        return changed;
    }

    test::ScratchDir dir;
    test::LoadedMachine lm{test::CartBuilder()};
    CMachine& m = lm.M();
    // The frame the machine draws into, with marked guard rows above and below it.
    static constexpr int kGuardRows = 4;
    std::vector<u8> buffer = std::vector<u8>((144 + 2 * kGuardRows) * 160, kMarker);
    u8* frame = buffer.data() + kGuardRows * 160;
};

TEST_F(RenderLineTest, LineIsBlankWhenDisplayOrBackgroundIsOff) {
    // Everything that could draw is there: a dark tile 0 in both numberings, a window at 0, 0.
    PutTile(0x8000, {3, 3, 3, 3, 3, 3, 3, 3});
    PutTile(0x9000, {3, 3, 3, 3, 3, 3, 3, 3});
    Write(io::WX, 7);
    Write(io::WY, 0);
    const struct {
        u8 lcdc, bgp;
    } cases[] = {{0x00, 0xE4}, {0x01, 0xE4}, {0x80, 0xE4}, {0x7F, 0xE4}, {0x21, 0x1B}, {0x80, 0x1B}, {0x7E, 0x93}};
    for (const auto& c : cases) {
        SCOPED_TRACE("LCDC " + std::to_string(c.lcdc) + " BGP " + std::to_string(c.bgp));
        std::fill(buffer.begin(), buffer.end(), kMarker);
        Write(io::LCDC, c.lcdc);
        Write(io::BGP, c.bgp);
        EXPECT_EQ(Render(40), Row(160, 12));
        EXPECT_EQ(ChangedOutside(40), 0);
    }
}

TEST_F(RenderLineTest, WindowIsStillDrawnOnABlankRow) {
    PutTile(0x9000, {3, 3, 3, 3, 3, 3, 3, 3});  // window tile 0, map 0x9800 all zero
    Write(io::WX, 87);
    Write(io::WY, 0);
    Write(io::LCDC, 0xA0);  // display and window on, background off

    Write(io::BGP, 0xE4);
    EXPECT_EQ(Render(7), Cat({Row(80, 12), Row(80, 3)}));
    Write(io::BGP, 0x93);  // colour 3 is shade 2, off the matched path
    EXPECT_EQ(Render(7), Cat({Row(80, 12), Row(80, 14)}));
    EXPECT_EQ(ChangedOutside(7), 0);
}

TEST_F(RenderLineTest, AlignedScrollingTakesTwentyMapColumnsAndWraps) {
    // Map column t holds tile t; row 0 of tile t is (lo = t, hi = 0).
    for (int t = 0; t < 32; ++t) {
        lm.Mem(static_cast<u16>(0x9800 + t)) = static_cast<u8>(t);
        PutRow(static_cast<u16>(0x8000 + 16 * t), 0, static_cast<u8>(t), 0);
    }
    Write(io::LCDC, 0x91);
    Write(io::BGP, 0xE4);
    const struct {
        u8 scx;
        int firstColumn;
    } cases[] = {{0x00, 0}, {0x10, 2}, {0x68, 13}, {0xF0, 30}, {0xF8, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE("SCX " + std::to_string(c.scx));
        Write(io::SCX, c.scx);
        Row expected;
        for (int i = 0; i < 20; ++i)
            for (u8 pixel : Decode(static_cast<u8>((c.firstColumn + i) % 32), 0)) expected.push_back(pixel);
        EXPECT_EQ(Render(0), expected);
    }
    // Worked by hand for SCX 0xF8: tile 31, tile 0, tile 1, ..., tile 18.
    Write(io::SCX, 0xF8);
    const Row row = Render(0);
    EXPECT_EQ(Row(row.begin(), row.begin() + 24),
              (Row{0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Row(row.begin() + 152, row.end()), (Row{0, 0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(ChangedOutside(0), 0);
}

TEST_F(RenderLineTest, ScySelectsMapRowAndTileRowAndWraps) {
    // Map row R holds tile R; row r of tile t is (lo = t, hi = r << 5): pixels 0-2 show r,
    // pixels 3-7 show t.
    for (int t = 0; t < 32; ++t) {
        std::memset(&lm.Mem(static_cast<u16>(0x9800 + 32 * t)), t, 32);
        for (int r = 0; r < 8; ++r)
            PutRow(static_cast<u16>(0x8000 + 16 * t), r, static_cast<u8>(t), static_cast<u8>(r << 5));
    }
    // A line past 255 read without wrapping would land on the second map: tile 40, dark.
    FillMap(0x9C00, 40);
    for (int r = 0; r < 8; ++r) PutRow(0x8000 + 16 * 40, r, 0xFF, 0xFF);
    Write(io::LCDC, 0x91);
    Write(io::BGP, 0xE4);
    const struct {
        u8 scy, line;
        int mapRow, tileRow;
    } cases[] = {{250, 10, 0, 4}, {0, 0, 0, 0},    {255, 1, 0, 0},    {7, 0, 0, 7},
                 {8, 0, 1, 0},    {4, 140, 18, 0}, {100, 143, 30, 3}, {0, 143, 17, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE("SCY " + std::to_string(c.scy) + " line " + std::to_string(c.line));
        Write(io::SCY, c.scy);
        EXPECT_EQ(Render(c.line), Tiles(Decode(static_cast<u8>(c.mapRow), static_cast<u8>(c.tileRow << 5)), 20));
    }
    // By hand: SCY 250, line 10 is background line 4 (tile 0, row 4).
    Write(io::SCY, 250);
    EXPECT_EQ(Tiles({2, 0, 0, 0, 0, 0, 0, 0}, 20), Render(10));
}

TEST_F(RenderLineTest, ShiftedScrollingWritesLeadingPixelsThroughThePalette) {
    const Colours first = {3, 3, 3, 1, 2, 3, 0, 1};   // tile 1, at map column SCX / 8
    const Colours tail = {1, 3, 0, 3, 3, 3, 3, 3};    // tile 2, twenty columns further
    const Colours middle = {2, 2, 2, 2, 2, 2, 2, 2};  // tile 3, everywhere else
    constexpr u16 kMapRow2 = 0x9800 + 2 * 32;         // line 20 with SCY 0
    const struct {
        u8 lcdc;
        u16 tileBase;  // address of tile 0 in that numbering
    } numberings[] = {{0x91, 0x8000}, {0x81, 0x9000}};
    const struct {
        u8 bgp;
        Colours shadeOf;  // shade of colour numbers 0..3 (first four used)
        bool matched;
    } palettes[] = {{0xE4, {0, 1, 2, 3}, true}, {0x93, {3, 0, 1, 2}, false}};

    for (const auto& numbering : numberings) {
        std::memset(&lm.Mem(0x8000), 0, 0x1800);
        PutTile(static_cast<u16>(numbering.tileBase + 16), first);
        PutTile(static_cast<u16>(numbering.tileBase + 32), tail);
        PutTile(static_cast<u16>(numbering.tileBase + 48), middle);
        Write(io::LCDC, numbering.lcdc);
        for (const auto& palette : palettes) {
            Write(io::BGP, palette.bgp);
            for (u8 scx : {3, 7, 1, 0xFB}) {
                SCOPED_TRACE("LCDC " + std::to_string(numbering.lcdc) + " BGP " + std::to_string(palette.bgp) +
                             " SCX " + std::to_string(scx));
                const int column = scx / 8, k = scx % 8;
                FillMap(0x9800, 3);
                lm.Mem(static_cast<u16>(kMapRow2 + column)) = 1;
                lm.Mem(static_cast<u16>(kMapRow2 + (column + 20) % 32)) = 2;
                Write(io::SCX, scx);

                auto table = [&](u8 c) { return static_cast<u8>(palette.shadeOf[c] + (palette.matched ? 0 : 12)); };
                Row expected;
                for (int n = k; n < 8; ++n) expected.push_back(static_cast<u8>(12 + palette.shadeOf[first[n]]));
                for (int i = 0; i < 152; ++i) expected.push_back(table(2));
                for (int n = 0; n < k; ++n) expected.push_back(table(tail[n]));
                EXPECT_EQ(Render(20), expected);
            }
        }
    }
    // By hand, SCX 3 with BGP 0xE4 on the last numbering: 5 leading pixels as 12 + shade,
    // 152 matched pixels, 3 tail pixels from the 21st tile.
    Write(io::BGP, 0xE4);
    FillMap(0x9800, 3);
    lm.Mem(kMapRow2) = 1;
    lm.Mem(kMapRow2 + 20) = 2;
    Write(io::SCX, 3);
    EXPECT_EQ(Render(20), Cat({Row{13, 14, 15, 12, 13}, Row(152, 2), Row{1, 3, 0}}));
    EXPECT_EQ(ChangedOutside(20), 0);
}

TEST_F(RenderLineTest, BackgroundTileNumberingFollowsLcdcBit4ButTheWindowAlwaysUses8800) {
    const Colours a = {1, 1, 1, 1, 1, 1, 1, 1}, b = {2, 2, 2, 2, 2, 2, 2, 2}, c = {3, 3, 3, 3, 3, 3, 3, 3},
                  d = {1, 1, 1, 1, 2, 2, 2, 2}, e = {2, 2, 2, 2, 1, 1, 1, 1};
    PutTile(0x8000, a);  // tile 0 from 0x8000
    PutTile(0x9000, b);  // tile 0 from 0x8800
    PutTile(0x87F0, c);  // tile 127 from 0x8000
    PutTile(0x97F0, d);  // tile 127 from 0x8800
    PutTile(0x8800, e);  // tile 128 in both numberings
    lm.Mem(0x9801) = 127;
    lm.Mem(0x9802) = 128;
    Write(io::BGP, 0xE4);
    Write(io::WX, 87);  // the window, from the same map, covers columns 80-159
    Write(io::WY, 0);

    const Row window = Cat({Tiles(b, 1), Tiles(d, 1), Tiles(e, 1), Tiles(b, 7)});
    Write(io::LCDC, 0xB1);
    EXPECT_EQ(Render(0), Cat({Tiles(a, 1), Tiles(c, 1), Tiles(e, 1), Tiles(a, 7), window}));
    Write(io::LCDC, 0xA1);
    EXPECT_EQ(Render(0), Cat({Tiles(b, 1), Tiles(d, 1), Tiles(e, 1), Tiles(b, 7), window}));
}

TEST_F(RenderLineTest, MatchedPaletteWritesShadesOtherwiseTwelvePlusShade) {
    const Colours background = {0, 1, 2, 3, 3, 2, 1, 0};
    const Colours windowTile = {3, 3, 0, 0, 1, 1, 2, 2};
    PutTile(0x9000, background);  // tile 0, background map 0x9800 all zero
    PutTile(0x9010, windowTile);  // tile 1, window map 0x9C00
    FillMap(0x9C00, 1);
    Write(io::WX, 87);
    Write(io::WY, 0);
    Write(io::LCDC, 0xE1);

    struct Case {
        std::string name;
        std::optional<u8> bgp;  // none: no BGP write since the reset
        bool favourC6;          // make {3, 0, 1, 2} the third order first
        Colours shadeOf;
        bool matched;
    };
    const Case cases[] = {
        {"reset state", std::nullopt, false, {0, 1, 2, 3}, false},
        {"0xE4", 0xE4, false, {0, 1, 2, 3}, true},
        {"0x1B", 0x1B, false, {3, 2, 1, 0}, true},
        {"0x93", 0x93, false, {3, 0, 1, 2}, false},
        {"0x00", 0x00, false, {0, 0, 0, 0}, false},
        {"0x93 as third order", 0x93, true, {3, 0, 1, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.favourC6) {
            m.m_bgpUsage[0xC6] = INT32_MAX;
            m.RefreshShadeTable();
        }
        if (c.bgp) Write(io::BGP, *c.bgp);
        ASSERT_EQ(m.m_bgpIsKnown, c.matched ? 1u : 0u);
        Row expected;
        for (int x = 0; x < 160; ++x) {
            const u8 colour = x < 80 ? background[x % 8] : windowTile[(x - 80) % 8];
            expected.push_back(static_cast<u8>(c.shadeOf[colour] + (c.matched ? 0 : 12)));
        }
        EXPECT_EQ(Render(100), expected);
    }
    EXPECT_EQ(ChangedOutside(100), 0);
}

TEST_F(RenderLineTest, WindowPlacement) {
    const Colours windowTile = {3, 2, 2, 2, 2, 2, 2, 1};
    PutTile(0x9010, windowTile);  // tile 1 on the window map 0x9C00; background colour 0
    FillMap(0x9C00, 1);
    Write(io::LCDC, 0xE1);
    Write(io::BGP, 0xE4);
    const struct {
        u8 wx, wy, line;
        int left;  // first window column, -1 for none
    } cases[] = {
        {7, 0, 0, 0},      {7, 0, 143, 0},    {166, 0, 50, 159}, {87, 0, 10, 80},  {90, 0, 10, 83},  {8, 0, 10, 1},
        {0, 0, 50, -1},    {3, 0, 50, -1},    {6, 0, 50, -1},    {167, 0, 10, -1}, {255, 0, 10, -1}, {7, 143, 143, 0},
        {7, 143, 142, -1}, {7, 144, 143, -1}, {7, 255, 143, -1}, {7, 60, 59, -1},  {7, 60, 60, 0},   {100, 60, 61, 93},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("WX " + std::to_string(c.wx) + " WY " + std::to_string(c.wy) + " line " + std::to_string(c.line));
        std::fill(buffer.begin(), buffer.end(), kMarker);
        Write(io::WX, c.wx);
        Write(io::WY, c.wy);
        Row expected(160, 0);
        if (c.left >= 0)
            for (int x = c.left; x < 160; ++x) expected[x] = windowTile[(x - c.left) % 8];
        EXPECT_EQ(Render(c.line), expected);
        EXPECT_EQ(ChangedOutside(c.line), 0);
    }
}

TEST_F(RenderLineTest, WindowRowFollowsTheScreenLine) {
    // Window map row R holds tile 10 + R (numbered from 0x8800 whatever LCDC bit 4 says);
    // row r of tile t is (lo = t, hi = r << 5). Background scrolling plays no part.
    for (int mapRow = 0; mapRow < 32; ++mapRow) {
        const int t = 10 + mapRow;
        std::memset(&lm.Mem(static_cast<u16>(0x9C00 + 32 * mapRow)), t, 32);
        for (int r = 0; r < 8; ++r)
            PutRow(static_cast<u16>(0x9000 + 16 * t), r, static_cast<u8>(t), static_cast<u8>(r << 5));
    }
    Write(io::LCDC, 0xF1);
    Write(io::BGP, 0xE4);
    Write(io::SCX, 3);
    Write(io::SCY, 17);
    Write(io::WX, 7);
    const struct {
        u8 wy, line;
        int mapRow, tileRow;
    } cases[] = {{5, 5, 0, 0}, {5, 20, 1, 7}, {0, 100, 12, 4}, {143, 143, 0, 0}, {0, 143, 17, 7}, {30, 31, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("WY " + std::to_string(c.wy) + " line " + std::to_string(c.line));
        Write(io::WY, c.wy);
        EXPECT_EQ(Render(c.line), Tiles(Decode(static_cast<u8>(10 + c.mapRow), static_cast<u8>(c.tileRow << 5)), 20));
    }
    // By hand: WY 5, line 20 is window row 15: tile 11, row 7.
    Write(io::WY, 5);
    EXPECT_EQ(Render(20), Tiles({2, 2, 2, 0, 1, 0, 1, 1}, 20));
}

}  // namespace
