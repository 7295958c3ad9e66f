/*
 * Holds the process-wide registers and lazy flags, both starting zeroed.
 */
#include "cpu/cpu_regs.h"

CpuRegs g_regs{};

#include "cpu/flags.h"

cpu::LazyFlags cpu::g_flags{};
