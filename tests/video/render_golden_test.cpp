// Whole frames drawn from random video memory and sprite tables, under register settings
// that reach every path of the renderers: aligned and shifted scrolling, both tile
// numberings, matched, favourite and unmatched BGP values, the window at and past the
// edges, 8- and 16-row sprites anywhere (edges included) with every flip, and registers
// changed between lines. The frame, with guard rows around it, is hashed and compared with
// the value recorded from the renderers as first written.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/golden.h"
#include "tests/support/machine_fixture.h"

namespace {

// Registers rewritten before each line, chosen at random (bits may be combined).
enum Changes : unsigned {
    kNone = 0,
    kScroll = 1,  // SCX, SCY
    kBgp = 2,     // one of the matched, favourite and unmatched values, or any
    kLcdc = 4,    // any value, display and background sometimes off
    kWindow = 8,  // WX, WY
};

struct Case {
    const char* name;
    u64 seed;
    u8 lcdc, bgp, scx, scy, wx, wy;
    bool favour93;  // make BGP 0x93 the favourite order first
    unsigned changes;
    const char* hash;
};

constexpr int kGuardRows = 16;
constexpr u8 kMarker = 0x55;

std::string DrawFrame(const Case& c) {
    test::ScratchDir dir;
    test::LoadedMachine lm{test::CartBuilder()};
    EXPECT_TRUE(lm.Loaded());
    CMachine& m = lm.M();
    std::vector<u8> buffer((144 + 2 * kGuardRows) * 160, kMarker);
    m.m_pFrame = buffer.data() + kGuardRows * 160;

    test::Random random(c.seed);
    for (u32 a = 0x8000; a < 0xA000; ++a) lm.Mem(static_cast<u16>(a)) = random.Byte();
    // Sprites mostly near and across the screen's edges, some far off it.
    for (u32 i = 0; i < 40; ++i) {
        u8* e = &lm.Mem(static_cast<u16>(0xFE00 + 4 * i));
        e[0] = static_cast<u8>(random.Byte() % 176);
        e[1] = static_cast<u8>(random.Byte() % 176);
        e[2] = random.Byte();
        e[3] = random.Byte();
        if (i % 8 == 7) e[0] = random.Byte();
    }
    if (c.favour93) {
        m.m_bgpUsage[0xC6] = INT32_MAX;
        m.RefreshShadeTable();
    }
    m.WriteByte(io::OBP0, 0xE4);
    m.WriteByte(io::OBP1, 0x2D);
    m.WriteByte(io::LCDC, c.lcdc);
    m.WriteByte(io::BGP, c.bgp);
    m.WriteByte(io::SCX, c.scx);
    m.WriteByte(io::SCY, c.scy);
    m.WriteByte(io::WX, c.wx);
    m.WriteByte(io::WY, c.wy);

    static constexpr u8 kBgps[] = {0xE4, 0x1B, 0x93, 0x00, 0x4E};
    for (u32 line = 0; line < 144; ++line) {
        if ((c.changes & kScroll) && random.Byte() < 96) {
            m.WriteByte(io::SCX, random.Byte());
            m.WriteByte(io::SCY, random.Byte());
        }
        if ((c.changes & kBgp) && random.Byte() < 64) {
            const u8 pick = random.Byte();
            m.WriteByte(io::BGP, pick < 200 ? kBgps[pick % 5] : random.Byte());
        }
        if ((c.changes & kLcdc) && random.Byte() < 64)
            m.WriteByte(io::LCDC, random.Byte() | (random.Byte() < 200 ? 0x81 : 0));
        if ((c.changes & kWindow) && random.Byte() < 64) {
            m.WriteByte(io::WX, static_cast<u8>(random.Byte() % 176));
            m.WriteByte(io::WY, static_cast<u8>(random.Byte() % 160));
        }
        m.RenderLine(static_cast<u8>(line));
    }
    m.RenderSprites();
    return test::Hex64(test::HashBytes(buffer));
}

TEST(RenderGolden, FramesAsRecorded) {
    const Case cases[] = {
        // name                       seed  LCDC  BGP   SCX   SCY  WX   WY  favour changes
        {"aligned, 8000 tiles", 1, 0x93, 0xE4, 0x00, 0, 0, 0, false, kNone, "6a579a65669e4468"},
        {"aligned, 8800 tiles, window", 2, 0xE1, 0xE4, 0x58, 200, 87, 30, false, kNone, "e8af814d57b7f2e6"},
        {"shifted, reverse order", 3, 0xF3, 0x1B, 0x03, 7, 60, 100, false, kNone, "5bb96fbd0a6cc005"},
        {"shifted, unmatched", 4, 0xF1, 0x93, 0xFD, 250, 20, 10, false, kNone, "daf74129229e8027"},
        {"unmatched, window at 7", 5, 0xA1, 0x4E, 0x10, 5, 7, 0, false, kNone, "44eb1a6cd98ebd33"},
        {"favourite order, shifted", 6, 0xE7, 0x93, 0x05, 33, 100, 40, true, kNone, "2d9b5c068361c25d"},
        {"window at the right edge", 7, 0xF7, 0xE4, 0x01, 0, 166, 0, false, kNone, "8d5a89bb635c9b5d"},
        {"window cut, tall sprites", 8, 0xE7, 0x93, 0x06, 1, 90, 143, false, kNone, "3e86c8f58e7206b0"},
        {"background off, window on", 9, 0xE2, 0xE4, 0x02, 0, 50, 20, false, kNone, "e1d648df0b3d3970"},
        {"display off", 10, 0x73, 0xE4, 0x02, 0, 50, 20, false, kNone, "02539332bd0e88ff"},
        {"scroll changes", 11, 0xF7, 0xE4, 0x00, 0, 87, 96, false, kScroll, "1f300ba2d6eccc11"},
        {"BGP changes", 12, 0xF3, 0xE4, 0x04, 9, 30, 50, true, kBgp, "2d211818432aee73"},
        {"LCDC changes", 13, 0xF7, 0x1B, 0x07, 0, 40, 0, false, kLcdc, "7dc98b3ae3a7da73"},
        {"window changes", 14, 0xF1, 0x93, 0x09, 3, 87, 0, false, kWindow, "67eec55e6b7a4f0e"},
        {"everything changes", 15, 0xF7, 0xE4, 0x00, 0, 7, 0, true, kScroll | kBgp | kLcdc | kWindow,
         "c9115a52a55ab57a"},
        {"everything changes, again", 16, 0xB5, 0x93, 0x00, 0, 7, 0, false, kScroll | kBgp | kLcdc | kWindow,
         "9f2843d4fc3185ed"},
    };
    for (const Case& c : cases) EXPECT_EQ(DrawFrame(c), c.hash) << c.name;
}

}  // namespace
