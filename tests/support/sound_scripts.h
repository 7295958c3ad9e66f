// Register-store scripts for the sound unit, and what a listener measures in the sound
// each one gives: one table of cases, played through a cartridge of the test-side builder
// (ScriptCartridge) and the headless tool's --wav, or fed to the unit directly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/sound_measure.h"
#include "tools/cart_builder.h"

namespace test {

// A store made at the start of emulated frame `frame` (at instruction `stamp` of it, where
// the unit is fed directly; a cartridge makes its stores one after another at the frame's
// start).
struct SoundStore {
    unsigned frame;
    std::uint16_t address;
    std::uint8_t value;
    unsigned stamp = 0;
};
using SoundScript = std::vector<SoundStore>;

constexpr double kFramesPerSecond = 59.7275;
// Emulated frames in `seconds` of the console's time, rounded up.
unsigned FramesIn(double seconds);

// ---- Script pieces ----
// Power on, full master volume, every channel on both sides (frame 0); then `rest`.
SoundScript Powered(SoundScript rest);
// Channel 1 (or 2, at base 0xFF15) from frame 1 at a period value and duty.
SoundScript Square(unsigned period, unsigned duty, std::uint16_t base = 0xFF10, std::uint8_t envelope = 0xF0,
                   std::uint8_t length = 0, std::uint8_t control = 0x80);
// Wave RAM as a square (eight bytes of 0xFF, eight of 0x00), channel 3 from frame 1 at a
// period value and volume code.
SoundScript WaveSquare(unsigned period, unsigned code);
// Channel 4 from frame 1 at volume 15 with NR43 = clock.
SoundScript Noise(std::uint8_t clock);
// Both, in frame order (stable).
SoundScript Concat(SoundScript a, const SoundScript& b);
double SquareHz(unsigned period);

// ---- The table ----
struct SoundCase {
    std::string name;
    SoundScript script;
    double seconds;  // how long to listen
    std::function<void(const StereoSamples&)> check;
};
std::vector<SoundCase> SoundCases();

// A cartridge that makes the script's stores, each at the start of its frame (it counts
// frames by the vertical-blank interrupt), then waits.
CartBuilder ScriptCartridge(const SoundScript& script);

// A 16-bit stereo WAV file's samples; false (and `why`) for anything else.
bool ReadWav(const std::string& path, StereoSamples& samples, std::string& why);

}  // namespace test
