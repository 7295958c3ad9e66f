// Harness of the instruction tests: a loaded machine, registers set and compared as a
// whole, code placed anywhere in the address space, and instruction cases that state
// every register and every byte of memory an instruction changes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace cputest {

// Work RAM: the address at which most cases place their code.
inline constexpr u16 kCode = 0xC000;

// The register file of a case. Unnamed fields keep the baseline values, so a case
// names only what it sets; every register is set, so nothing carries over between tests.
struct Regs {
    u16 af = 0x5A00;
    u16 bc = 0x2233;
    u16 de = 0x4455;
    u16 hl = 0xC880;
    u16 sp = 0xD000;
    u8 iff = 0;
};

struct MemByte {
    u16 address;
    u8 value;
};

// One instruction: code placed at `at`, registers and memory before, registers, PC and
// the changed bytes after. Every byte not listed in memOut must keep its value.
struct Case {
    std::string name;
    std::vector<u8> code;
    Regs in;
    std::vector<MemByte> memIn;
    Regs out;
    u16 pc;
    std::vector<MemByte> memOut;
    u16 at = kCode;
};

inline std::string Hex(unsigned value, int digits = 2) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

inline void SetRegs(const Regs& r) {
    g_regs.AF.w = r.af;
    g_regs.BC.w = r.bc;
    g_regs.DE.w = r.de;
    g_regs.HL.w = r.hl;
    g_regs.SP = r.sp;
    g_regs.IFF = r.iff;
}

inline void ExpectRegs(const Regs& r) {
    EXPECT_EQ(Hex(g_regs.AF.hi), Hex(r.af >> 8)) << "A";
    EXPECT_EQ(Hex(g_regs.AF.lo), Hex(r.af & 0xFF)) << "F";
    EXPECT_EQ(Hex(g_regs.BC.w, 4), Hex(r.bc, 4)) << "BC";
    EXPECT_EQ(Hex(g_regs.DE.w, 4), Hex(r.de, 4)) << "DE";
    EXPECT_EQ(Hex(g_regs.HL.w, 4), Hex(r.hl, 4)) << "HL";
    EXPECT_EQ(Hex(g_regs.SP, 4), Hex(r.sp, 4)) << "SP";
    EXPECT_EQ(Hex(g_regs.IFF), Hex(r.iff)) << "IFF";
}

// Register field 0..7 (B, C, D, E, H, L, (HL), A) of a register set, for fields other than (HL).
// Register fields 0..7 name B, C, D, E, H, L, (HL), A; these two take the six byte
// registers and A, not (HL).
inline Regs WithReg(Regs r, int field, u8 value) {
    u16* pair[] = {&r.bc, &r.bc, &r.de, &r.de, &r.hl, &r.hl, nullptr, &r.af};
    const bool high = field % 2 == 0 || field == 7;
    u16& p = *pair[field];
    p = high ? static_cast<u16>((p & 0x00FF) | (value << 8)) : static_cast<u16>((p & 0xFF00) | value);
    return r;
}

inline u8 RegOf(const Regs& r, int field) {
    const u16 pair[] = {r.bc, r.bc, r.de, r.de, r.hl, r.hl, 0, r.af};
    const bool high = field % 2 == 0 || field == 7;
    return static_cast<u8>(high ? pair[field] >> 8 : pair[field]);
}

inline const char* const kRegName[] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};

using Snapshot = std::vector<u8>;

// A machine loaded from a cartridge, reset, and stepped one instruction at a time.
class CpuTest : public ::testing::Test {
protected:
    CpuTest() : CpuTest(test::CartBuilder()) {}
    explicit CpuTest(const test::CartBuilder& cart) : m_machine(cart) {}

    void SetUp() override {
        ASSERT_TRUE(m_machine.Loaded());
        NewLogText();  // the loader's messages
    }

    CMachine& M() { return m_machine.M(); }
    u8& Mem(u16 address) { return m_machine.Mem(address); }
    void Step() { m_machine.Step(); }
    void Steps(int count) { m_machine.Steps(count); }

    // Puts bytes into memory directly, not through the write path; the address wraps.
    void Poke(u16 address, const std::vector<u8>& bytes) {
        for (u8 b : bytes) Mem(address++) = b;
    }
    // Places code and points PC at it.
    void Place(u16 address, const std::vector<u8>& code) {
        Poke(address, code);
        g_regs.PC = address;
    }

    Snapshot Memory() { return Snapshot(M().m_pMem, M().m_pMem + 0x10000); }

    // Every byte equals the snapshot's, except the listed ones, which hold their values.
    void ExpectMemory(Snapshot expected, const std::vector<MemByte>& changes) {
        for (const MemByte& m : changes) expected[m.address] = m.value;
        int reported = 0;
        for (u32 a = 0; a < 0x10000 && reported < 8; ++a)
            if (M().m_pMem[a] != expected[a]) {
                ADD_FAILURE() << "memory " << Hex(a, 4) << " is " << Hex(M().m_pMem[a]) << ", expected "
                              << Hex(expected[a]);
                ++reported;
            }
    }

    void Run(const Case& c) {
        SCOPED_TRACE(c.name);
        for (const MemByte& m : c.memIn) Mem(m.address) = m.value;
        Place(c.at, c.code);
        SetRegs(c.in);
        const Snapshot before = Memory();
        Step();
        ExpectRegs(c.out);
        EXPECT_EQ(Hex(g_regs.PC, 4), Hex(c.pc, 4)) << "PC";
        ExpectMemory(before, c.memOut);
    }

    void Run(const std::vector<Case>& cases) {
        for (const Case& c : cases) Run(c);
    }

    // Text the machine has logged since the last call.
    std::string NewLogText() {
        M().m_log.flush();
        const std::string text = test::ReadTextFile("debugout.txt");
        const std::string fresh = text.substr(std::min(m_logSeen, text.size()));
        m_logSeen = text.size();
        return fresh;
    }

    test::ScratchDir m_dir;
    test::LoadedMachine m_machine;
    std::size_t m_logSeen = 0;
};

// A cartridge of four ROM banks whose 0x4000 window shows 0xB0 + the bank number first.
inline test::CartBuilder FourBankCart() {
    test::CartBuilder cart;
    cart.Type(0x01).RomSizeCode(1);
    cart.At(0x0000).Byte(0xB0);
    for (int bank = 1; bank < 4; ++bank) cart.At(0x4000, bank).Byte(static_cast<u8>(0xB0 + bank));
    return cart;
}

}  // namespace cputest
