// Loads, stack and control-flow handlers. None of them changes F, except POP AF, which
// loads it. Included by the opcode table, which instantiates them.
#pragma once

#include "cpu/operands.h"

inline void CMachine::OpNop() {}

// ---- 8-bit loads ----

template <int D, int S>
void CMachine::OpLdRR() {
    if constexpr (D != S) SetR<D>(GetR<S>());
}

template <int R>
void CMachine::OpLdRImm() {
    SetR<R>(FetchByte());
}

template <int P>
void CMachine::OpStoreAIndirect() {
    WriteByte(Pair<P>(), cpu::A());
}

template <int P>
void CMachine::OpLoadAIndirect() {
    cpu::A() = m_pMem[Pair<P>()];
}

// LD (HL+),A and LD (HL-),A: the store uses HL as it was on entry. HL moves first (the
// write path does not read it), so the store ends the handler.
template <int Step>
void CMachine::OpStoreAHL() {
    const u16 address = g_regs.HL.w;
    g_regs.HL.w = static_cast<u16>(address + Step);
    WriteByte(address, cpu::A());
}

template <int Step>
void CMachine::OpLoadAHL() {
    cpu::A() = m_pMem[g_regs.HL.w];
    g_regs.HL.w = static_cast<u16>(g_regs.HL.w + Step);
}

inline void CMachine::OpLdhNA() { WriteByte(static_cast<u16>(0xFF00 + FetchByte()), cpu::A()); }
inline void CMachine::OpLdhAN() { cpu::A() = m_pMem[0xFF00 + FetchByte()]; }
inline void CMachine::OpLdCA() { WriteByte(static_cast<u16>(0xFF00 + g_regs.BC.lo), cpu::A()); }
inline void CMachine::OpLdAC() { cpu::A() = m_pMem[0xFF00 + g_regs.BC.lo]; }
inline void CMachine::OpLdNnA() { WriteByte(FetchWord(), cpu::A()); }
inline void CMachine::OpLdANn() { cpu::A() = m_pMem[FetchWord()]; }

// ---- 16-bit loads ----

template <int P>
void CMachine::OpLdPairImm() {
    Pair<P>() = FetchWord();
}

inline void CMachine::OpLdNnSp() {
    const u16 address = FetchWord();
    WriteByte(address, static_cast<u8>(g_regs.SP));
    WriteByte(static_cast<u16>(address + 1), static_cast<u8>(g_regs.SP >> 8));
}

inline void CMachine::OpLdHLSpE() { g_regs.HL.w = static_cast<u16>(g_regs.SP + static_cast<i8>(FetchByte())); }
inline void CMachine::OpLdSpHL() { g_regs.SP = g_regs.HL.w; }

// ---- Stack ----

template <int P>
void CMachine::OpPush() {
    if constexpr (P == kPairAF)
        Push(g_regs.AF.w);
    else
        Push(Pair<P>());
}

// POP AF takes all eight bits of F, the unused ones included.
template <int P>
void CMachine::OpPop() {
    if constexpr (P == kPairAF)
        g_regs.AF.w = Pop();
    else
        Pair<P>() = Pop();
}

inline void CMachine::OpExSpHL() {
    const u16 sp = g_regs.SP;
    const u8 low = m_pMem[sp];
    WriteByte(sp, g_regs.HL.lo);
    const u16 above = static_cast<u16>(sp + 1);
    const u8 high = m_pMem[above];
    WriteByte(above, g_regs.HL.hi);
    g_regs.HL.lo = low;
    g_regs.HL.hi = high;
}

// ---- Jumps ----

// Relative to the address after the two-byte instruction.
inline void CMachine::OpJr() {
    const i8 offset = static_cast<i8>(FetchByte());
    g_regs.PC = static_cast<u16>(g_regs.PC + offset);
}

template <int CC>
void CMachine::OpJrCc() {
    if (Condition<CC>())
        OpJr();
    else
        ++g_regs.PC;
}

inline void CMachine::OpJp() { g_regs.PC = FetchWord(); }

template <int CC>
void CMachine::OpJpCc() {
    if (Condition<CC>())
        OpJp();
    else
        g_regs.PC += 2;
}

inline void CMachine::OpJpHL() { g_regs.PC = g_regs.HL.w; }

// ---- Calls, restarts and returns ----

// PC takes the target before the return address is pushed: the write path does not
// read PC, and the push can then end the handler.
inline void CMachine::OpCall() {
    const u16 target = FetchWord();
    const u16 back = g_regs.PC;
    g_regs.PC = target;
    Push(back);
}

template <int CC>
void CMachine::OpCallCc() {
    if (Condition<CC>())
        OpCall();
    else
        g_regs.PC += 2;
}

template <int T>
void CMachine::OpRst() {
    const u16 back = g_regs.PC;
    g_regs.PC = T;
    Push(back);
}

inline void CMachine::OpRet() { g_regs.PC = Pop(); }

template <int CC>
void CMachine::OpRetCc() {
    if (Condition<CC>()) OpRet();
}

inline void CMachine::OpReti() {
    g_regs.IFF |= 1;
    OpRet();
}

// ---- Interrupt control: effective at once ----

inline void CMachine::OpDi() { g_regs.IFF &= static_cast<u8>(~1); }
inline void CMachine::OpEi() { g_regs.IFF |= 1; }
