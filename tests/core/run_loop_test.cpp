// The run loop with real programs through LoadAndRun: the line-tick cadence, STAT's mode
// bits, interrupt entry, HALT, the reset and what carries over to a second run.
//
// Several programs record each interrupt entry: the handler at 0x48 takes the return
// address off the stack, leaves it in memory below the stack pointer and jumps back, so
// the stack ends up holding the return address of every entry in order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "core/machine.h"
#include "tests/support/machine_fixture.h"

namespace {

using test::CartBuilder;
using test::LoadedMachine;
using test::ScratchDir;

// Clears m_running at the machine's n-th presented frame.
class StopAtFrame : public IScreenView {
public:
    explicit StopAtFrame(int frame) : m_frame(frame) {}
    void PlaceScreen(int, int, int, int) override {}
    void RequestRepaint() override {}
    void FramePresented() override {
        if (++m_count == m_frame) m_machine->m_running = 0;
    }
    CMachine* m_machine = nullptr;
    int m_frame;
    int m_count = 0;
};

struct Run {
    explicit Run(int stopAtFrame) : view(stopAtFrame) {}
    u8& Mem(u16 address) { return machine->m_pMem[address]; }
    u16 Word(u16 address) { return static_cast<u16>(Mem(address) | Mem(address + 1) << 8); }

    CScreenWnd screen;
    StopAtFrame view;
    std::unique_ptr<CMachine> machine;
    int result = -1;
    std::atomic<bool> timedOut{false};
};

// Builds the image, constructs a machine on a real screen and runs it until the
// `stopAtFrame`-th presented frame. A watchdog stops a program that never gets there.
std::unique_ptr<Run> RunCart(const CartBuilder& cart, int stopAtFrame = 1, u32 refreshRate = 0) {
    cart.WriteTo("cart.gb");
    auto run = std::make_unique<Run>(stopAtFrame);
    run->screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    run->screen.AttachView(&run->view);
    run->machine = std::make_unique<CMachine>(&run->screen, "cart.gb");
    run->view.m_machine = run->machine.get();
    run->machine->m_refreshRate = refreshRate;

    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    Run* const r = run.get();
    std::thread watchdog([&done, r] {
        if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
            r->timedOut = true;
            r->machine->m_running = 0;
        }
    });
    run->result = run->machine->LoadAndRun();
    finished.set_value();
    watchdog.join();
    EXPECT_FALSE(run->timedOut) << "the program never reached its stop frame";
    return run;
}

// LD A,2; LDH (IE),A; LD A,8; LDH (STAT),A: an LCD status request on every line tick
// (the run loop leaves STAT in mode 0 for the tick). Four instructions.
const std::initializer_list<u8> kStatEveryLine = {0x3E, 0x02, 0xE0, 0xFF, 0x3E, 0x08, 0xE0, 0x41};
// At 0x48: POP HL; DEC SP; DEC SP; JP (HL). Four instructions.
const std::initializer_list<u8> kRecordingHandler = {0xE1, 0x3B, 0x3B, 0xE9};

// The stack holds exactly `expected` return addresses, the first entry's at 0xEFFE.
void ExpectEntries(Run& run, const std::vector<u16>& expected) {
    EXPECT_EQ(g_regs.SP, static_cast<u16>(0xF000 - 2 * expected.size()));
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(run.Word(static_cast<u16>(0xF000 - 2 * (k + 1))), expected[k]) << "entry " << k + 1;
    }
}

class RunLoopTest : public testing::Test {
protected:
    void SetUp() override {
        g_timerCountdown = 1;
        g_frameSkipCountdown = 0;  // the first frame is shown: the stop comes at tick 145
        g_frameCounter = 0;
    }
    ScratchDir m_dir;
};

// ---- Line tick cadence and interrupt entry ----

