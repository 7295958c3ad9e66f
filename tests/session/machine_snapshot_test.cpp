// The snapshots the developer's views read: what a frame end copies of a running machine,
// and the hand-over from the emulation thread to another without tearing.
#include "session/machine_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace {
using test::CartBuilder;

// Four ROM banks (MBC1), each tagged with its number at 0x4000. Every vertical blank the
// handler counts in 0xC000, fills 0xC001-0xC100 with the count and maps ROM bank 2 or 3 by
// the count's low bit; the main loop spins on XOR A, so A is 0 and F is Z alone (0x40).
CartBuilder FrameCountingCart() {
    CartBuilder cart;
    cart.Type(1).RomSizeCode(1);
    for (int bank = 1; bank < 4; ++bank) cart.At(0x4000, bank).Byte(static_cast<u8>(bank));
    cart.At(0x0040).Abs(0xC3, "vblank");                    // JP vblank
    cart.At(0x0150).Bytes({0x3E, 0x01, 0xE0, 0xFF, 0xFB});  // LD A,1; LDH (IE),A; EI
    cart.Label("spin").Bytes({0xAF}).Jr(0x18, "spin");      // XOR A; JR spin
    cart.Label("vblank")
        .Op16(0x21, 0xC000)               // LD HL,0xC000
        .Bytes({0x34, 0x7E, 0x47, 0x2C})  // INC (HL); LD A,(HL); LD B,A; INC L
        .Label("fill")
        .Bytes({0x70, 0x2C})              // LD (HL),B; INC L
        .Jr(0x20, "fill")                 // JR NZ,fill (0xC001-0xC0FF)
        .Bytes({0x24, 0x70})              // INC H; LD (HL),B (0xC100)
        .Bytes({0xE6, 0x01, 0xC6, 0x02})  // AND 1; ADD A,2
        .Op16(0xEA, 0x2000)               // LD (0x2000),A
        .Bytes({0xD9});                   // RETI
    return cart;
}

// Runs a loaded machine with the taker in front of a stop at the given frame end.
class StopAt : public IFrameObserver {
public:
    StopAt(IFrameObserver& inner, int frames) : m_inner(inner), m_frames(frames) {}
    void RunStarting(CMachine& machine) override { m_inner.RunStarting(machine); }
    void FrameEnded(CMachine& machine, bool presented) override {
        m_inner.FrameEnded(machine, presented);
        if (++m_ended == m_frames) machine.m_running = 0;
    }

private:
    IFrameObserver& m_inner;
    int m_frames;
    int m_ended = 0;
};

struct FrameCase {
    int frame;  // frame ends so far (0: the start of the run)
    u8 count;   // at 0xC000: vertical blank handlers run
    u32 romBank;
    u16 pc, sp;
    u16 af;
};

// At a frame end the vertical blank has just been entered, its handler not yet run; the
// snapshot holds F as a byte whatever form the run loop kept the flags in.
TEST(MachineSnapshot, FrameEndsOfARunningCartridge) {
    const FrameCase cases[] = {
        {1, 0, 1, 0x0040, 0xEFFE, 0x0040},
        {2, 1, 3, 0x0040, 0xEFFE, 0x0040},
        {3, 2, 2, 0x0040, 0xEFFE, 0x0040},
        {6, 5, 3, 0x0040, 0xEFFE, 0x0040},
    };
    test::ScratchDir dir;
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.frame);
        test::LoadedMachine loaded(FrameCountingCart());
        ASSERT_TRUE(loaded.Loaded());
        CMachine& m = loaded.M();
        m.m_refreshRate = 0;
        g_frameSkipCountdown = 0;  // every frame presented, the first one too
        CSnapshotExchange exchange;
        exchange.AddViewer();
        int published = 0;
        CSnapshotTaker taker(exchange, [&] { ++published; });
        StopAt stop(taker, c.frame);
        m.SetFrameObserver(&stop);
        taker.RunStarting(m);  // as LoadAndRun tells it
        m.RunLoop();

        EXPECT_EQ(published, c.frame + 1);
        const MachineSnapshot* s = exchange.TakeNewest();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(exchange.TakeNewest(), nullptr);  // nothing newer since
        EXPECT_EQ(s->frame, static_cast<u64>(c.frame));
        EXPECT_EQ(s->mem[0xC000], c.count);
        EXPECT_EQ(s->mem[0xC100], c.count);
        EXPECT_EQ(s->banks.romHigh, c.romBank);
        EXPECT_EQ(s->mem[0x4000], c.romBank);
        EXPECT_EQ(s->banks.romCount, 4u);
        EXPECT_EQ(s->regs.PC, c.pc);
        EXPECT_EQ(s->regs.SP, c.sp);
        EXPECT_EQ(s->regs.AF.w, c.af);
        EXPECT_EQ(s->regs.IFF, 1);
        EXPECT_EQ(s->mem[io::LY], 145);
        EXPECT_EQ(s->lineCountdown, 64);
        EXPECT_TRUE(std::equal(s->mem, s->mem + 0x10000, m.m_pMem));
    }
}

