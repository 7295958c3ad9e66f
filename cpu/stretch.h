// Handlers as the run loop calls them: a stretch of instructions within which nothing that
// a handler can tell from the line countdown changes (core/machine.cpp). Each handler
// runs its instruction, then fetches the next opcode and jumps to that handler with the
// same arguments, until the stretch's instructions are done; the last one writes PC, A
// and the flags' zsc back to g_regs and g_flags and returns to the run loop.
//
// The jump is a tail call, so the program counter, the address space base, the count, A
// and zsc stay in host registers from one instruction to the next (the table and the
// machine are found in front of the address space, CMachine::HeaderOf), and every
// handler has its own indirect jump for the branch predictor to learn. clang is made to keep it a
// tail call; where a build does not, a stretch nests at most twice as deep as it is long
// (32 instructions, each perhaps with a deferred store).
#pragma once

#include <array>

#include "cpu/operands.h"

#if defined(__clang__)
#define BRISKLET_TAIL_CALL [[clang::musttail]]
#else
#define BRISKLET_TAIL_CALL
#endif

namespace cpu {

using Body = void (*)(Cpu&);

// The stretch's next instruction; pc may run past 0xFFFF (cpu::Cpu::pc).
//
// PC is moved past the opcode first and the opcode read 1 byte back; the empty asm keeps
// the moved PC in the argument register, so the move is one instruction and the jump one
// jump through memory (bench/README.md has the figures).
[[gnu::always_inline]] inline void RunNext(u8* mem, u64 pc, u32 left, u64 a, u64 zsc) {
    u64 next = pc + 1;
    asm("" : "+r"(next));
    const u8 opcode = mem[next - 1];
    BRISKLET_TAIL_CALL return CMachine::HeaderOf(mem).ops[opcode](mem, next, left, a, zsc);
}

// The end of a stretch: what it held in host registers goes back to g_regs and g_flags.
[[gnu::always_inline]] inline void EndStretch(u64 pc, u64 a, u64 zsc) {
    g_regs.PC = static_cast<u16>(pc);
    g_regs.AF.hi = static_cast<u8>(a);
    g_flags.zsc = static_cast<u16>(zsc);
}

// A handler's deferred store, handed over in g_deferred (one machine runs at a time, as
// the registers are the process's own): it is made, then the stretch goes on.
struct DeferredStore {
    Cpu::Deferred kind;
    u16 address;
    u16 value;
};
extern DeferredStore g_deferred [[gnu::visibility("hidden")]];
void FinishDeferred(u8* mem, u64 pc, u32 left, u64 a, u64 zsc);

// Runs the instruction whose opcode the caller fetched (pc is already past it), then
// `left - 1` more.
template <Body Run>
void RunInStretch(u8* mem, u64 pc, u32 left, u64 a, u64 zsc) {
    if (a > 0xFF || zsc > 0x7FFF) __builtin_unreachable();
    Cpu c{mem, pc, static_cast<u8>(a), static_cast<u32>(zsc)};
    Run(c);
    if (c.deferred != Cpu::Deferred::kNone) [[unlikely]] {
        g_deferred = {c.deferred, c.deferredAddress, c.deferredValue};
        BRISKLET_TAIL_CALL return FinishDeferred(mem, c.pc, left, c.a, c.zsc);
    }
    if (--left == 0) return EndStretch(c.pc, c.a, c.zsc);
    BRISKLET_TAIL_CALL return RunNext(mem, c.pc, left, c.a, c.zsc);
}

// A handler of the machine's own (the unrecognized opcodes, the 0xED prefix) in a
// stretch: it works on g_regs.PC, so PC is handed over to it and taken back.
template <OpHandler Handler>
void RunMemberInStretch(u8* mem, u64 pc, u32 left, u64 a, u64 zsc) {
    g_regs.PC = static_cast<u16>(pc);
    (CMachine::HeaderOf(mem).machine->*Handler)();
    if (--left == 0) return EndStretch(g_regs.PC, a, zsc);
    BRISKLET_TAIL_CALL return RunNext(mem, g_regs.PC, left, a, zsc);
}

// HALT in a stretch. OpHalt is given the countdown of its own slot (m_lineCountdown holds
// that of the stretch's last). While it waits (it steps PC back onto the HALT), every
// further slot fetches the same HALT and waits the same way, up to a last slot at
// countdown 0, where HALT lets go: so the stretch ends at once, with the state those
// repetitions would have left.
inline void RunHaltInStretch(u8* mem, u64 pc, u32 left, u64 a, u64 zsc) {
    CMachine* const machine = CMachine::HeaderOf(mem).machine;
    const u16 last = machine->m_lineCountdown;
    machine->m_lineCountdown = static_cast<u16>(last + left - 1);
    g_regs.PC = static_cast<u16>(pc);
    machine->OpHalt();
    const bool waiting = g_regs.PC != static_cast<u16>(pc);
    if (waiting && last == 0 && left > 1) {
        machine->m_lineCountdown = 0;  // the line's last slot
        g_regs.PC = static_cast<u16>(pc);
        machine->OpHalt();
    }
    machine->m_lineCountdown = last;
    if (waiting || --left == 0) return EndStretch(g_regs.PC, a, zsc);
    BRISKLET_TAIL_CALL return RunNext(mem, pc, left, a, zsc);
}

// The handler of opcode 0xCB in a stretch (cpu/ops_cb.cpp): it jumps on to the handler of
// the byte after it, one of kCbStretchOps (copied into the address space's header).
void RunPrefixCBInStretch(u8* mem, u64 pc, u32 left, u64 a, u64 zsc);
extern const std::array<StretchOp, 256> kCbStretchOps;

}  // namespace cpu
