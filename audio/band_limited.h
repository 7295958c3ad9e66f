// CBandLimitedBuffer: turns the level changes of the sound unit's channels into output
// samples without aliasing.
//
// The channels' outputs are steps: a level held, then another. A step sampled as it is
// folds every harmonic above half the sample rate back into the audible band (a square
// sampled at 48 kHz has alias peaks 25 dB under its note). Here each step is added as
// the difference of a band-limited step (a Kaiser-windowed sinc, integrated) into a buffer
// of sample-to-sample differences; the frame's end sums the differences into levels, which
// is also where the console's output high-pass filter is applied, and converts them to
// 16-bit stereo. Adding a step costs a few vector operations for its kTaps differences, and
// a frame's samples one pass, whatever happened in it.
//
// Time is in clocks from the frame's start; the sample clock runs on across frames with
// its fraction, so the same steps give the same samples however the frames are cut.
#pragma once

#include <span>
#include <vector>

#include "audio/sound_timing.h"
#include "base/types.h"

namespace audio {

class CBandLimitedBuffer {
public:
    static constexpr u32 kTaps = 16;       // differences one step touches
    static constexpr u32 kPhaseBits = 10;  // 1024 sub-sample positions of a step
    static constexpr u32 kDefaultRate = 48000;
    static constexpr u32 kMinRate = 8000;
    static constexpr u32 kMaxRate = 384000;

    // rate: samples a second, within kMinRate..kMaxRate.
    explicit CBandLimitedBuffer(u32 rate = kDefaultRate);

    u32 Rate() const { return m_rate; }

    // A change of the output by (left, right), in sample units, at `clock` (no later than
    // the end of the frame being built).
    void AddStep(u32 clock, float left, float right) {
        // The position in 1 / 2^22 samples: clocks x rate / 2^22 is samples.
        const u64 position = m_fraction + u64{clock} * m_rate;
        const u32 index = static_cast<u32>(position >> kClockShift);
        const u32 phase = static_cast<u32>(position >> (kClockShift - kPhaseBits)) & ((1u << kPhaseBits) - 1);
        m_addTaps(m_deltas.data() + std::size_t{index} * 2, m_kernel + std::size_t{phase} * 2 * kTaps, left, right);
        if (index + kTaps > m_pending) m_pending = index + kTaps;
    }

    // The frame of `clocks` clocks is over: its samples, left and right interleaved, 16-bit.
    // Valid until the next call. With produce false the samples are dropped unmade (for a
    // frame whose state is about to be put back): the levels are then not kept up.
    std::span<const i16> EndFrame(u32 clocks, bool produce = true);

    // How many samples a frame of `clocks` clocks will give, from where the sample clock stands.
    u32 SamplesIn(u32 clocks) const;

    // Silence, and the sample clock at a whole sample.
    void Clear();

    // ---- State: the sample clock's fraction, the two levels and the differences that
    // reach past the last frame's end. ----
    static constexpr u32 kStateBytes = 4 + 4 + 2 * 4 + 2 * kTaps * 4;
    void SaveState(u8* out) const;
    // False (and nothing changed) for a fraction out of range or a level that is no number.
    bool LoadState(const u8* in);

private:
    void Integrate(u32 count, i16* out);

    u32 m_rate;
    float m_highPass;           // the high-pass filter's factor for one sample
    u32 m_fraction = 0;         // the sample clock past the last whole sample, in 1 / 2^22 samples
    float m_level[2] = {0, 0};  // the filtered output at the last sample, left and right
    u32 m_pending = 0;          // samples from the buffer's start that may hold differences
    const float* m_kernel;      // the steps' differences, by sub-sample phase
    void (*m_addTaps)(float* d, const float* k, float left, float right);
    std::vector<float> m_deltas;  // differences, left and right interleaved
    std::vector<i16> m_out;
    std::vector<i16> m_silence;  // zeros, for a frame with nothing in it
};

}  // namespace audio
