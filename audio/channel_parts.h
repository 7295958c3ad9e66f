// What three or four of the sound channels share: the length timer and the volume
// envelope, with the console's quirks where they are consistent from one unit to the next.
#pragma once

#include "audio/state_bytes.h"
#include "base/types.h"

namespace audio {

// Counts down at 256 Hz while enabled; the channel is cut when it reaches 0. `full` is
// 64, or 256 for the wave channel.
struct LengthTimer {
    u16 count = 0;
    bool enabled = false;

    void Load(u16 full, u8 value) { count = static_cast<u16>(full - value); }
    // True when this clock ran it out.
    bool Clock() {
        if (!enabled || count == 0) return false;
        return --count == 0;
    }
    // NRx4's length-enable bit and trigger. A frame sequencer whose next step does not
    // clock lengths (lengthNext false) gives an enabling write one clock of its own, and a
    // trigger then loads one less. True when that extra clock cuts the channel.
    bool Control(bool enable, bool trigger, bool lengthNext, u16 full) {
        bool cut = false;
        const bool was = enabled;
        enabled = enable;
        if (!lengthNext && !was && enable && count != 0 && --count == 0 && !trigger) cut = true;
        if (trigger && count == 0) count = static_cast<u16>(enable && !lengthNext ? full - 1 : full);
        return cut;
    }
    void Save(CStateWriter& w) const {
        w.U16(count);
        w.Bool(enabled);
    }
    void Load(CStateReader& r, u16 full) {
        count = r.U16(full);
        enabled = r.Bool();
    }
};

// Power off, as this console has it: the channel back to its start but for its length
// timer's count (the enable bit is NRx4's, cleared with the rest). `length` is the
// channel's own.
template <class Channel>
void PowerOffKeepingLength(Channel& channel, LengthTimer& length) {
    const u16 count = length.count;
    channel = Channel{};
    length.count = count;
}

// NRx2: the initial volume, the direction and the pace (in 64 Hz ticks, 0 none) of the
// volume's steps.
struct Envelope {
    u8 initial = 0;
    bool up = false;
    u8 pace = 0;
    u8 volume = 0;
    u8 timer = 0;
    bool running = false;  // false once the volume has reached 0 or 15

    // The DAC is on while the register's upper five bits are not all 0.
    bool DacOn() const { return initial != 0 || up; }

    // A write while the channel plays changes its volume at once, as the console's
    // "zombie" behaviour has it: +1 where the pace was 0 and the envelope still running,
    // else +2 where it was going down; 16 - volume where the direction turns.
    void Write(u8 value, bool playing) {
        const bool newUp = value & 0x08;
        if (playing) {
            u8 v = volume;
            if (pace == 0 && running)
                v = static_cast<u8>(v + 1);
            else if (!up)
                v = static_cast<u8>(v + 2);
            if (up != newUp) v = static_cast<u8>(16 - v);
            volume = v & 15;
        }
        initial = value >> 4;
        up = newUp;
        pace = value & 7;
    }
    // envelopeNext: the frame sequencer's next step clocks envelopes, which then wait one
    // tick more.
    void Trigger(bool envelopeNext) {
        volume = initial;
        timer = static_cast<u8>((pace ? pace : 8) + (envelopeNext ? 1 : 0));
        running = true;
    }
    // True when the volume changed.
    bool Clock() {
        if (pace == 0 || !running) return false;
        if (--timer != 0) return false;
        timer = pace;
        if (up ? volume < 15 : volume > 0) {
            volume = static_cast<u8>(up ? volume + 1 : volume - 1);
            return true;
        }
        running = false;
        return false;
    }
    void Save(CStateWriter& w) const {
        w.U8(static_cast<u8>(initial << 4 | (up ? 8 : 0) | pace));
        w.U8(volume);
        w.U8(timer);
        w.Bool(running);
    }
    void Load(CStateReader& r) {
        const u8 reg = r.U8();
        initial = reg >> 4;
        up = reg & 8;
        pace = reg & 7;
        volume = r.U8(15);
        timer = r.U8(9);
        running = r.Bool();
    }
};

}  // namespace audio
