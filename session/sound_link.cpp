#include "session/sound_link.h"

CSoundLink::CSoundLink(ISoundSink* sink, u32 sampleRate) : m_unit(sampleRate), m_sink(sink) {}

// A run starts with the unit as the console's start-up leaves it; a state put back at the
// run's start (a link after this one) then brings its own.
void CSoundLink::RunStarting(CMachine& machine) {
    m_unit.Reset();
    TakeChoices();
    machine.SetSoundListener(&m_unit);
}

void CSoundLink::FrameEnded(CMachine&, bool) {
    if (m_sink && m_unit.Jumps() != m_jumps) m_sink->SoundJumped();
    m_jumps = m_unit.Jumps();
    const std::span<const i16> samples = m_unit.EndFrame();
    if (m_sink) m_sink->FrameSound(samples);
    TakeChoices();
}

void CSoundLink::RunEnded(CMachine& machine) {
    if (machine.SoundListener() == &m_unit) machine.SetSoundListener(nullptr);
}

void CSoundLink::TakeChoices() {
    const u32 volume = m_volume.load(std::memory_order_relaxed);
    const u8 mask = m_mask.load(std::memory_order_relaxed);
    if (volume != m_unit.Volume()) m_unit.SetVolume(volume);
    if (mask != m_unit.ChannelMask()) m_unit.SetChannelMask(mask);
    m_appliedVolume.store(volume, std::memory_order_relaxed);
    m_appliedMask.store(mask, std::memory_order_relaxed);
}
