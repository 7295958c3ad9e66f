// The line tick, called directly on a loaded machine whose screen is a real CScreenWnd:
// LY and LYC, the frame structure, interrupt requests and which one wins, the timer, the
// joypad request, frame skipping and the periodic shade-table refresh.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "core/machine.h"
#include "tests/support/machine_fixture.h"

namespace {

using test::CartBuilder;
using test::LoadedMachine;
using test::ScratchDir;

constexpr u8 kSentinel = 0xAA;  // a frame index no renderer writes

class LineTickTest : public testing::Test {
protected:
    void SetUp() override {
        g_timerCountdown = 1;
        g_frameSkipCountdown = 1;
        g_frameCounter = 0;
        CartBuilder cart;
        cart.Bytes({0x18, 0xFE});
        m_machine = std::make_unique<LoadedMachine>(cart);
        ASSERT_TRUE(m_machine->Loaded());
        M().m_refreshRate = 0;
        std::memset(Frame(), kSentinel, kScreenWidth * kScreenHeight);
    }

    CMachine& M() { return m_machine->M(); }
    u8& Mem(u16 address) { return m_machine->Mem(address); }
    u8* Frame() { return M().m_pFrame; }
    u64 Presented() { return m_machine->Screen().PresentedFrames(); }
    i16 Tick() { return M().LineTick(); }

    // Ticks until LY reads `ly` (at least once); the vectors of every tick.
    std::vector<i16> TickTo(u8 ly) {
        std::vector<i16> vectors;
        do {
            vectors.push_back(Tick());
        } while (Mem(io::LY) != ly && vectors.size() < 1000);
        return vectors;
    }

    std::int64_t RenderedLines() {
        return std::accumulate(std::begin(M().m_bgpUsage), std::end(M().m_bgpUsage), std::int64_t{0});
    }

    bool RowIs(int row, u8 value) {
        for (u32 x = 0; x < kScreenWidth; ++x)
            if (Frame()[row * kScreenWidth + x] != value) return false;
        return true;
    }

    // Sprite 0 at the top-left corner, one pixel of colour 3 (frame index 15 under OBP0 0xE4).
    void PlaceCornerSprite() {
        const u8 sprite[4] = {16, 8, 1, 0};
        std::memcpy(&Mem(0xFE00), sprite, 4);
        Mem(0x8010) = 0x80;
        Mem(0x8011) = 0x80;
    }

    // Runs `frames` frames from LY 0; "1" for each shown frame, "0" for each skipped one.
    // A shown frame renders its 144 lines and is presented once; a skipped one neither.
    std::string ShownFrames(int frames, int rateChangeAfter = -1, u32 newRate = 0) {
        std::string shown;
        for (int f = 0; f < frames; ++f) {
            if (f == rateChangeAfter) M().m_refreshRate = newRate;
            const std::int64_t lines = RenderedLines();
            const u64 presented = Presented();
            for (int t = 0; t < 154; ++t) Tick();
            const std::int64_t rendered = RenderedLines() - lines;
            const u64 presents = Presented() - presented;
            EXPECT_TRUE((rendered == 0 && presents == 0) || (rendered == 144 && presents == 1))
                << "frame " << f << ": " << rendered << " lines, " << presents << " presents";
            shown += presents ? '1' : '0';
        }
        return shown;
    }

