// CWaveChannel: channel 3, the 32 four-bit samples of wave RAM played in a loop, with a
// length timer of 256 and a volume code (mute, 100, 50, 25 %).
//
// A sample is read every 2 x (2048 - period) clocks; the channel outputs the last one read,
// shifted by the volume code. A trigger starts again from the first sample but reads none:
// the one held plays until the next read, which is sample 1.
#pragma once

#include <array>

#include "audio/channel_parts.h"
#include "audio/state_bytes.h"
#include "base/types.h"

namespace audio {

class CWaveChannel {
public:
    void WriteDac(u8 value) {  // NR30
        m_dacOn = value & 0x80;
        if (!m_dacOn) m_active = false;
    }
    void WriteLength(u8 value) { m_length.Load(256, value); }        // NR31
    void WriteVolume(u8 value) { m_volumeCode = (value >> 5) & 3; }  // NR32
    void WritePeriodLow(u8 value) { m_period = static_cast<u16>((m_period & 0x700) | value); }
    void WriteControl(u8 value, u8 nextStep);  // NR34
    void WriteRam(u8 index, u8 value) { m_ram[index & 15] = value; }

    void ClockLength() {
        if (m_length.Clock()) m_active = false;
    }

    u8 Output() const { return m_active ? static_cast<u8>(m_sample >> kShift[m_volumeCode]) : 0; }
    bool DacOn() const { return m_dacOn; }
    bool Active() const { return m_active; }

    // Power off: the registers to 0 and the held sample with them; the length timer and
    // wave RAM stay.
    void PowerOff();

    template <class Emit>
    void Run(u32 from, u32 to, Emit&& changed);

    void Save(CStateWriter& w) const;
    void Load(CStateReader& r);

private:
    static constexpr std::array<u8, 4> kShift = {4, 0, 1, 2};
    u32 StepClocks() const { return 2u * (2048u - m_period); }
    u8 Sample(u8 position) const { return (m_ram[position >> 1] >> ((position & 1) ? 0 : 4)) & 15; }

    std::array<u8, 16> m_ram{};
    bool m_dacOn = false;
    bool m_active = false;
    u8 m_volumeCode = 0;
    u16 m_period = 0;
    u8 m_position = 0;       // the sample last read, 0-31
    u8 m_sample = 0;         // its value, held
    u32 m_timer = 2 * 2048;  // clocks to the next read
    LengthTimer m_length;
};

template <class Emit>
void CWaveChannel::Run(u32 from, u32 to, Emit&& changed) {
    if (!m_active) return;
    const u32 step = StepClocks();
    u32 t = from;
    if (m_volumeCode == 0) {
        // Muted: only where it stands matters.
        if (to - t < m_timer) {
            m_timer -= to - t;
            return;
        }
        const u32 past = to - t - m_timer;
        m_position = static_cast<u8>((m_position + 1 + past / step) & 31);
        m_sample = Sample(m_position);
        m_timer = step - past % step;
        return;
    }
    const u8 shift = kShift[m_volumeCode];
    while (m_timer <= to - t) {
        t += m_timer;
        m_timer = step;
        m_position = static_cast<u8>((m_position + 1) & 31);
        const u8 sample = Sample(m_position);
        if ((sample >> shift) != (m_sample >> shift)) {
            m_sample = sample;
            changed(t, static_cast<u8>(sample >> shift));
        }
        m_sample = sample;
    }
    m_timer -= to - t;
}

}  // namespace audio
