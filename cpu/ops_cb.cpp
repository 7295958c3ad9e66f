// The CB-prefixed set: 256 bit, rotate and shift instructions on a register or (HL).
// Each is ExecCb<b>, whose register, bit and operation are fixed at compile time, so
// nothing of the byte is decoded at run time: m_opTable's handler jumps through one table
// of them (kCbBodies), the run loop's through a table of its own (kCbStretchOps) to a
// stretch handler per byte; both are built from the same template.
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

template <int... Byte>
constexpr std::array<Body, 256> CbBodies(std::integer_sequence<int, Byte...>) {
    return {&ExecCb<Byte>...};
}
// m_opTable's form, by the second byte (the one-instruction-at-a-time dispatch).
constexpr std::array<Body, 256> kCbBodies = CbBodies(std::make_integer_sequence<int, 256>());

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

// The second byte and the (HL) operand are read through the fetch base.
void CMachine::OpPrefixCB() {
    cpu::Cpu c = cpu::Cpu::FromRegs(m_pFetch);
    cpu::kCbBodies[cpu::FetchByte(c)](c);
    c.ToRegs();
}
