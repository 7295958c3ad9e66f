// The register file's two views, the flag layout as programs see it, and the dispatch
// tables: the ten opcodes without an instruction, the 0xED pairs, and the 246 entries
// that are instructions.
#include <gtest/gtest.h>

#include <set>

#include "tests/cpu/cpu_harness.h"

namespace cputest {
namespace {

using RegisterFileTest = CpuTest;
using DispatchTest = CpuTest;

const std::set<int> kUnrecognized = {0x10, 0xD3, 0xDB, 0xDD, 0xE4, 0xEB, 0xEC, 0xF4, 0xFC, 0xFD};

std::string Report(u16 address) {
    char text[64];
    std::snprintf(text, sizeof text, "Unrecognized instruction at PC=%x\n", address);
    return text;
}

TEST_F(RegisterFileTest, PairsAndTheirByteRegistersAreOneStorage) {
    const struct {
        const char* name;
        u8 opcode;
        RegPair* pair;
    } pairs[] = {{"BC", 0x01, &g_regs.BC}, {"DE", 0x11, &g_regs.DE}, {"HL", 0x21, &g_regs.HL}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.name);
        Place(kCode, {p.opcode, 0x34, 0x12});
        Step();
        EXPECT_EQ(Hex(p.pair->hi), "12");
        EXPECT_EQ(Hex(p.pair->lo), "34");
        p.pair->lo = 0xCD;  // a byte register changes the pair's value
        EXPECT_EQ(Hex(p.pair->w, 4), "12CD");
    }

    Place(kCode, {0x0C});  // INC C from 0xFF: C wraps, B stays
    SetRegs({.bc = 0x12FF});
    Step();
    EXPECT_EQ(Hex(g_regs.BC.w, 4), "1200");

    Place(kCode, {0x03});  // INC BC from 0x12FF carries into B
    SetRegs({.bc = 0x12FF});
    Step();
    EXPECT_EQ(Hex(g_regs.BC.hi), "13");
    EXPECT_EQ(Hex(g_regs.BC.lo), "00");

    Place(kCode, {0x0E, 0x99});  // LD C,n changes the value of BC
    SetRegs({.bc = 0x1234});
    Step();
    EXPECT_EQ(Hex(g_regs.BC.w, 4), "1299");

