// CSquareChannel: channels 1 and 2, a pulse of four duties with length timer and volume
// envelope; channel 1 also sweeps its period (NR10).
//
// The duty step advances every 4 x (2048 - period) clocks through one of four eight-step
// patterns; the output is the envelope's volume where the pattern is high, else 0. Run
// goes from one level change straight to the next, so its cost is the edges heard, not
// the steps.
#pragma once

#include <array>

#include "audio/channel_parts.h"
#include "audio/state_bytes.h"
#include "base/types.h"

namespace audio {

class CSquareChannel {
public:
    // ---- Register writes (the unit decodes the address) ----
    void WriteSweep(u8 value);  // NR10
    void WriteDutyLength(u8 value) {
        m_duty = value >> 6;
        WriteLength(value);
    }
    void WriteLength(u8 value) { m_length.Load(64, value & 0x3F); }
    void WriteEnvelope(u8 value);
    void WritePeriodLow(u8 value) { m_period = static_cast<u16>((m_period & 0x700) | value); }
    // NRx4. nextStep: the frame sequencer's next step (0-7).
    void WriteControl(u8 value, u8 nextStep);

    // ---- The frame sequencer's clocks ----
    void ClockLength() {
        if (m_length.Clock()) m_active = false;
    }
    void ClockEnvelope() { m_envelope.Clock(); }
    void ClockSweep();

    // The digital output, 0-15.
    u8 Output() const { return m_active && ((kDuty[m_duty] >> m_phase) & 1) ? m_envelope.volume : 0; }
    bool DacOn() const { return m_envelope.DacOn(); }
    bool Active() const { return m_active; }

    // Power off: every register and the duty step to 0; the length timer stays.
    void PowerOff();

    // Runs the channel from clock `from` to `to`, telling changed(clock, output) of every change
    // of its output on the way. A step at `to` itself is taken.
    template <class Emit>
    void Run(u32 from, u32 to, Emit&& changed);

    void Save(CStateWriter& w) const;
    void Load(CStateReader& r);

private:
    // Patterns of the four duties, bit n the level of step n: 12.5, 25, 50 and 75 %.
    static constexpr std::array<u8, 4> kDuty = {0x80, 0x81, 0xE1, 0x7E};
    // kStepsToChange[duty][step]: steps from `step` to the next with another level.
    static constexpr std::array<std::array<u8, 8>, 4> kStepsToChange = [] {
        std::array<std::array<u8, 8>, 4> table{};
        for (int d = 0; d < 4; ++d)
            for (int s = 0; s < 8; ++s) {
                int k = 1;
                while (k < 8 && ((kDuty[d] >> ((s + k) & 7)) & 1) == ((kDuty[d] >> s) & 1)) ++k;
                table[d][s] = static_cast<u8>(k);
            }
        return table;
    }();

    u32 StepClocks() const { return 4u * (2048u - m_period); }
    // Moves the duty step on by `clocks` without telling anyone.
    void Advance(u32 clocks);
    u16 SweepTarget();

    u8 m_duty = 0;
    u16 m_period = 0;  // NRx3 and NRx4's low three bits, as the sweep leaves them
    bool m_active = false;
    u8 m_phase = 0;          // the duty step, 0-7
    u32 m_timer = 4 * 2048;  // clocks to the next duty step, 1..StepClocks()
    LengthTimer m_length;
    Envelope m_envelope;
    // The sweep (channel 1).
    u8 m_sweepPace = 0;
    bool m_sweepDown = false;
    u8 m_sweepShift = 0;
    u16 m_shadow = 0;  // the period the sweep works on
    u8 m_sweepTimer = 8;
    bool m_sweepEnabled = false;
    bool m_sweptDown = false;  // a downward calculation was made since the trigger
};

template <class Emit>
void CSquareChannel::Run(u32 from, u32 to, Emit&& changed) {
    if (!m_active) return;
    u32 t = from;
    if (m_envelope.volume != 0) {
        const u32 step = StepClocks();
        const u8 pattern = kDuty[m_duty];
        for (;;) {
            const u32 k = kStepsToChange[m_duty][m_phase];
            const u32 until = m_timer + (k - 1) * step;
            if (until > to - t) break;
            t += until;
            m_phase = static_cast<u8>((m_phase + k) & 7);
            m_timer = step;
            changed(t, ((pattern >> m_phase) & 1) ? m_envelope.volume : 0);
        }
    }
    Advance(to - t);
}

}  // namespace audio