    ScratchDir m_dir;
    std::unique_ptr<LoadedMachine> m_machine;
};

// ---- LY, DIV and LYC ----

TEST_F(LineTickTest, LyCountsZeroTo153AndDivAdvancesEveryTick) {
    ASSERT_EQ(Mem(io::LY), 0);
    for (int t = 1; t <= 2 * 154; ++t) {
        Tick();
        ASSERT_EQ(Mem(io::LY), t % 154) << "tick " << t;
        ASSERT_EQ(Mem(io::DIV), t & 0xFF) << "tick " << t;
    }
}

TEST_F(LineTickTest, ProgramWriteToLyRestartsTheCount) {
    TickTo(100);
    M().WriteByte(io::LY, 0x90);
    EXPECT_EQ(Mem(io::LY), 0);
    Tick();
    EXPECT_EQ(Mem(io::LY), 1);
    const std::int64_t lines = RenderedLines();
    g_frameSkipCountdown = 0;
    TickTo(145);  // 144 more ticks: a whole frame's lines, then the vertical blank
    EXPECT_EQ(RenderedLines() - lines, 143);
    EXPECT_EQ(Presented(), 1u);
}

class LycCoincidence : public LineTickTest, public testing::WithParamInterface<u8> {};

// STAT bit 2 comes on when LY becomes LYC and stays on; the LYC select bit raises the
// LCD status request only on that tick.
TEST_P(LycCoincidence, SetsStickyFlagAndRequestsOnlyOnTheMatchingTick) {
    const u8 lyc = GetParam();
    Mem(io::LYC) = lyc;
    Mem(io::STAT) = 0x40;
    Mem(io::IE) = 0xE2;
    bool seen = false;
    for (int t = 1; t <= 2 * 154; ++t) {
        Mem(io::IF) = 0xE0;
        const i16 vector = Tick();
        const u8 ly = Mem(io::LY);
        seen = seen || ly == lyc;
        SCOPED_TRACE(testing::Message() << "tick " << t << ", LY " << int(ly));
        ASSERT_EQ(Mem(io::STAT) & 0x04, seen ? 0x04 : 0);
        ASSERT_EQ(vector, ly == lyc ? 0x48 : -1);
        // The tick that makes LY 144 clears IF after the request.
        ASSERT_EQ(Mem(io::IF), ly == 144 ? 0x00 : (ly == lyc ? 0xE2 : 0xE0));
        if (seen && t % 50 == 0) M().WriteByte(io::STAT, 0x40);  // a STAT write keeps bit 2
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, LycCoincidence, testing::Values(0, 1, 77, 144, 153));

TEST_F(LineTickTest, StatRequestFollowsTheSelectBitOfTheCurrentMode) {
    struct Case {
        u8 stat;  // select bits and mode bits as the run loop left them
        i16 vector;
    };
    const Case cases[] = {
        {0x08, 0x48},  // mode 0, mode-0 select
        {0x10, -1},    // mode 0, mode-1 select
        {0x11, 0x48},  // mode 1, mode-1 select
        {0x09, -1},    // mode 1, mode-0 select
        {0x22, 0x48},  // mode 2, mode-2 select
        {0x1A, -1},    // mode 2, the other two selects
        {0x7B, -1},    // mode 3 selects nothing, not even the LYC select bit
        {0x44, -1},    // a stale coincidence flag with the LYC select, no match this tick
        {0x3C, 0x48},  // mode 0 with every select bit
    };
    Mem(io::IE) = 0xE2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "STAT 0x" << int(c.stat));
        Mem(io::LY) = 10;
        Mem(io::STAT) = c.stat;
        Mem(io::IF) = 0xE0;
        EXPECT_EQ(Tick(), c.vector);
        EXPECT_EQ(Mem(io::IF), c.vector == -1 ? 0xE0 : 0xE2);
    }
}

// ---- Frame structure ----

TEST_F(LineTickTest, ShownFrameRendersLinesThenResetsIfAndP1ThenFinishesAtLy145) {
    g_frameSkipCountdown = 0;
    Mem(io::LCDC) = 0x83;
    PlaceCornerSprite();
    M().m_joypad = 0xFE;
    Mem(io::P1) = 0x20;  // low group selected; the frame's rebuild merges m_joypad
    Mem(io::IF) = 0xE8;
    for (int t = 1; t <= 154; ++t) {
        SCOPED_TRACE(testing::Message() << "tick " << t);
        ASSERT_EQ(Tick(), -1);
        ASSERT_EQ(RenderedLines(), t < 144 ? t : 144);
        if (t <= 144) {
            ASSERT_TRUE(RowIs(t - 1, 12));  // the blank background line
            if (t < 144) {
                ASSERT_TRUE(RowIs(t, kSentinel));
            }
        }
        ASSERT_EQ(Mem(io::P1), t < 144 ? 0x20 : 0xEE);
        ASSERT_EQ(Mem(io::IF), t < 144 ? 0xE8 : 0x00);
        ASSERT_EQ(Presented(), t < 145 ? 0u : 1u);
        ASSERT_EQ(Frame()[0], t < 145 ? 12 : 15);  // sprites over the finished lines
        ASSERT_EQ(g_frameCounter, t < 145 ? 0 : 1);
        if (t == 145) {
            ASSERT_EQ(M().m_spritesSeen, 0);
        }
    }
    u8 shown[kScreenWidth * kScreenHeight];
    m_machine->Screen().CopyShownFrame(shown);
    EXPECT_EQ(shown[0], 15);
    EXPECT_EQ(shown[143 * kScreenWidth + 159], 12);
}