TEST_F(RunLoopTest, TickAfterEvery65thInstructionEntersAtOnceAndKeepsInterruptsEnabled) {
    CartBuilder cart;
    cart.At(0x48).Bytes(kRecordingHandler);
    cart.At(0x150).Bytes(kStatEveryLine).Byte(0xFB);  // EI: instruction 7
    const u16 sled = cart.Here();                     // NOPs from here on

    auto run = RunCart(cart);
    ASSERT_EQ(run->result, 1);

    // Tick 1 follows instruction 65, the 58th NOP; each later line runs the handler's
    // four instructions and 61 NOPs.
    std::vector<u16> expected;
    for (int k = 0; k < 145; ++k) expected.push_back(static_cast<u16>(sled + 58 + 61 * k));
    ExpectEntries(*run, expected);
    EXPECT_EQ(g_regs.PC, 0x48);  // stopped right after the entry at tick 145
    EXPECT_EQ(g_regs.IFF, 1);
    EXPECT_EQ(run->Mem(io::DIV), 145);
    EXPECT_EQ(run->Mem(io::LY), 145);
}

TEST_F(RunLoopTest, HaltRepeatsUntilTheLastSlotOfTheLine) {
    CartBuilder cart;
    cart.At(0x48).Bytes(kRecordingHandler);
    cart.At(0x150).Bytes(kStatEveryLine).Byte(0xFB);
    const u16 sled = cart.Here();
    const u16 halt = static_cast<u16>(sled + 58 + 10);  // 10 NOPs into line 2
    cart.At(halt).Byte(0x76);

    auto run = RunCart(cart);
    ASSERT_EQ(run->result, 1);

    // The HALT takes every slot left in line 2; the entry returns to the byte after it.
    std::vector<u16> expected{static_cast<u16>(sled + 58)};
    for (int k = 0; k < 144; ++k) expected.push_back(static_cast<u16>(halt + 1 + 61 * k));
    ExpectEntries(*run, expected);
}

TEST_F(RunLoopTest, HaltWithInterruptsDisabledEnablesThemAtTheEndOfTheLine) {
    CartBuilder cart;
    cart.At(0x48).Bytes(kRecordingHandler);
    cart.At(0x150).Bytes(kStatEveryLine).Byte(0xF3);  // DI
    const u16 sled = cart.Here();
    const u16 halt = static_cast<u16>(sled + 20);  // instruction 28
    cart.At(halt).Byte(0x76);

    auto run = RunCart(cart);
    ASSERT_EQ(run->result, 1);

    std::vector<u16> expected;
    for (int k = 0; k < 145; ++k) expected.push_back(static_cast<u16>(halt + 1 + 61 * k));
    ExpectEntries(*run, expected);
    EXPECT_EQ(g_regs.IFF, 1);
}

TEST_F(RunLoopTest, VectorsReturnedWhileInterruptsAreDisabledAreLost) {
    CartBuilder cart;
    cart.At(0x48).Bytes(kRecordingHandler);
    cart.At(0x150).Bytes(kStatEveryLine);
    const u16 sled = cart.Here();                      // instruction 7
    cart.At(static_cast<u16>(sled + 193)).Byte(0xFB);  // EI as instruction 200, in line 4

    auto run = RunCart(cart);
    ASSERT_EQ(run->result, 1);

    // Ticks 1 to 3 requested (IF bit 1) with interrupts off; EI does not deliver them.
    // The first entry is at tick 4, after instruction 260.
    std::vector<u16> expected;
    for (int k = 0; k < 142; ++k) expected.push_back(static_cast<u16>(sled + 254 + 61 * k));
    ExpectEntries(*run, expected);
}

