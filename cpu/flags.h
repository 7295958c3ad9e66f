// The flags as the handlers keep them: computed only when read.
//
// Most instructions that set flags set all of them from one result, and the flags read
// most are Z and C (conditions, ADC, SBC, the rotates through carry). So the handlers
// store what the flags come from, and the flag byte (S Z - H - - N C) is put together
// only when something reads F as a byte: PUSH AF, and everyone outside the run loop.
//
//   zsc   bits 0-7: Z is set when they are 0 (the 8-bit result); bit 8: C; S is bit 7 or
//         bit 9 (bit 9 holds an S that does not follow the result: after BIT, POP AF).
//         An 8-bit addition or subtraction stores its 9-bit result as it comes.
//   half  bit 4: H (the a ^ v ^ r of the operation, or H itself); other bits ignored.
//   other N and the unused bits 0x20, 0x08, 0x04, as they stand in F.
//
// Inside CMachine::RunLoop these are the flags and F in g_regs is out of date; outside it,
// F is the flags: the loop loads them at its start and after the frame observer, and
// stores F before the observer and when it returns. m_opTable's handlers load and store
// them around each instruction.
#pragma once

#include "core/types.h"
#include "cpu/cpu_regs.h"

namespace cpu {

struct LazyFlags {
    u16 zsc;  // inside a stretch of the run loop, in a host register (cpu/stretch.h)
    u8 half;
    u8 other;
};

extern LazyFlags g_flags [[gnu::visibility("hidden")]];

inline constexpr u16 kZscCarry = 0x100;
inline constexpr u16 kZscSign = 0x200;
inline constexpr u8 kOtherBits = kFlagN | 0x2C;  // N and the unused bits

[[gnu::always_inline]] inline bool ZeroFlag(u16 zsc) { return (zsc & 0xFF) == 0; }
[[gnu::always_inline]] inline u8 CarryFlag(u16 zsc) { return static_cast<u8>((zsc >> 8) & 1); }
[[gnu::always_inline]] inline bool HalfFlag() { return g_flags.half & kFlagH; }
[[gnu::always_inline]] inline bool SubtractFlag() { return g_flags.other & kFlagN; }
[[gnu::always_inline]] inline bool SignFlag(u16 zsc) { return zsc & (0x80 | kZscSign); }

// The flag byte.
[[gnu::always_inline]] inline u8 FlagByte(u16 zsc) {
    return static_cast<u8>((SignFlag(zsc) ? kFlagS : 0) | (ZeroFlag(zsc) ? kFlagZ : 0) | (g_flags.half & kFlagH) |
                           g_flags.other | CarryFlag(zsc));
}

[[gnu::always_inline]] inline void SetFlagByte(u16& zsc, u8 f) {
    zsc = static_cast<u16>(((f & kFlagZ) ? 0 : 1) | ((f & kFlagS) ? kZscSign : 0) | ((f & kFlagC) ? kZscCarry : 0));
    g_flags.half = f & kFlagH;
    g_flags.other = f & kOtherBits;
}

inline void LoadFlags() { SetFlagByte(g_flags.zsc, g_regs.AF.lo); }
inline void StoreFlags() { g_regs.AF.lo = FlagByte(g_flags.zsc); }

// ---- What the handlers store ----

// All flags from an 8-bit addition or subtraction: `wide` is the result with the carry or
// borrow in bit 8 (nothing above it), halfSource has H in bit 4, n is N.
[[gnu::always_inline]] inline void SetArithmeticFlags(u16& zsc, u32 wide, u8 halfSource, u8 n) {
    zsc = static_cast<u16>(wide);
    g_flags.half = halfSource;
    g_flags.other = n;
}

// All flags from a result with the carry given (AND, OR, XOR, the CB rotates, DAA):
// H as given, N as given.
[[gnu::always_inline]] inline void SetResultFlags(u16& zsc, u8 result, u8 carry, u8 half, u8 n) {
    zsc = static_cast<u16>(result | (carry << 8));
    g_flags.half = half;
    g_flags.other = n;
}

// INC and DEC: everything but C, which keeps its value.
[[gnu::always_inline]] inline void SetIncDecFlags(u16& zsc, u8 result, u8 halfSource, u8 n) {
    zsc = static_cast<u16>((zsc & kZscCarry) | result);
    g_flags.half = halfSource;
    g_flags.other = n;
}

// C set to `carry`; S, Z and H keep their values (H is then changed by the caller).
[[gnu::always_inline]] inline void SetCarryKeepSignZero(u16& zsc, u8 carry) {
    zsc = static_cast<u16>((zsc & ~kZscCarry) | (carry << 8));
}

// N cleared; the unused bits keep their values.
[[gnu::always_inline]] inline void ClearSubtract() { g_flags.other &= static_cast<u8>(~kFlagN); }

// Z set from `zero`, S kept (now held apart from the result).
[[gnu::always_inline]] inline void SetZeroKeepSign(u16& zsc, bool zero) {
    zsc = static_cast<u16>((zsc & kZscCarry) | (SignFlag(zsc) ? kZscSign : 0) | (zero ? 0 : 1));
}

}  // namespace cpu
