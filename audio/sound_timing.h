// The sound unit's clock against the machine's.
//
// Time in the machine is counted in instructions: 10010 a frame at 59.7275 frames a
// second, 597,872.275 instructions a second. The sound unit counts the console's own
// clock, 4,194,304 a second, so one instruction is 4194304 / 597872.275 clocks, the
// fraction 167772160 / 23914891 (about 7.015), and a frame 70224.07 clocks. At the
// console's pace pitch and tempo are then the console's own.
#pragma once

#include "base/types.h"

namespace audio {

inline constexpr u32 kInstructionsPerFrame = 10010;
inline constexpr u32 kClocksPerSecond = 4194304;
inline constexpr u32 kClockShift = 22;  // kClocksPerSecond == 1 << kClockShift
// Clocks per instruction, as numerator / denominator (both times 40 to make them whole).
inline constexpr u64 kClockNumerator = 167772160;   // 4194304 x 40
inline constexpr u64 kClockDenominator = 23914891;  // 597872.275 x 40

// Where in the current frame an instruction falls, in clocks. The fraction of a clock left
// over at each frame's end carries into the next frame, so no rounding ever adds up.
class CFrameClock {
public:
    // The clock (from the frame's start) of the instruction `stamp` of the frame.
    u32 ClockAt(u32 stamp) const {
        return static_cast<u32>((m_fraction + u64{stamp} * kClockNumerator) / kClockDenominator);
    }
    u32 FrameClocks() const { return ClockAt(kInstructionsPerFrame); }
    void NextFrame() { m_fraction = (m_fraction + u64{kInstructionsPerFrame} * kClockNumerator) % kClockDenominator; }

    // The frame's start in 1 / kClockDenominator clocks past a whole clock; for the state.
    u32 Fraction() const { return static_cast<u32>(m_fraction); }
    bool SetFraction(u32 fraction) {
        if (fraction >= kClockDenominator) return false;
        m_fraction = fraction;
        return true;
    }

private:
    u64 m_fraction = 0;
};

}  // namespace audio
