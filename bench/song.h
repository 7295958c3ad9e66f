// A song for the sound benchmarks: the stores a game's music driver makes at each frame's
// vertical blank, two squares (a new note every eighth frame, vibrato between), a wave
// bass and a noise drum every sixteenth frame; 256 frames long, then again. The sound
// unit's cost is measured on it alone (sound_cost.cpp) and in a cartridge that plays it
// (music_cart.cpp).
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

struct SongStore {
    std::uint8_t reg;  // the register's address less 0xFF00
    std::uint8_t value;
};

constexpr unsigned kSongFrames = 256;

// The stores of frame `frame` of the song (0 to 255; frame 0 also powers the unit on and
// fills wave RAM).
std::vector<SongStore> SongStores(unsigned frame);

}  // namespace bench
