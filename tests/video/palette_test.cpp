// Palette state and the tile-row table: BGP/OBP decoding and matching, the table's three
// sections, the favourite-order refresh and the usage counters behind it.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>

#include "tests/support/machine_fixture.h"

namespace {

using Quad = std::array<u8, 4>;
using Pixels = std::array<u8, 8>;

// Copies the four bytes into a value so that a member array can be compared whole; the pointer
// must have four readable bytes behind it.
Quad AsQuad(const u8* bytes) { return {bytes[0], bytes[1], bytes[2], bytes[3]}; }

// GoogleTest builds a new fixture object for each test, so usage counters, the third order and
// palette registers set by one test don't reach the next. A test that needs a favourite must
// therefore set its counters and call RefreshShadeTable itself.
class PaletteTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test reads the table of a
    // machine that failed to load.
    void SetUp() override { ASSERT_TRUE(lm.Loaded()); }

    void Write(u16 address, u8 value) { m.WriteByte(address, value); }

    Pixels Entry(int section, u8 lo, u8 hi) const {
        // Rows are eight bytes each, with lo varying fastest. For lo 0xA5 and hi 0x3C the row
        // number is 165 + 256 * 60 = 15525, so the entry starts 124200 bytes into its section.
        const u8* e = m.m_pTileRows + section * kTileRowSectionBytes + 8u * (lo + 256u * hi);
        Pixels p;
        std::memcpy(p.data(), e, 8);
        return p;
    }

    // Entries of a section that are not the order applied to the colour numbers of the
    // row (lo, hi), pixel n taking bit 7-n of each plane.
    int SectionMismatches(int section, const Quad& order) const {
        int bad = 0;
        for (u32 hi = 0; hi < 256; ++hi)
            for (u32 lo = 0; lo < 256; ++lo) {
                const Pixels e = Entry(section, static_cast<u8>(lo), static_cast<u8>(hi));
                for (int n = 0; n < 8; ++n) {
                    // The lo plane gives bit 0 of the colour number and the hi plane bit 1. For lo
                    // 0xA5, hi 0x3C and n = 2, bit 5 is set in both, so c is 3; the order {3, 0,
                    // 1, 2} then expects shade 2.
                    const u32 c = ((lo >> (7 - n)) & 1) + 2 * ((hi >> (7 - n)) & 1);
                    // Wrong pixels are counted, not rows, so one bad row can add up to 8.
                    if (e[n] != order[c]) ++bad;
                }
            }
        return bad;
    }

    void RenderSomeLines(u8 lcdc, int count) {
        Write(io::LCDC, lcdc);
        for (int line = 0; line < count; ++line) m.RenderLine(static_cast<u8>(line));
    }

    // Members are built in declaration order and destroyed in reverse: m binds to lm's machine, so
    // it must come after lm, and dir outlives lm.
    test::ScratchDir dir;
    test::LoadedMachine lm{test::CartBuilder()};
    CMachine& m = lm.M();
};