TEST_F(RunLoopTest, ReturnAddressGoesThroughTheWritePath) {
    CartBuilder cart;
    cart.RomSizeCode(2).Type(1);  // 8 banks, mask 15
    for (int b = 1; b < 8; ++b) cart.At(0x4000, b).Byte(static_cast<u8>(0xB0 + b));
    cart.At(0x48).Bytes({0xF3, 0x18, 0xFE});             // DI; JR -2
    cart.At(0x150).Op16(0x31, 0x2002);                   // LD SP,0x2002: the stack in the ROM bank select range
    cart.Bytes(kStatEveryLine).Byte(0xFB);               // instructions 4 to 8
    const u16 ret = static_cast<u16>(cart.Here() + 57);  // after instruction 65
    const int bank = ret & 0x0F;
    ASSERT_EQ(ret >> 8, 1);  // the high byte selects the bank already mapped
    ASSERT_NE(bank, 1);

    auto run = RunCart(cart);
    ASSERT_EQ(run->result, 1);

    // High byte to 0x2001 first, then low byte to 0x2000: the low byte is the bank number.
    EXPECT_EQ(g_regs.SP, 0x2000);
    EXPECT_EQ(run->machine->m_romBank, bank);
    EXPECT_EQ(run->Mem(0x4000), 0xB0 + bank);
    EXPECT_EQ(run->Word(0x2000), 0x0000);  // nothing stored in ROM
    EXPECT_EQ(g_regs.IFF, 0);
}

// ---- STAT mode bits ----

TEST_F(RunLoopTest, StatModeBitsAcrossALineLeaveTheOtherBits) {
    CartBuilder cart;
    cart.At(0x150).Op16(0x21, 0xC000);     // LD HL,0xC000        instruction 3
    cart.Bytes({0x3E, 0x78, 0xE0, 0x41});  // LD A,0x78; LDH (STAT),A
    cart.Bytes({0x3E, 0x01, 0xE0, 0x45});  // LD A,1; LDH (LYC),A: bit 2 from tick 1 on
    const int samples = 120;
    for (int j = 0; j < samples; ++j) cart.Bytes({0xF0, 0x41, 0x22});  // LDH A,(STAT); LD (HL+),A
    cart.Bytes({0x18, 0xFE});

    auto run = RunCart(cart);
    ASSERT_EQ(run->result, 1);

    // Sample j is read by instruction 8 + 2j. Slot 0 of a line is mode 2, slots 1-32
    // mode 1, slots 33-64 mode 0.
    int modes[4] = {};
    for (int j = 0; j < samples; ++j) {
        const int n = 8 + 2 * j;
        const int slot = (n - 1) % 65;
        const int mode = slot == 0 ? 2 : slot <= 32 ? 1 : 0;
        ++modes[mode];
        const u8 expected = static_cast<u8>(0x78 | (n > 65 ? 0x04 : 0) | mode);
        ASSERT_EQ(run->Mem(static_cast<u16>(0xC000 + j)), expected) << "instruction " << n;
    }
    EXPECT_GT(modes[2], 0);  // the samples reach the first slot of a line
}

// ---- Running on from 0xFFFF ----

// High RAM holds LD A,n at 0xFFFD and IE (0xFA, LD A,(nn)) at 0xFFFF, whose nn is the
// ROM's first two bytes; execution goes on at 0x0002 with a CALL whose return address is
// 0x0005, and the ROM's first bytes are changed from outside before a second run.
TEST_F(RunLoopTest, ExecutionRunsOnFrom0xFFFFInto0x0000) {
    CartBuilder cart;
    cart.At(0x0000).Bytes({0x34, 0xC2});                   // nn = 0xC234
    cart.Op16(0xCD, 0x0200);                               // 0x0002: CALL 0x0200
    cart.At(0x0200).Bytes({0xD1, 0xEA, 0x00, 0xC3});       // POP DE; LD (0xC300),A
    cart.Bytes({0x18, 0xFE});                              // JR -2
    cart.At(0x150).Bytes({0x3E, 0x5A, 0xEA, 0x34, 0xC2});  // LD A,0x5A; LD (0xC234),A
    cart.Bytes({0x3E, 0x77, 0xEA, 0x35, 0xC2});            // LD A,0x77; LD (0xC235),A
    cart.Bytes({0x3E, 0x3E, 0xE0, 0xFD});                  // LDH (0xFD),A: LD A,n
    cart.Bytes({0x3E, 0x11, 0xE0, 0xFE});                  // LDH (0xFE),A: n = 0x11
    cart.Bytes({0x3E, 0xFA, 0xE0, 0xFF});                  // LDH (IE),A: LD A,(nn)
    cart.Op16(0xC3, 0xFFFD);                               // JP 0xFFFD

    auto run = RunCart(cart);
    ASSERT_EQ(run->result, 1);
    EXPECT_EQ(run->Mem(0xC300), 0x5A);
    EXPECT_EQ(g_regs.DE.w, 0x0005);
    EXPECT_EQ(g_regs.SP, 0xF000);
    EXPECT_EQ(g_regs.PC, 0x0204);  // the JR -2

    // The same program, with nn read as 0xC235 after a change of the ROM's first byte.
    run->machine->m_pMem[0x0000] = 0x35;
    g_regs.PC = 0xFFFD;
    run->view.m_count = 0;
    run->machine->m_running = 1;
    run->machine->RunLoop();
    EXPECT_EQ(run->Mem(0xC300), 0x77);
    EXPECT_EQ(g_regs.DE.w, 0x0005);
    EXPECT_EQ(g_regs.PC, 0x0204);  // the JR -2
}

