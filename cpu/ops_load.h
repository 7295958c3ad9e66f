// Loads, stack and control-flow handlers. None of them changes F, except POP AF, which
// loads it. Included by the opcode table, which instantiates them.
#pragma once

#include "cpu/operands.h"

namespace cpu {

BRISKLET_OPERAND void OpNop(Cpu&) {}

// ---- 8-bit loads ----

template <int D, int S>
BRISKLET_OPERAND void OpLdRR(Cpu& c) {
    if constexpr (D != S) SetR<D>(c, GetR<S>(c));
}

template <int R>
BRISKLET_OPERAND void OpLdRImm(Cpu& c) {
    SetR<R>(c, FetchByte(c));
}

template <int P>
BRISKLET_OPERAND void OpStoreAIndirect(Cpu& c) {
    Store(c, Pair<P>(), A(c));
}

template <int P>
BRISKLET_OPERAND void OpLoadAIndirect(Cpu& c) {
    A(c) = c.mem[Pair<P>()];
}

// LD (HL+),A and LD (HL-),A: the store uses HL as it was on entry. HL moves first (the
// write path does not read it), so the store ends the handler.
template <int Step>
BRISKLET_OPERAND void OpStoreAHL(Cpu& c) {
    const u16 address = g_regs.HL.w;
    g_regs.HL.w = static_cast<u16>(address + Step);
    Store(c, address, A(c));
}

template <int Step>
BRISKLET_OPERAND void OpLoadAHL(Cpu& c) {
    A(c) = c.mem[g_regs.HL.w];
    g_regs.HL.w = static_cast<u16>(g_regs.HL.w + Step);
}

BRISKLET_OPERAND void OpLdhNA(Cpu& c) { Store(c, static_cast<u16>(0xFF00 + FetchByte(c)), A(c)); }
BRISKLET_OPERAND void OpLdhAN(Cpu& c) { A(c) = c.mem[0xFF00 + FetchByte(c)]; }
BRISKLET_OPERAND void OpLdCA(Cpu& c) { Store(c, static_cast<u16>(0xFF00 + g_regs.BC.lo), A(c)); }
BRISKLET_OPERAND void OpLdAC(Cpu& c) { A(c) = c.mem[0xFF00 + g_regs.BC.lo]; }
BRISKLET_OPERAND void OpLdNnA(Cpu& c) { Store(c, FetchWord(c), A(c)); }
BRISKLET_OPERAND void OpLdANn(Cpu& c) { A(c) = c.mem[FetchWord(c)]; }

// ---- 16-bit loads ----

template <int P>
BRISKLET_OPERAND void OpLdPairImm(Cpu& c) {
    Pair<P>() = FetchWord(c);
}

BRISKLET_OPERAND void OpLdNnSp(Cpu& c) {
    const u16 address = FetchWord(c);
    StoreNow(c, address, static_cast<u8>(g_regs.SP));
    Store(c, static_cast<u16>(address + 1), static_cast<u8>(g_regs.SP >> 8));
}

BRISKLET_OPERAND void OpLdHLSpE(Cpu& c) { g_regs.HL.w = static_cast<u16>(g_regs.SP + static_cast<i8>(FetchByte(c))); }
BRISKLET_OPERAND void OpLdSpHL(Cpu&) { g_regs.SP = g_regs.HL.w; }

// ---- Stack ----

template <int P>
BRISKLET_OPERAND void OpPush(Cpu& c) {
    if constexpr (P == kPairAF)
        Push(c, static_cast<u16>(A(c) << 8 | FlagByte(c.zsc)));
    else
        Push(c, Pair<P>());
}

// POP AF takes all eight bits of F, the unused ones included.
template <int P>
BRISKLET_OPERAND void OpPop(Cpu& c) {
    if constexpr (P == kPairAF) {
        const u16 af = Pop(c);
        A(c) = static_cast<u8>(af >> 8);
        SetFlagByte(c.zsc, static_cast<u8>(af));
    } else
        Pair<P>() = Pop(c);
}

BRISKLET_OPERAND void OpExSpHL(Cpu& c) {
    const u16 sp = g_regs.SP;
    const u8 low = c.mem[sp];
    StoreNow(c, sp, g_regs.HL.lo);
    const u16 above = static_cast<u16>(sp + 1);
    const u8 high = c.mem[above];
    Store(c, above, g_regs.HL.hi);
    g_regs.HL.lo = low;
    g_regs.HL.hi = high;
}

// ---- Jumps ----

// Relative to the address after the two-byte instruction.
BRISKLET_OPERAND void OpJr(Cpu& c) {
    const i8 offset = static_cast<i8>(FetchByte(c));
    c.pc = static_cast<u16>(c.pc + offset);
}

template <int CC>
BRISKLET_OPERAND void OpJrCc(Cpu& c) {
    if (Condition<CC>(c))
        OpJr(c);
    else
        ++c.pc;
}

BRISKLET_OPERAND void OpJp(Cpu& c) { c.pc = FetchWord(c); }

template <int CC>
BRISKLET_OPERAND void OpJpCc(Cpu& c) {
    if (Condition<CC>(c))
        OpJp(c);
    else
        c.pc += 2;
}

BRISKLET_OPERAND void OpJpHL(Cpu& c) { c.pc = g_regs.HL.w; }

// ---- Calls, restarts and returns ----

BRISKLET_OPERAND void OpCall(Cpu& c) {
    const u16 target = FetchWord(c);
    Push(c, c.pc);
    c.pc = target;
}

template <int CC>
BRISKLET_OPERAND void OpCallCc(Cpu& c) {
    if (Condition<CC>(c))
        OpCall(c);
    else
        c.pc += 2;
}

template <int T>
BRISKLET_OPERAND void OpRst(Cpu& c) {
    Push(c, c.pc);
    c.pc = T;
}

BRISKLET_OPERAND void OpRet(Cpu& c) { c.pc = Pop(c); }

template <int CC>
BRISKLET_OPERAND void OpRetCc(Cpu& c) {
    if (Condition<CC>(c)) OpRet(c);
}

BRISKLET_OPERAND void OpReti(Cpu& c) {
    g_regs.IFF |= 1;
    OpRet(c);
}

// ---- Interrupt control: effective at once ----

BRISKLET_OPERAND void OpDi(Cpu&) { g_regs.IFF &= static_cast<u8>(~1); }
BRISKLET_OPERAND void OpEi(Cpu&) { g_regs.IFF |= 1; }

}  // namespace cpu
