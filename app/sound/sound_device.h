// CSoundDevice: the window's sound, played through SDL2's audio at 48 kHz stereo, read
// from a CSoundFeed by SDL's callback on SDL's audio thread.
//
// Opened once (and again only when the user switches sound off and on). No device, or one
// that fails or goes away (a headset unplugged, the sound server stopped): the game goes on
// silently, with one line on standard error.
//
// Threads: Open and Close on the user-interface thread; Play, Hold and Jump on the
// emulation thread.
#pragma once

#include <atomic>
#include <span>

#include "app/sound/sound_feed.h"
#include "base/types.h"

class CSoundDevice {
public:
    static constexpr int kDeviceSamples = 256;  // SDL's buffer: 5.3 ms

    CSoundDevice();
    ~CSoundDevice();
    CSoundDevice(const CSoundDevice&) = delete;
    CSoundDevice& operator=(const CSoundDevice&) = delete;

    // ---- User-interface thread ----
    // Opens the device and starts it; false (and one line on standard error) without one.
    bool Open();
    void Close();
    bool IsOpen() const { return m_device.load(std::memory_order_acquire) != 0; }

    // ---- Emulation thread ----
    void Play(std::span<const i16> samples);
    void Hold() { m_feed.Hold(); }
    void Jump() { m_feed.Jump(); }

    CSoundFeed::Stats GetStats() const { return m_feed.GetStats(); }

private:
    static void Callback(void* self, u8* stream, int bytes);
    bool Lost();

    CSoundFeed m_feed;
    std::atomic<u32> m_device{0};  // SDL's device id, 0 when closed
    std::atomic<bool> m_lost{false};
};