TEST(MachineSnapshot, NothingIsTakenWithoutViewers) {
    test::ScratchDir dir;
    test::LoadedMachine loaded(FrameCountingCart());
    CSnapshotExchange exchange;
    int published = 0;
    CSnapshotTaker taker(exchange, [&] { ++published; });
    StopAt stop(taker, 3);
    loaded.M().SetFrameObserver(&stop);
    taker.RunStarting(loaded.M());
    loaded.M().RunLoop();
    EXPECT_EQ(published, 0);
    EXPECT_EQ(exchange.TakeNewest(), nullptr);

    // A view that opens while the machine waits asks for one at once.
    exchange.AddViewer();
    taker.Take(loaded.M());
    ASSERT_NE(exchange.TakeNewest(), nullptr);
    taker.Take(loaded.M());
    exchange.Clear();  // the run is over: what was published is forgotten
    EXPECT_EQ(exchange.TakeNewest(), nullptr);
}

// The machine runs on a thread of its own while this one takes snapshots as a window
// would: each is whole (the handler's fill is never seen half done), newer than the last,
// and stays as it was while it is read. Run under ThreadSanitizer too.
TEST(MachineSnapshot, HandedOverWithoutTearingWhileTheMachineRuns) {
    test::ScratchDir dir;
    test::LoadedMachine loaded(FrameCountingCart());
    CMachine& m = loaded.M();
    m.m_refreshRate = 0;
    g_frameSkipCountdown = 0;
    CSnapshotExchange exchange;
    exchange.AddViewer();
    CSnapshotTaker taker(exchange);
    constexpr int kFrames = 2000;
    StopAt stop(taker, kFrames);
    m.SetFrameObserver(&stop);
    std::thread emulation([&] {
        taker.RunStarting(m);
        m.RunLoop();
    });

    int taken = 0;
    u64 last = 0;
    bool whole = true, newer = true, kept = true;
    std::vector<u8> first(0x10000);
    auto look = [&] {
        const MachineSnapshot* s = exchange.TakeNewest();
        if (!s) return;
        ++taken;
        whole &= std::all_of(s->mem + 0xC001, s->mem + 0xC101, [&](u8 b) { return b == s->mem[0xC000]; }) &&
                 s->mem[0xC000] == static_cast<u8>(s->frame == 0 ? 0 : s->frame - 1);
        newer &= taken == 1 || s->frame > last;
        last = s->frame;
        std::copy(s->mem, s->mem + 0x10000, first.begin());
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // a view painting
        kept &= std::equal(first.begin(), first.end(), s->mem);
    };
    while (m.m_running.load()) look();
    emulation.join();
    look();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(newer);
    EXPECT_TRUE(kept);
    EXPECT_GT(taken, 1);
    EXPECT_EQ(last, static_cast<u64>(kFrames));  // the last one reaches this side too
}

}  // namespace
