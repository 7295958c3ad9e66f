#include "audio/sound_unit.h"

#include <algorithm>

namespace audio {

namespace {

// One channel's whole swing (its DAC from -1 to 1) at NR50's 7, in output units. The four
// channels' sum lies within -4 to 4 (in halves of a swing) and the high-pass filter's
// output within -8 to 8, reached when all four jump from one end to the other after a
// long hold; the band-limited step overshoots a jump by under 10 %: 4 x 7000 x 1.1 < 32767.
constexpr float kChannelSwing = 7000.0f;
constexpr u32 kSequencerPeriod = kClocksPerSecond / 512;

// clang-format off
enum : u16 {
    NR10 = 0xFF10, NR11, NR12, NR13, NR14,
    NR21 = 0xFF16, NR22, NR23, NR24,
    NR30 = 0xFF1A, NR31, NR32, NR33, NR34,
    NR41 = 0xFF20, NR42, NR43, NR44,
    NR50 = 0xFF24, NR51, NR52,
    kWaveRam = 0xFF30,
};
// clang-format on

}  // namespace

CSoundUnit::CSoundUnit(u32 sampleRate) : m_buffer(sampleRate) { Reset(); }

void CSoundUnit::Reset() {
    m_clock = CFrameClock{};
    m_now = 0;
    m_sequencerTimer = kSequencerPeriod;
    m_sequencerStep = 0;
    m_power = true;
    m_nr50 = 0x77;
    m_nr51 = 0xF3;
    m_square1 = CSquareChannel{};
    m_square2 = CSquareChannel{};
    m_wave = CWaveChannel{};
    m_noise = CNoiseChannel{};
    m_buffer.Clear();
    for (i32& level : m_level) level = 0;
    UpdateGains(0);
    ++m_jumps;
}

void CSoundUnit::Write(u32 stamp, u16 address, u8 value) {
    if (address < kFirstRegister || address > kLastRegister) return;
    const u32 clock = std::max(m_now, std::min(m_clock.ClockAt(stamp), m_clock.FrameClocks()));
    RunTo(clock);
    Apply(address, value, clock);
}

std::span<const i16> CSoundUnit::EndFrame(bool produce) {
    const u32 clocks = m_clock.FrameClocks();
    RunTo(clocks);
    m_now = 0;
    m_clock.NextFrame();
    return m_buffer.EndFrame(clocks, produce);
}

// In spans between the frame sequencer's steps, within which every channel runs on its
// own.
void CSoundUnit::RunTo(u32 clock) {
    while (m_now < clock) {
        const u32 end = clock - m_now < m_sequencerTimer ? clock : m_now + m_sequencerTimer;
        if (m_power) RunChannels(m_now, end);
        m_sequencerTimer -= end - m_now;
        m_now = end;
        if (m_sequencerTimer == 0) {
            m_sequencerTimer = kSequencerPeriod;
            if (m_power) StepSequencer(end);
        }
    }
}

void CSoundUnit::RunChannels(u32 from, u32 to) {
    // While a channel runs it is on, so its DAC is.
    auto emitTo = [this](Channel channel) {
        return [this, channel](u32 clock, u8 output) { SetLevel(channel, clock, 15 - 2 * i32{output}); };
    };
    m_square1.Run(from, to, emitTo(kSquare1));
    m_square2.Run(from, to, emitTo(kSquare2));
    m_wave.Run(from, to, emitTo(kWave));
    m_noise.Run(from, to, emitTo(kNoise));
}

// Steps 0, 2, 4 and 6 clock the length timers (256 Hz), 2 and 6 the sweep (128 Hz), 7 the
// envelopes (64 Hz).
void CSoundUnit::StepSequencer(u32 clock) {
    const u8 step = m_sequencerStep;
    m_sequencerStep = (step + 1) & 7;
    if ((step & 1) == 0) {
        m_square1.ClockLength();
        m_square2.ClockLength();
        m_wave.ClockLength();
        m_noise.ClockLength();
    }
    if (step == 2 || step == 6) m_square1.ClockSweep();
    if (step == 7) {
        m_square1.ClockEnvelope();
        m_square2.ClockEnvelope();
        m_noise.ClockEnvelope();
    }
    UpdateLevels(clock);
}

void CSoundUnit::Apply(u16 address, u8 value, u32 clock) {
    if (address >= kWaveRam) {
        m_wave.WriteRam(static_cast<u8>(address - kWaveRam), value);  // on or off alike
        return;
    }
    if (address == NR52) {
        SetPower(value & 0x80, clock);
        return;
    }
    if (!m_power) {
        // Off, the registers take no stores; only the length timers do, on this console.
        if (address == NR11) m_square1.WriteLength(value);
        if (address == NR21) m_square2.WriteLength(value);
        if (address == NR31) m_wave.WriteLength(value);
        if (address == NR41) m_noise.WriteLength(value);
        return;
    }
    const u8 step = m_sequencerStep;
    // clang-format off
    switch (address) {
        case NR10: m_square1.WriteSweep(value); break;
        case NR11: m_square1.WriteDutyLength(value); break;
        case NR12: m_square1.WriteEnvelope(value); break;
        case NR13: m_square1.WritePeriodLow(value); break;
        case NR14: m_square1.WriteControl(value, step); break;
        case NR21: m_square2.WriteDutyLength(value); break;
        case NR22: m_square2.WriteEnvelope(value); break;
        case NR23: m_square2.WritePeriodLow(value); break;
        case NR24: m_square2.WriteControl(value, step); break;
        case NR30: m_wave.WriteDac(value); break;
        case NR31: m_wave.WriteLength(value); break;
        case NR32: m_wave.WriteVolume(value); break;
        case NR33: m_wave.WritePeriodLow(value); break;
        case NR34: m_wave.WriteControl(value, step); break;
        case NR41: m_noise.WriteLength(value); break;
        case NR42: m_noise.WriteEnvelope(value); break;
        case NR43: m_noise.WriteClock(value); break;
        case NR44: m_noise.WriteControl(value, step); break;
        case NR50: m_nr50 = value; UpdateGains(clock); return;
        case NR51: m_nr51 = value; UpdateGains(clock); return;
        default: return;  // no register there
    }
    // clang-format on
    UpdateLevels(clock);
}

// Off: every register cleared (the length timers and wave RAM kept), so every DAC goes off
// and the output falls to 0. On again: the frame sequencer starts from its step 0.
void CSoundUnit::SetPower(bool on, u32 clock) {
    if (on == m_power) return;
    m_power = on;
    if (on) {
        m_sequencerStep = 0;
        return;
    }
    m_square1.PowerOff();
    m_square2.PowerOff();
    m_wave.PowerOff();
    m_noise.PowerOff();
    UpdateLevels(clock);
    m_nr50 = 0;
    m_nr51 = 0;
    UpdateGains(clock);
}

i32 CSoundUnit::Level(Channel channel) const {
    switch (channel) {
        case kSquare1:
            return m_square1.DacOn() ? 15 - 2 * i32{m_square1.Output()} : 0;
        case kSquare2:
            return m_square2.DacOn() ? 15 - 2 * i32{m_square2.Output()} : 0;
        case kWave:
            return m_wave.DacOn() ? 15 - 2 * i32{m_wave.Output()} : 0;
        default:
            return m_noise.DacOn() ? 15 - 2 * i32{m_noise.Output()} : 0;
    }
}

void CSoundUnit::UpdateLevel(Channel channel, u32 clock) { SetLevel(channel, clock, Level(channel)); }

void CSoundUnit::UpdateLevels(u32 clock) {
    for (int c = 0; c < kChannels; ++c) UpdateLevel(static_cast<Channel>(c), clock);
}

void CSoundUnit::SetLevel(Channel channel, u32 clock, i32 level) {
    const i32 change = level - m_level[channel];
    if (change == 0) return;
    m_level[channel] = level;
    const float* gain = m_gain[channel];
    if (gain[0] != 0 || gain[1] != 0)
        m_buffer.AddStep(clock, static_cast<float>(change) * gain[0], static_cast<float>(change) * gain[1]);
}

// NR51 bit n + 4 puts channel n + 1 on the left, bit n on the right; NR50's bits 4-6 and
// 0-2 scale left and right by (value + 1) / 8.
void CSoundUnit::ComputeGains(float gains[kChannels][2]) const {
    const float unit = kChannelSwing / 30.0f * static_cast<float>(m_volume) / 100.0f;
    const float left = unit * static_cast<float>(((m_nr50 >> 4) & 7) + 1) / 8.0f;
    const float right = unit * static_cast<float>((m_nr50 & 7) + 1) / 8.0f;
    for (int c = 0; c < kChannels; ++c) {
        const bool heard = (m_mask >> c) & 1;
        gains[c][0] = heard && ((m_nr51 >> (c + 4)) & 1) ? left : 0.0f;
        gains[c][1] = heard && ((m_nr51 >> c) & 1) ? right : 0.0f;
    }
}

// A change of gains moves the output by each channel's level times the change.
void CSoundUnit::UpdateGains(u32 clock) {
    float gains[kChannels][2];
    ComputeGains(gains);
    for (int c = 0; c < kChannels; ++c) {
        const float level = static_cast<float>(m_level[c]);
        if (level != 0 && (gains[c][0] != m_gain[c][0] || gains[c][1] != m_gain[c][1]))
            m_buffer.AddStep(clock, level * (gains[c][0] - m_gain[c][0]), level * (gains[c][1] - m_gain[c][1]));
        m_gain[c][0] = gains[c][0];
        m_gain[c][1] = gains[c][1];
    }
}

void CSoundUnit::SetChannelMask(u8 mask) {
    m_mask = mask & kAllChannels;
    UpdateGains(m_now);
}

void CSoundUnit::SetVolume(u32 percent) {
    m_volume = std::min(percent, 100u);
    UpdateGains(m_now);
}

// ---- State ----

namespace {
constexpr u8 kStateLayout = 1;
}

std::vector<u8> CSoundUnit::SaveState() const {
    std::vector<u8> out;
    out.reserve(256);
    CStateWriter w(out);
    w.U8(kStateLayout);
    w.U32(m_clock.Fraction());
    w.U32(m_now);
    w.U32(m_sequencerTimer);
    w.U8(m_sequencerStep);
    w.Bool(m_power);
    w.U8(m_nr50);
    w.U8(m_nr51);
    m_square1.Save(w);
    m_square2.Save(w);
    m_wave.Save(w);
    m_noise.Save(w);
    const std::size_t at = out.size();
    out.resize(at + CBandLimitedBuffer::kStateBytes);
    m_buffer.SaveState(out.data() + at);
    return out;
}

std::size_t CSoundUnit::StateBytes() {
    static const std::size_t size = CSoundUnit().SaveState().size();
    return size;
}

void CSoundUnit::SaveSoundState(std::span<u8> out) const {
    const std::vector<u8> state = SaveState();
    std::copy_n(state.begin(), std::min(state.size(), out.size()), out.begin());
}

bool CSoundUnit::LoadState(std::span<const u8> state) {
    if (state.size() != StateBytes()) return false;
    CSoundUnit loaded(*this);
    CStateReader r(state.data(), state.size());
    if (r.U8() != kStateLayout) return false;
    if (!loaded.m_clock.SetFraction(r.U32(0, static_cast<u32>(kClockDenominator - 1)))) r.Fail();
    loaded.m_now = r.U32(0, 70225);
    loaded.m_sequencerTimer = r.U32(1, kSequencerPeriod);
    loaded.m_sequencerStep = r.U8(7);
    loaded.m_power = r.Bool();
    loaded.m_nr50 = r.U8();
    loaded.m_nr51 = r.U8();
    loaded.m_square1.Load(r);
    loaded.m_square2.Load(r);
    loaded.m_wave.Load(r);
    loaded.m_noise.Load(r);
    const u8* buffer = r.Raw(CBandLimitedBuffer::kStateBytes);
    if (!r.Ok() || !r.AtEnd() || !loaded.m_buffer.LoadState(buffer)) return false;
    // What the buffer was given follows from the channels; the gains from the registers
    // and this listener's choices.
    for (int c = 0; c < kChannels; ++c) loaded.m_level[c] = loaded.Level(static_cast<Channel>(c));
    loaded.ComputeGains(loaded.m_gain);
    ++loaded.m_jumps;
    *this = std::move(loaded);
    return true;
}

}  // namespace audio
