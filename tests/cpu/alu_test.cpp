// Arithmetic, logic and rotates: the flag rules of every family, worked out by hand from
// the flag layout S 0x80, Z 0x40, H 0x10, N 0x02, C 0x01. Inputs often carry the unused
// bits 0x20, 0x08, 0x04 (as left by POP AF) to show which families build F anew.
#include <gtest/gtest.h>

#include "tests/cpu/cpu_harness.h"

namespace cputest {
namespace {

using AluTest = CpuTest;

// One row: A, the operand v and F before the instruction, then A and F after it. For {0x3A, 0xC6,
// 0x00, 0x00, 0x51} the sum is 0x100, so A wraps to 0 and F is Z 0x40 + H 0x10 + C 0x01.
struct AluCase {
    u8 a, v, f;
    u8 aOut, fOut;
};

// The opcode's low three bits name the operand: 0 to 5 are B, C, D, E, H and L, 6 is (HL) and 7 is
// A. ADD A,(HL) is therefore 0x80 + 6 = 0x86.
struct AluFamily {
    const char* name;
    u8 base;       // register forms base + field
    u8 immediate;  // the n form
    std::vector<AluCase> cases;
};

// Each case runs in the forms B, C, D, E, H, L, (HL) and n. Every register that is not
// the operand holds the complement of v, so an operand taken from the wrong place shows.
TEST_F(AluTest, EightBitFamiliesInRegisterMemoryAndImmediateForms) {
    // The input F matters to ADC and SBC alone, and there through C: 0x10 - 0x0F gives 0 with F =
    // 0x01 but 1 with F = 0xFE, where C is the one clear bit. AND sets H whatever the operands
    // are. CP gets the flags of SUB but leaves A: 0x3C against 0x40 gives S, N and C (0x83),
    // without H because the low nibble 0xC needs no borrow from 0x0.
    const AluFamily families[] = {
        {"ADD",
         0x80,
         0xC6,
         {{0x0F, 0x01, 0x00, 0x10, 0x10},
          {0xFF, 0x01, 0x00, 0x00, 0x51},
          {0x3A, 0xC6, 0x00, 0x00, 0x51},
          {0x70, 0x10, 0xFF, 0x80, 0x80},  // no carry in, no half carry
          {0x00, 0x00, 0x2C, 0x00, 0x40},
          {0x88, 0x88, 0x00, 0x10, 0x11}}},
        {"ADC",
         0x88,
         0xCE,
         {{0xFF, 0x00, 0x01, 0x00, 0x51},
          {0x0E, 0x01, 0x01, 0x10, 0x10},
          {0x0E, 0x01, 0xFE, 0x0F, 0x00},
          {0xF0, 0xF0, 0x01, 0xE1, 0x81}}},
        {"SUB",
         0x90,
         0xD6,
         {{0x00, 0x01, 0x00, 0xFF, 0x93},
          {0x10, 0x01, 0x00, 0x0F, 0x12},
          {0x3E, 0x3E, 0xFF, 0x00, 0x42},
          {0x90, 0x20, 0x00, 0x70, 0x02},
          {0x05, 0x10, 0x00, 0xF5, 0x83}}},
        {"SBC",
         0x98,
         0xDE,
         {{0x00, 0xFF, 0x01, 0x00, 0x53},
          {0x10, 0x0F, 0x01, 0x00, 0x52},
          {0x10, 0x0F, 0xFE, 0x01, 0x12},
          {0x80, 0x00, 0x01, 0x7F, 0x12},
          {0x05, 0x05, 0x01, 0xFF, 0x93}}},  // the borrow comes from the carry in alone
        {"AND",
         0xA0,
         0xE6,
         {{0x5A, 0x00, 0x00, 0x00, 0x50}, {0x80, 0x80, 0x00, 0x80, 0x90}, {0xF3, 0x3F, 0xFF, 0x33, 0x10}}},
        {"XOR",
         0xA8,
         0xEE,
         {{0xFF, 0xFF, 0xFF, 0x00, 0x40}, {0x0F, 0xF0, 0x00, 0xFF, 0x80}, {0x55, 0x0F, 0x3F, 0x5A, 0x00}}},
        {"OR",
         0xB0,
         0xF6,
         {{0x00, 0x00, 0xFF, 0x00, 0x40}, {0x01, 0x80, 0xFF, 0x81, 0x80}, {0x12, 0x21, 0x2D, 0x33, 0x00}}},
        {"CP",
         0xB8,
         0xFE,
         {{0x00, 0x01, 0x00, 0x00, 0x93},
          {0x3C, 0x3C, 0x00, 0x3C, 0x42},
          {0x3C, 0x40, 0x00, 0x3C, 0x83},
          {0x3C, 0x2F, 0x2D, 0x3C, 0x12}}},
    };
    for (const AluFamily& family : families)
        for (const AluCase& k : family.cases) {
            const u8 poison = static_cast<u8>(~k.v);
            // Multiplying by 0x101 repeats the byte in both halves of a pair: v = 0x01 gives
            // poison 0xFE and fill 0xFEFE.
            const u16 fill = static_cast<u16>(poison * 0x101);
            const Regs filled{.af = static_cast<u16>(k.a << 8 | k.f), .bc = fill, .de = fill, .hl = fill};
            const std::string what = std::string(family.name) + " A=" + Hex(k.a) + " v=" + Hex(k.v) + " F=" + Hex(k.f);
            // Field 7 is left out because the operand would be A itself, which cannot hold both
            // k.a and a different v; FormsWithAAsTheOperand covers it.
            for (int field = 0; field < 7; ++field) {
                // For (HL), HL keeps its default from Regs instead of the fill, since it has to be
                // the address where v lies. The other forms overwrite one register of the filled
                // set, so with v = 0x01 the H form runs with HL = 0x01FE.
                Regs in = field == 6 ? Regs{.af = filled.af, .bc = fill, .de = fill} : WithReg(filled, field, k.v);
                // The expected registers start as a copy of the input, so apart from A and F a
                // case expects no register to change.
                Regs out = in;
                out.af = static_cast<u16>(k.aOut << 8 | k.fOut);
                // In the register forms the byte at HL holds the complement as well, so an
                // instruction that reads memory by mistake gets a wrong result.
                const std::vector<MemByte> mem = {{in.hl, field == 6 ? k.v : poison}};
                // The address is the expected PC, one past the one-byte opcode at 0xC000. The last
                // list holds the bytes expected in memory afterwards; it is empty because these
                // instructions store nothing.
                Run({what + " form " + kRegName[field],
                     {static_cast<u8>(family.base + field)},
                     in,
                     mem,
                     out,
                     0xC001,
                     {}});
            }
            // In the immediate form no register pair is set to v: BC, DE and HL hold the
            // complement, and the operand is the second code byte, which moves the expected PC to
            // 0xC002.
            Regs out = filled;
            out.af = static_cast<u16>(k.aOut << 8 | k.fOut);
            Run({what + " form n", {family.immediate, k.v}, filled, {}, out, 0xC002, {}});
        }
}

// A row for one-byte instructions whose whole input and output is A and F.
struct AccCase {
    const char* name;
    u8 opcode;
    u8 a, f;
    u8 aOut, fOut;
};

// Runs tables of AccCase by widening each row to a full CpuTest case, with the other registers at
// their defaults and no memory involved.
class AccTest : public CpuTest {
protected:
    // This Run hides the base class's Run, so the call inside must be qualified; an unqualified
    // one would find this function again, which does not take a full case.
    void Run(const std::vector<AccCase>& cases) {
        for (const AccCase& k : cases)
            CpuTest::Run({std::string(k.name) + " A=" + Hex(k.a) + " F=" + Hex(k.f),
                          {k.opcode},
                          {.af = static_cast<u16>(k.a << 8 | k.f)},
                          {},
                          {.af = static_cast<u16>(k.aOut << 8 | k.fOut)},
                          0xC001,
                          {}});
    }
};

// Here A is both operands, so subtraction depends on the carry alone: SBC A,A gives 0 with C
// clear, and 0 - 1 = 0xFF with S, H, N and C (0x93) with C set. ADC of 0x80 with itself and the
// carry is 0x101: A = 0x01, C set, and no H because the low nibbles add up to 1.
TEST_F(AccTest, FormsWithAAsTheOperand) {
    Run({
        {"ADD A,A", 0x87, 0x88, 0x00, 0x10, 0x11},
        {"ADC A,A", 0x8F, 0x80, 0x01, 0x01, 0x01},
        {"SUB A", 0x97, 0x5C, 0x00, 0x00, 0x42},
        {"SBC A,A, C clear", 0x9F, 0x5C, 0x00, 0x00, 0x42},
        {"SBC A,A, C set", 0x9F, 0x5C, 0x01, 0xFF, 0x93},
        {"AND A", 0xA7, 0x81, 0x00, 0x81, 0x90},
        {"XOR A", 0xAF, 0x5C, 0xFF, 0x00, 0x40},
        {"OR A", 0xB7, 0x00, 0x3D, 0x00, 0x40},
        {"CP A", 0xBF, 0x5C, 0x00, 0x5C, 0x42},
    });
}

// Operand and F before and after. A is not part of the row, since the operand may be any of the
// eight.
struct IncDecCase {
    u8 v, f;
    u8 vOut, fOut;
};

// INC and DEC build F anew except C; each case runs on all eight operands.
TEST_F(AluTest, IncrementAndDecrementOfEveryOperand) {
    // C has to come through in both states: 0xFF + 1 wraps to 0 yet leaves a clear C clear (0x50)
    // and a set C set (0x51). For DEC, H reports a borrow into the low nibble: 0x10 becomes 0x0F
    // with H and N (0x12).
    const struct {
        const char* name;
        u8 base;  // opcode of the B form; the field is bits 5-3
        std::vector<IncDecCase> cases;
    } families[] = {
        {"INC",
         0x04,
         {{0xFF, 0x00, 0x00, 0x50},
          {0xFF, 0x01, 0x00, 0x51},
          {0x0F, 0xFF, 0x10, 0x11},
          {0x7F, 0x00, 0x80, 0x90},
          {0x41, 0x2C, 0x42, 0x00}}},
        {"DEC",
         0x05,
         {{0x01, 0x00, 0x00, 0x42},
          {0x01, 0x01, 0x00, 0x43},
          {0x00, 0x00, 0xFF, 0x92},
          {0x10, 0xFE, 0x0F, 0x12},
          {0x80, 0x2D, 0x7F, 0x13}}},
    };
    for (const auto& family : families)
        for (const IncDecCase& k : family.cases)
            for (int field = 0; field < 8; ++field) {
                const std::string what =
                    std::string(family.name) + " " + kRegName[field] + " v=" + Hex(k.v) + " F=" + Hex(k.f);
                // The operand field sits three bits up, hence the factor 8: INC (HL) is 0x04 + 6 *
                // 8 = 0x34.
                const u8 opcode = static_cast<u8>(family.base + field * 8);
                // A holds 0x5A as a marker, so an INC or DEC of another operand that touches A
                // shows up in the comparison.
                Regs in{.af = static_cast<u16>(0x5A00 | k.f)};
                Regs out{.af = static_cast<u16>(0x5A00 | k.fOut)};
                // The memory form expects its result at HL in the last list, while the registers
                // other than F stay as they were.
                if (field == 6) {
                    Run({what, {opcode}, in, {{in.hl, k.v}}, out, 0xC001, {{in.hl, k.vOut}}});
                    continue;
                }
                in = WithReg(in, field, k.v);
                // For field 7 this replaces the 0x5A marker in A, while F keeps the fOut set
                // above.
                out = WithReg(out, field, k.vOut);
                Run({what, {opcode}, in, {}, out, 0xC001, {}});
            }
}

// Flags and stored byte can disagree. DEC of 0x10 computes 0x0F, so F is H and N plus the kept C
// (0x13); flags taken from the 0 that TIMA ends up with would include Z.
TEST_F(AluTest, ReadModifyWriteOfHLThroughTheWritePath) {
    Run({
        // ROM drops the store; F still comes from the computed value.
        {"INC (HL) on ROM",
         {0x34},
         {.af = 0x5A00, .hl = 0x1000},
         {{0x1000, 0xFF}},
         {.af = 0x5A50, .hl = 0x1000},
         0xC001,
         {}},
        // TIMA stores 0 whatever is written.
        {"DEC (HL) on TIMA",
         {0x35},
         {.af = 0x5A01, .hl = 0xFF05},
         {{0xFF05, 0x10}},
         {.af = 0x5A13, .hl = 0xFF05},
         0xC001,
         {{0xFF05, 0x00}}},
    });
}

TEST_F(AluTest, SixteenBitIncrementAndDecrementLeaveF) {
    // The pointer to member lets one loop body set and check whichever pair the row names.
    const struct {
        const char* name;
        u8 inc, dec;
        u16 Regs::*pair;
    } pairs[] = {{"BC", 0x03, 0x0B, &Regs::bc},
                 {"DE", 0x13, 0x1B, &Regs::de},
                 {"HL", 0x23, 0x2B, &Regs::hl},
                 {"SP", 0x33, 0x3B, &Regs::sp}};
    // F is chosen so that a change would show: results of 0 start from F = 0x00, where a wrongly
    // set Z is visible, and 0x0000 - 1 starts from 0xFF, where a cleared bit is.
    const struct {
        bool inc;
        u16 value, result;
        u8 f;
    } steps[] = {{true, 0x12FF, 0x1300, 0x00},
                 {true, 0xFFFF, 0x0000, 0x00},
                 {false, 0x0000, 0xFFFF, 0xFF},
                 {false, 0x0001, 0x0000, 0x00},
                 {false, 0x1300, 0x12FF, 0x2C}};
    for (const auto& p : pairs)
        for (const auto& s : steps) {
            Regs in{.af = static_cast<u16>(0x5A00 | s.f)};
            // Member access binds tighter than the pointer-to-member operator, so this reads as
            // in.*(p.pair).
            in.*p.pair = s.value;
            Regs out = in;
            out.*p.pair = s.result;
            Run({std::string(s.inc ? "INC " : "DEC ") + p.name + " " + Hex(s.value, 4),
                 {s.inc ? p.inc : p.dec},
                 in,
                 {},
                 out,
                 0xC001,
                 {}});
        }
}

// F is altered in place: 0x42 becomes 0x41 when 0x8000 + 0x8000 carries, with Z kept, N cleared
// and C set. H is not computed at all: 0x0FFF + 1 carries out of bit 11, yet a clear H stays clear
// and a set one stays set (0xFF to 0xFC).
TEST_F(AluTest, AddToHLChangesOnlyCarryAndSubtract) {
    Run({
        {"ADD HL,DE carries out of bit 15, Z kept clear",
         {0x19},
         {.af = 0x5A00, .de = 0x8000, .hl = 0x8000},
         {},
         {.af = 0x5A01, .de = 0x8000, .hl = 0x0000},
         0xC001,
         {}},
        {"ADD HL,DE keeps Z, clears N",
         {0x19},
         {.af = 0x5A42, .de = 0x8000, .hl = 0x8000},
         {},
         {.af = 0x5A41, .de = 0x8000, .hl = 0x0000},
         0xC001,
         {}},
        {"ADD HL,BC sets no half carry",
         {0x09},
         {.af = 0x5A00, .bc = 0x0001, .hl = 0x0FFF},
         {},
         {.af = 0x5A00, .bc = 0x0001, .hl = 0x1000},
         0xC001,
         {}},
        {"ADD HL,BC keeps S, Z, H and the unused bits",
         {0x09},
         {.af = 0x5AFF, .bc = 0x0001, .hl = 0x0FFF},
         {},
         {.af = 0x5AFC, .bc = 0x0001, .hl = 0x1000},
         0xC001,
         {}},
        {"ADD HL,HL carries bit 15",
         {0x29},
         {.af = 0x5A2C, .hl = 0x8001},
         {},
         {.af = 0x5A2D, .hl = 0x0002},
         0xC001,
         {}},
        {"ADD HL,HL without carry clears C",
         {0x29},
         {.af = 0x5A01, .hl = 0x4000},
         {},
         {.af = 0x5A00, .hl = 0x8000},
         0xC001,
         {}},
        {"ADD HL,SP",
         {0x39},
         {.af = 0x5A90, .hl = 0x1234, .sp = 0xEDCC},
         {},
         {.af = 0x5A91, .hl = 0x0000, .sp = 0xEDCC},
         0xC001,
         {}},
    });
}

// The offset is a signed byte: 0xFB is -5, taking 0x0005 to 0, and 0x80 is -128, taking 0 to
// 0xFF80. F starts at 0x00 or 0xFF so that set or cleared bits would show.
TEST_F(AluTest, AddToSPLeavesF) {
    Run({
        {"ADD SP,e across 0xFFFF",
         {0xE8, 0x20},
         {.af = 0x5A00, .sp = 0xFFF0},
         {},
         {.af = 0x5A00, .sp = 0x0010},
         0xC002,
         {}},
        {"ADD SP,e down to 0",
         {0xE8, 0xFB},
         {.af = 0x5AFF, .sp = 0x0005},
         {},
         {.af = 0x5AFF, .sp = 0x0000},
         0xC002,
         {}},
        {"ADD SP,e across 0x0000",
         {0xE8, 0x80},
         {.af = 0x5A00, .sp = 0x0000},
         {},
         {.af = 0x5A00, .sp = 0xFF80},
         0xC002,
         {}},
    });
}

// One or more cases per row of the adjustment table. The inputs carry S, Z and the unused
// bits (0xEC) to show that F is built anew: only N survives, H ends 0.
TEST_F(AccTest, DecimalAdjustOverEveryRow) {
    // After a subtraction the adjustment subtracts 0x06 for H and 0x60 for C: 0xEF with both gives
    // 0x89. Otherwise it adds them, and the high digit's limit depends on the low one. Without H,
    // a low digit from 0x0A up carries into the high digit, so the limit is 0x90: 0x8F + 0x06 =
    // 0x95, but 0x9A + 0x66 = 0x100, leaving A = 0 with Z and C.
    Run({
        {"N C H = 1 0 0", 0x27, 0x45, 0xEE, 0x45, 0x02},
        {"N C H = 1 0 1", 0x27, 0x0F, 0xFE, 0x09, 0x02},
        {"N C H = 1 1 0", 0x27, 0xF0, 0xEF, 0x90, 0x83},
        {"N C H = 1 1 1", 0x27, 0xEF, 0xFF, 0x89, 0x83},
        {"N C H = 0 1 1", 0x27, 0x22, 0xFD, 0x88, 0x81},
        {"N C H = 0 1 0, low < 0x0A", 0x27, 0x20, 0xED, 0x80, 0x81},
        {"N C H = 0 1 0, low >= 0x0A", 0x27, 0x0A, 0xED, 0x70, 0x01},
        {"N C H = 0 0 1, A < 0xA0", 0x27, 0x9B, 0xFC, 0xA1, 0x80},
        {"N C H = 0 0 1, A just below 0xA0", 0x27, 0x9F, 0xFC, 0xA5, 0x80},
        {"N C H = 0 0 1, A = 0xA0", 0x27, 0xA0, 0xFC, 0x06, 0x01},
        {"N C H = 0 0 1, A >= 0xA0", 0x27, 0xA2, 0xFC, 0x08, 0x01},
        {"N C H = 0 0 0, low >= 0x0A, A < 0x90", 0x27, 0x0A, 0xEC, 0x10, 0x00},
        {"N C H = 0 0 0, low >= 0x0A, A just below 0x90", 0x27, 0x8F, 0xEC, 0x95, 0x80},
        {"N C H = 0 0 0, low >= 0x0A, A >= 0x90", 0x27, 0x9A, 0xEC, 0x00, 0x41},
        {"N C H = 0 0 0, low < 0x0A, A < 0xA0", 0x27, 0x99, 0xEC, 0x99, 0x80},
        {"N C H = 0 0 0, zero stays zero", 0x27, 0x00, 0xEC, 0x00, 0x40},
        {"N C H = 0 0 0, low < 0x0A, A = 0xA0", 0x27, 0xA0, 0xEC, 0x00, 0x41},
        {"N C H = 0 0 0, low < 0x0A, A > 0xA0", 0x27, 0xB5, 0xEC, 0x15, 0x01},
    });
}

TEST_F(AluTest, DecimalAdjustAfterAdditionAndSubtraction) {
    // The expected value packs A above F. For 0x90 + 0x90 the ADD leaves 0x20 with C, and DAA adds
    // 0x60: A = 0x80 with S and C, hence 0x8081. For 0x10 - 0x01 the SUB leaves 0x0F with H and N,
    // and DAA takes off 6: 0x0902.
    const struct {
        const char* name;
        std::vector<u8> code;  // LD A,x; ADD or SUB; DAA
        u16 af;
    } programs[] = {
        {"0x05 + 0x05", {0x3E, 0x05, 0xC6, 0x05, 0x27}, 0x1000},
        {"0x90 + 0x90", {0x3E, 0x90, 0xC6, 0x90, 0x27}, 0x8081},
        {"0x10 - 0x01", {0x3E, 0x10, 0xD6, 0x01, 0x27}, 0x0902},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        Place(kCode, p.code);
        SetRegs({.af = 0x0000});
        // One step for each instruction: the load, the ADD or SUB, and DAA, which depends on the
        // flags the second one left.
        Steps(3);
        EXPECT_EQ(Hex(g_regs.AF.w, 4), Hex(p.af, 4));
    }
}

// CPL sets H and N and ignores the result, so reaching 0 sets no Z. SCF clears H and N, while CCF
// clears N but leaves H: 0xFF becomes 0xFC.
TEST_F(AccTest, FlagInstructionsChangeFSelectively) {
    Run({
        {"CPL", 0x2F, 0x35, 0x00, 0xCA, 0x12},
        {"CPL keeps S, Z, C and the unused bits", 0x2F, 0x35, 0xED, 0xCA, 0xFF},
        {"CPL to zero sets no Z", 0x2F, 0xFF, 0x2C, 0x00, 0x3E},
        {"SCF", 0x37, 0x5A, 0x00, 0x5A, 0x01},
        {"SCF clears H and N", 0x37, 0x5A, 0xFE, 0x5A, 0xED},
        {"CCF sets a clear C", 0x3F, 0x5A, 0x00, 0x5A, 0x01},
        {"CCF clears a set C", 0x3F, 0x5A, 0x01, 0x5A, 0x00},
        {"CCF keeps H, clears N", 0x3F, 0x5A, 0xFF, 0x5A, 0xFC},
        {"CCF with H and N", 0x3F, 0x5A, 0x12, 0x5A, 0x11},
        {"CCF keeps the unused bits", 0x3F, 0x5A, 0x2D, 0x5A, 0x2C},
    });
}

// RLCA and RRCA copy the bit that falls out into both C and the other end of A: 0x85 becomes 0x0B
// with C set. RLA and RRA rotate through C, so the old C enters and the lost bit replaces it: 0x40
// with C set becomes 0x81 with C clear.
TEST_F(AccTest, RotatesOfAChangeOnlyCarryHalfCarryAndSubtract) {
    Run({
        {"RLCA keeps Z set", 0x07, 0x80, 0x40, 0x01, 0x41},
        {"RLCA", 0x07, 0x80, 0x00, 0x01, 0x01},
        {"RLCA of 0 sets no Z", 0x07, 0x00, 0x00, 0x00, 0x00},
        {"RLCA keeps S, Z and the unused bits", 0x07, 0x85, 0xFE, 0x0B, 0xED},
        {"RRCA", 0x0F, 0x01, 0x00, 0x80, 0x01},
        {"RRCA clears C, H and N", 0x0F, 0x02, 0xFF, 0x01, 0xEC},
        {"RLA with C clear", 0x17, 0x80, 0x00, 0x00, 0x01},
        {"RLA with C set", 0x17, 0x80, 0x01, 0x01, 0x01},
        {"RLA shifts C in", 0x17, 0x40, 0x01, 0x81, 0x00},
        {"RLA keeps S, Z and the unused bits", 0x17, 0x40, 0xED, 0x81, 0xEC},
        {"RRA with C clear", 0x1F, 0x01, 0x00, 0x00, 0x01},
        {"RRA with C set", 0x1F, 0x01, 0x01, 0x80, 0x01},
        {"RRA shifts C in, clears H and N", 0x1F, 0x02, 0x13, 0x81, 0x00},
    });
}

// POP AF sets the unused bits 0x20, 0x08, 0x04; the next instruction clears them if its
// family builds F anew and keeps them if it changes F selectively or not at all.
TEST_F(AluTest, UnusedFlagBitsSetByPopAf) {
    // The flag at the end of a row says whether bits 0x20, 0x08 and 0x04 are expected to survive
    // the instruction.
    const struct {
        const char* name;
        std::vector<u8> code;
        bool keeps;
    } cases[] = {
        {"ADD A,n", {0xC6, 0x01}, false},
        {"ADC A,n", {0xCE, 0x01}, false},
        {"SUB n", {0xD6, 0x01}, false},
        {"SBC A,n", {0xDE, 0x01}, false},
        {"AND n", {0xE6, 0x01}, false},
        {"XOR n", {0xEE, 0x01}, false},
        {"OR n", {0xF6, 0x01}, false},
        {"CP n", {0xFE, 0x01}, false},
        {"ADD A,B", {0x80}, false},
        {"INC B", {0x04}, false},
        {"DEC B", {0x05}, false},
        {"INC (HL)", {0x34}, false},
        {"DAA", {0x27}, false},
        {"ADD HL,BC", {0x09}, true},
        {"CPL", {0x2F}, true},
        {"SCF", {0x37}, true},
        {"CCF", {0x3F}, true},
        {"RLCA", {0x07}, true},
        {"RRCA", {0x0F}, true},
        {"RLA", {0x17}, true},
        {"RRA", {0x1F}, true},
        {"INC BC", {0x03}, true},
        {"DEC BC", {0x0B}, true},
        {"ADD SP,e", {0xE8, 0x01}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> code = {0xF1};  // POP AF
        code.insert(code.end(), c.code.begin(), c.code.end());
        Place(kCode, code);
        // F starts at 0, so the unused bits can come from the POP alone. HL gives INC (HL) a work
        // RAM address to operate on.
        SetRegs({.af = 0x0000, .bc = 0x0001, .hl = 0xC880});
        // The bytes lie where the default SP points, low byte first as POP reads them.
        Poke(0xD000, {0x2C, 0x01});  // F = 0x2C, A = 0x01
        Steps(2);
        // The mask drops S, Z, H, N and C, which differ from one instruction to the next and are
        // checked by the other tests.
        EXPECT_EQ(Hex(g_regs.AF.lo & 0x2C), c.keeps ? "2C" : "00");
    }
}

}  // namespace
}  // namespace cputest
