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
//         Bits 10-14: N and the unused bits 0x20, 0x08, 0x04 as they stand in F, moved
//         up 9 places (N is bit 10), so that an instruction that builds F anew sets them
//         with the same store.
//   half  H is bit 4 of half ^ zsc: an addition or subtraction stores the a ^ v of its
//         operands (a ^ v ^ r is H, and r is zsc's low byte), INC and DEC the old value;
//         an instruction that sets H as such stores it joined to zsc's low byte. Other
//         bits ignored.
//
// Inside CMachine::RunLoop these are the flags and F in g_regs is out of date; outside it,
// F is the flags: the loop loads them at its start and after the frame observer, and
// stores F before the observer and when it returns. m_opTable's handlers load and store
// them around each instruction.
#pragma once

#include "base/types.h"
#include "cpu/cpu_regs.h"

namespace cpu {

struct LazyFlags {
    u16 zsc;  // inside a stretch of the run loop, in a host register (cpu/stretch.h)
    u8 half;
};

extern LazyFlags g_flags [[gnu::visibility("hidden")]];

inline constexpr u16 kZscCarry = 0x100;
inline constexpr u16 kZscSign = 0x200;
inline constexpr u8 kOtherBits = kFlagN | 0x2C;  // N and the unused bits
inline constexpr int kZscOtherShift = 9;
inline constexpr u32 kZscOther = u32{kOtherBits} << kZscOtherShift;
inline constexpr u32 kZscSubtract = u32{kFlagN} << kZscOtherShift;

[[gnu::always_inline]] inline bool ZeroFlag(u32 zsc) { return (zsc & 0xFF) == 0; }
[[gnu::always_inline]] inline u8 CarryFlag(u32 zsc) { return static_cast<u8>((zsc >> 8) & 1); }
[[gnu::always_inline]] inline bool HalfFlag(u32 zsc) { return (g_flags.half ^ zsc) & kFlagH; }
[[gnu::always_inline]] inline bool SubtractFlag(u32 zsc) { return zsc & kZscSubtract; }
[[gnu::always_inline]] inline bool SignFlag(u32 zsc) { return zsc & (0x80 | kZscSign); }

// The flag byte.
[[gnu::always_inline]] inline u8 FlagByte(u32 zsc) {
    return static_cast<u8>((SignFlag(zsc) ? kFlagS : 0) | (ZeroFlag(zsc) ? kFlagZ : 0) |
                           ((g_flags.half ^ zsc) & kFlagH) | ((zsc >> kZscOtherShift) & kOtherBits) | CarryFlag(zsc));
}

[[gnu::always_inline]] inline void SetFlagByte(u32& zsc, u8 f) {
    zsc = static_cast<u32>(((f & kFlagZ) ? 0 : 1) | ((f & kFlagS) ? kZscSign : 0) | ((f & kFlagC) ? kZscCarry : 0)) |
          (u32{f} & kOtherBits) << kZscOtherShift;
    g_flags.half = static_cast<u8>((f & kFlagH) ^ zsc);
}

inline void LoadFlags() {
    u32 zsc;
    SetFlagByte(zsc, g_regs.AF.lo);
    g_flags.zsc = static_cast<u16>(zsc);
}
inline void StoreFlags() { g_regs.AF.lo = FlagByte(g_flags.zsc); }

// ---- What the handlers store ----

// All flags from an 8-bit addition or subtraction: `wide` is the result with the carry or
// borrow in bit 8 (nothing above it), operands the a ^ v of the two operands, n is N.
[[gnu::always_inline]] inline void SetArithmeticFlags(u32& zsc, u32 wide, u8 operands, u8 n) {
    zsc = wide | u32{n} << kZscOtherShift;
    g_flags.half = operands;
}

// All flags from a result with the carry given (AND, OR, XOR, the CB rotates, DAA):
// H as given, N as given.
[[gnu::always_inline]] inline void SetResultFlags(u32& zsc, u8 result, u8 carry, u8 half, u8 n) {
    zsc = static_cast<u32>(result | (carry << 8)) | u32{n} << kZscOtherShift;
    g_flags.half = static_cast<u8>(half ^ result);
}

// All flags from a CB shift or rotate: `wide` is the result with the new C in bit 8
// (nothing above it); H and N cleared, the unused bits too.
[[gnu::always_inline]] inline void SetShiftFlags(u32& zsc, u32 wide) {
    zsc = wide;
    g_flags.half = static_cast<u8>(wide);
}

// INC and DEC: everything but C, which keeps its value; value is the operand before.
[[gnu::always_inline]] inline void SetIncDecFlags(u32& zsc, u8 result, u8 value, u8 n) {
    zsc = (zsc & kZscCarry) | result | u32{n} << kZscOtherShift;
    g_flags.half = value;
}

// C set to `carry`; S, Z and H keep their values (H is then changed by the caller).
[[gnu::always_inline]] inline void SetCarryKeepSignZero(u32& zsc, u8 carry) {
    zsc = (zsc & ~u32{kZscCarry}) | static_cast<u32>(carry << 8);
}

// H set or cleared; call it after zsc's low byte has its new value.
[[gnu::always_inline]] inline void SetHalf(u32 zsc, bool h) { g_flags.half = static_cast<u8>(zsc ^ (h ? kFlagH : 0)); }

// N cleared or set; the unused bits keep their values.
[[gnu::always_inline]] inline void ClearSubtract(u32& zsc) { zsc &= ~kZscSubtract; }
[[gnu::always_inline]] inline void SetSubtract(u32& zsc) { zsc |= kZscSubtract; }

// Z set from `zero`, S kept (now held apart from the result), C, N and the unused bits kept.
[[gnu::always_inline]] inline void SetZeroKeepSign(u32& zsc, bool zero) {
    zsc = (zsc & (kZscCarry | kZscOther)) | (SignFlag(zsc) ? kZscSign : 0) | (zero ? 0 : 1);
}

}  // namespace cpu