TEST_F(PaletteTest, BgpWriteDecodesShadesColoursCodeAndMatch) {
    struct Case {
        u8 value;
        Quad shades, colours;
        // The code holds the same shades as BGP with colour 0 in the top two bits instead of the
        // bottom two. BGP 0x93 is 10 01 00 11, giving shades {3, 0, 1, 2} and code 11 00 01 10, or
        // 0xC6. The index is 0 both for a match with order 0 and for no match, so it means
        // something only together with known.
        u32 code, known, index;
    };
    // In this order, each value follows one whose state differs, so nothing stale survives.
    const Case cases[] = {
        {0xE4, {0, 1, 2, 3}, {12, 13, 14, 15}, 0x1B, 1, 0}, {0x1B, {3, 2, 1, 0}, {15, 14, 13, 12}, 0xE4, 1, 1},
        {0x00, {0, 0, 0, 0}, {12, 12, 12, 12}, 0x00, 0, 0}, {0x93, {3, 0, 1, 2}, {15, 12, 13, 14}, 0xC6, 0, 0},
        {0xE4, {0, 1, 2, 3}, {12, 13, 14, 15}, 0x1B, 1, 0}, {0x4E, {2, 3, 0, 1}, {14, 15, 12, 13}, 0xB1, 0, 0},
        {0xFF, {3, 3, 3, 3}, {15, 15, 15, 15}, 0xFF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("BGP " + std::to_string(c.value));
        Write(io::BGP, c.value);
        EXPECT_EQ(AsQuad(m.m_bgpShades), c.shades);
        EXPECT_EQ(AsQuad(m.m_bgpColours), c.colours);
        EXPECT_EQ(m.m_bgpCode, c.code);
        EXPECT_EQ(m.m_bgpIsKnown, c.known);
        EXPECT_EQ(m.m_bgpKnownIndex, c.index);
        EXPECT_EQ(lm.Mem(io::BGP), c.value);
    }
}

TEST_F(PaletteTest, BeforeTheFirstRefreshOnlyTheTwoFixedOrdersMatch) {
    for (int value = 0; value < 256; ++value) {
        Write(io::BGP, static_cast<u8>(value));
        // BGP 0x00 is unmatched here too; it gains a match only once a refresh has chosen code 0
        // as the third order.
        const bool fixed = value == 0xE4 || value == 0x1B;
        EXPECT_EQ(m.m_bgpIsKnown, fixed ? 1u : 0u) << "BGP " << value;
    }
}

TEST_F(PaletteTest, SpritePaletteWritesTouchOnlyTheirOwnRegister) {
    // A matched, non-zero index is set up first, so a sprite write that disturbed the background
    // state would show in the checks at the end.
    Write(io::BGP, 0x1B);
    Write(io::OBP0, 0xD0);
    EXPECT_EQ(AsQuad(m.m_obp0Shades), (Quad{0, 0, 1, 3}));
    EXPECT_EQ(AsQuad(m.m_obp0Colours), (Quad{12, 12, 13, 15}));

    Write(io::OBP1, 0x1B);
    EXPECT_EQ(AsQuad(m.m_obp1Shades), (Quad{3, 2, 1, 0}));
    EXPECT_EQ(AsQuad(m.m_obp1Colours), (Quad{15, 14, 13, 12}));
    // OBP0 is checked again after the OBP1 write, because the two now hold different colours and a
    // mix-up would show.
    EXPECT_EQ(AsQuad(m.m_obp0Colours), (Quad{12, 12, 13, 15}));
    EXPECT_EQ(lm.Mem(io::OBP0), 0xD0);
    EXPECT_EQ(lm.Mem(io::OBP1), 0x1B);

    // The background state is what the BGP write left.
    EXPECT_EQ(AsQuad(m.m_bgpShades), (Quad{3, 2, 1, 0}));
    EXPECT_EQ(m.m_bgpCode, 0xE4u);
    EXPECT_EQ(m.m_bgpIsKnown, 1u);
    EXPECT_EQ(m.m_bgpKnownIndex, 1u);
}

TEST_F(PaletteTest, TileRowTableSamples) {
    struct Case {
        u8 lo, hi;
        Pixels plain, reversed;  // sections 0 and 1
    };
    const Case cases[] = {
        {0x00, 0x00, {0, 0, 0, 0, 0, 0, 0, 0}, {3, 3, 3, 3, 3, 3, 3, 3}},
        {0xFF, 0x00, {1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2}},
        {0x00, 0xFF, {2, 2, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1}},
        {0xFF, 0xFF, {3, 3, 3, 3, 3, 3, 3, 3}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0x80, 0x01, {1, 0, 0, 0, 0, 0, 0, 2}, {2, 3, 3, 3, 3, 3, 3, 1}},
        {0x01, 0x80, {2, 0, 0, 0, 0, 0, 0, 1}, {1, 3, 3, 3, 3, 3, 3, 2}},
        {0xA5, 0x3C, {1, 0, 3, 2, 2, 3, 0, 1}, {2, 3, 0, 1, 1, 0, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("lo " + std::to_string(c.lo) + " hi " + std::to_string(c.hi));
        EXPECT_EQ(Entry(0, c.lo, c.hi), c.plain);
        EXPECT_EQ(Entry(1, c.lo, c.hi), c.reversed);
    }
    EXPECT_EQ(AsQuad(m.m_shadeOrders[0]), (Quad{0, 1, 2, 3}));
    EXPECT_EQ(AsQuad(m.m_shadeOrders[1]), (Quad{3, 2, 1, 0}));
}

// Compares all 65536 rows of both sections without a refresh beforehand, so these sections must be
// complete once the machine is loaded.
TEST_F(PaletteTest, FixedSectionsHoldEveryRow) {
    EXPECT_EQ(SectionMismatches(0, {0, 1, 2, 3}), 0);
    EXPECT_EQ(SectionMismatches(1, {3, 2, 1, 0}), 0);
}

TEST_F(PaletteTest, RefreshMakesTheMostUsedCodeTheThirdOrder) {
    // Counters are indexed by code, not by register value: 0x1B here counts lines drawn with BGP
    // 0xE4.
    m.m_bgpUsage[0x1B] = 3;
    m.m_bgpUsage[0xE4] = 4;
    m.m_bgpUsage[0xC6] = 5;  // BGP 0x93
    m.RefreshShadeTable();

    EXPECT_EQ(AsQuad(m.m_shadeOrders[2]), (Quad{3, 0, 1, 2}));
    EXPECT_EQ(Entry(2, 0xA5, 0x3C), (Pixels{0, 3, 2, 1, 1, 2, 3, 0}));
    EXPECT_EQ(SectionMismatches(2, {3, 0, 1, 2}), 0);
    // The fixed sections and the counters stay as they were.
    EXPECT_EQ(Entry(0, 0xA5, 0x3C), (Pixels{1, 0, 3, 2, 2, 3, 0, 1}));
    EXPECT_EQ(Entry(1, 0xA5, 0x3C), (Pixels{2, 3, 0, 1, 1, 0, 3, 2}));
    EXPECT_EQ(m.m_bgpUsage[0x1B], 3);
    EXPECT_EQ(m.m_bgpUsage[0xE4], 4);
    EXPECT_EQ(m.m_bgpUsage[0xC6], 5);

    Write(io::BGP, 0x93);
    EXPECT_EQ(m.m_bgpIsKnown, 1u);
    EXPECT_EQ(m.m_bgpKnownIndex, 2u);

    // A new favourite rebuilds the section again.
    m.m_bgpUsage[0x4E] = 6;  // BGP 0xB1: shades {1, 0, 3, 2}
    // Refreshing leaves the old counts in place, so the new favourite needs more than the 5
    // already held by 0xC6.
    m.RefreshShadeTable();
    EXPECT_EQ(AsQuad(m.m_shadeOrders[2]), (Quad{1, 0, 3, 2}));
    EXPECT_EQ(SectionMismatches(2, {1, 0, 3, 2}), 0);

    m.m_bgpUsage[0xFF] = 7;  // the last code is scanned too
    m.RefreshShadeTable();
    EXPECT_EQ(AsQuad(m.m_shadeOrders[2]), (Quad{3, 3, 3, 3}));
}

TEST_F(PaletteTest, RefreshTiesGoToTheLowestCode) {
    // The higher code is set first, yet 0x1B wins the tie. Its shades {0, 1, 2, 3} repeat order 0,
    // which leaves two orders that BGP 0xE4 could match.
    m.m_bgpUsage[0xC6] = 7;
    m.m_bgpUsage[0x1B] = 7;
    m.RefreshShadeTable();
    EXPECT_EQ(AsQuad(m.m_shadeOrders[2]), (Quad{0, 1, 2, 3}));
    // Order 0 is tried first, so 0xE4 still matches it.
    Write(io::BGP, 0xE4);
    EXPECT_EQ(m.m_bgpKnownIndex, 0u);
}

TEST_F(PaletteTest, RefreshWithAllCountersZeroChoosesCodeZero) {
    m.RefreshShadeTable();
    EXPECT_EQ(AsQuad(m.m_shadeOrders[2]), (Quad{0, 0, 0, 0}));
    EXPECT_EQ(SectionMismatches(2, {0, 0, 0, 0}), 0);
    Write(io::BGP, 0x00);
    EXPECT_EQ(m.m_bgpIsKnown, 1u);
    EXPECT_EQ(m.m_bgpKnownIndex, 2u);
}

TEST_F(PaletteTest, BgpMatchedToTheOldThirdOrderFallsBackToNoMatch) {
    m.m_bgpUsage[0xC6] = 5;
    m.RefreshShadeTable();
    Write(io::BGP, 0x93);
    ASSERT_EQ(m.m_bgpKnownIndex, 2u);

    // The same favourite again: nothing changes, the match holds.
    m.RefreshShadeTable();
    EXPECT_EQ(m.m_bgpIsKnown, 1u);
    EXPECT_EQ(m.m_bgpKnownIndex, 2u);

    // A count of 10 beats 5 and replaces the order BGP is matched to. The match must go, or the
    // index would still point at section 2, which now holds other shades. Shades and code depend
    // on the register alone and stay.
    m.m_bgpUsage[0x00] = 10;
    m.RefreshShadeTable();
    EXPECT_EQ(AsQuad(m.m_shadeOrders[2]), (Quad{0, 0, 0, 0}));
    EXPECT_EQ(m.m_bgpIsKnown, 0u);
    EXPECT_EQ(m.m_bgpKnownIndex, 0u);
    EXPECT_EQ(AsQuad(m.m_bgpShades), (Quad{3, 0, 1, 2}));
    EXPECT_EQ(m.m_bgpCode, 0xC6u);
}

TEST_F(PaletteTest, UnmatchedBgpStaysUnmatchedUntilItsNextWrite) {
    Write(io::BGP, 0x93);
    ASSERT_EQ(m.m_bgpIsKnown, 0u);
    // Makes the current BGP value the favourite after it was written. The refresh can drop a match
    // but doesn't create one.
    m.m_bgpUsage[0xC6] = 100;
    m.RefreshShadeTable();
    ASSERT_EQ(AsQuad(m.m_shadeOrders[2]), (Quad{3, 0, 1, 2}));
    EXPECT_EQ(m.m_bgpIsKnown, 0u);

    Write(io::OBP0, 0x93);
    EXPECT_EQ(m.m_bgpIsKnown, 0u);

    Write(io::BGP, 0x93);
    EXPECT_EQ(m.m_bgpIsKnown, 1u);
    EXPECT_EQ(m.m_bgpKnownIndex, 2u);
}

TEST_F(PaletteTest, UsageCountsEveryRenderedLineBlankOrNot) {
    // Until the first BGP write the code is the constructor's 0.
    RenderSomeLines(0x91, 2);
    EXPECT_EQ(m.m_bgpUsage[0x00], 2);

    Write(io::BGP, 0x93);
    RenderSomeLines(0x91, 10);  // background
    RenderSomeLines(0x00, 5);   // display off
    RenderSomeLines(0xA0, 3);   // background off, window on
    // The count goes to the code in force when the line is rendered: 10 + 5 + 3 = 18.
    EXPECT_EQ(m.m_bgpUsage[0xC6], 18);

    Write(io::BGP, 0xE4);
    RenderSomeLines(0x91, 1);
    EXPECT_EQ(m.m_bgpUsage[0x1B], 1);
    EXPECT_EQ(m.m_bgpUsage[0xC6], 18);

    long total = 0;
    // Summing the whole array catches a line counted under a wrong code, which the single checks
    // above could miss.
    for (int code = 0; code < 256; ++code) total += m.m_bgpUsage[code];
    EXPECT_EQ(total, 2 + 18 + 1);
}

TEST_F(PaletteTest, UsageCounterSaturatesInsteadOfOverflowing) {
    Write(io::BGP, 0x93);
    // Of the three lines, the first brings the counter to INT32_MAX and the other two must leave
    // it there.
    m.m_bgpUsage[0xC6] = INT32_MAX - 1;
    RenderSomeLines(0x91, 3);
    EXPECT_EQ(m.m_bgpUsage[0xC6], INT32_MAX);

    // Still the favourite: a wrapped, negative count would lose to any other.
    m.m_bgpUsage[0x1B] = 1000;
    m.RefreshShadeTable();
    EXPECT_EQ(AsQuad(m.m_shadeOrders[2]), (Quad{3, 0, 1, 2}));
}

}  // namespace
