#include "cpu/cpu_regs.h"

CpuRegs g_regs{};
