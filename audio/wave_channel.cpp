/*
 * Triggers, resets and stores the wave channel; Run in the header plays on from the position, held
 * sample and timer left here.
 */
#include "audio/wave_channel.h"

namespace audio {

void CWaveChannel::WriteControl(u8 value, u8 nextStep) {
    m_period = static_cast<u16>((m_period & 0xFF) | (value & 7) << 8);
    const bool trigger = value & 0x80;
    if (m_length.Control(value & 0x40, trigger, (nextStep & 1) == 0, 256)) m_active = false;
    if (!trigger) return;
    m_active = m_dacOn;
    m_position = 0;
    m_timer = StepClocks();
}

void CWaveChannel::PowerOff() {
    // The helper is handed only the length timer to keep, so wave RAM is copied out and put back
    // around it.
    const std::array<u8, 16> ram = m_ram;
    PowerOffKeepingLength(*this, m_length);
    m_ram = ram;
}

void CWaveChannel::Save(CStateWriter& w) const {
    for (u8 byte : m_ram) w.U8(byte);
    w.Bool(m_dacOn);
    w.Bool(m_active);
    w.U8(m_volumeCode);
    w.U16(m_period);
    w.U8(m_position);
    w.U8(m_sample);
    w.U32(m_timer);
    m_length.Save(w);
}

void CWaveChannel::Load(CStateReader& r) {
    for (u8& byte : m_ram) byte = r.U8();
    m_dacOn = r.Bool();
    m_active = r.Bool();
    m_volumeCode = r.U8(3);
    m_period = r.U16(2047);
    m_position = r.U8(31);
    m_sample = r.U8(15);
    m_timer = r.U32(1, 2 * 2048);
    m_length.Load(r, 256);
    // An active channel needs its DAC on, a rule that WriteDac and WriteControl keep too.
    if (m_active && !m_dacOn) r.Fail();
}

}  // namespace audio
