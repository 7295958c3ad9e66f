// The run loop one instruction at a time, for the instruction trace (IInstructionTracer).
//
// It keeps RunLoop's order exactly (STAT's mode bits, the instruction, the countdown, the
// line tick, the interrupt entry, the frame observer), on the same stretch handlers, each
// given a stretch of one slot: so a traced run goes where an untraced one goes, and only
// its pace differs. It is entered and left at a frame end or at the start of the run, with
// F in g_regs, and returns when the tracer is taken away or the run stops.
#include "core/machine.h"
#include "cpu/flags.h"
#include "cpu/stretch.h"

void CMachine::RunTraced() {
    u8* fetch = m_pFetch = m_pMem;
    CopyAddressSpaceTail(fetch);
    cpu::LoadFlags();
    while (m_pTracer && m_running.load(std::memory_order_relaxed) != 0) {
        const u16 slot = m_lineCountdown;
        u8& stat = fetch[io::STAT];
        stat = static_cast<u8>((stat & 0xFC) | ((slot >> 5) & 3));
        cpu::StoreFlags();  // F as a byte for the tracer; the handlers go on with g_flags
        m_pTracer->Instruction(*this);
        const u16 pc = g_regs.PC;
        HeaderOf(fetch).ops[fetch[pc]](fetch, static_cast<u16>(pc + 1), 1, g_regs.AF.hi, cpu::g_flags.zsc);
        if (slot != 0) {
            m_lineCountdown = static_cast<u16>(slot - 1);
            continue;
        }
        m_lineCountdown = m_linePeriod;
        const i16 vector = LineTick();
        const bool frameEnded = m_pMem[io::LY] == 145;
        if (vector != -1 && (g_regs.IFF & 1)) {
            cpu::StoreFlags();
            m_pTracer->InterruptEntered(*this, static_cast<u16>(vector));
            EnterInterrupt(static_cast<u16>(vector));
        }
        if (frameEnded) {
            cpu::StoreFlags();
            EndFrame();
            m_pFetch = fetch = m_pMem;
            CopyAddressSpaceTail(fetch);
            cpu::LoadFlags();
        }
    }
    cpu::StoreFlags();
}
