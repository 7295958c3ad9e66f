// ISoundListener: what hears the processor's stores to the sound registers, 0xFF10-0xFF3F
// (wave RAM 0xFF30-0xFF3F included). The machine stores and reads those bytes as it always
// has; a listener only listens, and with none attached nothing changes at all.
//
// Each store comes with its time: the instruction of the frame that made it, 0 for the
// first after the line tick into line 145 (where the frame observer is told the frame
// ended) to 10009 for the last before the next such tick, as LY and the line's instruction
// countdown give it. The listener's own state is part of the machine's state
// (session/machine_state.h), so it is saved and put back with it.
//
// Threads: the machine's, the emulation thread.
#pragma once

#include <cstddef>
#include <span>

#include "base/types.h"

class ISoundListener {
public:
    static constexpr u16 kFirstRegister = 0xFF10;
    static constexpr u16 kLastRegister = 0xFF3F;
    static constexpr u32 kInstructionsPerFrame = 10010;

    virtual void SoundStore(u32 stamp, u16 address, u8 value) = 0;

    // The state: always StateSize bytes.
    virtual std::size_t StateSize() const = 0;
    virtual void SaveSoundState(std::span<u8> out) const = 0;
    // False, and nothing changed, for bytes no listener of this kind gives.
    virtual bool LoadSoundState(std::span<const u8> state) = 0;
    // As at a run's start (a state without sound loaded, a new run).
    virtual void ResetSound() = 0;

protected:
    ~ISoundListener() = default;
};