struct SpriteCase {
    const char* name;
    u8 lcdc, lcdcAtTick50, lcdcAtVblank;
    bool drawn;
};
// Its name in test output (gtest prints the bytes of a structure otherwise).
void PrintTo(const SpriteCase& c, std::ostream* os) { *os << c.name; }

class SpriteFinish : public LineTickTest, public testing::WithParamInterface<SpriteCase> {};

// Sprites are drawn at the vertical blank when LCDC bit 1 was set at any tick of the
// frame (that tick included) and the display is on then.
TEST_P(SpriteFinish, DrawnWhenSeenAndTheDisplayIsOn) {
    const SpriteCase& c = GetParam();
    g_frameSkipCountdown = 0;
    PlaceCornerSprite();
    for (int t = 1; t <= 144; ++t) {
        Mem(io::LCDC) = t == 50 ? c.lcdcAtTick50 : c.lcdc;
        Tick();
    }
    Mem(io::LCDC) = c.lcdcAtVblank;
    Tick();
    EXPECT_EQ(Presented(), 1u);
    EXPECT_EQ(Frame()[0], c.drawn ? 15 : 12);
    EXPECT_EQ(M().m_spritesSeen, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpriteFinish,
                         testing::Values(SpriteCase{"OnAllFrame", 0x83, 0x83, 0x83, true},
                                         SpriteCase{"NeverOn", 0x81, 0x81, 0x81, false},
                                         SpriteCase{"OnForOneLine", 0x81, 0x83, 0x81, true},
                                         SpriteCase{"OnOnlyAtTheVblankTick", 0x81, 0x81, 0x83, true},
                                         SpriteCase{"DisplayOffAtTheVblankTick", 0x83, 0x83, 0x03, false}),
                         [](const testing::TestParamInfo<SpriteCase>& info) { return std::string(info.param.name); });

TEST_F(LineTickTest, VblankRequestedOnEveryFrameShownOrSkipped) {
    g_frameSkipCountdown = 0;
    M().m_refreshRate = 1;
    Mem(io::IE) = 0xE1;
    for (int t = 1; t <= 3 * 154; ++t) {
        Mem(io::IF) = 0xE0;
        const i16 vector = Tick();
        const bool vblank = t % 154 == 145;
        ASSERT_EQ(vector, vblank ? 0x40 : -1) << "tick " << t;
        if (vblank) {
            ASSERT_EQ(Mem(io::IF), 0xE1) << "tick " << t;
        }
    }
    EXPECT_EQ(Presented(), 2u);  // frames 0 and 2
}

TEST_F(LineTickTest, DisplayOffStillRendersAndPresentsButRequestsNoLcdInterrupt) {
    g_frameSkipCountdown = 0;
    Mem(io::LCDC) = 0x01;
    Mem(io::IE) = 0xE3;
    Mem(io::STAT) = 0x48;  // mode-0 and LYC selects
    Mem(io::LYC) = 5;
    for (int t = 1; t <= 154; ++t) {
        ASSERT_EQ(Tick(), -1) << "tick " << t;
        ASSERT_EQ(Mem(io::IF) & 0x03, 0) << "tick " << t;
    }
    EXPECT_EQ(RenderedLines(), 144);
    for (int row = 0; row < 144; ++row) ASSERT_TRUE(RowIs(row, 12)) << "row " << row;
    EXPECT_EQ(Presented(), 1u);
}

// ---- Several requests on one tick ----

struct PriorityCase {
    const char* name;
    u8 lyBefore, lcdc, ie;
    bool stat, timer, press;
    i16 vector;
    u8 ifAfter;
};
// Its name in test output (gtest prints the bytes of a structure otherwise).
void PrintTo(const PriorityCase& c, std::ostream* os) { *os << c.name; }

class VectorPriority : public LineTickTest, public testing::WithParamInterface<PriorityCase> {};

TEST_P(VectorPriority, LastRequestWins) {
    const PriorityCase& c = GetParam();
    Mem(io::LY) = c.lyBefore;
    Mem(io::LCDC) = c.lcdc;
    Mem(io::IE) = 0xE0 | c.ie;
    Mem(io::IF) = 0xE0;
    Mem(io::STAT) = c.stat ? 0x08 : 0x00;  // mode 0 with its select bit
    if (c.timer) {
        M().WriteByte(io::TAC, 0x05);
        g_timerCountdown = 1;
        Mem(io::TIMA) = 0xFF;
    }
    Mem(io::P1) = 0xEF;  // low group selected, nothing pressed
    M().m_joypad = c.press ? 0xFE : 0xFF;

    EXPECT_EQ(Tick(), c.vector);
    EXPECT_EQ(Mem(io::IF), c.ifAfter);
    EXPECT_EQ(Mem(io::P1), c.lyBefore == 143 && c.press ? 0xEE : 0xEF);
}

INSTANTIATE_TEST_SUITE_P(Cases, VectorPriority,
                         testing::Values(
                             // The tick that makes LY 145.
                             PriorityCase{"Vblank", 144, 0x81, 0x01, false, false, false, 0x40, 0xE1},
                             PriorityCase{"StatOverVblank", 144, 0x81, 0x03, true, false, false, 0x48, 0xE3},
                             PriorityCase{"TimerOverVblank", 144, 0x81, 0x05, false, true, false, 0x50, 0xE5},
                             PriorityCase{"TimerOverStatAndVblank", 144, 0x81, 0x07, true, true, false, 0x50, 0xE7},
                             PriorityCase{"DisplayOffLeavesTheTimer", 144, 0x01, 0x07, true, true, false, 0x50, 0xE4},
                             PriorityCase{"DisplayOffNoLcdRequests", 144, 0x01, 0x03, true, false, false, -1, 0xE0},
                             PriorityCase{"DisabledSourcesRequestNothing", 144, 0x81, 0x00, true, true, false, -1,
                                          0xE0},
                             // The tick that makes LY 144: IF is cleared after the STAT and timer requests.
                             PriorityCase{"JoypadOverTimerAndStat", 143, 0x81, 0x16, true, true, true, 0x60, 0x10},
                             PriorityCase{"TimerAtLy144", 143, 0x81, 0x06, true, true, false, 0x50, 0x00},
                             PriorityCase{"StatAtLy144", 143, 0x81, 0x02, true, false, false, 0x48, 0x00},
                             PriorityCase{"PressWithoutJoypadEnable", 143, 0x81, 0x02, true, false, true, 0x48, 0x00},
                             PriorityCase{"NoVblankAtLy144", 143, 0x81, 0x01, false, false, false, -1, 0x00},
                             PriorityCase{"JoypadWithDisplayOff", 143, 0x01, 0x10, false, false, true, 0x60, 0x10}),
                         [](const testing::TestParamInfo<PriorityCase>& info) { return std::string(info.param.name); });

// ---- Timer ----

struct TimerCase {
    u8 tac;
    int period;
};
// Its name in test output (gtest prints the bytes of a structure otherwise).
void PrintTo(const TimerCase& c, std::ostream* os) { *os << "TAC " << static_cast<int>(c.tac); }

class TimerPeriod : public LineTickTest, public testing::WithParamInterface<TimerCase> {};

TEST_P(TimerPeriod, TimaAdvancesOncePerPeriod) {
    const TimerCase& c = GetParam();
    M().WriteByte(io::TAC, c.tac);
    g_timerCountdown = 1;
    for (int t = 1; t <= 1 + 3 * c.period; ++t) {
        Tick();
        ASSERT_EQ(Mem(io::TIMA), 1 + (t - 1) / c.period) << "tick " << t;
        ASSERT_EQ(g_timerCountdown, c.period - (t - 1) % c.period) << "tick " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Selects, TimerPeriod,
                         testing::Values(TimerCase{0x04, 64}, TimerCase{0x05, 1}, TimerCase{0x06, 4},
                                         TimerCase{0x07, 16}));

TEST_F(LineTickTest, StoppedTimerKeepsTimaAndCountdown) {
    for (u8 tac : {0x03, 0x00}) {
        M().WriteByte(io::TAC, tac);
        g_timerCountdown = 5;
        Mem(io::TIMA) = 0x10;
        for (int t = 0; t < 200; ++t) Tick();
        EXPECT_EQ(Mem(io::TIMA), 0x10);
        EXPECT_EQ(g_timerCountdown, 5);
    }
}

TEST_F(LineTickTest, TacWriteLetsTheRunningCountExpireFirst) {
    M().WriteByte(io::TAC, 0x04);  // 64 ticks per step
    g_timerCountdown = 10;
    M().WriteByte(io::TAC, 0x05);  // 1 tick per step, from the next reload on
    EXPECT_EQ(g_timerCountdown, 10);
    for (int t = 1; t <= 9; ++t) Tick();
    EXPECT_EQ(Mem(io::TIMA), 0);
    Tick();
    EXPECT_EQ(Mem(io::TIMA), 1);
    Tick();
    EXPECT_EQ(Mem(io::TIMA), 2);
}

TEST_F(LineTickTest, OverflowReloadsTmaAndRequestsOnlyWhenEnabled) {
    struct Case {
        u8 tima, ie;
        i16 vector;
        u8 ifAfter, timaAfter;
    };
    const Case cases[] = {
        {0xFF, 0x04, 0x50, 0xE4, 0xF0},
        {0xFF, 0x00, -1, 0xE0, 0xF0},
        {0xFE, 0x04, -1, 0xE0, 0xFF},
    };
    M().WriteByte(io::TAC, 0x05);
    Mem(io::TMA) = 0xF0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "TIMA 0x" << int(c.tima) << ", IE 0x" << int(c.ie));
        Mem(io::LY) = 10;
        g_timerCountdown = 1;
        Mem(io::TIMA) = c.tima;
        Mem(io::IE) = 0xE0 | c.ie;
        Mem(io::IF) = 0xE0;
        EXPECT_EQ(Tick(), c.vector);
        EXPECT_EQ(Mem(io::IF), c.ifAfter);
        EXPECT_EQ(Mem(io::TIMA), c.timaAfter);
    }
}

