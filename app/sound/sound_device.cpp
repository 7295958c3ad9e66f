#include "app/sound/sound_device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>

namespace {
// ALSA's library prints its own complaints to standard error (no card, no "default"
// device); the program says in one line what became of the sound, so they are quietened,
// in the library SDL loads itself, when there is one.
void QuietAlsaMessages(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
    static const bool done = [] {
        void* const alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (!alsa) return true;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(QuietAlsaMessages);
        return true;  // the library stays loaded, for SDL to find as it is
    }();
    (void)done;
}
}  // namespace

CSoundDevice::CSoundDevice() : m_feed(1000.0 * kDeviceSamples / CSoundFeed::kRate) {}

CSoundDevice::~CSoundDevice() { Close(); }

bool CSoundDevice::Open() {
    if (IsOpen()) return true;
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "brisklet: sound is off: no sound device (%s)\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = CSoundFeed::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceSamples;
    want.callback = &CSoundDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        std::fprintf(stderr, "brisklet: sound is off: the sound device could not be opened (%s)\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_feed.Restart();
    m_lost.store(false, std::memory_order_relaxed);
    m_device.store(device, std::memory_order_release);
    SDL_PauseAudioDevice(device, 0);
    return true;
}

// The sound fades out first (the ramp and the device's buffer, about 11 ms), so that
// switching it off does not click.
void CSoundDevice::Close() {
    const SDL_AudioDeviceID device = m_device.exchange(0, std::memory_order_acq_rel);
    if (device == 0) return;
    if (!m_lost.load(std::memory_order_relaxed)) {
        m_feed.FadeOut();
        SDL_Delay(static_cast<Uint32>(1000 * (CSoundFeed::kRampSamples + kDeviceSamples) / CSoundFeed::kRate + 1));
    }
    SDL_CloseAudioDevice(device);  // waits for a callback under way
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// A device that went away stops: said once, and nothing more is fed until it is opened
// again.
bool CSoundDevice::Lost() {
    const SDL_AudioDeviceID device = m_device.load(std::memory_order_acquire);
    if (device == 0 || m_lost.load(std::memory_order_relaxed)) return true;
    if (SDL_GetAudioDeviceStatus(device) != SDL_AUDIO_STOPPED) return false;
    m_lost.store(true, std::memory_order_relaxed);
    std::fprintf(stderr, "brisklet: sound is off: the sound device went away\n");
    return true;
}

void CSoundDevice::Play(std::span<const i16> samples) {
    if (!Lost()) m_feed.Play(samples);
}

void CSoundDevice::Callback(void* self, u8* stream, int bytes) {
    static_cast<CSoundDevice*>(self)->m_feed.Fill(reinterpret_cast<i16*>(stream), static_cast<std::size_t>(bytes) / 4);
}