// ---- Start and stop ----

TEST_F(RunLoopTest, ClearedRunFlagMakesLoadAndRunReturnWithoutExecuting) {
    struct Case {
        const char* name;
        u8 type;
        u8 running;
        int result;
    };
    const Case cases[] = {{"valid image, flag cleared", 0, 0, 1},
                          {"rejected image, flag cleared", 4, 0, 0},
                          {"rejected image, flag set", 4, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CartBuilder cart;
        cart.Type(c.type).Bytes({0x3E, 0x5A, 0xEA, 0x00, 0xC0});  // LD A,0x5A; LD (0xC000),A
        cart.WriteTo("cart.gb");
        CScreenWnd screen;
        screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
        CMachine machine(&screen, "cart.gb");
        machine.m_running = c.running;
        g_regs.PC = 0x1234;
        ASSERT_EQ(machine.LoadAndRun(), c.result);
        if (c.result == 1) {
            EXPECT_EQ(g_regs.PC, 0x0100);  // reset, and not one instruction
            EXPECT_EQ(machine.m_pMem[0xC000], 0);
            EXPECT_EQ(machine.m_pMem[io::DIV], 0);
        } else {
            EXPECT_EQ(g_regs.PC, 0x1234);  // no reset either
        }
        EXPECT_EQ(screen.PresentedFrames(), 0u);
    }
}

TEST_F(RunLoopTest, ResetSetsRegistersAndIoAndKeepsTheGeneralRegisters) {
    g_regs.AF.w = 0x1122;
    g_regs.BC.w = 0x3344;
    g_regs.DE.w = 0x5566;
    g_regs.HL.w = 0x7788;
    g_regs.PC = 0xABCD;
    g_regs.SP = 0x1234;
    g_regs.IFF = 1;
    CartBuilder cart;
    cart.At(0x4000, 1).Bytes({0xB1, 0xB2});
    LoadedMachine loaded(cart);
    ASSERT_TRUE(loaded.Loaded());
    CMachine& m = loaded.M();

    EXPECT_EQ(g_regs.PC, 0x0100);
    EXPECT_EQ(g_regs.SP, 0xF000);
    EXPECT_EQ(g_regs.IFF, 0);
    EXPECT_EQ(g_regs.AF.w, 0x1122);
    EXPECT_EQ(g_regs.BC.w, 0x3344);
    EXPECT_EQ(g_regs.DE.w, 0x5566);
    EXPECT_EQ(g_regs.HL.w, 0x7788);

    // Above the ROM banks every byte is 0 except the registers the reset sets.
    const std::pair<u16, u8> registers[] = {{io::IF, 0xE0},  {io::LCDC, 0x81}, {io::LYC, 0xFF},  {io::TAC, 0xF8},
                                            {io::BGP, 0xE4}, {io::OBP0, 0xE4}, {io::OBP1, 0xE4}, {io::IE, 0xE0}};
    for (u32 a = 0x8000; a < 0x10000; ++a) {
        u8 expected = 0;
        for (const auto& [address, value] : registers)
            if (address == a) expected = value;
        ASSERT_EQ(m.m_pMem[a], expected) << std::hex << "address 0x" << a;
    }
    EXPECT_EQ(loaded.Mem(0x4000), 0xB1);  // ROM bank 1 mapped
    EXPECT_EQ(loaded.Mem(0x4001), 0xB2);
    EXPECT_EQ(m.m_romBank, 1);
    EXPECT_EQ(m.m_ramBank, 0);
    EXPECT_EQ(m.m_linePeriod, 64);
    EXPECT_EQ(m.m_timerPeriod, 64u);
    EXPECT_EQ(m.m_pFetch, m.m_pMem);
    EXPECT_EQ(m.m_pTileData, m.m_pMem + 0x8800);
    EXPECT_EQ(m.m_pBgMap, m.m_pMem + 0x9800);
    EXPECT_EQ(m.m_pWinMap, m.m_pMem + 0x9800);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.m_bgpShades[i], i);
        EXPECT_EQ(m.m_obp0Shades[i], i);
        EXPECT_EQ(m.m_obp1Shades[i], i);
        EXPECT_EQ(m.m_bgpColours[i], 12 + i);
        EXPECT_EQ(m.m_obp0Colours[i], 12 + i);
        EXPECT_EQ(m.m_obp1Colours[i], 12 + i);
    }
    // Set directly, not through the BGP write: the match keeps its construction values.
    EXPECT_EQ(m.m_bgpCode, 0u);
    EXPECT_EQ(m.m_bgpIsKnown, 0u);
    EXPECT_EQ(m.m_bgpKnownIndex, 0u);
}

