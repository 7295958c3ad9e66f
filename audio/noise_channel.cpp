#include "audio/noise_channel.h"

namespace audio {

// One clock: bit 0 XNOR bit 1 goes into bit 14 (and bit 6 in the 7-bit width) as the
// register shifts right.
u16 CNoiseChannel::StepOnce(u16 lfsr, bool narrow) {
    const u16 in = static_cast<u16>(~(lfsr ^ (lfsr >> 1)) & 1);
    lfsr = static_cast<u16>((lfsr >> 1) | in << 14);
    if (narrow) lfsr = static_cast<u16>((lfsr & ~0x40) | in << 6);
    return lfsr;
}

// Up to 14 clocks at once (6 in the 7-bit width): the bits fed in by the next k clocks all
// come from bits the register holds now.
u16 CNoiseChannel::Step(u16 lfsr, bool narrow, u32 clocks) {
    const u32 most = narrow ? 6 : 14;
    u32 s = lfsr;
    while (clocks != 0) {
        const u32 k = clocks < most ? clocks : most;
        const u32 in = ~(s ^ (s >> 1)) & ((1u << k) - 1);
        if (narrow) {
            // Bits 0-6 and 7-14 each take the fed bits at their top.
            const u32 low = ((s & 0x7F) >> k) | in << (7 - k);
            const u32 high = ((s >> 7) >> k) | in << (8 - k);
            s = low | (high & 0xFF) << 7;
        } else {
            s = (s >> k) | in << (15 - k);
        }
        clocks -= k;
    }
    return static_cast<u16>(s & 0x7FFF);
}

void CNoiseChannel::CatchUp() {
    if (m_owed == 0) return;
    // The 15-bit sequence repeats every 32767 clocks; in the 7-bit width bits 0-6 every
    // 127, and bits 7-14 are the last eight bits fed in, so from the 8th clock on the whole
    // register repeats every 127.
    u64 owed = m_owed;
    if (!m_narrow)
        owed %= 32767;
    else if (owed > 8 + 127)
        owed = 8 + (owed - 8) % 127;
    m_lfsr = Step(m_lfsr, m_narrow, static_cast<u32>(owed));
    m_owed = 0;
}

void CNoiseChannel::WriteEnvelope(u8 value) {
    CatchUp();
    m_envelope.Write(value, m_active);
    if (!m_envelope.DacOn()) m_active = false;
}

void CNoiseChannel::WriteClock(u8 value) {
    CatchUp();
    m_shift = value >> 4;
    m_narrow = value & 0x08;
    m_divisor = value & 7;
}

void CNoiseChannel::ClockEnvelope() {
    if (m_envelope.volume == 0) CatchUp();
    m_envelope.Clock();
}

void CNoiseChannel::WriteControl(u8 value, u8 nextStep) {
    const bool trigger = value & 0x80;
    if (m_length.Control(value & 0x40, trigger, (nextStep & 1) == 0, 64)) m_active = false;
    if (!trigger) return;
    m_active = m_envelope.DacOn();
    m_envelope.Trigger(nextStep == 7);
    m_lfsr = 0;
    m_owed = 0;
    const u32 period = ClockPeriod();
    m_timer = period ? period : 8;
}

void CNoiseChannel::PowerOff() { PowerOffKeepingLength(*this, m_length); }

void CNoiseChannel::Save(CStateWriter& w) const {
    m_length.Save(w);
    m_envelope.Save(w);
    w.U8(static_cast<u8>(m_shift << 4 | (m_narrow ? 8 : 0) | m_divisor));
    w.Bool(m_active);
    w.U16(m_lfsr);
    w.U32(m_timer);
    w.U64(m_owed);
}

void CNoiseChannel::Load(CStateReader& r) {
    m_length.Load(r, 64);
    m_envelope.Load(r);
    const u8 clock = r.U8();
    m_shift = clock >> 4;
    m_narrow = clock & 8;
    m_divisor = clock & 7;
    m_active = r.Bool();
    m_lfsr = r.U16(0x7FFF);
    m_timer = r.U32(1, 112u << 13);
    m_owed = r.U64(~u64{0});
    if (m_active && !DacOn()) r.Fail();
}

}  // namespace audio
