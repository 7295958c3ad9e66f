// CSoundLink: a run's sound unit, one link of its frame-observer chain. It hands the
// machine the unit as its sound listener when the run starts, takes it back when the run
// ends, and at every frame end has the unit render the frame and gives the samples to a
// sink: the window's sound device, the headless tool's WAV file.
//
// It comes first in the chain: the frame's samples are made before another link saves a
// state (the unit is then between two frames, as the machine is) or puts one back.
//
// Threads: the emulation thread's, but for the listener's choices (SetVolume,
// SetChannelMask), which any thread may set; they take effect at the next frame end.
#pragma once

#include <atomic>
#include <span>

#include "audio/sound_unit.h"
#include "core/machine.h"

// Where a frame's samples go: left and right interleaved, 16-bit, at the unit's rate.
class ISoundSink {
public:
    virtual void FrameSound(std::span<const i16> samples) = 0;
    // The next frame's sound does not follow from the last: the unit was put back to its
    // start or to a state.
    virtual void SoundJumped() {}

protected:
    ~ISoundSink() = default;
};

class CSoundLink : public IFrameObserver {
public:
    // sink: null, the samples are made and dropped.
    explicit CSoundLink(ISoundSink* sink, u32 sampleRate = audio::CBandLimitedBuffer::kDefaultRate);

    void RunStarting(CMachine& machine) override;
    void FrameEnded(CMachine& machine, bool presented) override;
    void RunEnded(CMachine& machine) override;

    // ---- Any thread ----
    void SetVolume(u32 percent) { m_volume.store(percent, std::memory_order_relaxed); }
    void SetChannelMask(u8 mask) { m_mask.store(mask, std::memory_order_relaxed); }
    // What the unit plays with since the last frame end.
    u32 AppliedVolume() const { return m_appliedVolume.load(std::memory_order_relaxed); }
    u8 AppliedChannelMask() const { return m_appliedMask.load(std::memory_order_relaxed); }

    audio::CSoundUnit& Unit() { return m_unit; }

private:
    void TakeChoices();

    audio::CSoundUnit m_unit;
    ISoundSink* m_sink;
    u32 m_jumps = 0;  // the unit's, as the sink was last told
    std::atomic<u32> m_volume{100};
    std::atomic<u8> m_mask{audio::CSoundUnit::kAllChannels};
    std::atomic<u32> m_appliedVolume{100};
    std::atomic<u8> m_appliedMask{audio::CSoundUnit::kAllChannels};
};