// ---- Joypad ----

TEST_F(LineTickTest, JoypadRequestOncePerPressOfASelectedButton) {
    M().WriteByte(io::IE, 0x10);
    M().WriteByte(io::P1, 0x20);  // low group selected
    ASSERT_EQ(Mem(io::P1), 0xEF);

    // Ticks to the next LY 144: only that tick may request; its vector and P1 after it.
    auto nextFrame = [&](u8 joypad) {
        M().m_joypad = joypad;
        const std::vector<i16> vectors = TickTo(144);
        for (std::size_t i = 0; i + 1 < vectors.size(); ++i) EXPECT_EQ(vectors[i], -1) << "tick " << i;
        return std::pair<i16, u8>(vectors.back(), Mem(io::P1));
    };
    using R = std::pair<i16, u8>;
    EXPECT_EQ(nextFrame(0xFF), R(-1, 0xEF));
    EXPECT_EQ(nextFrame(0xFE), R(0x60, 0xEE));  // pressed
    EXPECT_EQ(Mem(io::IF), 0x10);
    EXPECT_EQ(nextFrame(0xFE), R(-1, 0xEE));  // held: no second request
    EXPECT_EQ(Mem(io::IF), 0x00);
    EXPECT_EQ(nextFrame(0xFF), R(-1, 0xEF));    // a release requests nothing
    EXPECT_EQ(nextFrame(0xFE), R(0x60, 0xEE));  // pressed again
    EXPECT_EQ(nextFrame(0xFF), R(-1, 0xEF));
    EXPECT_EQ(nextFrame(0xEF), R(-1, 0xEF));  // a button of the group not selected

    M().WriteByte(io::P1, 0x10);  // the high group: the write already shows the press
    EXPECT_EQ(Mem(io::P1), 0xDE);
    EXPECT_EQ(nextFrame(0xEF), R(-1, 0xDE));
    EXPECT_EQ(nextFrame(0xCF), R(0x60, 0xDC));  // a second button of that group
}

