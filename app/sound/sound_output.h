// CSoundOutput: the window's sound. The run's sound unit (a CSoundLink, the first link of
// the run's frame observers), the SDL device it plays on (CSoundDevice), and what the
// listener chose, kept in the settings store, group "Sound": Enabled (1, or 0), Volume (100,
// 75, 50 or 25 per cent) and Channels (bit n: channel n + 1 heard; 15 all four). A stored
// value that is none of these reads as the default.
//
// The sound plays while frames go at the console's own pace (CPacer::AtConsolePace); at
// Double, Quadruple or Unlimited, fast-forwarding, rewinding or paused the unit goes on
// but nothing is played, and back at the console's pace the sound comes back at once.
//
// Threads: the listener's choices on the user-interface thread; the sink's side (each
// frame's samples) on the emulation thread.
#pragma once

#include <atomic>
#include <span>

#include "app/sound/sound_device.h"
#include "session/pacer.h"
#include "session/sound_link.h"

inline constexpr const char* kSoundSection = "Sound";
inline constexpr const char* kSoundEnabledEntry = "Enabled";
inline constexpr const char* kSoundVolumeEntry = "Volume";
inline constexpr const char* kSoundChannelsEntry = "Channels";

struct SoundChoices {
    bool enabled = true;
    u32 volume = 100;
    u8 channels = 0x0F;
};
// The choices stored values give (as GetProfileInt reads them; a bad one is the default).
SoundChoices SoundChoicesOf(u32 enabled, u32 volume, u32 channels);
bool IsSoundVolume(u32 percent);  // 100, 75, 50 or 25

class CSoundOutput : private ISoundSink {
public:
    explicit CSoundOutput(const CPacer& pacer);

    // The first link of a run's frame observers.
    IFrameObserver* Link() { return &m_link; }

    // ---- User-interface thread ----
    // The stored choices; the device is opened when sound is enabled.
    void Load();
    const SoundChoices& Choices() const { return m_choices; }
    // Each stored. Off closes the device; on opens it again (also after it went away).
    void SetEnabled(bool enabled);
    void SetVolume(u32 percent);
    void SetChannel(int channel, bool heard);  // channel 0-3

    CSoundFeed::Stats Stats() const { return m_device.GetStats(); }
    bool DeviceOpen() const { return m_device.IsOpen(); }
    // The volume and channel mask the run's unit plays with: the choices, from the frame end
    // after they were made.
    u32 PlayingVolume() const { return m_link.AppliedVolume(); }
    u8 PlayingChannels() const { return m_link.AppliedChannelMask(); }

private:
    void FrameSound(std::span<const i16> samples) override;
    void SoundJumped() override;
    void Store() const;

    const CPacer& m_pacer;
    CSoundDevice m_device;
    CSoundLink m_link{this};
    SoundChoices m_choices;
    std::atomic<bool> m_enabled{false};  // the sink's view of m_choices.enabled
};
