// The processor's register file. There is exactly one, shared by every machine of the
// process: registers keep their values from one run to the next.
#pragma once

#include <bit>

#include "base/types.h"

static_assert(std::endian::native == std::endian::little, "register pairs keep the low register in the first byte");

// One 16-bit register made of two byte registers: w == hi * 256 + lo at all times.
union RegPair {
    u16 w;
    struct {
        u8 lo;
        u8 hi;
    };
};

struct CpuRegs {
    RegPair AF;  // A high, F (flags) low
    RegPair BC;
    RegPair DE;
    RegPair HL;
    u16 PC;
    u16 SP;
    u8 IFF;  // bit 0: interrupts enabled
};

extern CpuRegs g_regs;

// Flag byte layout: S Z - H - - N C.
inline constexpr u8 kFlagS = 0x80;
inline constexpr u8 kFlagZ = 0x40;
inline constexpr u8 kFlagH = 0x10;
inline constexpr u8 kFlagN = 0x02;
inline constexpr u8 kFlagC = 0x01;
