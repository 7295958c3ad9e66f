// The 44-byte header of a 16-bit stereo PCM WAV file (RIFF), for the sound's files.
#pragma once

#include <array>

#include "base/types.h"

namespace audio {

inline constexpr std::size_t kWavHeaderBytes = 44;

// dataBytes: the samples' bytes that follow (4 a stereo sample). A file whose length is not
// known yet gets a header written again at its end.
std::array<u8, kWavHeaderBytes> WavHeader(u32 sampleRate, u32 dataBytes);

}  // namespace audio
