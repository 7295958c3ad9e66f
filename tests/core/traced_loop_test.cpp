// The run loop one instruction at a time, as the instruction trace has it: a traced run
// ends exactly where an untraced one does, whether the trace covers the whole run or is
// attached and taken away at frame ends, and the tracer hears of every instruction slot
// and every interrupt entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/machine.h"
#include "tests/support/golden.h"
#include "tests/support/machine_fixture.h"

namespace {
using test::CartBuilder;

// Three interrupt sources at once and the handlers' special paths: the timer on every
// line tick, LCD status at LYC 0x40, vertical blank; the main loop waits in HALT; the
// handlers use the CB set, PUSH AF / POP AF, the 0xED prefix and an opcode without an
// instruction, and the vertical blank one switches ROM banks and starts a sprite DMA.
CartBuilder BusyCart() {
    CartBuilder cart;
    cart.Type(1).RomSizeCode(1);
    for (int bank = 1; bank < 4; ++bank) cart.At(0x4000, bank).Bytes({static_cast<u8>(bank), 0x3C, 0xC9});
    cart.At(0x0040).Abs(0xC3, "vblank");
    cart.At(0x0048).Abs(0xC3, "stat");
    cart.At(0x0050).Bytes({0xF5, 0x04, 0xCB, 0x30, 0xF1, 0xD9});  // PUSH AF; INC B; SWAP B; POP AF; RETI
    cart.At(0x0150)
        .Bytes({0x3E, 0xFF, 0xE0, 0x06})  // LD A,0xFF; LDH (TMA),A
        .Bytes({0x3E, 0x05, 0xE0, 0x07})  // LD A,5; LDH (TAC),A: an overflow every tick
        .Bytes({0x3E, 0x40, 0xE0, 0x45})  // LD A,0x40; LDH (LYC),A
        .Bytes({0x3E, 0x40, 0xE0, 0x41})  // LD A,0x40; LDH (STAT),A: LYC select
        .Bytes({0x3E, 0x07, 0xE0, 0xFF})  // LD A,7; LDH (IE),A
        .Label("wait")
        .Bytes({0x76, 0x0C, 0xCB, 0x11})  // HALT; INC C; RL C
        .Jr(0x18, "wait");
    cart.Label("vblank")
        .Bytes({0xF5, 0xFA, 0x00, 0xC0, 0x3C, 0xEA, 0x00, 0xC0})  // PUSH AF; LD A,(0xC000); INC A; LD (0xC000),A
        .Bytes({0xE6, 0x03, 0xEA, 0x00, 0x20})                    // AND 3; LD (0x2000),A
        .Abs(0xCD, "bankcall")                                    // CALL the banked routine at 0x4001
        .Bytes({0x3E, 0xC0, 0xE0, 0x46})                          // LD A,0xC0; LDH (DMA),A
        .Bytes({0xF1, 0xD9});                                     // POP AF; RETI
    cart.Label("bankcall").Op16(0xC3, 0x4001);                    // JP 0x4001: INC A; RET
    cart.Label("stat")
        .Bytes({0xED, 0x00, 0xD3})        // a two-byte 0xED sequence and 0xD3, both reported
        .Bytes({0xCB, 0x7C, 0xCB, 0xC6})  // BIT 7,H; SET 0,(HL)
        .Bytes({0xD9});                   // RETI
    return cart;
}

// Attaches itself for the frames [first, last] of the run (frame 1 is the first), counts
// what it hears and hashes it.
class CountingTracer : public IInstructionTracer, public IFrameObserver {
public:
    CountingTracer(u64 first, u64 last, u64 stopAfter) : m_first(first), m_last(last), m_stopAfter(stopAfter) {}
    void RunStarting(CMachine& machine) override { At(machine, 0); }
    void FrameEnded(CMachine& machine, bool) override { At(machine, ++m_ended); }
    void Instruction(const CMachine& machine) override {
        ++instructions;
        hash.AddValue(g_regs);
        hash.AddValue(machine.m_lineCountdown);
        hash.AddValue(machine.m_pMem[io::STAT]);
    }
    void InterruptEntered(const CMachine& machine, u16 vector) override {
        ++interrupts;
        hash.AddValue(vector);
        hash.AddValue(machine.m_pMem[io::LY]);
    }
    u64 instructions = 0, interrupts = 0;
    test::Fnv1a64 hash;

private:
    void At(CMachine& machine, u64 ended) {
        if (ended + 1 == m_first) machine.SetTracer(this);
        if (ended == m_last) machine.SetTracer(nullptr);
        if (ended == m_stopAfter) machine.m_running = 0;
    }
    u64 m_first, m_last, m_stopAfter, m_ended = 0;
};

// What a run leaves: the address space, the registers, the line countdown, the screen
// and the line tick's counters.
u64 EndState(CMachine& m, CScreenWnd& screen) {
    test::Fnv1a64 hash;
    hash.Add(m.m_pMem, 0x10000);
    hash.AddValue(g_regs);
    hash.AddValue(m.m_lineCountdown);
    hash.AddValue(m.m_romBank);
    hash.Add(screen.m_pBits, kFrameBytes);
    for (const i32 counter : {g_timerCountdown, g_frameSkipCountdown, g_frameCounter}) hash.AddValue(counter);
    return hash.Value();
}

struct Outcome {
    u64 state, instructions, interrupts, trace;
};

Outcome RunFor(const std::string& image, u64 frames, u64 first, u64 last) {
    g_timerCountdown = 1;
    g_frameSkipCountdown = 0;
    g_frameCounter = 0;
    g_regs = CpuRegs{};
    CScreenWnd screen;
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    CMachine machine(&screen, image.c_str());
    machine.m_refreshRate = 0;
    CountingTracer tracer(first, last, frames);
    machine.SetFrameObserver(&tracer);
    EXPECT_EQ(machine.LoadAndRun(), 1);
    return {EndState(machine, screen), tracer.instructions, tracer.interrupts, tracer.hash.Value()};
}

// The freely licensed cartridges, when they are there.
std::string RomDir() {
    const char* dir = std::getenv("BRISKLET_ROM_DIR");
    return std::string(dir ? dir : "/work/shared/roms");
}

struct TraceCase {
    const char* name;
    u64 first, last;  // 0, 0: not traced
};

TEST(TracedLoop, EndsWhereTheUntracedRunEnds) {
    const TraceCase cases[] = {
        {"the whole run", 1, 8},
        {"frames 3 to 5", 3, 5},
        {"the last frame", 8, 8},
    };
    test::ScratchDir dir;
    std::vector<std::string> images = {"busy.gb"};
    BusyCart().WriteTo("busy.gb");
    for (const char* name : {"tobutobugirl.gb", "pong.gb", "dmg-acid2.gb"}) {
        const std::string path = RomDir() + "/" + name;
        if (std::filesystem::exists(path)) images.push_back(path);
    }
    constexpr u64 kFrames = 8;
    for (const std::string& image : images) {
        SCOPED_TRACE(image);
        const Outcome untraced = RunFor(image, kFrames, 0, 0);
        EXPECT_EQ(untraced.instructions, 0u);
        for (const TraceCase& c : cases) {
            SCOPED_TRACE(c.name);
            const Outcome traced = RunFor(image, kFrames, c.first, c.last);
            EXPECT_EQ(traced.state, untraced.state);
            // Every slot counts, HALT's repetitions too; the first frame runs from line 0 to
            // 145 only. (A program that stores to LY makes its frames longer or shorter.)
            if (image == "busy.gb") {
                EXPECT_EQ(traced.instructions, (c.last - c.first + 1) * 10010 - (c.first == 1 ? 9 * 65 : 0));
            }
        }
        // The same lines every time.
        EXPECT_EQ(RunFor(image, kFrames, 2, 3).trace, RunFor(image, kFrames, 2, 3).trace);
    }
    // The busy cartridge enters all three: about 154 timer, 1 status and 1 vertical blank a frame.
    const Outcome busy = RunFor("busy.gb", kFrames, 1, kFrames);
    EXPECT_GT(busy.interrupts, 8 * 100u);
}

}  // namespace
