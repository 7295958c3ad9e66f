// Operand access shared by the instruction handlers: register fields, pair fields,
// conditions, immediate operands, stores and the stack.
//
// A handler's body works on a cpu::Cpu: the machine, the base of its address space and
// the program counter, held by value. m_opTable's handlers (CMachine::Exec) copy PC in
// from g_regs and back out; the run loop's stretches hand the three from one instruction
// to the next in host registers, and write PC back to g_regs when the stretch ends. The
// other registers are always in g_regs, the flags in cpu/flags.h.
#pragma once

#include <cstring>

#include "core/machine.h"
#include "cpu/flags.h"

// The core is built as position-independent code, where a default-visibility global is
// reached through a loaded address. Declared hidden here, g_regs is addressed directly
// (one instruction less in every handler); the program links it statically either way.
extern CpuRegs g_regs [[gnu::visibility("hidden")]];

namespace cpu {
// While a store that leaves plain memory is made inside a stretch: the stretch's
// instructions left, the storing one included; 1 at all other times. With
// m_lineCountdown (the stretch's last slot) it gives the storing instruction's slot.
extern u32 g_storeLeft [[gnu::visibility("hidden")]];
}  // namespace cpu

// Register field values.
enum : int { kRegB, kRegC, kRegD, kRegE, kRegH, kRegL, kRegHLInd, kRegA };
// Pair field values; SP and AF share the last slot (AF for PUSH and POP).
enum : int { kPairBC, kPairDE, kPairHL, kPairSP, kPairAF = kPairSP };
// Condition field values.
enum : int { kCondNZ, kCondZ, kCondNC, kCondC };

// Everything a handler is inlined into must be: a helper left out of line would take the
// Cpu's address, and the stretch could no longer pass it on in registers.
#define BRISKLET_OPERAND [[gnu::always_inline]] inline

namespace cpu {

struct Cpu {
    u8* mem;  // the address space (m_pMem; m_pFetch for the prefixed sets, the same array)
    // PC. Read on from 0xFFFF it runs on past 0x10000 (into the copy of the first bytes
    // behind the address space, CMachine::kAddressSpaceTail) until a jump or the stretch's
    // end makes it 16 bits again; what it hands on (a push, g_regs.PC) is taken to 16 bits.
    u64 pc;
    u8 a;     // A; g_regs.AF.hi outside the handlers
    u32 zsc;  // the flags' zsc (cpu/flags.h), below 0x8000; g_flags.zsc outside the handlers
    // The stretch's instructions left, this one included (1 outside a stretch): only a
    // store that leaves plain memory reads it, to tell the time of a sound register's store.
    u32 left = 1;

    // A handler's last store, when it leaves plain memory, is made after the handler's
    // body by Finish (or by the stretch's FinishDeferred): out of line, so that the
    // handler itself calls nothing and keeps no registers for after a call.
    enum class Deferred : u8 { kNone, kWrite, kPush };
    Deferred deferred = Deferred::kNone;
    u16 deferredAddress = 0;
    u16 deferredValue = 0;

    // The machine, from the address space's header (taken only on the paths that need it).
    CMachine& Machine() const { return *CMachine::HeaderOf(mem).machine; }

    void Finish() {
        if (deferred == Deferred::kWrite) Machine().WriteSpecial(deferredAddress, static_cast<u8>(deferredValue));
        if (deferred == Deferred::kPush) Machine().PushSpecial(deferredAddress, deferredValue);
        deferred = Deferred::kNone;
    }

