// Loads, stack and control flow: every addressing form, the wrap-arounds at 0xFFFF and
// 0x0000, stack order, conditional forms taken and not taken, and stores that the write
// path ignores, redirects or takes as bank numbers. None of these changes F (POP AF
// loads it), which the baseline F of each case shows.
#include <gtest/gtest.h>

#include "tests/cpu/cpu_harness.h"

namespace cputest {
namespace {

using LoadTest = CpuTest;

TEST_F(LoadTest, EightBitLoads) {
    Run({
        // LD r,n: the destination field is bits 5-3; (HL) stores at HL.
        {"LD B,n", {0x06, 0x9C}, {}, {}, {.bc = 0x9C33}, 0xC002, {}},
        {"LD C,n", {0x0E, 0x9C}, {}, {}, {.bc = 0x229C}, 0xC002, {}},
        {"LD D,n", {0x16, 0x9C}, {}, {}, {.de = 0x9C55}, 0xC002, {}},
        {"LD E,n", {0x1E, 0x9C}, {}, {}, {.de = 0x449C}, 0xC002, {}},
        {"LD H,n", {0x26, 0x9C}, {}, {}, {.hl = 0x9C80}, 0xC002, {}},
        {"LD L,n", {0x2E, 0x9C}, {}, {}, {.hl = 0xC89C}, 0xC002, {}},
        {"LD (HL),n", {0x36, 0x9C}, {}, {}, {}, 0xC002, {{0xC880, 0x9C}}},
        {"LD A,n", {0x3E, 0x9C}, {}, {}, {.af = 0x9C00}, 0xC002, {}},

        {"LD (BC),A", {0x02}, {.af = 0x77FF, .bc = 0xC123}, {}, {.af = 0x77FF, .bc = 0xC123}, 0xC001, {{0xC123, 0x77}}},
        {"LD (DE),A", {0x12}, {.af = 0x77FF, .de = 0xD234}, {}, {.af = 0x77FF, .de = 0xD234}, 0xC001, {{0xD234, 0x77}}},
        {"LD A,(BC)", {0x0A}, {.bc = 0xC321}, {{0xC321, 0x66}}, {.af = 0x6600, .bc = 0xC321}, 0xC001, {}},
        {"LD A,(DE)", {0x1A}, {.de = 0xD432}, {{0xD432, 0x5F}}, {.af = 0x5F00, .de = 0xD432}, 0xC001, {}},

        // The store or read uses HL as it was on entry; HL wraps both ways.
        {"LD (HL+),A", {0x22}, {}, {}, {.hl = 0xC881}, 0xC001, {{0xC880, 0x5A}}},
        {"LD (HL-),A", {0x32}, {}, {}, {.hl = 0xC87F}, 0xC001, {{0xC880, 0x5A}}},
        {"LD (HL+),A at 0xFFFF stores IE with bits 5-7 set",
         {0x22},
         {.af = 0x1200, .hl = 0xFFFF},
         {},
         {.af = 0x1200, .hl = 0x0000},
         0xC001,
         {{0xFFFF, 0xF2}}},
        {"LD (HL-),A at 0x0000 is dropped by the write path", {0x32}, {.hl = 0x0000}, {}, {.hl = 0xFFFF}, 0xC001, {}},
        {"LD A,(HL+)", {0x2A}, {}, {{0xC880, 0x3C}}, {.af = 0x3C00, .hl = 0xC881}, 0xC001, {}},
        {"LD A,(HL-)", {0x3A}, {}, {{0xC880, 0x3C}}, {.af = 0x3C00, .hl = 0xC87F}, 0xC001, {}},
        {"LD A,(HL+) at 0xFFFF", {0x2A}, {.hl = 0xFFFF}, {{0xFFFF, 0x81}}, {.af = 0x8100, .hl = 0x0000}, 0xC001, {}},

        {"LDH (n),A", {0xE0, 0x80}, {}, {}, {}, 0xC002, {{0xFF80, 0x5A}}},
        {"LDH (0xFF),A stores IE with bits 5-7 set",
         {0xE0, 0xFF},
         {.af = 0x0500},
         {},
         {.af = 0x0500},
         0xC002,
         {{0xFFFF, 0xE5}}},
        {"LDH A,(n) reads LY as stored", {0xF0, 0x44}, {}, {{0xFF44, 0x91}}, {.af = 0x9100}, 0xC002, {}},
        {"LD (C),A", {0xE2}, {.bc = 0x2280}, {}, {.bc = 0x2280}, 0xC001, {{0xFF80, 0x5A}}},
        {"LD A,(C) with C = 0 reads P1 and leaves it",
         {0xF2},
         {.bc = 0x2200},
         {{0xFF00, 0xCE}},
         {.af = 0xCE00, .bc = 0x2200},
         0xC001,
         {}},
        {"LD (nn),A", {0xEA, 0x34, 0xD2}, {}, {}, {}, 0xC003, {{0xD234, 0x5A}}},
        {"LD A,(nn)", {0xFA, 0x21, 0xC3}, {}, {{0xC321, 0x44}}, {.af = 0x4400}, 0xC003, {}},
        {"LD (nn),A to ROM is dropped", {0xEA, 0x00, 0x10}, {}, {}, {}, 0xC003, {}},

        // Immediate operands read at 0xFFFF leave PC at 0x0000.
        {"LD A,n with n at 0xFFFF", {0x3E, 0x6B}, {}, {}, {.af = 0x6B00}, 0x0000, {}, 0xFFFE},
    });
}

TEST_F(LoadTest, SixteenBitLoads) {
    Run({
        {"LD BC,nn", {0x01, 0x34, 0x12}, {}, {}, {.bc = 0x1234}, 0xC003, {}},
        {"LD DE,nn", {0x11, 0x34, 0x12}, {}, {}, {.de = 0x1234}, 0xC003, {}},
        {"LD HL,nn", {0x21, 0x34, 0x12}, {}, {}, {.hl = 0x1234}, 0xC003, {}},
        {"LD SP,nn", {0x31, 0x34, 0x12}, {}, {}, {.sp = 0x1234}, 0xC003, {}},
        {"LD BC,nn with the opcode at 0xFFFF reads 0x0000 and 0x0001",
         {0x01, 0x34, 0x12},
         {},
         {},
         {.bc = 0x1234},
         0x0002,
         {},
         0xFFFF},
        {"LD DE,nn with the operand at 0xFFFF and 0x0000",
         {0x11, 0x34, 0x12},
         {},
         {},
         {.de = 0x1234},
         0x0001,
         {},
         0xFFFE},

        {"LD (nn),SP: low byte first",
         {0x08, 0x00, 0xD1},
         {.sp = 0xBEEF},
         {},
         {.sp = 0xBEEF},
         0xC003,
         {{0xD100, 0xEF}, {0xD101, 0xBE}}},
        // Low byte to IE (bits 5-7 set by the write path), high byte to 0x0000 (ROM, dropped).
        {"LD (nn),SP with nn = 0xFFFF",
         {0x08, 0xFF, 0xFF},
         {.sp = 0x1234},
         {},
         {.sp = 0x1234},
         0xC003,
         {{0xFFFF, 0xF4}}},

        {"LD HL,SP+e across 0xFFFF, F kept",
         {0xF8, 0x08},
         {.af = 0x5A00, .sp = 0xFFF8},
         {},
         {.af = 0x5A00, .hl = 0x0000, .sp = 0xFFF8},
         0xC002,
         {}},
        {"LD HL,SP+e with e negative",
         {0xF8, 0x80},
         {.af = 0x5AFF, .sp = 0x1000},
         {},
         {.af = 0x5AFF, .hl = 0x0F80, .sp = 0x1000},
         0xC002,
         {}},
        {"LD HL,SP+e carrying out of bits 3 and 7",
         {0xF8, 0x01},
         {.sp = 0x00FF},
         {},
         {.hl = 0x0100, .sp = 0x00FF},
         0xC002,
         {}},
        {"LD SP,HL", {0xF9}, {.hl = 0x1234}, {}, {.hl = 0x1234, .sp = 0x1234}, 0xC001, {}},
    });
}

TEST_F(LoadTest, PushAndPop) {
    Run({
        // High register to the higher address.
        {"PUSH BC", {0xC5}, {.bc = 0x1234}, {}, {.bc = 0x1234, .sp = 0xCFFE}, 0xC001, {{0xCFFF, 0x12}, {0xCFFE, 0x34}}},
        {"PUSH DE", {0xD5}, {.de = 0x1234}, {}, {.de = 0x1234, .sp = 0xCFFE}, 0xC001, {{0xCFFF, 0x12}, {0xCFFE, 0x34}}},
        {"PUSH HL", {0xE5}, {.hl = 0x1234}, {}, {.hl = 0x1234, .sp = 0xCFFE}, 0xC001, {{0xCFFF, 0x12}, {0xCFFE, 0x34}}},
        {"PUSH AF stores F 0xC1 at the lower address",
         {0xF5},
         {.af = 0x7FC1},
         {},
         {.af = 0x7FC1, .sp = 0xCFFE},
         0xC001,
         {{0xCFFF, 0x7F}, {0xCFFE, 0xC1}}},

        {"POP BC", {0xC1}, {}, {{0xD000, 0x34}, {0xD001, 0x12}}, {.bc = 0x1234, .sp = 0xD002}, 0xC001, {}},
        {"POP DE", {0xD1}, {}, {{0xD000, 0x34}, {0xD001, 0x12}}, {.de = 0x1234, .sp = 0xD002}, 0xC001, {}},
        {"POP HL", {0xE1}, {}, {{0xD000, 0x34}, {0xD001, 0x12}}, {.hl = 0x1234, .sp = 0xD002}, 0xC001, {}},
        {"POP AF loads all eight bits of F",
         {0xF1},
         {},
         {{0xD000, 0xFF}, {0xD001, 0x3C}},
         {.af = 0x3CFF, .sp = 0xD002},
         0xC001,
         {}},

        // High byte to 0xFFFF (IE, bits 5-7 set), low byte to 0xFFFE.
        {"PUSH with SP = 0x0000",
         {0xC5},
         {.bc = 0x1234, .sp = 0x0000},
         {},
         {.bc = 0x1234, .sp = 0xFFFE},
         0xC001,
         {{0xFFFF, 0xF2}, {0xFFFE, 0x34}}},
        {"POP with SP = 0xFFFF reads 0xFFFF then 0x0000",
         {0xD1},
         {.sp = 0xFFFF},
         {{0xFFFF, 0xCD}, {0x0000, 0xAB}},
         {.de = 0xABCD, .sp = 0x0001},
         0xC001,
         {}},
        {"PUSH into ROM stores nothing and still moves SP", {0xE5}, {.sp = 0x8000}, {}, {.sp = 0x7FFE}, 0xC001, {}},
        {"PUSH with one byte in video RAM, one in ROM",
         {0xC5},
         {.bc = 0x1234, .sp = 0x8001},
         {},
         {.bc = 0x1234, .sp = 0x7FFF},
         0xC001,
         {{0x8000, 0x12}}},
        // The high byte goes to P1, which keeps only the select bits written (0x30 | 0xCF).
        {"PUSH with the high byte on P1",
         {0xC5},
         {.bc = 0x3012, .sp = 0xFF01},
         {{0xFF00, 0x00}},
         {.bc = 0x3012, .sp = 0xFEFF},
         0xC001,
         {{0xFF00, 0xFF}, {0xFEFF, 0x12}}},

        {"EX (SP),HL",
         {0xE3},
         {.hl = 0xABCD},
         {{0xD000, 0x34}, {0xD001, 0x12}},
         {.hl = 0x1234},
         0xC001,
         {{0xD000, 0xCD}, {0xD001, 0xAB}}},
        // L goes to 0xFFFF (IE), H to 0x0000 (dropped); SP stays.
        {"EX (SP),HL with SP = 0xFFFF",
         {0xE3},
         {.hl = 0x1234, .sp = 0xFFFF},
         {{0xFFFF, 0xE5}, {0x0000, 0x77}},
         {.hl = 0x77E5, .sp = 0xFFFF},
         0xC001,
         {{0xFFFF, 0xF4}}},
    });
}

TEST_F(LoadTest, StackIsLastInFirstOut) {
    Place(kCode, {0xC5, 0xD5, 0xE1, 0xF1});  // PUSH BC; PUSH DE; POP HL; POP AF
    SetRegs({.af = 0x0000, .bc = 0x1122, .de = 0x3344, .hl = 0x0000});
    Steps(4);
    ExpectRegs({.af = 0x1122, .bc = 0x1122, .de = 0x3344, .hl = 0x3344});
    EXPECT_EQ(Hex(Mem(0xCFFC)), "44");  // DE below BC
    EXPECT_EQ(Hex(Mem(0xCFFE)), "22");
}

TEST_F(LoadTest, Jumps) {
    Run({
        {"JP nn", {0xC3, 0x34, 0xD2}, {}, {}, {}, 0xD234, {}},
        {"JP (HL)", {0xE9}, {.hl = 0xD321}, {}, {.hl = 0xD321}, 0xD321, {}},
        // Relative to the address after the two bytes.
        {"JR -2 jumps to itself", {0x18, 0xFE}, {}, {}, {}, 0xC000, {}},
        {"JR 0 goes on with the next instruction", {0x18, 0x00}, {}, {}, {}, 0xC002, {}},
        {"JR +127", {0x18, 0x7F}, {}, {}, {}, 0xC081, {}},
        {"JR -128", {0x18, 0x80}, {}, {}, {}, 0xBF82, {}},
        {"JR across 0xFFFF", {0x18, 0x02}, {}, {}, {}, 0x0002, {}, 0xFFFE},
        {"JR back across 0x0000", {0x18, 0x80}, {}, {}, {}, 0xFF92, {}, 0x0010},
    });
}

TEST_F(LoadTest, CallsRestartsAndReturns) {
    Run({
        // The return address is the one after the instruction, high byte at the higher address.
        {"CALL nn", {0xCD, 0x34, 0xD2}, {}, {}, {.sp = 0xCFFE}, 0xD234, {{0xCFFF, 0xC0}, {0xCFFE, 0x03}}},
        {"CALL nn whose return address wraps to 0x0000",
         {0xCD, 0x34, 0xD2},
         {},
         {{0xCFFF, 0xAA}, {0xCFFE, 0xAA}},
         {.sp = 0xCFFE},
         0xD234,
         {{0xCFFF, 0x00}, {0xCFFE, 0x00}},
         0xFFFD},
        {"RET", {0xC9}, {}, {{0xD000, 0x21}, {0xD001, 0xC3}}, {.sp = 0xD002}, 0xC321, {}},
        {"RET leaves IFF",
         {0xC9},
         {.iff = 0x00},
         {{0xD000, 0x21}, {0xD001, 0xC3}},
         {.sp = 0xD002, .iff = 0x00},
         0xC321,
         {}},
        {"RETI sets IFF bit 0",
         {0xD9},
         {.iff = 0x00},
         {{0xD000, 0x21}, {0xD001, 0xC3}},
         {.sp = 0xD002, .iff = 0x01},
         0xC321,
         {}},
        {"RETI keeps the other IFF bits",
         {0xD9},
         {.iff = 0xFE},
         {{0xD000, 0x21}, {0xD001, 0xC3}},
         {.sp = 0xD002, .iff = 0xFF},
         0xC321,
         {}},
        // Both return-address stores through the write path: 0xC0 to IE becomes 0xE0.
        {"RST with SP = 0x0000", {0xFF}, {.sp = 0x0000}, {}, {.sp = 0xFFFE}, 0x0038, {{0xFFFF, 0xE0}, {0xFFFE, 0x01}}},
    });

    const struct {
        u8 opcode;
        u16 target;
    } restarts[] = {{0xC7, 0x00}, {0xCF, 0x08}, {0xD7, 0x10}, {0xDF, 0x18},
                    {0xE7, 0x20}, {0xEF, 0x28}, {0xF7, 0x30}, {0xFF, 0x38}};
    for (const auto& r : restarts)
        Run({"RST " + Hex(r.target), {r.opcode}, {}, {}, {.sp = 0xCFFE}, r.target, {{0xCFFF, 0xC0}, {0xCFFE, 0x01}}});
}

TEST_F(LoadTest, ConditionalFormsTakenAndNotTaken) {
    // Each condition with an F that makes it hold and one that makes it fail; the other
    // bits of F are the opposite of the tested one, so no other flag decides.
    const struct {
        const char* name;
        u8 jr, jp, call, ret;
        u8 holds, fails;
    } conditions[] = {
        {"NZ", 0x20, 0xC2, 0xC4, 0xC0, 0xBF, 0x40},
        {"Z", 0x28, 0xCA, 0xCC, 0xC8, 0x40, 0xBF},
        {"NC", 0x30, 0xD2, 0xD4, 0xD0, 0xFE, 0x01},
        {"C", 0x38, 0xDA, 0xDC, 0xD8, 0x01, 0xFE},
    };
    const std::vector<MemByte> stacked = {{0xD000, 0x21}, {0xD001, 0xC3}};
    for (const auto& c : conditions) {
        const std::string cc = c.name;
        const u16 yes = static_cast<u16>(c.holds), no = static_cast<u16>(c.fails);
        Run({
            {"JR " + cc + " taken", {c.jr, 0x10}, {.af = yes}, {}, {.af = yes}, 0xC012, {}},
            {"JR " + cc + " not taken", {c.jr, 0x10}, {.af = no}, {}, {.af = no}, 0xC002, {}},
            {"JP " + cc + " taken", {c.jp, 0x34, 0xD2}, {.af = yes}, {}, {.af = yes}, 0xD234, {}},
            {"JP " + cc + " not taken", {c.jp, 0x34, 0xD2}, {.af = no}, {}, {.af = no}, 0xC003, {}},
            {"CALL " + cc + " taken",
             {c.call, 0x34, 0xD2},
             {.af = yes},
             {},
             {.af = yes, .sp = 0xCFFE},
             0xD234,
             {{0xCFFF, 0xC0}, {0xCFFE, 0x03}}},
            {"CALL " + cc + " not taken", {c.call, 0x34, 0xD2}, {.af = no}, {}, {.af = no}, 0xC003, {}},
            {"RET " + cc + " taken", {c.ret}, {.af = yes}, stacked, {.af = yes, .sp = 0xD002}, 0xC321, {}},
            {"RET " + cc + " not taken", {c.ret}, {.af = no}, stacked, {.af = no}, 0xC001, {}},
        });
    }
    // S is no condition: with only S set, NZ and NC hold.
    Run({"JP NZ with only S set", {0xC2, 0x34, 0xD2}, {.af = 0x0080}, {}, {.af = 0x0080}, 0xD234, {}});
    Run({"JP NC with only S set", {0xD2, 0x34, 0xD2}, {.af = 0x0080}, {}, {.af = 0x0080}, 0xD234, {}});
}

TEST_F(LoadTest, InterruptControlAndNop) {
    Run({
        {"DI clears bit 0 only", {0xF3}, {.iff = 0xFF}, {}, {.iff = 0xFE}, 0xC001, {}},
        {"DI with interrupts enabled", {0xF3}, {.iff = 0x01}, {}, {.iff = 0x00}, 0xC001, {}},
        {"EI", {0xFB}, {.iff = 0x00}, {}, {.iff = 0x01}, 0xC001, {}},
        {"EI keeps the other bits", {0xFB}, {.iff = 0xFE}, {}, {.iff = 0xFF}, 0xC001, {}},
        {"NOP", {0x00}, {.af = 0x5AFF, .iff = 0x01}, {}, {.af = 0x5AFF, .iff = 0x01}, 0xC001, {}},
    });
}

// A call and its return in a cartridge program, with labels.
TEST(LoadProgramTest, CallAndReturnInTheCartridge) {
    test::ScratchDir dir;
    test::CartBuilder cart;
    cart.At(0x0150).Abs(0xCD, "sub").Bytes({0x06, 0x42});    // CALL sub; LD B,0x42
    cart.At(0x0200).Label("sub").Bytes({0x0E, 0x17, 0xC9});  // LD C,0x17; RET
    test::LoadedMachine machine(cart);
    ASSERT_TRUE(machine.Loaded());
    g_regs.BC.w = 0;

    machine.Steps(2);  // NOP; JP 0x0150
    machine.Step();    // CALL
    EXPECT_EQ(Hex(g_regs.PC, 4), "0200");
    EXPECT_EQ(Hex(g_regs.SP, 4), "EFFE");
    EXPECT_EQ(Hex(machine.Mem(0xEFFF)), "01");
    EXPECT_EQ(Hex(machine.Mem(0xEFFE)), "53");
    machine.Steps(3);  // LD C; RET; LD B
    EXPECT_EQ(Hex(g_regs.BC.w, 4), "4217");
    EXPECT_EQ(Hex(g_regs.SP, 4), "F000");
    EXPECT_EQ(Hex(g_regs.PC, 4), "0155");
}

// Stores into the cartridge's ROM range on a cartridge of four banks.
class BankStoreTest : public CpuTest {
protected:
    BankStoreTest() : CpuTest(Cart()) {}
    static test::CartBuilder Cart() {
        test::CartBuilder cart = FourBankCart();
        cart.At(0x2000).Byte(0x5C).At(0x3FFF).Byte(0x6D).At(0x1000).Byte(0x7E).At(0x7000, 1).Byte(0x8F);
        return cart;
    }
    void SelectBank1() { M().WriteByte(0x2000, 1); }
};

TEST_F(BankStoreTest, StoresTo0x2000Through0x3FFFSelectTheRomBankAndAreNotStored) {
    const struct {
        const char* name;
        std::vector<u8> code;
        Regs regs;
        u16 address;
        u8 bank;
    } cases[] = {
        {"LD (HL),n", {0x36, 0x02}, {.hl = 0x2000}, 0x2000, 2},
        {"LD (HL),B", {0x70}, {.bc = 0x0300, .hl = 0x2000}, 0x2000, 3},
        {"LD (BC),A", {0x02}, {.af = 0x0300, .bc = 0x3FFF}, 0x3FFF, 3},
        {"LD (DE),A selects bank 0", {0x12}, {.af = 0x0000, .de = 0x3FFF}, 0x3FFF, 0},
        {"LD (nn),A", {0xEA, 0x00, 0x20}, {.af = 0x0200}, 0x2000, 2},
        {"LD (HL+),A selects bank 6, which has no block", {0x22}, {.af = 0x0600, .hl = 0x2000}, 0x2000, 6},
        {"LD (HL),A ignored below 0x2000", {0x77}, {.af = 0x0200, .hl = 0x1000}, 0x1000, 1},
        {"LD (nn),A ignored at 0x7000", {0xEA, 0x00, 0x70}, {.af = 0x0200}, 0x7000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectBank1();
        const u8 old = Mem(c.address);
        Place(kCode, c.code);
        SetRegs(c.regs);
        Step();
        EXPECT_EQ(Hex(Mem(c.address)), Hex(old)) << "the byte is not stored";
        EXPECT_EQ(M().m_romBank, c.bank);
    }
    // Bank 0 shows bank 0's bytes in the window; a bank without a block shows 0xFF.
    SelectBank1();
    Place(kCode, {0x36, 0x00});  // LD (HL),0 with HL = 0x2000
    SetRegs({.hl = 0x2000});
    Step();
    EXPECT_EQ(Hex(Mem(0x4000)), "B0");
    Place(kCode, {0x36, 0x06});
    SetRegs({.hl = 0x2000});
    Step();
    EXPECT_EQ(Hex(Mem(0x4000)), "FF");
    Place(kCode, {0x36, 0x03});
    SetRegs({.hl = 0x2000});
    Step();
    EXPECT_EQ(Hex(Mem(0x4000)), "B3");
}

TEST_F(BankStoreTest, ExchangeReadsTheHighByteAfterStoringTheLowOne) {
    // SP = 0x3FFF: storing L selects bank 2 before the byte at 0x4000 is read for H.
    SelectBank1();
    Place(kCode, {0xE3});
    SetRegs({.hl = 0x0002, .sp = 0x3FFF});
    Step();
    EXPECT_EQ(Hex(g_regs.HL.w, 4), "B26D");
    EXPECT_EQ(Hex(g_regs.SP, 4), "3FFF");
    EXPECT_EQ(M().m_romBank, 2);
}

TEST_F(BankStoreTest, PushIntoTheBankSelectRangeSwitchesBanks) {
    // The high byte goes to 0x2001 (bank 3), then the low byte to 0x2000 (bank 2).
    SelectBank1();
    Place(kCode, {0xC5});
    SetRegs({.bc = 0x0302, .sp = 0x2002});
    Step();
    EXPECT_EQ(Hex(g_regs.SP, 4), "2000");
    EXPECT_EQ(M().m_romBank, 2);
    EXPECT_EQ(Hex(Mem(0x2000)), "5C");
    EXPECT_EQ(Hex(Mem(0x4000)), "B2");
}

}  // namespace
}  // namespace cputest
