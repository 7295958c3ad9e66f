// What the sound unit costs a frame, on its own: it plays one of a few scripts for FRAMES
// frames and prints the time a frame took. Under callgrind (two runs of different lengths)
// it gives the host instructions a frame, start-up taken out (bench/README.md).
//
//   brisklet_sound_cost SCRIPT FRAMES
//
// SCRIPT: off (the unit powered off, as a game that turns it off leaves it), idle (on,
// every DAC off), music (two squares, a wave and a noise drum, about ten stores a frame,
// the kind of load a game's music driver makes), busy (all four channels at high pitch,
// the noise at its fastest clock).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/sound_unit.h"

namespace {

void Music(audio::CSoundUnit& unit, unsigned frame) {
    static const unsigned notes[] = {1547, 1602, 1650, 1673, 1714, 1750, 1783, 1798};
    if (frame == 0) {
        unit.Write(0, 0xFF26, 0x80);
        unit.Write(0, 0xFF24, 0x77);
        unit.Write(0, 0xFF25, 0xFF);
        unit.Write(0, 0xFF1A, 0x00);
        for (u16 i = 0; i < 16; ++i) unit.Write(0, static_cast<u16>(0xFF30 + i), static_cast<u8>(0x89 + i * 0x11));
        unit.Write(0, 0xFF1A, 0x80);
        unit.Write(0, 0xFF1C, 0x20);
    }
    // A driver's call once a frame, at the start of vertical blank: a new note every
    // eighth frame on each channel, a drum every sixteenth, the squares' pitch nudged
    // (vibrato) in between.
    const unsigned stamp = 9000;
    const unsigned note = notes[(frame / 8) % 8];
    if (frame % 8 == 0) {
        unit.Write(stamp, 0xFF11, 0x80);
        unit.Write(stamp, 0xFF12, 0xF3);
        unit.Write(stamp, 0xFF13, static_cast<u8>(note));
        unit.Write(stamp, 0xFF14, static_cast<u8>(0x80 | note >> 8));
        unit.Write(stamp + 10, 0xFF16, 0x40);
        unit.Write(stamp + 10, 0xFF17, 0xA2);
        unit.Write(stamp + 10, 0xFF18, static_cast<u8>(note + 60));
        unit.Write(stamp + 10, 0xFF19, static_cast<u8>(0x80 | (note + 60) >> 8));
        const unsigned bass = note - 600;
        unit.Write(stamp + 20, 0xFF1D, static_cast<u8>(bass));
        unit.Write(stamp + 20, 0xFF1E, static_cast<u8>(0x80 | bass >> 8));
    } else {
        const unsigned wobble = note + (frame & 2 ? 2 : 0);
        unit.Write(stamp, 0xFF13, static_cast<u8>(wobble));
        unit.Write(stamp, 0xFF14, static_cast<u8>(wobble >> 8));
    }
    if (frame % 16 == 4) {
        unit.Write(stamp + 30, 0xFF21, 0xC1);
        unit.Write(stamp + 30, 0xFF22, 0x34);
        unit.Write(stamp + 30, 0xFF23, 0x80);
    }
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