struct MaskCase {
    u8 romCode, ramCode, romMask, ramMask;
};
// Its name in test output (gtest prints the bytes of a structure otherwise).
void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << "ROM code " << static_cast<int>(c.romCode) << ", RAM code " << static_cast<int>(c.ramCode);
}

class ResetBankMasks : public RunLoopTest, public testing::WithParamInterface<MaskCase> {};

TEST_P(ResetBankMasks, MaskIsTheNextPowerOfTwoLessOne) {
    const MaskCase& c = GetParam();
    CartBuilder cart;
    cart.Type(2).RomSizeCode(c.romCode).RamSizeCode(c.ramCode);
    LoadedMachine loaded(cart);
    ASSERT_TRUE(loaded.Loaded());
    EXPECT_EQ(loaded.M().m_romBankMask, c.romMask);
    EXPECT_EQ(loaded.M().m_ramBankMask, c.ramMask);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResetBankMasks,
                         testing::Values(MaskCase{0, 0, 3, 0}, MaskCase{1, 1, 7, 3}, MaskCase{2, 2, 15, 15},
                                         MaskCase{3, 3, 31, 63}, MaskCase{4, 4, 63, 255}, MaskCase{5, 0, 127, 0},
                                         MaskCase{6, 1, 255, 3}, MaskCase{7, 0, 255, 0}));

TEST_F(RunLoopTest, ResetMapsRamBank0AfterTheBatteryRamIsRead) {
    std::vector<u8> saved(8192);
    for (std::size_t i = 0; i < saved.size(); ++i) saved[i] = static_cast<u8>(i * 13 + 5);
    test::WriteBinaryFile("cart.sav", saved);
    CartBuilder cart;
    cart.Type(3).RamSizeCode(1);
    LoadedMachine loaded(cart);
    ASSERT_TRUE(loaded.Loaded());
    for (u32 i = 0; i < saved.size(); ++i) ASSERT_EQ(loaded.Mem(static_cast<u16>(0xA000 + i)), saved[i]) << i;
}

