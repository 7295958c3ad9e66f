// Writes a held note of the sound unit as a WAV file, from the unit alone (no machine):
// channel 1 at a period value and duty, both sides, volume 15, for the alias and pitch
// measurement of bench/README.md.
//
//   brisklet_sound_tone OUT.wav PERIOD [DUTY [SECONDS [RATE]]]
//
// PERIOD 0-2047 (the note is 131072 / (2048 - PERIOD) Hz), DUTY 0-3 (12.5, 25, 50, 75 %,
// default 2), SECONDS default 1.5, RATE samples a second (default 48000).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/sound_unit.h"
#include "audio/wav_header.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.wav PERIOD [DUTY [SECONDS [RATE]]]\n", argv[0]);
        return 2;
    }
    const unsigned period = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) & 2047;
    const unsigned duty = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) & 3 : 2;
    const double seconds = argc > 4 ? std::strtod(argv[4], nullptr) : 1.5;
    const unsigned rate = argc > 5 ? static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)) : 48000;

    audio::CSoundUnit unit(rate);
    unit.Write(0, 0xFF26, 0x80);
    unit.Write(0, 0xFF24, 0x77);
    unit.Write(0, 0xFF25, 0x11);
    unit.Write(0, 0xFF11, static_cast<u8>(duty << 6));
    unit.Write(0, 0xFF12, 0xF0);
    unit.Write(0, 0xFF13, static_cast<u8>(period));
    unit.Write(0, 0xFF14, static_cast<u8>(0x80 | period >> 8));

    std::vector<i16> samples;
    const long frames = static_cast<long>(seconds * 59.7275 + 0.5);
    for (long f = 0; f < frames; ++f) {
        const auto frame = unit.EndFrame();
        samples.insert(samples.end(), frame.begin(), frame.end());
    }
    const u32 bytes = static_cast<u32>(samples.size() * sizeof(i16));
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const auto header = audio::WavHeader(unit.SampleRate(), bytes);
    const bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
                    std::fwrite(samples.data(), 1, bytes, out) == bytes;
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "%s: could not write\n", argv[1]);
        return 1;
    }
    std::printf("%s: %.1f Hz, duty %u, %zu samples at %u Hz\n", argv[1], 131072.0 / (2048 - period), duty,
                samples.size() / 2, unit.SampleRate());
    return 0;
}