    Place(kCode, {0xF1});  // POP AF: A from the higher address, F from the lower
    SetRegs({.sp = 0xD000});
    Poke(0xD000, {0xF0, 0x0F});
    Step();
    EXPECT_EQ(Hex(g_regs.AF.hi), "0F");
    EXPECT_EQ(Hex(g_regs.AF.lo), "F0");
}

// Programs see F in memory after PUSH AF: S 0x80, Z 0x40, H 0x10, N 0x02, C 0x01.
TEST_F(RegisterFileTest, FlagLayoutAsStoredByPushAf) {
    const struct {
        const char* name;
        std::vector<u8> code;  // ends with PUSH AF
        int steps;
        u8 stored;
    } programs[] = {
        {"XOR A: Z", {0xAF, 0xF5}, 2, 0x40},
        {"SCF: C", {0x37, 0xF5}, 2, 0x01},
        {"CPL: H and N", {0x2F, 0xF5}, 2, 0x12},
        {"LD A,0x80; OR A: S", {0x3E, 0x80, 0xB7, 0xF5}, 3, 0x80},
        {"LD A,0; SUB 1: S, H, N and C", {0x3E, 0x00, 0xD6, 0x01, 0xF5}, 3, 0x93},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        Place(kCode, p.code);
        SetRegs({.af = 0x0000, .sp = 0xD000});
        Steps(p.steps);
        EXPECT_EQ(Hex(Mem(0xCFFE)), Hex(p.stored));
    }
}

// The ten in a row in the cartridge: each is reported at its own address and execution
// goes on with the byte after it.
TEST(UnrecognizedProgramTest, TenOpcodesReportedInTurnFromTheCartridge) {
    test::ScratchDir dir;
    test::CartBuilder cart;
    cart.At(0x0150).Bytes({0xD3, 0x10, 0xDB, 0xDD, 0xE4, 0xEB, 0xEC, 0xF4, 0xFC, 0xFD}).Bytes({0x3E, 0x42});
    test::LoadedMachine machine(cart);
    ASSERT_TRUE(machine.Loaded());
    const std::size_t logged = test::ReadTextFile("debugout.txt").size();
    g_regs.AF.w = 0;

    machine.Steps(2 + 10 + 1);  // NOP; JP 0x0150; the ten; LD A,0x42
    machine.M().m_log.flush();
    std::string expected;
    for (u16 address = 0x0150; address < 0x015A; ++address) expected += Report(address);
    EXPECT_EQ(test::ReadTextFile("debugout.txt").substr(logged), expected);
    EXPECT_EQ(Hex(g_regs.AF.hi), "42");
    EXPECT_EQ(Hex(g_regs.PC, 4), "015C");
}

TEST_F(DispatchTest, OpcodesWithoutAnInstructionReportAndChangeNothing) {
    for (int opcode : kUnrecognized) {
        const u8 op = static_cast<u8>(opcode);
        Run({"opcode " + Hex(op) + " at DEAD",
             {op},
             {.af = 0x5AFF, .iff = 1},
             {},
             {.af = 0x5AFF, .iff = 1},
             0xDEAE,
             {},
             0xDEAD});
        EXPECT_EQ(NewLogText(), Report(0xDEAD)) << Hex(op);
        Run({"opcode " + Hex(op) + " at FFFF", {op}, {}, {}, {}, 0x0000, {}, 0xFFFF});
        EXPECT_EQ(NewLogText(), Report(0xFFFF)) << Hex(op);
    }
}

TEST_F(DispatchTest, EveryEdPairReportsTheEdAddressAndContinuesAfterBoth) {
    for (int second = 0; second < 256; ++second) {
        Run({"ED " + Hex(second),
             {0xED, static_cast<u8>(second)},
             {.af = 0x5AFF},
             {},
             {.af = 0x5AFF},
             0xC1A2,
             {},
             0xC1A0});
        ASSERT_EQ(NewLogText(), Report(0xC1A0)) << "ED " << Hex(second);
    }
    Run({"ED at FFFE", {0xED, 0x00}, {}, {}, {}, 0x0000, {}, 0xFFFE});
    EXPECT_EQ(NewLogText(), Report(0xFFFE));
    Run({"ED at FFFF, second byte at 0000", {0xED}, {}, {}, {}, 0x0001, {}, 0xFFFF});
    EXPECT_EQ(NewLogText(), Report(0xFFFF));

    // The byte after the pair is the next opcode.
    Place(kCode, {0xED, 0x3E, 0x3E, 0x42});  // ED 3E; LD A,0x42
    SetRegs({});
    Steps(2);
    EXPECT_EQ(Hex(g_regs.AF.hi), "42");
    EXPECT_EQ(Hex(g_regs.PC, 4), "C004");
}

TEST_F(DispatchTest, The246OtherEntriesAreInstructions) {
    int instructions = 0;
    for (int opcode = 0; opcode < 256; ++opcode) {
        const OpHandler handler = M().m_opTable[opcode];
        EXPECT_NE(handler, nullptr) << Hex(opcode);
        if (kUnrecognized.count(opcode)) {
            EXPECT_EQ(handler, &CMachine::OpUnrecognized) << Hex(opcode);
        } else {
            EXPECT_NE(handler, &CMachine::OpUnrecognized) << Hex(opcode);
            ++instructions;
        }
    }
    EXPECT_EQ(instructions, 246);
    EXPECT_EQ(M().m_opTable[0x76], &CMachine::OpHalt);
    EXPECT_EQ(M().m_opTable[0xCB], &CMachine::OpPrefixCB);
    EXPECT_EQ(M().m_opTable[0xED], &CMachine::OpPrefixED);

    // Executed once each (operand bytes 0), none of them is reported; 0xED is the
    // prefix whose pairs are.
    for (int opcode = 0; opcode < 256; ++opcode) {
        if (kUnrecognized.count(opcode) || opcode == 0xED) continue;
        Place(kCode, {static_cast<u8>(opcode), 0x00, 0x00});
        SetRegs({});
        Step();
        EXPECT_EQ(NewLogText(), "") << Hex(opcode);
    }
}

TEST_F(DispatchTest, LoadOfARegisterIntoItselfDoesNothing) {
    for (u8 opcode : {0x40, 0x49, 0x52, 0x5B, 0x64, 0x6D, 0x7F}) {
        const Regs all{.af = 0x5AFF, .bc = 0x1234, .de = 0x5678, .hl = 0xC9AB, .sp = 0xD000, .iff = 1};
        Run({"LD r,r " + Hex(opcode), {opcode}, all, {{0xC9AB, 0x77}}, all, 0xC001, {}});
    }
}

// Every LD r,r': the destination (bits 5-3) takes the source (bits 2-0); (HL) is the
// byte at HL, read or stored. Each register holds a value of its own.
TEST_F(DispatchTest, LoadBetweenRegistersRoutesEveryField) {
    const Regs in{.af = 0x77AD, .bc = 0x1122, .de = 0x3344, .hl = 0xC123};
    const u8 atHL = 0x99;
    for (int opcode = 0x40; opcode < 0x80; ++opcode) {
        if (opcode == 0x76) continue;  // HALT
        const int dst = (opcode >> 3) & 7, src = opcode & 7;
        const u8 value = src == 6 ? atHL : RegOf(in, src);
        const Regs out = dst == 6 ? in : WithReg(in, dst, value);
        std::vector<MemByte> memOut;
        if (dst == 6) memOut.push_back({in.hl, value});
        Run({std::string("LD ") + kRegName[dst] + "," + kRegName[src],
             {static_cast<u8>(opcode)},
             in,
             {{in.hl, atHL}},
             out,
             0xC001,
             memOut});
    }
}

}  // namespace
}  // namespace cputest