TEST_F(RunLoopTest, SecondRunKeepsTheGeneralRegistersAndTheTickCounters) {
    CartBuilder first;
    first.Bytes({0x3E, 0x04, 0xE0, 0x07});         // LD A,4; LDH (TAC),A: the timer on, 64 ticks per step
    first.Op16(0x01, 0xF1A5).Bytes({0xC5, 0xF1});  // LD BC,0xF1A5; PUSH BC; POP AF
    first.Op16(0x01, 0x1234).Op16(0x11, 0x5678).Op16(0x21, 0x9ABC);
    first.Bytes({0x18, 0xFE});
    auto run1 = RunCart(first, 1, 3);
    ASSERT_EQ(run1->result, 1);
    // Stopped at tick 145: TIMA stepped at ticks 1, 65 and 129, then 16 ticks of 64 ran.
    EXPECT_EQ(run1->Mem(io::TIMA), 3);
    EXPECT_EQ(g_timerCountdown, 48);
    EXPECT_EQ(g_frameSkipCountdown, 3);
    EXPECT_EQ(g_frameCounter, 1);
    run1.reset();

    CartBuilder second;
    second.Bytes({0x18, 0xFE});
    auto run2 = RunCart(second, 1, 0);
    ASSERT_EQ(run2->result, 1);
    EXPECT_EQ(g_regs.AF.w, 0xF1A5);
    EXPECT_EQ(g_regs.BC.w, 0x1234);
    EXPECT_EQ(g_regs.DE.w, 0x5678);
    EXPECT_EQ(g_regs.HL.w, 0x9ABC);
    // The skip countdown of 3 left by the first run: three frames skipped, the fourth
    // presented at tick 145 + 3 * 154 = 607.
    EXPECT_EQ(run2->Mem(io::LY), 145);
    EXPECT_EQ(run2->Mem(io::DIV), 607 % 256);
    EXPECT_EQ(g_frameCounter, 2);
    EXPECT_EQ(g_frameSkipCountdown, 0);
    EXPECT_EQ(g_timerCountdown, 48);  // the second run's timer is off
}

// ---- The frame observer ----

// Records every call and stops the machine at the given one.
class FrameLog : public IFrameObserver {
public:
    struct Call {
        u8 ly, div;
        u16 pc;
        bool presented;
    };
    explicit FrameLog(int stopAt) : m_stopAt(stopAt) {}
    void RunStarting(CMachine&) override { m_startPc = g_regs.PC; }
    void FrameEnded(CMachine& machine, bool presented) override {
        m_calls.push_back({machine.m_pMem[io::LY], machine.m_pMem[io::DIV], g_regs.PC, presented});
        if (static_cast<int>(m_calls.size()) == m_stopAt) machine.m_running = 0;
    }
    std::vector<Call> m_calls;
    int m_stopAt;
    int m_startPc = -1;
};

TEST_F(RunLoopTest, FrameObserverIsToldOncePerFrameAfterTheVerticalBlankEntry) {
    CartBuilder cart;
    cart.At(0x40).Bytes({0xFB, 0xD9});                     // EI; RETI
    cart.At(0x150).Bytes({0x3E, 0x01, 0xE0, 0xFF, 0xFB});  // vertical blank enabled; EI
    cart.Label("spin").Jr(0x18, "spin");
    cart.WriteTo("cart.gb");
    CScreenWnd screen;
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    CMachine machine(&screen, "cart.gb");
    machine.m_refreshRate = 1;  // every other frame shown
    FrameLog log(5);
    machine.SetFrameObserver(&log);
    ASSERT_EQ(machine.LoadAndRun(), 1);

    EXPECT_EQ(log.m_startPc, 0x100);  // told after the reset, before the first instruction
    ASSERT_EQ(log.m_calls.size(), 5u);
    for (std::size_t k = 0; k < log.m_calls.size(); ++k) {
        SCOPED_TRACE(k);
        const FrameLog::Call& call = log.m_calls[k];
        EXPECT_EQ(call.ly, 145);
        EXPECT_EQ(call.div, static_cast<u8>(145 + 154 * k));  // one call per 154 line ticks
        EXPECT_EQ(call.pc, 0x40);                             // the entry is made before the call
        EXPECT_EQ(call.presented, k % 2 == 0);
    }
    // The stop in the fifth call came before the handler's first instruction.
    EXPECT_EQ(g_regs.PC, 0x40);
    EXPECT_EQ(screen.PresentedFrames(), 3u);
}

}  // namespace
