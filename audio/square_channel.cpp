/*
 * Applies register writes, sweep clocks and saved state to a pulse channel. A write to the period
 * leaves the count in m_timer running, so the new length applies from the next duty step unless a
 * trigger reloads it. The length timer, envelope writes and the sweep can each clear m_active, and
 * a later trigger sets it again if the DAC is on.
 */
#include "audio/square_channel.h"

namespace audio {

// With a step of 8, 3 clocks left and 20 to pass, 17 remain after the first step: two more steps
// fit, the phase moves on by 3 and the timer becomes 8 - 1 = 7. An exact hit takes the step, so
// the timer is never left at 0.
void CSquareChannel::Advance(u32 clocks) {
    if (clocks < m_timer) {
        m_timer -= clocks;
        return;
    }
    const u32 step = StepClocks();
    clocks -= m_timer;
    m_phase = static_cast<u8>((m_phase + 1 + clocks / step) & 7);
    m_timer = step - clocks % step;
}

// Turning the direction from down to up after a downward calculation cuts the channel.
void CSquareChannel::WriteSweep(u8 value) {
    const bool down = value & 0x08;
    if (m_sweepDown && !down && m_sweptDown) m_active = false;
    m_sweepPace = (value >> 4) & 7;
    m_sweepDown = down;
    m_sweepShift = value & 7;
}

void CSquareChannel::WriteEnvelope(u8 value) {
    m_envelope.Write(value, m_active);
    if (!m_envelope.DacOn()) m_active = false;
}

void CSquareChannel::WriteControl(u8 value, u8 nextStep) {
    m_period = static_cast<u16>((m_period & 0xFF) | (value & 7) << 8);
    const bool trigger = value & 0x80;
    // Comes before the trigger part, so that a trigger's m_active overrides a cut made here.
    if (m_length.Control(value & 0x40, trigger, (nextStep & 1) == 0, 64)) m_active = false;
    if (!trigger) return;
    m_active = m_envelope.DacOn();
    m_timer = StepClocks();
    m_envelope.Trigger(nextStep == 7);
    m_shadow = m_period;
    m_sweepTimer = m_sweepPace ? m_sweepPace : 8;
    m_sweepEnabled = m_sweepPace != 0 || m_sweepShift != 0;
    m_sweptDown = false;
    // Comes after m_sweptDown is cleared, since SweepTarget sets it again for a downward sweep.
    if (m_sweepShift != 0 && SweepTarget() > 2047) m_active = false;
}

u16 CSquareChannel::SweepTarget() {
    const u16 delta = static_cast<u16>(m_shadow >> m_sweepShift);
    if (m_sweepDown) {
        m_sweptDown = true;
        return static_cast<u16>(m_shadow - delta);
    }
    return static_cast<u16>(m_shadow + delta);
}

// At 128 Hz: a new period from the shadow, written back when it fits in 11 bits and the
// shift is not 0, and checked once more; one that overflows cuts the channel.
void CSquareChannel::ClockSweep() {
    if (--m_sweepTimer != 0) return;
    m_sweepTimer = m_sweepPace ? m_sweepPace : 8;
    if (!m_sweepEnabled || m_sweepPace == 0) return;
    const u16 target = SweepTarget();
    if (target > 2047) {
        m_active = false;
        return;
    }
    if (m_sweepShift == 0) return;
    m_shadow = target;
    m_period = target;
    // Only the overflow check counts here; this second target is dropped.
    if (SweepTarget() > 2047) m_active = false;
}

void CSquareChannel::PowerOff() { PowerOffKeepingLength(*this, m_length); }

void CSquareChannel::Save(CStateWriter& w) const {
    w.U8(m_duty);
    w.U16(m_period);
    w.Bool(m_active);
    w.U8(m_phase);
    w.U32(m_timer);
    m_length.Save(w);
    m_envelope.Save(w);
    // Pace 5, down and shift 3 pack to 0x5B.
    w.U8(static_cast<u8>(m_sweepPace << 4 | (m_sweepDown ? 8 : 0) | m_sweepShift));
    w.U16(m_shadow);
    w.U8(m_sweepTimer);
    w.Bool(m_sweepEnabled);
    w.Bool(m_sweptDown);
}

void CSquareChannel::Load(CStateReader& r) {
    m_duty = r.U8(3);
    m_period = r.U16(2047);
    m_active = r.Bool();
    m_phase = r.U8(7);
    m_timer = r.U32(1, 4 * 2048);  // a period written since may be shorter than the count
    m_length.Load(r, 64);
    m_envelope.Load(r);
    const u8 sweep = r.U8(0x7F);
    m_sweepPace = sweep >> 4;
    m_sweepDown = sweep & 8;
    m_sweepShift = sweep & 7;
    m_shadow = r.U16(2047);
    m_sweepTimer = r.U8(8);
    m_sweepEnabled = r.Bool();
    m_sweptDown = r.Bool();
    // A sweep timer of 0 would wrap to 255 at its next clock.
    if (m_sweepTimer == 0 || (m_active && !DacOn())) r.Fail();
}

}  // namespace audio