// ---- Frame skipping ----

struct SkipCase {
    u32 rate;
    i32 countdown;
    const char* shown;
};
// Its name in test output (gtest prints the bytes of a structure otherwise).
void PrintTo(const SkipCase& c, std::ostream* os) { *os << "rate " << c.rate << ", countdown " << c.countdown; }

class FrameSkip : public LineTickTest, public testing::WithParamInterface<SkipCase> {};

TEST_P(FrameSkip, OneFrameInRatePlusOneIsShown) {
    const SkipCase& c = GetParam();
    M().m_refreshRate = c.rate;
    g_frameSkipCountdown = c.countdown;
    EXPECT_EQ(ShownFrames(static_cast<int>(std::strlen(c.shown))), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameSkip,
                         testing::Values(SkipCase{0, 0, "1111"}, SkipCase{1, 0, "101010"}, SkipCase{2, 0, "100100100"},
                                         SkipCase{1, 1, "010101"}, SkipCase{2, 2, "0010010"},
                                         SkipCase{7, 0, "1000000010"}));

TEST_F(LineTickTest, RefreshRateChangeTakesEffectAtTheNextReload) {
    M().m_refreshRate = 3;
    g_frameSkipCountdown = 0;
    EXPECT_EQ(ShownFrames(6, 2, 0), "100011");
}

class RateClamp : public LineTickTest, public testing::WithParamInterface<std::pair<u32, i32>> {};

TEST_P(RateClamp, RatesBeyondTheSignedRangeAreClamped) {
    const auto [rate, countdown] = GetParam();
    M().m_refreshRate = rate;
    g_frameSkipCountdown = 0;
    Mem(io::LY) = 144;
    Tick();
    EXPECT_EQ(Presented(), 1u);
    EXPECT_EQ(g_frameSkipCountdown, countdown);
    TickTo(145);
    EXPECT_EQ(Presented(), 1u);
    EXPECT_EQ(g_frameSkipCountdown, countdown - 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, RateClamp,
                         testing::Values(std::pair<u32, i32>{5, 5}, std::pair<u32, i32>{0x7FFFFFFF, INT32_MAX},
                                         std::pair<u32, i32>{0x80000000u, INT32_MAX},
                                         std::pair<u32, i32>{0xFFFFFFFFu, INT32_MAX}));

// ---- Shade-table refresh ----

TEST_F(LineTickTest, ShadeTableRefreshedAtTheHundredthPresentedFrame) {
    const u8 favourite[4] = {3, 0, 1, 2};  // BGP 0x93, code 0xC6
    M().m_bgpUsage[0xC6] = 1000;
    g_frameSkipCountdown = 0;
    g_frameCounter = 98;

    auto vblank = [&] {
        Mem(io::LY) = 144;
        Tick();
    };
    vblank();  // the 99th
    EXPECT_EQ(g_frameCounter, 99);
    EXPECT_NE(std::memcmp(M().m_shadeOrders[2], favourite, 4), 0);

    g_frameSkipCountdown = 1;
    vblank();  // skipped: not counted
    EXPECT_EQ(g_frameCounter, 99);
    EXPECT_NE(std::memcmp(M().m_shadeOrders[2], favourite, 4), 0);

    vblank();  // the 100th
    EXPECT_EQ(Presented(), 2u);
    EXPECT_EQ(g_frameCounter, 0);
    EXPECT_EQ(std::memcmp(M().m_shadeOrders[2], favourite, 4), 0);

    M().m_bgpUsage[0x1B] = 5000;  // a new favourite, but the next refresh is 100 frames away
    vblank();
    EXPECT_EQ(g_frameCounter, 1);
    EXPECT_EQ(std::memcmp(M().m_shadeOrders[2], favourite, 4), 0);
}

}  // namespace
