/*
 * Works out one frame's register stores from the frame number alone, keeping nothing between
 * calls; the list's order is the order to write them in.
 */
#include "bench/song.h"

namespace bench {

std::vector<SongStore> SongStores(unsigned frame) {
    static const unsigned notes[] = {1547, 1602, 1650, 1673, 1714, 1750, 1783, 1798};
    std::vector<SongStore> s;
    auto store = [&](unsigned reg, unsigned value) {
        s.push_back({static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value)});
    };
    if (frame == 0) {
        store(0x26, 0x80);
        store(0x24, 0x77);
        store(0x25, 0xFF);
        store(0x1A, 0x00);
        // The cast in store keeps the low byte: at i = 7 the sum 0x100 goes in as 0x00.
        for (unsigned i = 0; i < 16; ++i) store(0x30 + i, 0x89 + i * 0x11);
        store(0x1A, 0x80);
        store(0x1C, 0x20);
    }
    const unsigned note = notes[(frame / 8) % 8];
    if (frame % 8 == 0) {
        store(0x11, 0x80);
        store(0x12, 0xF3);
        store(0x13, note);
        // Bit 7 starts the note; 1547 (0x60B) gives 0x0B, then 0x86.
        store(0x14, 0x80 | note >> 8);
        store(0x16, 0x40);
        store(0x17, 0xA2);
        store(0x18, note + 60);
        store(0x19, 0x80 | (note + 60) >> 8);
        const unsigned bass = note - 600;
        store(0x1D, bass);
        store(0x1E, 0x80 | bass >> 8);
    } else {
        // Raised in frames 2, 3, 6 and 7 of each eight; with bit 7 clear the pitch moves without
        // restarting the note.
        const unsigned wobble = note + (frame & 2 ? 2 : 0);
        store(0x13, wobble);
        store(0x14, wobble >> 8);
    }
    if (frame % 16 == 4) {
        store(0x21, 0xC1);
        store(0x22, 0x34);
        store(0x23, 0x80);
    }
    return s;
}

}  // namespace bench
