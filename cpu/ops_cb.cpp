// The CB-prefixed set: 256 bit, rotate and shift instructions on a register or (HL).
// Each is ExecCb<b>, whose register, bit and operation are fixed at compile time, so
// nothing of the byte is decoded at run time: m_opTable's handler switches on the second
// byte, the run loop's jumps through a table of its own (kCbStretchOps) to a stretch
// handler per byte.
#include <array>
#include <utility>

#include "cpu/flags.h"
#include "cpu/stretch.h"

namespace cpu {
namespace {
// Operation of rows 0x00-0x3F, by bits 5-3 of the second byte.
enum : int { kCbRlc, kCbRrc, kCbRl, kCbRr, kCbSla, kCbSra, kCbSwap, kCbSrl };

template <int Byte>
BRISKLET_OPERAND void ExecCb(Cpu& c) {
    constexpr int kGroup = Byte >> 6;  // 0 rotate/shift, 1 BIT, 2 RES, 3 SET
    constexpr int kY = (Byte >> 3) & 7;
    constexpr int kR = Byte & 7;

    // (HL) is read through the fetch base and written back through the write path.
    const u8 value = GetR<kR>(c);

    if constexpr (kGroup == 1) {
        // BIT: Z from the bit, H set, N cleared; S, C and the unused bits keep their values.
        SetZeroKeepSign(c.zsc, ((value >> kY) & 1) == 0);
        SetHalf(c.zsc, true);
        ClearSubtract(c.zsc);
        return;
    } else if constexpr (kGroup == 2) {
        SetR<kR>(c, static_cast<u8>(value & ~(1 << kY)));
    } else if constexpr (kGroup == 3) {
        SetR<kR>(c, static_cast<u8>(value | (1 << kY)));
    } else if constexpr (kY == kCbSwap) {
        SetR<kR>(c, static_cast<u8>((value << 4) | (value >> 4)));  // F is not changed
    } else {
        const u32 carryIn = CarryFlag(c.zsc);
        const u32 out = (value & 1u) << 8;  // bit 0 shifted out to the right, as C in bit 8
        u32 wide;                           // the result, with the new C in bit 8
        if constexpr (kY == kCbRlc)
            wide = (u32{value} << 1) | (value >> 7);
        else if constexpr (kY == kCbRrc)
            wide = out | (value >> 1) | ((value & 1u) << 7);
        else if constexpr (kY == kCbRl)
            wide = (u32{value} << 1) | carryIn;
        else if constexpr (kY == kCbRr)
            wide = out | (value >> 1) | (carryIn << 7);
        else if constexpr (kY == kCbSla)
            wide = u32{value} << 1;
        else if constexpr (kY == kCbSra)
            wide = out | (value >> 1) | (value & 0x80u);
        else  // SRL
            wide = out | (value >> 1);
        const u8 result = static_cast<u8>(wide);
        SetShiftFlags(c.zsc, wide);  // built anew
        SetR<kR>(c, result);
    }
}

// Sixteen cases from a base that is a multiple of 16; sixteen of those make the 256.
#define BRISKLET_CB_CASE(n) \
    case (n):               \
        ExecCb<(n)>(c);     \
        break;
#define BRISKLET_CB_CASES4(n) \
    BRISKLET_CB_CASE(n) BRISKLET_CB_CASE((n) + 1) BRISKLET_CB_CASE((n) + 2) BRISKLET_CB_CASE((n) + 3)
#define BRISKLET_CB_CASES16(n) \
    BRISKLET_CB_CASES4(n) BRISKLET_CB_CASES4((n) + 4) BRISKLET_CB_CASES4((n) + 8) BRISKLET_CB_CASES4((n) + 12)

// The second byte and the (HL) operand are read through the fetch base.
BRISKLET_OPERAND void PrefixCB(Cpu& c) {
    const u8 second = FetchByte(c);
    switch (second) {
        BRISKLET_CB_CASES16(0x00) BRISKLET_CB_CASES16(0x10) BRISKLET_CB_CASES16(0x20) BRISKLET_CB_CASES16(0x30)
        BRISKLET_CB_CASES16(0x40) BRISKLET_CB_CASES16(0x50) BRISKLET_CB_CASES16(0x60) BRISKLET_CB_CASES16(0x70)
        BRISKLET_CB_CASES16(0x80) BRISKLET_CB_CASES16(0x90) BRISKLET_CB_CASES16(0xA0) BRISKLET_CB_CASES16(0xB0)
        BRISKLET_CB_CASES16(0xC0) BRISKLET_CB_CASES16(0xD0) BRISKLET_CB_CASES16(0xE0) BRISKLET_CB_CASES16(0xF0)
    }
}

template <int... Byte>
constexpr std::array<StretchOp, 256> CbStretchOps(std::integer_sequence<int, Byte...>) {
    return {&RunInStretch<&ExecCb<Byte>>...};
}
}  // namespace

const std::array<StretchOp, 256> kCbStretchOps = CbStretchOps(std::make_integer_sequence<int, 256>());

void RunPrefixCBInStretch(u8* mem, u64 pc, u32 left, u64 a, u64 zsc) {
    const u8 second = mem[pc];
    BRISKLET_TAIL_CALL return CMachine::HeaderOf(mem).cbOps[second](mem, pc + 1, left, a, zsc);
}
}  // namespace cpu

void CMachine::OpPrefixCB() {
    cpu::Cpu c = cpu::Cpu::FromRegs(m_pFetch);
    cpu::PrefixCB(c);
    c.ToRegs();
}
