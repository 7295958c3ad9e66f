// Writes a cartridge that plays the benchmark song (bench/song.h), for the sound's cost in
// a whole run (bench/callgrind.sh with and without SOUND=1) and in the window:
//
//   brisklet_music_cart OUT.gb
//
// The vertical-blank interrupt counts frames in a byte; the main loop makes each row of the
// song's table (frame, register, value) once the count is at the row's frame, and starts
// the table again after its last row: the song repeats every 256 frames.
#include <cstdio>

#include "bench/song.h"
#include "tools/cart_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.gb\n", argv[0]);
        return 2;
    }
    constexpr std::uint16_t kCount = 0xC000;
    test::CartBuilder cart;
    cart.Title("BRISKLET SONG");
    cart.At(0x0040).Bytes({0xF5, 0xFA}).Word(kCount).Bytes({0x3C, 0xEA}).Word(kCount).Bytes({0xF1, 0xD9});
    cart.At(0x0150).Bytes({0xF3}).Op16(0x31, 0xDFF0);
    cart.Bytes({0xAF, 0xEA}).Word(kCount).Bytes({0x3E, 0x01, 0xE0, 0xFF, 0xFB});  // count 0; IE vblank; EI
    cart.Label("again").Abs(0x21, "table");
    cart.Label("next").Bytes({0x2A, 0x47, 0x04}).Jr(0x28, "again");  // B = frame; 0xFF ends the table
    cart.Bytes({0x05});
    cart.Label("wait").Bytes({0xFA}).Word(kCount).Bytes({0xB8}).Jr(0x20, "wait");  // until count == B
    cart.Bytes({0x2A, 0x4F, 0x2A, 0xE2}).Jr(0x18, "next");                         // C = register; (0xFF00 + C) = value
    cart.Label("table");
    for (unsigned frame = 0; frame < bench::kSongFrames; ++frame)
        for (const bench::SongStore& store : bench::SongStores(frame))
            cart.Bytes({static_cast<std::uint8_t>(frame), store.reg, store.value});
    cart.Bytes({0xFF});
    cart.WriteTo(argv[1]);
    return 0;
}
