// What the sound unit costs a frame, on its own: it plays one of a few scripts for FRAMES
// frames and prints the time a frame took. Under callgrind (two runs of different lengths)
// it gives the host instructions a frame, start-up taken out (bench/README.md).
//
//   brisklet_sound_cost SCRIPT FRAMES
//
// SCRIPT: off (the unit powered off, as a game that turns it off leaves it), idle (on,
// every DAC off), music (bench/song.h: two squares, a wave and a noise drum, a few stores a
// frame, the kind of load a game's music driver makes), busy (all four channels at high
// pitch, the noise at its fastest clock).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/sound_unit.h"
#include "bench/song.h"

namespace {

// The song's stores of this frame at the start of vertical blank (instruction 9000 on).
void Music(audio::CSoundUnit& unit, unsigned frame) {
    unsigned stamp = 9000;
    for (const bench::SongStore& store : bench::SongStores(frame % bench::kSongFrames))
        unit.Write(stamp++, static_cast<u16>(0xFF00 + store.reg), store.value);
}

void Busy(audio::CSoundUnit& unit, unsigned frame) {
    if (frame != 0) return;
    unit.Write(0, 0xFF26, 0x80);
    unit.Write(0, 0xFF24, 0x77);
    unit.Write(0, 0xFF25, 0xFF);
    for (u16 i = 0; i < 16; ++i) unit.Write(0, static_cast<u16>(0xFF30 + i), static_cast<u8>(i * 0x37));
    const u8 stores[][2] = {{0x11, 0x80}, {0x12, 0xF0}, {0x13, 0xD0}, {0x14, 0x87}, {0x16, 0x40},
                            {0x17, 0xF0}, {0x18, 0xE0}, {0x19, 0x87}, {0x1A, 0x80}, {0x1C, 0x20},
                            {0x1D, 0x00}, {0x1E, 0x87}, {0x21, 0xF0}, {0x22, 0x00}, {0x23, 0x80}};
    for (const auto& s : stores) unit.Write(0, static_cast<u16>(0xFF00 + s[0]), s[1]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s off|idle|music|busy FRAMES\n", argv[0]);
        return 2;
    }
    const char* script = argv[1];
    const unsigned frames = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    audio::CSoundUnit unit;
    long checksum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned f = 0; f < frames; ++f) {
        if (std::strcmp(script, "off") == 0 && f == 0) unit.Write(0, 0xFF26, 0x00);
        if (std::strcmp(script, "music") == 0) Music(unit, f);
        if (std::strcmp(script, "busy") == 0) Busy(unit, f);
        const auto samples = unit.EndFrame();
        checksum += samples[samples.size() / 2];
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %u frames, %.0f ns a frame (checksum %ld)\n", script, frames, seconds * 1e9 / frames, checksum);
    return 0;
}
