// Operand access shared by the instruction handlers: register fields, pair fields,
// conditions, immediate operands and the stack. Included only by the handler sources.
#pragma once

#include "core/machine.h"

// Register field values.
enum : int { kRegB, kRegC, kRegD, kRegE, kRegH, kRegL, kRegHLInd, kRegA };
// Pair field values; SP and AF share the last slot (AF for PUSH and POP).
enum : int { kPairBC, kPairDE, kPairHL, kPairSP, kPairAF = kPairSP };
// Condition field values.
enum : int { kCondNZ, kCondZ, kCondNC, kCondC };

namespace cpu {
template <int R>
[[gnu::always_inline]] inline u8& RegByte() {
    static_assert(R != kRegHLInd, "(HL) is memory, not a register");
    if constexpr (R == kRegB) return g_regs.BC.hi;
    if constexpr (R == kRegC) return g_regs.BC.lo;
    if constexpr (R == kRegD) return g_regs.DE.hi;
    if constexpr (R == kRegE) return g_regs.DE.lo;
    if constexpr (R == kRegH) return g_regs.HL.hi;
    if constexpr (R == kRegL) return g_regs.HL.lo;
    if constexpr (R == kRegA) return g_regs.AF.hi;
}

inline u8& A() { return g_regs.AF.hi; }
inline u8& F() { return g_regs.AF.lo; }

// Sign and zero flags of an 8-bit result.
inline u8 SignZero(u8 result) { return static_cast<u8>((result & kFlagS) | (result == 0 ? kFlagZ : 0)); }
}  // namespace cpu

template <int R>
[[gnu::always_inline]] inline u8 CMachine::GetR() {
    if constexpr (R == kRegHLInd)
        return m_pMem[g_regs.HL.w];
    else
        return cpu::RegByte<R>();
}

template <int R>
[[gnu::always_inline]] inline void CMachine::SetR(u8 value) {
    if constexpr (R == kRegHLInd)
        WriteByte(g_regs.HL.w, value);
    else
        cpu::RegByte<R>() = value;
}

template <int P>
[[gnu::always_inline]] inline u16& CMachine::Pair() {
    if constexpr (P == kPairBC) return g_regs.BC.w;
    if constexpr (P == kPairDE) return g_regs.DE.w;
    if constexpr (P == kPairHL) return g_regs.HL.w;
    if constexpr (P == kPairSP) return g_regs.SP;
}

template <int CC>
[[gnu::always_inline]] inline bool CMachine::Condition() {
    if constexpr (CC == kCondNZ) return !(g_regs.AF.lo & kFlagZ);
    if constexpr (CC == kCondZ) return g_regs.AF.lo & kFlagZ;
    if constexpr (CC == kCondNC) return !(g_regs.AF.lo & kFlagC);
    if constexpr (CC == kCondC) return g_regs.AF.lo & kFlagC;
}

[[gnu::always_inline]] inline u8 CMachine::FetchByte() { return m_pMem[g_regs.PC++]; }

// Low byte first; PC wraps between the two bytes.
[[gnu::always_inline]] inline u16 CMachine::FetchWord() {
    const u8 lo = FetchByte();
    const u8 hi = FetchByte();
    return static_cast<u16>(lo | (hi << 8));
}

// High byte to the higher address, each byte through the write path.
[[gnu::always_inline]] inline void CMachine::Push(u16 value) {
    --g_regs.SP;
    WriteByte(g_regs.SP, static_cast<u8>(value >> 8));
    --g_regs.SP;
    WriteByte(g_regs.SP, static_cast<u8>(value));
}

[[gnu::always_inline]] inline u16 CMachine::Pop() {
    const u8 lo = m_pMem[g_regs.SP++];
    const u8 hi = m_pMem[g_regs.SP++];
    return static_cast<u16>(lo | (hi << 8));
}
