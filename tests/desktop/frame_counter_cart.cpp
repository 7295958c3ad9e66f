// Writes a cartridge that shows how many frames it has run: its vertical-blank handler
// counts in 16 bits and draws the count in binary across the top row of tiles, most
// significant bit on the left, a dark tile for a 1 and a light one for a 0. A screenshot
// then tells the frame the screen shows. The second row counts the same way the frames in
// which the handler found Start down (P1 read with the buttons' group selected), so a
// screenshot tells whether a key tap reached the game. It keeps battery RAM (type 3) and
// adds one to its first byte at every start, so its battery file counts the runs that got
// going.
// Usage: brisklet-test-frame-counter FILE
#include <cstdio>

#include "tools/cart_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brisklet-test-frame-counter FILE\n");
        return 2;
    }
    test::CartBuilder cart;
    cart.Title("FRAME COUNTER").Type(3).RamSizeCode(1);
    cart.At(0x0040).Abs(0xC3, "vblank");  // JP vblank

    cart.At(0x0150).Bytes({0xF3, 0x31, 0xF0, 0xDF});          // DI; LD SP,0xDFF0
    cart.Bytes({0xFA, 0x00, 0xA0, 0x3C, 0xEA, 0x00, 0xA0});   // battery RAM's first byte + 1
    cart.Bytes({0x21, 0x10, 0x80, 0x06, 16, 0x3E, 0xFF});     // tile 1 (0x8010) all colour 3
    cart.Label("tile").Bytes({0x22, 0x05}).Jr(0x20, "tile");  // LD (HL+),A; DEC B; JR NZ
    cart.Bytes({0x3E, 0x91, 0xE0, 0x40});                     // LCDC: on, tiles at 0x8000, background
    cart.Bytes({0x3E, 0x01, 0xE0, 0xFF, 0xFB});               // IE = vertical blank; EI
    cart.Label("spin").Jr(0x18, "spin");

    cart.At(0x0200).Label("vblank").Bytes({0xF5, 0xC5, 0xD5, 0xE5});           // PUSH AF, BC, DE, HL
    cart.Bytes({0xFA, 0x00, 0xC0, 0xC6, 0x01, 0xEA, 0x00, 0xC0, 0x5F});        // count low + 1 -> E
    cart.Bytes({0xFA, 0x01, 0xC0, 0xCE, 0x00, 0xEA, 0x01, 0xC0, 0x57});        // high + carry -> D
    cart.Bytes({0x21, 0x00, 0x98}).Abs(0xCD, "draw");                          // LD HL,0x9800; CALL draw
    cart.Bytes({0x3E, 0x10, 0xE0, 0x00, 0xF0, 0x00, 0xE6, 0x08});              // P1: the buttons; Start?
    cart.Jr(0x20, "up");                                                       // JR NZ: not down
    cart.Bytes({0xFA, 0x02, 0xC0, 0xC6, 0x01, 0xEA, 0x02, 0xC0});              // presses low + 1
    cart.Bytes({0xFA, 0x03, 0xC0, 0xCE, 0x00, 0xEA, 0x03, 0xC0});              // high + carry
    cart.Label("up").Bytes({0xFA, 0x02, 0xC0, 0x5F, 0xFA, 0x03, 0xC0, 0x57});  // presses -> DE
    cart.Bytes({0x21, 0x20, 0x98}).Abs(0xCD, "draw");                          // LD HL,0x9820; CALL draw
    cart.Bytes({0xE1, 0xD1, 0xC1, 0xF1, 0xD9});                                // POP HL, DE, BC, AF; RETI
    // DE in binary from HL on, 16 tiles.
    cart.Label("draw").Bytes({0x06, 16});                              // LD B,16
    cart.Label("bit").Bytes({0xCB, 0x23, 0xCB, 0x12});                 // SLA E; RL D: bit 15 -> carry
    cart.Bytes({0x3E, 0x00, 0xCE, 0x00, 0x22, 0x05}).Jr(0x20, "bit");  // tile = carry; LD (HL+),A
    cart.Bytes({0xC9});                                                // RET
    cart.WriteTo(argv[1]);
    return 0;
}