    // An instruction outside the run loop (m_opTable's handlers): PC, A and the flags from
    // g_regs, and back.
    static Cpu FromRegs(u8* mem) {
        LoadFlags();
        CMachine::CopyAddressSpaceTail(mem, 2);  // what an instruction at 0xFFFF reads on to
        return Cpu{mem, g_regs.PC, g_regs.AF.hi, g_flags.zsc};
    }
    void ToRegs() {
        Finish();
        g_regs.PC = static_cast<u16>(pc);
        g_regs.AF.hi = a;
        g_flags.zsc = static_cast<u16>(zsc);
        StoreFlags();
    }
};

template <int R>
BRISKLET_OPERAND u8& RegByte(Cpu& c) {
    static_assert(R != kRegHLInd, "(HL) is memory, not a register");
    if constexpr (R == kRegB) return g_regs.BC.hi;
    if constexpr (R == kRegC) return g_regs.BC.lo;
    if constexpr (R == kRegD) return g_regs.DE.hi;
    if constexpr (R == kRegE) return g_regs.DE.lo;
    if constexpr (R == kRegH) return g_regs.HL.hi;
    if constexpr (R == kRegL) return g_regs.HL.lo;
    if constexpr (R == kRegA) return c.a;
}

BRISKLET_OPERAND u8& A(Cpu& c) { return c.a; }

// The 16-bit value at address, low byte first; at 0xFFFF the high byte comes from 0x0000
// (its copy behind the address space). One 16-bit load: the host is little-endian, as the
// register pairs are.
BRISKLET_OPERAND u16 ReadWord(const u8* mem, u64 address) {
    u16 word;
    std::memcpy(&word, mem + address, sizeof word);
    return word;
}

// A store of the processor: WriteByte, with the plain-memory case on the handler's path.
// Store must be the handler's last access to memory (anything else is decided after the
// handler); StoreNow is for a store that has others after it.
BRISKLET_OPERAND void StoreNow(Cpu& c, u16 address, u8 value) {
    if (CMachine::IsPlainMemory(address)) [[likely]] {
        c.mem[address] = value;
    } else {
        g_storeLeft = c.left;
        c.Machine().WriteSpecial(address, value);
        g_storeLeft = 1;
    }
}

BRISKLET_OPERAND void Store(Cpu& c, u16 address, u8 value) {
    if (CMachine::IsPlainMemory(address)) [[likely]] {
        c.mem[address] = value;
    } else {
        c.deferred = Cpu::Deferred::kWrite;
        c.deferredAddress = address;
        c.deferredValue = value;
    }
}

template <int R>
BRISKLET_OPERAND u8 GetR(Cpu& c) {
    if constexpr (R == kRegHLInd)
        return c.mem[g_regs.HL.w];
    else
        return RegByte<R>(c);
}

template <int R>
BRISKLET_OPERAND void SetR(Cpu& c, u8 value) {
    if constexpr (R == kRegHLInd)
        Store(c, g_regs.HL.w, value);
    else
        RegByte<R>(c) = value;
}

template <int P>
BRISKLET_OPERAND u16& Pair() {
    if constexpr (P == kPairBC) return g_regs.BC.w;
    if constexpr (P == kPairDE) return g_regs.DE.w;
    if constexpr (P == kPairHL) return g_regs.HL.w;
    if constexpr (P == kPairSP) return g_regs.SP;
}

template <int CC>
BRISKLET_OPERAND bool Condition(const Cpu& c) {
    if constexpr (CC == kCondNZ) return !ZeroFlag(c.zsc);
    if constexpr (CC == kCondZ) return ZeroFlag(c.zsc);
    if constexpr (CC == kCondNC) return !CarryFlag(c.zsc);
    if constexpr (CC == kCondC) return CarryFlag(c.zsc);
}

BRISKLET_OPERAND u8 FetchByte(Cpu& c) { return c.mem[c.pc++]; }

// Low byte first; PC wraps between the two bytes.
BRISKLET_OPERAND u16 FetchWord(Cpu& c) {
    const u16 word = ReadWord(c.mem, c.pc);
    c.pc += 2;
    return word;
}

// High byte to SP - 1, then low byte to SP - 2, each through the write path. The write
// path never reads the registers, so SP is moved by 2 at once. When both bytes land in
// plain memory they are stored here; anything else takes the out-of-line path after the
// handler, so a push is a handler's last store.
BRISKLET_OPERAND void Push(Cpu& c, u16 value) {
    const u16 sp = static_cast<u16>(g_regs.SP - 2);
    g_regs.SP = sp;
    // sp and sp + 1 within 0x8000-0xFEFF. Compared in 32 bits: a 16-bit compare made g++
    // take A's register for the sum and move A aside and back (two instructions more in
    // every push and call).
    if (u32{sp} - 0x8000 < 0x7EFF) [[likely]] {
        std::memcpy(c.mem + sp, &value, sizeof value);  // low byte first, as the host has it
        return;
    }
    c.deferred = Cpu::Deferred::kPush;
    c.deferredAddress = sp;
    c.deferredValue = value;
}

// Low byte from SP, high byte from SP + 1 (0x0000 when SP is 0xFFFF).
BRISKLET_OPERAND u16 Pop(Cpu& c) {
    const u16 sp = g_regs.SP;
    const u16 word = ReadWord(c.mem, sp);
    g_regs.SP = static_cast<u16>(sp + 2);
    return word;
}

}  // namespace cpu
