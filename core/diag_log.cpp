// Reports of opcodes without an instruction. The report switches the log to hexadecimal
// for the rest of its life, as the manufacturer line of the loader does.
#include "core/machine.h"

void CMachine::LogUnrecognized(u16 address) {
    m_log << "Unrecognized instruction at PC=" << std::hex << address << std::endl;
}

// The run loop has already stepped past the opcode; execution goes on with the next byte.
void CMachine::OpUnrecognized() { LogUnrecognized(static_cast<u16>(g_regs.PC - 1)); }

// Every entry of the second table: reported at the address of the 0xED byte.
void CMachine::OpUnrecognizedED() { LogUnrecognized(static_cast<u16>(g_regs.PC - 2)); }
