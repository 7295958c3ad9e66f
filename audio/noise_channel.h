// CNoiseChannel: channel 4, a linear-feedback shift register of 15 bits (or 7) clocked at
// 262144 / (divisor x 2^shift) Hz, with length timer and volume envelope; the output is
// the volume where the register's bit 0 is 1.
//
// The register moves up to 14 clocks at a time (6 in the 7-bit width) in a few word
// operations; while the channel is silent its clocks are only counted and the register
// catches up when it is heard again (its sequence repeats every 32767 clocks, 127 in the
// 7-bit width, so that stays cheap however long the silence).
#pragma once

#include <bit>

#include "audio/channel_parts.h"
#include "audio/state_bytes.h"
#include "base/types.h"

namespace audio {

class CNoiseChannel {
public:
    void WriteLength(u8 value) { m_length.Load(64, value & 0x3F); }  // NR41
    void WriteEnvelope(u8 value);                                    // NR42
    void WriteClock(u8 value);                                       // NR43
    void WriteControl(u8 value, u8 nextStep);                        // NR44

    void ClockLength() {
        if (m_length.Clock()) m_active = false;
    }
    void ClockEnvelope();

    u8 Output() const { return m_active && (m_lfsr & 1) ? m_envelope.volume : 0; }
    bool DacOn() const { return m_envelope.DacOn(); }
    bool Active() const { return m_active; }

    void PowerOff();

    template <class Emit>
    void Run(u32 from, u32 to, Emit&& changed);

    // The register moved on by `clocks` of its clocks, one at a time (for tests) or in steps.
    static u16 StepOnce(u16 lfsr, bool narrow);
    static u16 Step(u16 lfsr, bool narrow, u32 clocks);

    void Save(CStateWriter& w) const;
    void Load(CStateReader& r);

private:
    // Clocks between two of the register's, 0 for none (shift 14 and 15).
    u32 ClockPeriod() const { return m_shift >= 14 ? 0 : (m_divisor ? 16u * m_divisor : 8u) << m_shift; }
    // The clocks counted while silent, made.
    void CatchUp();

    LengthTimer m_length;
    Envelope m_envelope;
    u8 m_shift = 0;
    bool m_narrow = false;  // 7 bits
    u8 m_divisor = 0;
    bool m_active = false;
    u16 m_lfsr = 0;
    u32 m_timer = 8;  // clocks to the register's next clock
    u64 m_owed = 0;   // register clocks counted while silent, not yet made
};

template <class Emit>
void CNoiseChannel::Run(u32 from, u32 to, Emit&& changed) {
    if (!m_active) return;
    const u32 period = ClockPeriod();
    if (period == 0) return;
    if (to - from < m_timer) {
        m_timer -= to - from;
        return;
    }
    u32 at = from + m_timer;  // the first clock in the span
    u32 clocks = 1 + (to - at) / period;
    m_timer = period - (to - at) % period;
    const u8 volume = m_envelope.volume;
    if (volume == 0) {
        m_owed += clocks;
        return;
    }
    CatchUp();
    const u32 most = m_narrow ? 6 : 14;
    while (clocks != 0) {
        const u32 k = clocks < most ? clocks : most;
        const u32 mask = (1u << k) - 1;
        // The outputs after each of the next k clocks are bits 1..k of the register.
        const u32 outs = (m_lfsr >> 1) & mask;
        const u32 changes = (outs ^ ((outs << 1) | (m_lfsr & 1))) & mask;
        m_lfsr = Step(m_lfsr, m_narrow, k);
        for (u32 c = changes; c != 0; c &= c - 1) {
            const u32 j = static_cast<u32>(std::countr_zero(c));
            changed(at + j * period, ((outs >> j) & 1) ? volume : 0);
        }
        at += k * period;
        clocks -= k;
    }
}

}  // namespace audio
