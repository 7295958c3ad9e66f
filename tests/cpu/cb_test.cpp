// The CB set: every second byte reaches its register, bit and operation; the flag rules
// of each row; the (HL) forms store through the write path, even an unchanged value,
// while BIT (HL) only reads; a second byte at 0xFFFF.
#include <gtest/gtest.h>

#include "tests/cpu/cpu_harness.h"

namespace cputest {
namespace {

using CbTest = CpuTest;

// The CB table as stated for the set: what second byte b does to an operand v under
// flags f. Rows 0x00-0x3F by bits 5-3: RLC RRC RL RR SLA SRA SWAP SRL; then BIT, RES, SET
// of bit y = bits 5-3.
struct CbOutcome {
    u8 value, flags;
    bool stores;
};

CbOutcome CbRule(u8 b, u8 v, u8 f) {
    const int y = (b >> 3) & 7;
    const u8 bitY = static_cast<u8>(1 << y);
    const u8 carryIn = f & 0x01;
    if (b >= 0xC0) return {static_cast<u8>(v | bitY), f, true};
    if (b >= 0x80) return {static_cast<u8>(v & ~bitY), f, true};
    if (b >= 0x40) {
        // Z = bit y is 0, H = 1, N = 0; S, C and 0x20, 0x08, 0x04 kept.
        const u8 kept = f & (0x80 | 0x20 | 0x08 | 0x04 | 0x01);
        return {v, static_cast<u8>(kept | 0x10 | ((v & bitY) ? 0 : 0x40)), false};
    }
    u8 out = 0, carry = 0;
    switch (y) {
        case 0:
            out = static_cast<u8>(v << 1 | v >> 7), carry = v >> 7;
            break;  // RLC
        case 1:
            out = static_cast<u8>(v >> 1 | v << 7), carry = v & 1;
            break;  // RRC
        case 2:
            out = static_cast<u8>(v << 1 | carryIn), carry = v >> 7;
            break;  // RL
        case 3:
            out = static_cast<u8>(v >> 1 | carryIn << 7), carry = v & 1;
            break;  // RR
        case 4:
            out = static_cast<u8>(v << 1), carry = v >> 7;
            break;  // SLA
        case 5:
            out = static_cast<u8>(v >> 1 | (v & 0x80)), carry = v & 1;
            break;  // SRA
        case 6:
            return {static_cast<u8>(v << 4 | v >> 4), f, true};  // SWAP
        case 7:
            out = static_cast<u8>(v >> 1), carry = v & 1;
            break;  // SRL
    }
    return {out, static_cast<u8>((out & 0x80) | (out == 0 ? 0x40 : 0) | carry), true};
}

// Every second byte on two register sets of distinct values and two flag bytes: only the
// operand that bits 2-0 name may change, to the rule's value, and F to the rule's flags.
TEST_F(CbTest, EverySecondByteReachesItsOperandBitAndOperation) {
    struct Fill {
        Regs regs;
        u8 atHL;
    };
    const Fill fills[] = {
        {{.af = 0x3C00, .bc = 0x0180, .de = 0x5AFF, .hl = 0xC881}, 0x00},
        {{.af = 0xC300, .bc = 0xFE7F, .de = 0xA500, .hl = 0xD137}, 0xFF},
    };
    const u8 flagBytes[] = {0x00, 0xFF};
    for (int b = 0; b < 256; ++b)
        for (const Fill& fill : fills)
            for (u8 f : flagBytes) {
                const int field = b & 7;
                Regs in = fill.regs;
                in.af = static_cast<u16>((in.af & 0xFF00) | f);
                const u8 v = field == 6 ? fill.atHL : RegOf(in, field);
                const CbOutcome rule = CbRule(static_cast<u8>(b), v, f);
                Regs out = field == 6 ? in : WithReg(in, field, rule.value);
                out.af = static_cast<u16>((out.af & 0xFF00) | rule.flags);
                std::vector<MemByte> memOut;
                if (field == 6 && rule.stores) memOut.push_back({in.hl, rule.value});
                Run({"CB " + Hex(b) + " v=" + Hex(v) + " F=" + Hex(f),
                     {0xCB, static_cast<u8>(b)},
                     in,
                     {{in.hl, fill.atHL}},
                     out,
                     0xC002,
                     memOut});
                if (HasFailure()) return;
            }
}

struct CbCase {
    const char* name;
    u8 b;
    u8 v, f;
    u8 vOut, fOut;
};

// Worked by hand, on the operand that each second byte names.
TEST_F(CbTest, FlagRulesOfEachRow) {
    const CbCase cases[] = {
        {"RLC B clears the unused bits", 0x00, 0x01, 0x2C, 0x02, 0x00},
        {"RLC A", 0x07, 0x80, 0x00, 0x01, 0x01},
        {"RLC C of 0 sets Z", 0x01, 0x00, 0x00, 0x00, 0x40},
        {"RRC C", 0x09, 0x01, 0x00, 0x80, 0x81},
        {"RRC D clears H and N", 0x0A, 0x02, 0xFF, 0x01, 0x00},
        {"RL A with C clear", 0x17, 0x80, 0x00, 0x00, 0x41},
        {"RL A with C set", 0x17, 0x80, 0x01, 0x01, 0x01},
        {"RL E", 0x13, 0x40, 0x01, 0x81, 0x80},
        {"RR D with C clear", 0x1A, 0x01, 0x00, 0x00, 0x41},
        {"RR D with C set", 0x1A, 0x00, 0x01, 0x80, 0x80},
        {"SLA A", 0x27, 0xFF, 0x00, 0xFE, 0x81},
        {"SLA H to 0", 0x24, 0x80, 0x00, 0x00, 0x41},
        {"SRA B keeps bit 7", 0x28, 0x81, 0x00, 0xC0, 0x81},
        {"SRA L", 0x2D, 0x7E, 0xFF, 0x3F, 0x00},
        {"SWAP A leaves F", 0x37, 0xF0, 0xC3, 0x0F, 0xC3},
        {"SWAP A of 0 sets no Z", 0x37, 0x00, 0x00, 0x00, 0x00},
        {"SWAP E keeps the unused bits", 0x33, 0x12, 0x2D, 0x21, 0x2D},
        {"SRL B", 0x38, 0x01, 0x00, 0x00, 0x41},
        {"SRL A clears bit 7", 0x3F, 0x80, 0xFF, 0x40, 0x00},
        {"BIT 7,H of a set bit", 0x7C, 0x80, 0xC3, 0x80, 0x91},
        {"BIT 7,H of a clear bit", 0x7C, 0x00, 0x83, 0x00, 0xD1},
        {"BIT 0,A keeps C and the unused bits", 0x47, 0xFE, 0x2D, 0xFE, 0x7D},
        {"BIT 3,C clears Z and N", 0x59, 0x08, 0x42, 0x08, 0x10},
        {"RES 3,E leaves F", 0x9B, 0xFF, 0xFF, 0xF7, 0xFF},
        {"RES 7,A to 0 sets no Z", 0xBF, 0x80, 0x00, 0x00, 0x00},
        {"SET 0,L", 0xC5, 0x00, 0x00, 0x01, 0x00},
        {"SET 7,D keeps the unused bits", 0xFA, 0x7F, 0x2C, 0xFF, 0x2C},
        {"RLC (HL)", 0x06, 0x81, 0x00, 0x03, 0x01},
        {"SWAP (HL)", 0x36, 0xAB, 0x00, 0xBA, 0x00},
        {"SET 7,(HL)", 0xFE, 0x00, 0x00, 0x80, 0x00},
        {"BIT 6,(HL)", 0x76, 0x40, 0x00, 0x40, 0x10},
    };
    for (const CbCase& c : cases) {
        const int field = c.b & 7;
        const Regs base{.af = static_cast<u16>(0x5A00 | c.f)};
        const Regs in = field == 6 ? base : WithReg(base, field, c.v);
        Regs out = field == 6 ? base : WithReg(base, field, c.vOut);
        out.af = static_cast<u16>((out.af & 0xFF00) | c.fOut);
        std::vector<MemByte> memOut;
        if (field == 6 && c.vOut != c.v) memOut.push_back({in.hl, c.vOut});
        Run({c.name, {0xCB, c.b}, in, {{in.hl, field == 6 ? c.v : u8{0x00}}}, out, 0xC002, memOut});
    }
}

// SB (0xFF01) shows each store: the write path keeps the value in m_serialData and
// leaves the memory byte as it was.
TEST_F(CbTest, HLFormsStoreThroughTheWritePathEvenWhenUnchanged) {
    const struct {
        const char* name;
        u8 b;
        u8 serialAfter;  // 0x55: nothing was stored
        u8 flags;
    } cases[] = {
        {"RES 0,(HL) of a clear bit", 0x86, 0x02, 0x00},
        {"SET 1,(HL) of a set bit", 0xCE, 0x02, 0x00},
        {"RES 1,(HL)", 0x8E, 0x00, 0x00},
        {"SWAP (HL)", 0x36, 0x20, 0x00},
        {"SRL (HL)", 0x3E, 0x01, 0x00},
        {"BIT 1,(HL) only reads", 0x4E, 0x55, 0x10},
        {"BIT 0,(HL) only reads", 0x46, 0x55, 0x50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        M().m_serialData = 0x55;
        Mem(io::SB) = 0x02;
        Place(kCode, {0xCB, c.b});
        SetRegs({.af = 0x5A00, .hl = io::SB});
        Step();
        EXPECT_EQ(Hex(M().m_serialData), Hex(c.serialAfter));
        EXPECT_EQ(Hex(Mem(io::SB)), "02");
        EXPECT_EQ(Hex(g_regs.AF.lo), Hex(c.flags));
    }
}

TEST_F(CbTest, SecondByteAt0xFFFF) {
    // 0xCB at 0xFFFE, SWAP A at 0xFFFF (poked into IE directly).
    Run({"SWAP A read at 0xFFFF", {0xCB, 0x37}, {.af = 0x12C3}, {}, {.af = 0x21C3}, 0x0000, {}, 0xFFFE});
}

// A store that the write path takes as a bank number: memory keeps the ROM byte, the
// bank changes, F comes from the computed value.
class CbBankTest : public CpuTest {
protected:
    CbBankTest() : CpuTest(FourBankCart().At(0x2000).Byte(0x81)) {}
};

TEST_F(CbBankTest, HLFormStoreSelectsARomBank) {
    Place(kCode, {0xCB, 0x06});  // RLC (HL): 0x81 -> 0x03, C set
    SetRegs({.af = 0x5A00, .hl = 0x2000});
    Step();
    EXPECT_EQ(Hex(Mem(0x2000)), "81");
    EXPECT_EQ(M().m_romBank, 3);
    EXPECT_EQ(Hex(Mem(0x4000)), "B3");
    EXPECT_EQ(Hex(g_regs.AF.lo), "01");
}

}  // namespace
}  // namespace cputest
