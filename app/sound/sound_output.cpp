/*
 * Turns the listener's choices into settings of the sound unit and the device, and decides frame
 * by frame whether samples are heard. Load reads the stored values, replaces unusable ones and
 * hands them on; a later change updates m_choices, is applied and is stored as part of the whole
 * set. Samples arrive through FrameSound on the emulation thread, which looks at the atomic
 * m_enabled because m_choices belongs to the user-interface thread.
 */
#include "app/sound/sound_output.h"

#include <cstdio>

#include "app/emu_app.h"

bool IsSoundVolume(u32 percent) { return percent == 100 || percent == 75 || percent == 50 || percent == 25; }

// Each value is judged on its own: 7, 50 and 0x1F give the defaults for enabled and channels but
// keep the volume of 50.
SoundChoices SoundChoicesOf(u32 enabled, u32 volume, u32 channels) {
    SoundChoices choices;
    if (enabled <= 1) choices.enabled = enabled == 1;
    if (IsSoundVolume(volume)) choices.volume = volume;
    if (channels <= 0x0F) choices.channels = static_cast<u8>(channels);
    return choices;
}

CSoundOutput::CSoundOutput(const CPacer& pacer) : m_pacer(pacer) {}

void CSoundOutput::Load() {
    const SoundChoices defaults;
    m_choices = SoundChoicesOf(theApp.GetProfileInt(kSoundSection, kSoundEnabledEntry, defaults.enabled),
                               theApp.GetProfileInt(kSoundSection, kSoundVolumeEntry, defaults.volume),
                               theApp.GetProfileInt(kSoundSection, kSoundChannelsEntry, defaults.channels));
    m_link.SetVolume(m_choices.volume);
    m_link.SetChannelMask(m_choices.channels);
    // m_choices already holds this value, so SetEnabled sees no change and loading writes nothing
    // back to the settings.
    SetEnabled(m_choices.enabled);
}

void CSoundOutput::Store() const {
    const bool stored = theApp.WriteProfileInt(kSoundSection, kSoundEnabledEntry, m_choices.enabled ? 1 : 0) &&
                        theApp.WriteProfileInt(kSoundSection, kSoundVolumeEntry, m_choices.volume) &&
                        theApp.WriteProfileInt(kSoundSection, kSoundChannelsEntry, m_choices.channels);
    if (!stored) std::fprintf(stderr, "brisklet: the sound's choices could not be stored in the settings\n");
}

void CSoundOutput::SetEnabled(bool enabled) {
    const bool changed = enabled != m_choices.enabled;
    m_choices.enabled = enabled;
    m_enabled.store(enabled, std::memory_order_relaxed);
    if (enabled) {
        m_device.Close();  // a device that went away is opened afresh
        m_device.Open();
    } else {
        m_device.Close();
    }
    if (changed) Store();
}

void CSoundOutput::SetVolume(u32 percent) {
    if (!IsSoundVolume(percent)) return;
    m_choices.volume = percent;
    m_link.SetVolume(percent);
    Store();
}

void CSoundOutput::SetChannel(int channel, bool heard) {
    if (channel < 0 || channel > 3) return;
    const u8 bit = static_cast<u8>(1u << channel);
    // Muting channel 2 while all four are heard: the bit is 0x04, and 0x0F becomes 0x0B.
    m_choices.channels = static_cast<u8>(heard ? m_choices.channels | bit : m_choices.channels & ~bit);
    m_link.SetChannelMask(m_choices.channels);
    Store();
}

void CSoundOutput::FrameSound(std::span<const i16> samples) {
    if (!m_enabled.load(std::memory_order_relaxed)) return;
    if (m_pacer.AtConsolePace())
        m_device.Play(samples);
    else
        m_device.Hold();
}

void CSoundOutput::SoundJumped() { m_device.Jump(); }
