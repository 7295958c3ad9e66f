// CSoundUnit: the console's sound hardware, listening to the processor's stores to
// 0xFF10-0xFF3F and giving each emulated frame's sound as 16-bit stereo samples.
//
// The unit only listens: the machine stores and reads those bytes as it always has, and
// the unit keeps its own view of them (so powering it off clears its registers, not the
// machine's bytes). It never runs per instruction. Each store arrives with its time, the
// instruction of the frame that made it; the unit runs its channels up to that time,
// applies the store, and at the frame's end runs on to the end and renders the frame's
// samples in one go (CBandLimitedBuffer). A driver that changes a register mid-frame is
// heard mid-frame.
//
// Four channels (two squares, the first with a sweep; wave; noise), each with its DAC,
// mixed to left and right by NR51, scaled by NR50, through the output high-pass filter.
// The frame sequencer runs at 512 Hz of the unit's own clock. The level leaves headroom:
// four channels at full volume with NR50 at 7 stay inside 16 bits.
//
// Threads: one, the emulation thread's (or whoever owns the unit).
#pragma once

#include <span>
#include <vector>

#include "audio/band_limited.h"
#include "audio/noise_channel.h"
#include "audio/sound_timing.h"
#include "audio/square_channel.h"
#include "audio/wave_channel.h"
#include "base/types.h"
#include "core/sound_listener.h"

namespace audio {

class CSoundUnit : public ISoundListener {
public:
    static constexpr u16 kFirstRegister = 0xFF10;
    static constexpr u16 kLastRegister = 0xFF3F;
    static constexpr u8 kAllChannels = 0x0F;

    // sampleRate: output samples a second (CBandLimitedBuffer's range).
    explicit CSoundUnit(u32 sampleRate = CBandLimitedBuffer::kDefaultRate);

    // As the console's start-up program leaves the unit: on, NR50 0x77, NR51 0xF3, every
    // channel silent with its DAC off (so a game's first stores do not pop); silence.
    void Reset();

    // A store to `address` (0xFF10-0xFF3F; others are ignored) made by the instruction
    // `stamp` of the current frame (0 to 10009; stamps never go back within a frame).
    void Write(u32 stamp, u16 address, u8 value);

    // The current frame is over: its samples, left and right interleaved, valid until the
    // next call. produce false: the frame is run but its samples dropped unmade, for a frame
    // whose state will be put back (the output's levels are not kept up meanwhile).
    std::span<const i16> EndFrame(bool produce = true);

    // ---- The listener's choices, not the console's (not in the state) ----
    // Bit n: channel n + 1 heard.
    void SetChannelMask(u8 mask);
    u8 ChannelMask() const { return m_mask; }
    void SetVolume(u32 percent);  // 0-100
    u32 Volume() const { return m_volume; }

    u32 SampleRate() const { return m_buffer.Rate(); }
    // Counts the times the unit was put back to its start or to a state: its sound then
    // does not follow from what came before (a player cross-fades).
    u32 Jumps() const { return m_jumps; }

    // ---- State, between two frames: everything that makes the next frames sound as
    // they would have. A state from a unit at another sample rate loads too, its
    // sub-sample timing dropped. ----
    std::vector<u8> SaveState() const;
    static std::size_t StateBytes();
    // False, and the unit unchanged, for a state of another size or with a value out of range.
    bool LoadState(std::span<const u8> state);

    // ---- The machine's sound listener (core/sound_listener.h) ----
    void SoundStore(u32 stamp, u16 address, u8 value) override { Write(stamp, address, value); }
    std::size_t StateSize() const override { return StateBytes(); }
    void SaveSoundState(std::span<u8> out) const override;
    bool LoadSoundState(std::span<const u8> state) override { return LoadState(state); }
    void ResetSound() override { Reset(); }

private:
    enum Channel { kSquare1, kSquare2, kWave, kNoise, kChannels };

    void RunTo(u32 clock);
    void RunChannels(u32 from, u32 to);
    void StepSequencer(u32 clock);
    void Apply(u16 address, u8 value, u32 clock);
    void SetPower(bool on, u32 clock);
    // The output level of a channel: its DAC's, 15 - 2 x output (the console's DAC turns
    // 0 into the top), or 0 with the DAC off. In fifteenths of a channel's full swing.
    i32 Level(Channel channel) const;
    void UpdateLevel(Channel channel, u32 clock);
    void UpdateLevels(u32 clock);
    void SetLevel(Channel channel, u32 clock, i32 level);
    void ComputeGains(float gains[kChannels][2]) const;
    void UpdateGains(u32 clock);

    CFrameClock m_clock;
    u32 m_now = 0;                // clocks of the frame run so far
    u32 m_sequencerTimer = 8192;  // clocks to the frame sequencer's next step
    u8 m_sequencerStep = 0;       // its next step, 0-7
    bool m_power = true;
    u8 m_nr50 = 0x77;
    u8 m_nr51 = 0xF3;
    CSquareChannel m_square1, m_square2;
    CWaveChannel m_wave;
    CNoiseChannel m_noise;

    i32 m_level[kChannels] = {};      // what the buffer has been given, per channel
    float m_gain[kChannels][2] = {};  // output per level unit, left and right
    u8 m_mask = kAllChannels;
    u32 m_volume = 100;
    u32 m_jumps = 0;
    CBandLimitedBuffer m_buffer;
};

}  // namespace audio
