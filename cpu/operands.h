// Operand access shared by the instruction handlers: register fields, pair fields,
// conditions, immediate operands and the stack. Included by the handler sources and by
// the run loop, whose interrupt entry pushes like CALL.
#pragma once

#include <cstring>

#include "core/machine.h"

// The core is built as position-independent code, where a default-visibility global is
// reached through a loaded address. Declared hidden here, g_regs is addressed directly
// (one instruction less in every handler); the program links it statically either way.
extern CpuRegs g_regs [[gnu::visibility("hidden")]];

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

// The 16-bit value at address, low byte first; at 0xFFFF the high byte comes from 0x0000.
// Below that, one 16-bit load (the host is little-endian, as the register pairs are).
[[gnu::always_inline]] inline u16 ReadWord(const u8* mem, u16 address) {
    if (address != 0xFFFF) [[likely]] {
        u16 word;
        std::memcpy(&word, mem + address, sizeof word);
        return word;
    }
    return static_cast<u16>(mem[0xFFFF] | (mem[0] << 8));
}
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

// Low byte first; PC wraps between the two bytes. PC is read and written once: a byte
// read may alias anything, so stepping PC per byte would store it twice.
[[gnu::always_inline]] inline u16 CMachine::FetchWord() {
    const u16 pc = g_regs.PC;
    const u16 word = cpu::ReadWord(m_pMem, pc);
    g_regs.PC = static_cast<u16>(pc + 2);
    return word;
}

// High byte to SP - 1, then low byte to SP - 2, each through the write path. The write
// path never reads the registers, so SP is moved by 2 at once. When both bytes land in
// plain memory they are stored here; anything else takes the out-of-line path, so the
// handlers that push need no saved registers.
[[gnu::always_inline]] inline void CMachine::Push(u16 value) {
    const u16 sp = static_cast<u16>(g_regs.SP - 2);
    g_regs.SP = sp;
    if (static_cast<u16>(sp - 0x8000) < 0x7EFF) {  // sp and sp + 1 within 0x8000-0xFEFF
        u8* const mem = m_pMem;
        mem[sp + 1] = static_cast<u8>(value >> 8);
        mem[sp] = static_cast<u8>(value);
        return;
    }
    PushSpecial(sp, value);
}

[[gnu::noinline]] inline void CMachine::PushSpecial(u16 sp, u16 value) {
    WriteByte(static_cast<u16>(sp + 1), static_cast<u8>(value >> 8));
    WriteByte(sp, static_cast<u8>(value));
}

// Low byte from SP, high byte from SP + 1 (0x0000 when SP is 0xFFFF).
[[gnu::always_inline]] inline u16 CMachine::Pop() {
    const u16 sp = g_regs.SP;
    const u16 word = cpu::ReadWord(m_pMem, sp);
    g_regs.SP = static_cast<u16>(sp + 2);
    return word;
}
