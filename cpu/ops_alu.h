// Arithmetic, logic and rotate handlers. Each family either builds F anew (every bit not
// named ends up 0, the unused bits 0x20, 0x08, 0x04 included) or changes F selectively.
// Included by the opcode table, which instantiates them.
#pragma once

#include "cpu/flags.h"
#include "cpu/operands.h"

// Operation field of 0x80-0xBF and of the immediate forms.
enum : int { kAluAdd, kAluAdc, kAluSub, kAluSbc, kAluAnd, kAluXor, kAluOr, kAluCp };

namespace cpu {

// 8-bit arithmetic and logic on A; all of them build F anew. The additions and
// subtractions are computed wider than 8 bits, where bit 8 is the carry or (by unsigned
// wrap, kept to 9 bits) the borrow: for SBC, a < v + C_in. H is bit 4 of a ^ v ^ r.
template <int Op>
BRISKLET_OPERAND void Alu(Cpu& c, u8 value) {
    const u8 a = A(c);
    if constexpr (Op == kAluAdd || Op == kAluAdc) {
        const u32 wide = u32{a} + value + (Op == kAluAdc ? CarryFlag(c.zsc) : 0);
        A(c) = static_cast<u8>(wide);
        SetArithmeticFlags(c.zsc, wide, static_cast<u8>(a ^ value), 0);
    } else if constexpr (Op == kAluSub || Op == kAluSbc || Op == kAluCp) {
        const u32 wide = (u32{a} - value - (Op == kAluSbc ? CarryFlag(c.zsc) : 0)) & 0x1FF;
        if constexpr (Op != kAluCp) A(c) = static_cast<u8>(wide);
        SetArithmeticFlags(c.zsc, wide, static_cast<u8>(a ^ value), kFlagN);
    } else {
        u8 result;
        if constexpr (Op == kAluAnd) result = a & value;
        if constexpr (Op == kAluXor) result = a ^ value;
        if constexpr (Op == kAluOr) result = a | value;
        A(c) = result;
        SetResultFlags(c.zsc, result, 0, Op == kAluAnd ? kFlagH : 0, 0);
    }
}

template <int Op, int R>
BRISKLET_OPERAND void OpAluR(Cpu& c) {
    Alu<Op>(c, GetR<R>(c));
}

template <int Op>
BRISKLET_OPERAND void OpAluImm(Cpu& c) {
    Alu<Op>(c, FetchByte(c));
}

// INC and DEC build F anew except C, which keeps its value. For (HL) F is set before
// the store, which the write path may drop.
// H: the new low four bits are 0 after INC exactly when the old ones were 0xF (a carry
// into bit 4), and 0xF after DEC exactly when the old ones were 0 (a borrow from bit 4);
// either way bit 4 changes exactly then, so H is bit 4 of value ^ result (the a ^ v ^ r
// of the operation with v = 1, which has no bit 4): the old value is what is stored.
template <int R>
BRISKLET_OPERAND void OpIncR(Cpu& c) {
    const u8 value = GetR<R>(c);
    const u8 result = static_cast<u8>(value + 1);
    SetIncDecFlags(c.zsc, result, value, 0);
    SetR<R>(c, result);
}

template <int R>
BRISKLET_OPERAND void OpDecR(Cpu& c) {
    const u8 value = GetR<R>(c);
    const u8 result = static_cast<u8>(value - 1);
    SetIncDecFlags(c.zsc, result, value, kFlagN);
    SetR<R>(c, result);
}

// ---- 16-bit arithmetic ----

template <int P>
BRISKLET_OPERAND void OpIncPair(Cpu&) {
    ++Pair<P>();
}

template <int P>
BRISKLET_OPERAND void OpDecPair(Cpu&) {
    --Pair<P>();
}

// Only C and N change; H, Z, S and the unused bits keep their values.
template <int P>
BRISKLET_OPERAND void OpAddHLPair(Cpu& c) {
    const u32 wide = u32{g_regs.HL.w} + Pair<P>();
    g_regs.HL.w = static_cast<u16>(wide);
    SetCarryKeepSignZero(c.zsc, wide > 0xFFFF);
    ClearSubtract(c.zsc);
}

BRISKLET_OPERAND void OpAddSpE(Cpu& c) { g_regs.SP = static_cast<u16>(g_regs.SP + static_cast<i8>(FetchByte(c))); }

// ---- Decimal adjust: the adjustment and the new carry from N, C, H and A ----

BRISKLET_OPERAND void OpDaa(Cpu& c) {
    const u8 a = A(c);
    const bool n = SubtractFlag(c.zsc), cy = CarryFlag(c.zsc), h = HalfFlag(c.zsc);
    const u8 low = a & 0x0F;
    u8 adjust;
    bool carry;
    if (n) {
        adjust = cy ? (h ? 0x9A : 0xA0) : (h ? 0xFA : 0x00);
        carry = cy;
    } else if (cy) {
        adjust = (h || low >= 0x0A) ? 0x66 : 0x60;
        carry = true;
    } else if (h) {
        carry = a >= 0xA0;
        adjust = carry ? 0x66 : 0x06;
    } else if (low >= 0x0A) {
        carry = a >= 0x90;
        adjust = carry ? 0x66 : 0x06;
    } else {
        carry = a >= 0xA0;
        adjust = carry ? 0x60 : 0x00;
    }
    const u8 result = static_cast<u8>(a + adjust);
    A(c) = result;
    SetResultFlags(c.zsc, result, carry, 0, n ? kFlagN : 0);  // N keeps its value
}

// ---- Flag and accumulator instructions: F changes selectively ----

BRISKLET_OPERAND void OpCpl(Cpu& c) {
    A(c) ^= 0xFF;
    SetHalf(c.zsc, true);
    SetSubtract(c.zsc);
}

BRISKLET_OPERAND void OpScf(Cpu& c) {
    SetCarryKeepSignZero(c.zsc, 1);
    SetHalf(c.zsc, false);
    ClearSubtract(c.zsc);
}

BRISKLET_OPERAND void OpCcf(Cpu& c) {
    SetCarryKeepSignZero(c.zsc, CarryFlag(c.zsc) ^ 1);
    ClearSubtract(c.zsc);
}

// ---- Rotates of A: C, H and N change; Z is not computed ----

enum : int { kRotRlca, kRotRrca, kRotRla, kRotRra };

template <int K>
BRISKLET_OPERAND void OpRotateA(Cpu& c) {
    const u8 a = A(c);
    const u8 carryIn = CarryFlag(c.zsc);
    u8 result;
    u32 carryBit;  // the new C in bit 8, as zsc holds it
    if constexpr (K == kRotRlca) {
        carryBit = (u32{a} << 1) & kZscCarry;
        result = static_cast<u8>((a << 1) | (a >> 7));
    } else if constexpr (K == kRotRrca) {
        carryBit = (u32{a} & 1) << 8;
        result = static_cast<u8>((a >> 1) | ((a & 1) << 7));
    } else if constexpr (K == kRotRla) {
        carryBit = (u32{a} << 1) & kZscCarry;
        result = static_cast<u8>((a << 1) | carryIn);
    } else {
        carryBit = (u32{a} & 1) << 8;
        result = static_cast<u8>((a >> 1) | (carryIn << 7));
    }
    A(c) = result;
    c.zsc = (c.zsc & ~u32{kZscCarry}) | carryBit;  // S and Z keep their values
    SetHalf(c.zsc, false);
    ClearSubtract(c.zsc);
}

}  // namespace cpu
