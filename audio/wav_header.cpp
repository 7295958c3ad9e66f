/*
 * Fills the header front to back, each lambda writing at the shared offset and moving it on, so
 * the order of the calls is the file's layout.
 */
#include "audio/wav_header.h"

#include <cstring>

namespace audio {

std::array<u8, kWavHeaderBytes> WavHeader(u32 sampleRate, u32 dataBytes) {
    constexpr u16 kChannels = 2, kBits = 16;
    std::array<u8, kWavHeaderBytes> h{};
    std::size_t at = 0;
    auto text = [&](const char* four) {
        std::memcpy(h.data() + at, four, 4);
        at += 4;
    };
    auto number = [&](u32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) h[at++] = static_cast<u8>(value >> (8 * i));
    };
    text("RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes, plus the
    // data.
    number(36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    number(16, 4);  // the format chunk's size
    number(1, 2);   // PCM
    number(kChannels, 2);
    number(sampleRate, 4);
    number(sampleRate * kChannels * kBits / 8, 4);  // bytes a second
    number(kChannels * kBits / 8, 2);               // bytes a sample frame
    number(kBits, 2);
    text("data");
    number(dataBytes, 4);
    return h;
}

}  // namespace audio
