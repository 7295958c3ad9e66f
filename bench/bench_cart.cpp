#include "bench/bench_cart.h"

namespace bench {

// Work RAM used by the program.
//   0xC000-0xC03F  the table the main loop walks
//   0xC100-0xC110  counters of the subroutines
//   0xC300-0xC39F  sprite table, copied to 0xFE00 by DMA in the vertical-blank handler
//   0xDFFE         top of the stack
test::CartBuilder BenchCart() {
    test::CartBuilder cart;
    cart.Title("BRISKLET BENCH");

    // Vertical-blank vector.
    cart.At(0x0040).Abs(0xC3, "vblank");  // JP vblank

    cart.At(0x0150);
    cart.Bytes({0xF3})        // DI
        .Op16(0x31, 0xDFFE);  // LD SP,0xDFFE

    // Tile data 0x8000-0x97FF: every tile of both numberings gets a pattern.
    cart.Op16(0x21, 0x8000)  // LD HL,0x8000
        .Op16(0x11, 0x1800)  // LD DE,0x1800
        .Label("fill_tiles")
        .Bytes({0x7D, 0xAC})      // LD A,L; XOR H
        .Bytes({0xCB, 0x07})      // RLC A
        .Bytes({0x22, 0x1B})      // LD (HL+),A; DEC DE
        .Bytes({0x7A, 0xB3})      // LD A,D; OR E
        .Jr(0x20, "fill_tiles");  // JR NZ

    // Both tile maps 0x9800-0x9FFF: tile numbers 0..127 over and over.
    cart.Op16(0x21, 0x9800)  // LD HL,0x9800
        .Op16(0x11, 0x0800)  // LD DE,0x0800
        .Label("fill_maps")
        .Bytes({0x7D, 0xE6, 0x7F})  // LD A,L; AND 0x7F
        .Bytes({0x22, 0x1B})        // LD (HL+),A; DEC DE
        .Bytes({0x7A, 0xB3})        // LD A,D; OR E
        .Jr(0x20, "fill_maps");     // JR NZ

    // Sprite table: 40 sprites on a diagonal, tile = index, attributes cycle through
    // no flip, horizontal flip, vertical flip, both.
    cart.Op16(0x21, 0xC300)  // LD HL,0xC300
        .Bytes({0x06, 40})   // LD B,40
        .Bytes({0x0E, 16})   // LD C,16 (Y)
        .Bytes({0x16, 8})    // LD D,8 (X)
        .Label("fill_oam")
        .Bytes({0x79, 0x22})                          // LD A,C; LD (HL+),A
        .Bytes({0x7A, 0x22})                          // LD A,D; LD (HL+),A
        .Bytes({0x78, 0x22})                          // LD A,B; LD (HL+),A
        .Bytes({0x78, 0xE6, 0x03, 0x0F, 0x0F, 0x0F})  // LD A,B; AND 3; RRCA x3: (B & 3) << 5
        .Bytes({0x22})                                // LD (HL+),A
        .Bytes({0x79, 0xC6, 0x03, 0x4F})              // LD A,C; ADD A,3; LD C,A
        .Bytes({0x7A, 0xC6, 0x03, 0x57})              // LD A,D; ADD A,3; LD D,A
        .Bytes({0x05})                                // DEC B
        .Jr(0x20, "fill_oam");                        // JR NZ

    // Palettes, window over the lower part, display: on, window map 0x9C00, window on,
    // tiles at 0x8000, 8 x 16 sprites, sprites on, background on. Vertical blank only.
    cart.Bytes({0x3E, 0xE4, 0xE0, 0x47})  // BGP = 0xE4
        .Bytes({0x3E, 0xD2, 0xE0, 0x48})  // OBP0 = 0xD2
        .Bytes({0x3E, 0x1B, 0xE0, 0x49})  // OBP1 = 0x1B
        .Bytes({0x3E, 96, 0xE0, 0x4A})    // WY = 96
        .Bytes({0x3E, 87, 0xE0, 0x4B})    // WX = 87
        .Bytes({0x3E, 0xF7, 0xE0, 0x40})  // LCDC = 0xF7
        .Bytes({0x3E, 0x01, 0xE0, 0xFF})  // IE = 0x01
        .Bytes({0xFB});                   // EI

    // Main loop: walk the table, mixing each byte through a subroutine.
    cart.Label("main")
        .Op16(0x21, 0xC000)   // LD HL,0xC000
        .Bytes({0x06, 0x40})  // LD B,64
        .Label("walk")
        .Bytes({0x7E, 0x80})  // LD A,(HL); ADD A,B
        .Bytes({0x07})        // RLCA
        .Bytes({0x22})        // LD (HL+),A
        .Abs(0xCD, "mix")     // CALL mix
        .Bytes({0x05})        // DEC B
        .Jr(0x20, "walk")     // JR NZ
        .Abs(0xCD, "bits")    // CALL bits
        .Op16(0xFA, 0xC100)   // LD A,(0xC100)
        .Bytes({0xFE, 0x80})  // CP 0x80
        .Jr(0x38, "low")      // JR C
        .Op16(0xEA, 0xC101)   // LD (0xC101),A
        .Label("low")
        .Abs(0xC3, "main");  // JP main

    // mix: A = a table byte. Takes one of two paths, then adds into the counters.
    cart.Label("mix")
        .Bytes({0xC5, 0x4F})        // PUSH BC; LD C,A
        .Bytes({0xE6, 0x0F})        // AND 0x0F
        .Bytes({0xFE, 0x08})        // CP 0x08
        .Jr(0x30, "mix_high")       // JR NC
        .Bytes({0x79, 0xCB, 0x3F})  // LD A,C; SRL A
        .Jr(0x18, "mix_join")       // JR
        .Label("mix_high")
        .Bytes({0x79, 0x2F})  // LD A,C; CPL
        .Bytes({0xCB, 0x37})  // SWAP A
        .Label("mix_join")
        .Bytes({0xE5})         // PUSH HL
        .Op16(0x21, 0xC100)    // LD HL,0xC100
        .Bytes({0x8E, 0x77})   // ADC A,(HL); LD (HL),A
        .Bytes({0x23, 0x34})   // INC HL; INC (HL)
        .Bytes({0x96, 0x5F})   // SUB (HL); LD E,A
        .Bytes({0x19})         // ADD HL,DE
        .Bytes({0xE1})         // POP HL
        .Bytes({0x13})         // INC DE
        .Bytes({0xC1, 0xC9});  // POP BC; RET

    // bits: CB operations on a counter byte and on registers.
    cart.Label("bits")
        .Op16(0x21, 0xC110)      // LD HL,0xC110
        .Bytes({0xCB, 0xC6})     // SET 0,(HL)
        .Bytes({0xCB, 0x7E})     // BIT 7,(HL)
        .Jr(0x28, "bits_clear")  // JR Z
        .Bytes({0xCB, 0x86})     // RES 0,(HL)
        .Label("bits_clear")
        .Bytes({0xCB, 0x16})        // RL (HL)
        .Bytes({0xCB, 0x21})        // SLA C
        .Bytes({0xCB, 0x38})        // SRL B
        .Bytes({0x7E, 0xA9, 0xB0})  // LD A,(HL); XOR C; OR B
        .Bytes({0x9A})              // SBC A,D
        .Bytes({0x77})              // LD (HL),A
        .Bytes({0x35})              // DEC (HL)
        .Bytes({0xC9});             // RET

    // Vertical blank: scroll the background one pixel, copy the sprite table.
    cart.Label("vblank")
        .Bytes({0xF5, 0xE5})              // PUSH AF; PUSH HL
        .Op16(0x21, 0xFF43)               // LD HL,0xFF43 (SCX)
        .Bytes({0x34})                    // INC (HL)
        .Bytes({0x3E, 0xC3, 0xE0, 0x46})  // LD A,0xC3; LDH (DMA),A
        .Bytes({0xE1, 0xF1})              // POP HL; POP AF
        .Bytes({0xD9});                   // RETI
    return cart;
}

}  // namespace bench
