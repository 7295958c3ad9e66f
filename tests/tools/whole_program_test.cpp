// Whole programs run by brisklet-headless: a program that computes (arithmetic, the flag
// byte, the stack, calls, CB instructions, ROM and RAM banks) into battery RAM; a timer
// program; pictures made of tiles, maps, the window and sprites compared pixel by pixel
// with the picture the rendering rules give; frame hashes of an animated demo and of the
// cartridges in the shared ROM directory against golden values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/golden.h"
#include "tests/support/machine_fixture.h"

namespace {

using test::CartBuilder;
using test::Hex64;
using test::Random;
using test::ReadBinaryFile;
using test::ReadTextFile;
using test::RunHeadless;
using test::ScratchDir;
using test::ToolResult;
using test::WriteBinaryFile;

// ---- A program that computes into battery RAM ----

// Each case adds code that writes its results through DE (LD (DE),A; INC DE), DE running
// from 0xA000 on, and says what those bytes must be. "emitAF" writes A, then F, and keeps
// every register but DE; "fib", "bump" and "retcc" are shared routines.
struct ComputeCase {
    const char* name;
    std::function<void(CartBuilder&)> code;
    std::vector<u8> expected;
};

const std::vector<u8> kEmitA = {0x12, 0x13};                           // LD (DE),A; INC DE
const std::vector<u8> kEmitHL = {0x7C, 0x12, 0x13, 0x7D, 0x12, 0x13};  // H, then L

std::vector<ComputeCase> ComputeCases() {
    return {
        {"sum of 1..100 with ADD HL,BC and a DEC A loop",
         [](CartBuilder& c) {
             c.Bytes({0x21, 0x00, 0x00, 0x01, 0x00, 0x00, 0x3E, 100});  // HL = 0; BC = 0; A = 100
             c.Label("sum").Bytes({0x03, 0x09, 0x3D}).Jr(0x20, "sum");  // INC BC; ADD HL,BC; DEC A; JR NZ
             c.Bytes(kEmitHL);
         },
         {0x13, 0xBA}},  // 5050
        {"0xB7 * 0x5D by shifts and adds (SRL, SLA, RL, ADD HL,DE)",
         [](CartBuilder& c) {
             c.Bytes({0xD5, 0x21, 0x00, 0x00, 0x11, 0xB7, 0x00, 0x06, 0x5D, 0x0E, 0x08});
             c.Label("mul").Bytes({0xCB, 0x38}).Jr(0x30, "mul_skip").Bytes({0x19});      // SRL B; JR NC; ADD HL,DE
             c.Label("mul_skip").Bytes({0xCB, 0x23, 0xCB, 0x12, 0x0D}).Jr(0x20, "mul");  // SLA E; RL D; DEC C
             c.Bytes({0xD1});                                                            // POP DE
             c.Bytes(kEmitHL);
         },
         {0x42, 0x7B}},  // 183 * 93 = 17019
        {"decimal arithmetic with DAA: 9876 + 5678, then 42 - 17",
         [](CartBuilder& c) {
             c.Bytes({0x3E, 0x76, 0xC6, 0x78, 0x27}).Bytes(kEmitA);        // 0x76 + 0x78 -> 54, carry
             c.Bytes({0x3E, 0x98, 0xCE, 0x56, 0x27}).Abs(0xCD, "emitAF");  // 0x98 + 0x56 + 1 -> 55, carry
             c.Bytes({0x3E, 0x00, 0xCE, 0x00, 0x27}).Bytes(kEmitA);        // the carry digit
             c.Bytes({0x3E, 0x42, 0xD6, 0x17, 0x27}).Abs(0xCD, "emitAF");  // 0x42 - 0x17 -> 25
         },
         {0x54, 0x55, 0x01, 0x01, 0x25, 0x02}},
        {"the flag byte as PUSH AF shows it, and POP AF of 0xFF",
         [](CartBuilder& c) {
             c.Bytes({0x3E, 0x10, 0xD6, 0x20}).Abs(0xCD, "emitAF");  // SUB: S, N, C
             c.Bytes({0x01, 0xFF, 0x12, 0xC5, 0xF1});                // LD BC,0x12FF; PUSH BC; POP AF
             c.Bytes({0xCB, 0x37}).Abs(0xCD, "emitAF");              // SWAP A keeps F
             c.Bytes({0x07}).Abs(0xCD, "emitAF");                    // RLCA keeps S, Z, 0x2C
             c.Bytes({0x3C}).Abs(0xCD, "emitAF");                    // INC A builds F anew, C kept
         },
         {0xF0, 0x83, 0x21, 0xFF, 0x42, 0xEC, 0x43, 0x00}},
        {"CB instructions on (HL) in work RAM",
         [](CartBuilder& c) {
             c.Bytes({0x21, 0x80, 0xC0, 0x36, 0x96});                          // LD HL,0xC080; LD (HL),0x96
             c.Bytes({0xCB, 0x06, 0x7E}).Abs(0xCD, "emitAF");                  // RLC (HL)
             c.Bytes({0xCB, 0x7E}).Abs(0xCD, "emitAF");                        // BIT 7,(HL)
             c.Bytes({0xCB, 0xFE, 0xCB, 0x8E, 0xCB, 0x2E, 0xCB, 0x36, 0x7E});  // SET 7; RES 1; SRA; SWAP
             c.Abs(0xCD, "emitAF");
         },
         {0x2D, 0x01, 0x2D, 0x51, 0x6D, 0x81}},
        {"recursive calls: fib(14)",
         [](CartBuilder& c) {
             c.Bytes({0x3E, 14, 0x21, 0x00, 0x00}).Abs(0xCD, "fib");
             c.Bytes(kEmitHL);
         },
         {0x01, 0x79}},  // 377
        {"RST 0x08 twice, then LD (nn),SP shows the stack is balanced",
         [](CartBuilder& c) {
             c.Bytes({0x3E, 0x22, 0xCF, 0xCF}).Bytes(kEmitA);
             c.Bytes({0x08, 0xF0, 0xC0});  // LD (0xC0F0),SP
             c.Bytes({0xFA, 0xF0, 0xC0}).Bytes(kEmitA).Bytes({0xFA, 0xF1, 0xC0}).Bytes(kEmitA);
         },
         {0x44, 0xF0, 0xDF}},
        {"EX (SP),HL",
         [](CartBuilder& c) {
             c.Bytes({0x21, 0x34, 0x12, 0xE5, 0x21, 0xCD, 0xAB, 0xE3, 0xC1});  // PUSH 0x1234; EX; POP BC
             c.Bytes(kEmitHL).Bytes({0x78, 0x12, 0x13, 0x79, 0x12, 0x13});
         },
         {0x12, 0x34, 0xAB, 0xCD}},
        {"conditional calls and returns",
         [](CartBuilder& c) {
             c.Bytes({0xAF});  // XOR A: Z set, C clear
             c.Abs(0xC4, "bump").Abs(0xCC, "bump").Abs(0xDC, "bump").Abs(0xD4, "bump");
             c.Bytes(kEmitA);
             c.Abs(0xCD, "retcc").Bytes(kEmitA);
         },
         {0x02, 0x04}},
        {"ROM banks: calls into banks 2 and 3, missing banks, bank 0, ignored writes",
         [](CartBuilder& c) {
             c.Bytes({0x3E, 0x02, 0xEA, 0x00, 0x20, 0x3E, 0x30, 0xCD, 0x00, 0x41}).Bytes(kEmitA);
             c.Bytes({0x3E, 0x03, 0xEA, 0xFF, 0x3F, 0x3E, 0x0E, 0xCD, 0x00, 0x41}).Bytes(kEmitA);
             c.Bytes({0x3E, 0x0B, 0xEA, 0x00, 0x20, 0xFA, 0x00, 0x40}).Bytes(kEmitA);  // 11: no such bank
             c.Bytes({0x3E, 0x15, 0xEA, 0x00, 0x21, 0xFA, 0x00, 0x40}).Bytes(kEmitA);  // 0x15 AND 15 = 5
             c.Bytes({0x3E, 0x00, 0xEA, 0x00, 0x20, 0xFA, 0x01, 0x41}).Bytes(kEmitA);  // bank 0 at 0x4000
             c.Bytes({0x3E, 0x07, 0xEA, 0x00, 0x60, 0x3E, 0x06, 0xEA, 0x00, 0x00});    // ignored
             c.Bytes({0xFA, 0x01, 0x41}).Bytes(kEmitA);
             c.Bytes({0x3E, 0x01, 0xEA, 0x00, 0x20, 0xFA, 0x00, 0x40}).Bytes(kEmitA);
         },
         {0x3F, 0xFE, 0xFF, 0x55, 0xC3, 0xC3, 0x11}},
        {"a PUSH with SP in the bank select range switches banks",
         [](CartBuilder& c) {
             c.Bytes({0x08, 0xF2, 0xC0, 0x31, 0x02, 0x30, 0x01, 0x03, 0x06, 0xC5});  // SP = 0x3002; PUSH 0x0603
             c.Bytes({0xFA, 0xF2, 0xC0, 0x6F, 0xFA, 0xF3, 0xC0, 0x67, 0xF9});        // SP back
             c.Bytes({0xFA, 0x00, 0x40}).Bytes(kEmitA);
             c.Bytes({0x3E, 0x01, 0xEA, 0x00, 0x20});
         },
         {0x33}},
    };
}

// Type 3 (MBC1, RAM, battery) with 8 ROM banks and 2 RAM banks.
CartBuilder ComputeCart(const std::vector<ComputeCase>& cases) {
    CartBuilder cart;
    cart.Type(3).RomSizeCode(2).RamSizeCode(1);
    cart.At(0x0008).Bytes({0xC6, 0x11, 0xC9});  // RST 0x08: ADD A,0x11; RET
    for (int bank = 1; bank < 8; ++bank) cart.At(0x4000, bank).Byte(static_cast<u8>(bank * 0x11));
    cart.At(0x4100, 2).Bytes({0xC6, 0x0F, 0xC9});  // ADD A,0x0F; RET
    cart.At(0x4100, 3).Bytes({0xC6, 0xF0, 0xC9});  // ADD A,0xF0; RET

    cart.At(0x1000).Label("emitAF").Bytes({0xE5, 0xF5, 0xE1, 0x7C, 0x12, 0x13, 0x7D, 0x12, 0x13, 0x7C, 0xE1, 0xC9});
    // fib: adds fib(A) to HL. Below 2 it adds A itself; otherwise fib(A-1) and fib(A-2).
    cart.At(0x1100).Label("fib").Bytes({0xFE, 0x02}).Jr(0x30, "fib_rec").Bytes({0x85, 0x6F, 0xD0, 0x24, 0xC9});
    cart.Label("fib_rec").Bytes({0xF5, 0x3D}).Abs(0xCD, "fib").Bytes({0xF1, 0xF5, 0xD6, 0x02});
    cart.Abs(0xCD, "fib").Bytes({0xF1, 0xC9});
    cart.At(0x1200).Label("bump").Bytes({0x3C, 0xC9});          // INC A; RET
    cart.Label("retcc").Bytes({0xC8, 0x3C, 0xD8, 0x3C, 0xC9});  // RET Z; INC A; RET C; INC A; RET

    cart.At(0x0150).Bytes({0x31, 0xF0, 0xDF, 0x11, 0x00, 0xA0});  // SP = 0xDFF0; DE = 0xA000
    for (const ComputeCase& c : cases) c.code(cart);
    cart.Bytes({0x3E, 0xDD, 0x12});  // end mark in bank 0

    // RAM bank 1, a bank without a block (2 AND 3), and back to bank 1, which stays mapped.
    cart.Bytes({
        0x3E, 0x01, 0xEA, 0x00, 0x40,        // map RAM bank 1
        0x3E, 0x5A, 0xEA, 0x00, 0xA0,        // bank 1 byte 0 = 0x5A
        0x3E, 0x02, 0xEA, 0x00, 0x50,        // bank 2: no block, the window reads 0xFF
        0xFA, 0x00, 0xA0, 0x47,              // B = 0xFF
        0x3E, 0x77, 0xEA, 0x02, 0xA0,        // lost with the window
        0x3E, 0x05, 0xEA, 0x00, 0x40,        // 5 AND 3 = 1: bank 1 again
        0xFA, 0x00, 0xA0, 0xEA, 0x01, 0xA0,  // byte 1 = byte 0
        0x78, 0xEA, 0x03, 0xA0,              // byte 3 = B
    });
    cart.Label("done").Jr(0x18, "done");
    return cart;
}

TEST(WholeProgram, ComputesIntoBatteryRam) {
    ScratchDir dir;
    const std::vector<ComputeCase> cases = ComputeCases();
    ComputeCart(cases).WriteTo("compute.gb");
    const ToolResult r = RunHeadless({"--frames", "10", "--refresh", "0", "compute.gb"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<u8> save = ReadBinaryFile("compute.sav");
    ASSERT_EQ(save.size(), 2u * 8192) << "both RAM banks, bank 0 first";

    std::size_t at = 0;
    for (const ComputeCase& c : cases) {
        ASSERT_LE(at + c.expected.size(), 8192u);
        EXPECT_EQ(std::vector<u8>(save.begin() + static_cast<long>(at),
                                  save.begin() + static_cast<long>(at + c.expected.size())),
                  c.expected)
            << c.name << " (bytes from 0xA000 + " << at << ")";
        at += c.expected.size();
    }
    EXPECT_EQ(save[at], 0xDD) << "the program did not get to its end";
    EXPECT_TRUE(
        std::all_of(save.begin() + static_cast<long>(at) + 1, save.begin() + 8192, [](u8 b) { return b == 0; }));
    const std::vector<u8> bank1(save.begin() + 8192, save.end());
    EXPECT_EQ(std::vector<u8>(bank1.begin(), bank1.begin() + 4), (std::vector<u8>{0x5A, 0x5A, 0x00, 0xFF}));
    EXPECT_TRUE(std::all_of(bank1.begin() + 4, bank1.end(), [](u8 b) { return b == 0; }));
}

// A HALT loop with the timer interrupt: TAC 0x05 advances TIMA on every line tick (the
// countdown starts at 1 in a fresh process), so TIMA first overflows on tick 256 and then,
// reloaded from TMA 0xF6, on every 10th tick. The handler counts at 0xC000.
TEST(WholeProgram, TimerInterruptsCountedInAHaltLoop) {
    ScratchDir dir;
    CartBuilder cart;
    cart.At(0x0050).Bytes({0x34, 0xD9});  // INC (HL); RETI
    cart.At(0x0150).Bytes({
        0x21, 0x00, 0xC0,        // LD HL,0xC000
        0x3E, 0xF6, 0xE0, 0x06,  // TMA = 0xF6
        0x3E, 0x04, 0xE0, 0xFF,  // IE = timer
        0x3E, 0x05, 0xE0, 0x07,  // TAC = 0x05
    });
    cart.Label("wait").Bytes({0x76}).Jr(0x18, "wait");  // HALT; JR wait
    cart.WriteTo("timer.gb");
    // 3 frames at refresh 1: the run ends with the tick that makes LY 145 for the 6th time,
    // tick 145 + 5 * 154 = 915. Overflows on ticks 256, 266, ..., 906: 66 of them.
    const ToolResult r = RunHeadless({"--frames", "3", "--refresh", "1", "--dump-memory", "mem.bin", "timer.gb"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<u8> mem = ReadBinaryFile("mem.bin");
    ASSERT_EQ(mem.size(), 65536u);
    EXPECT_EQ(mem[0xC000], 66);
    EXPECT_EQ(mem[io::TIMA], 0xFF) << "0xF6 after tick 906, nine more ticks";
    EXPECT_EQ(mem[io::DIV], 915 % 256);
    EXPECT_EQ(mem[io::LY], 145);
}

// ---- Pictures ----

// A scene: video RAM 0x8000-0x9FFF (tile data and both maps) and the 40 sprites, loaded by
// the program below, and the LCD registers it sets last.
struct Scene {
    const char* name;
    u8 lcdc, scx, scy, wx, wy, bgp, obp0, obp1;
    u64 seed;
    std::vector<u8> vram;  // 8192 bytes from 0x8000
    std::vector<u8> oam;   // 160 bytes
};

void FillScene(Scene& s) {
    Random random(s.seed);
    s.vram.resize(8192);
    for (u8& b : s.vram) b = random.Byte();
    // Hand-placed sprites for the edge cases, then random ones.
    const u8 placed[][4] = {
        {16 + 20, 8 + 30, 0x21, 0x00},    // plain
        {16 + 24, 8 + 34, 0x22, 0x30},    // under entry 0 where they overlap; OBP1, flipped across
        {10, 8 + 50, 0x23, 0x40},         // partly above the top, flipped upside down
        {16 + 60, 5, 0x24, 0x00},         // X 5: partly off the left edge, not drawn
        {16 + 60, 152, 0x25, 0x00},       // X 152: columns 144-151
        {16 + 60, 153, 0x26, 0x00},       // X 153: not drawn
        {159, 8 + 70, 0x27, 0x60},        // only row 143 (8 rows), both flips
        {0, 8 + 80, 0x28, 0x00},          // Y 0: not drawn
        {160, 8 + 90, 0x29, 0x00},        // Y 160: not drawn
        {16 + 110, 8 + 100, 0x2A, 0x10},  // over the window in some scenes
        {8, 8 + 10, 0x2B, 0x00},          // 8 rows: above the screen; 16 rows: rows 8-15 on 0-7
        {16 + 20, 8 + 30, 0x2C, 0x00},    // same place as entry 0, below it
        {150, 8 + 120, 0x2D, 0x00},       // near the bottom
    };
    s.oam.assign(160, 0);
    std::size_t i = 0;
    for (const auto& p : placed) {
        for (int k = 0; k < 4; ++k) s.oam[i * 4 + k] = p[k];
        ++i;
    }
    for (; i < 40; ++i) {
        s.oam[i * 4] = static_cast<u8>(random.Byte() % 176);
        s.oam[i * 4 + 1] = static_cast<u8>(random.Byte() % 176);
        s.oam[i * 4 + 2] = random.Byte();
        s.oam[i * 4 + 3] = random.Byte();
    }
}

// Copies the video RAM image from ROM bank 1, the sprites by DMA from 0x3000, then sets
// the registers, LCDC last, and spins.
CartBuilder SceneCart(const Scene& s) {
    CartBuilder cart;
    cart.At(0x4000, 1).Bytes(s.vram);
    cart.At(0x3000).Bytes(s.oam);
    cart.At(0x0150).Bytes({0x21, 0x00, 0x40, 0x11, 0x00, 0x80, 0x01, 0x00, 0x20});  // HL, DE, BC
    cart.Label("copy").Bytes({0x2A, 0x12, 0x13, 0x0B, 0x78, 0xB1}).Jr(0x20, "copy");
    cart.Bytes({0x3E, 0x30, 0xE0, 0x46});  // DMA from 0x3000
    const std::pair<u8, u8> registers[] = {{0x43, s.scx}, {0x42, s.scy},  {0x4B, s.wx},   {0x4A, s.wy},
                                           {0x47, s.bgp}, {0x48, s.obp0}, {0x49, s.obp1}, {0x40, s.lcdc}};
    for (const auto& [reg, value] : registers) cart.Bytes({0x3E, value, 0xE0, reg});
    cart.Label("spin").Jr(0x18, "spin");
    return cart;
}

// The picture the rendering rules give for a scene whose registers have stood still for the
// whole frame. Background and window pixels: shade s of the colour number under BGP,
// written as s when BGP equals one of the precomputed shade orders {0,1,2,3} or {3,2,1,0}
// (the third one is not chosen before the 100th presented frame), else as 12 + s; the
// leading pixels of a line scrolled by SCX mod 8 = k (the first 8 - k) always as 12 + s;
// a blank line as 12. Sprites: 12 + the OBP shade, colour 0 transparent, lower OAM index on
// top, drawn whole across the width or not at all.
std::vector<u8> ExpectedPicture(const Scene& s) {
    auto mem = [&](u32 address) { return s.vram[address - 0x8000]; };
    auto colour = [](u8 lo, u8 hi, u32 bit) { return static_cast<u8>(((lo >> bit) & 1) | (((hi >> bit) & 1) << 1)); };
    u8 shade[4];
    for (int c = 0; c < 4; ++c) shade[c] = (s.bgp >> (2 * c)) & 3;
    const bool known = (shade[0] == 0 && shade[1] == 1 && shade[2] == 2 && shade[3] == 3) ||
                       (shade[0] == 3 && shade[1] == 2 && shade[2] == 1 && shade[3] == 0);
    const bool on = s.lcdc & 0x80;
    const u32 bgMap = (s.lcdc & 0x08) ? 0x9C00 : 0x9800, winMap = (s.lcdc & 0x40) ? 0x9C00 : 0x9800;
    const u32 leading = (s.scx % 8) ? 8 - s.scx % 8 : 0;

    std::vector<u8> frame(kFrameBytes, 12);
    for (u32 line = 0; line < 144; ++line) {
        u8* row = &frame[line * 160];
        if (on && (s.lcdc & 0x01)) {
            const u32 y = (s.scy + line) & 255;
            for (u32 col = 0; col < 160; ++col) {
                const u32 x = (s.scx + col) & 255;
                const u8 tile = mem(bgMap + (y / 8) * 32 + x / 8);
                const u32 data = (s.lcdc & 0x10) ? 0x8000 + 16u * tile : 0x8800 + 16u * static_cast<u8>(tile + 128);
                const u8 c = colour(mem(data + 2 * (y % 8)), mem(data + 2 * (y % 8) + 1), 7 - x % 8);
                row[col] = (known && col >= leading) ? shade[c] : static_cast<u8>(12 + shade[c]);
            }
        }
        const u32 left = (s.wx - 7) & 255;
        if (on && (s.lcdc & 0x20) && line >= s.wy && left < 160) {
            const u32 r = line - s.wy;
            for (u32 col = left; col < 160; ++col) {
                const u32 wc = col - left;
                const u8 tile = mem(winMap + (r / 8) * 32 + wc / 8);
                const u32 data = 0x8800 + 16u * static_cast<u8>(tile + 128);
                const u8 c = colour(mem(data + 2 * (r % 8)), mem(data + 2 * (r % 8) + 1), 7 - wc % 8);
                row[col] = known ? shade[c] : static_cast<u8>(12 + shade[c]);
            }
        }
    }
    if (!on || !(s.lcdc & 0x02)) return frame;

    const u32 height = (s.lcdc & 0x04) ? 16 : 8;
    for (int i = 39; i >= 0; --i) {
        const u8* e = &s.oam[4 * i];
        const int y = e[0], x = e[1];
        if (y == 0 || y >= 160 || x < 8 || x > 152) continue;
        const u8 tile = height == 16 ? (e[2] & 0xFE) : e[2];
        const u8 pal = (e[3] & 0x10) ? s.obp1 : s.obp0;
        for (u32 spriteRow = 0; spriteRow < height; ++spriteRow) {
            const int screenRow = y - 16 + static_cast<int>(spriteRow);
            if (screenRow < 0 || screenRow > 143) continue;
            const u32 dataRow = (e[3] & 0x40) ? height - 1 - spriteRow : spriteRow;
            const u8 lo = mem(0x8000 + 16u * tile + 2 * dataRow), hi = mem(0x8000 + 16u * tile + 2 * dataRow + 1);
            for (u32 n = 0; n < 8; ++n) {
                const u8 c = colour(lo, hi, 7 - n);
                if (c == 0) continue;
                const int col = (e[3] & 0x20) ? x - 1 - static_cast<int>(n) : x - 8 + static_cast<int>(n);
                frame[screenRow * 160 + col] = static_cast<u8>(12 + ((pal >> (2 * c)) & 3));
            }
        }
    }
    return frame;
}

std::vector<Scene> Scenes() {
    std::vector<Scene> scenes = {
        // name, LCDC, SCX, SCY, WX, WY, BGP, OBP0, OBP1, seed
        {"unsigned tiles, scrolled by 3, matched reversed order, window at 80,100",
         0xF3,
         3,
         5,
         87,
         100,
         0x1B,
         0xD0,
         0x6C,
         1,
         {},
         {}},
        {"signed tiles, 16-row sprites, SCY wraps, unmatched BGP, narrow window",
         0xE7,
         0,
         250,
         157,
         0,
         0x93,
         0xE4,
         0x1B,
         2,
         {},
         {}},
        {"background off, window from the left edge, map 0x9C00, SCX 0xF8",
         0xBA,
         0xF8,
         0,
         7,
         60,
         0xE4,
         0x2D,
         0x93,
         3,
         {},
         {}},
        {"window only in column 159 of line 143, odd scroll", 0xF3, 0x7D, 0x81, 166, 143, 0xE4, 0x1B, 0xE4, 4, {}, {}},
        {"window off, WX below 7, sprites off", 0xD9, 0x11, 0x22, 3, 0, 0x4E, 0xE4, 0xE4, 5, {}, {}},
        {"display off", 0x73, 0, 0, 7, 0, 0xE4, 0xE4, 0xE4, 6, {}, {}},
    };
    for (Scene& s : scenes) FillScene(s);
    return scenes;
}

// With BRISKLET_GOLDEN_PNG_DIR set, the frames are also written there as PNG files.
const char* PngDir() { return std::getenv("BRISKLET_GOLDEN_PNG_DIR"); }

TEST(WholeProgramPicture, FrameMatchesTheRenderingRulesPixelByPixel) {
    const std::vector<Scene> scenes = Scenes();
    for (std::size_t n = 0; n < scenes.size(); ++n) {
        const Scene& scene = scenes[n];
        SCOPED_TRACE(scene.name);
        ScratchDir dir;
        SceneCart(scene).WriteTo("scene.gb");
        // The copy takes about six frames; the 10th presented frame is drawn from the
        // finished scene.
        std::vector<std::string> args = {"--frames", "10", "--refresh", "0", "--dump-frame", "frame.bin", "scene.gb"};
        if (PngDir())
            args.insert(args.begin(), {"--png", std::string(PngDir()) + "/scene" + std::to_string(n) + ".png"});
        const ToolResult r = RunHeadless(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<u8> frame = ReadBinaryFile("frame.bin");
        ASSERT_EQ(frame.size(), kFrameBytes);
        const std::vector<u8> expected = ExpectedPicture(scene);
        int wrong = 0;
        for (u32 i = 0; i < kFrameBytes; ++i) {
            if (frame[i] == expected[i]) continue;
            if (++wrong <= 10)
                ADD_FAILURE() << "pixel (" << i % 160 << ", " << i / 160 << "): " << int{frame[i]} << ", expected "
                              << int{expected[i]};
        }
        EXPECT_EQ(wrong, 0) << "pixels that differ";
    }
}

// ---- Golden frame hashes ----

// An animated demo: a background of shaded blocks and diagonals, a status bar in the
// window, four balls. Each vertical blank scrolls the background by one pixel both ways,
// moves ball 0 two pixels right and sets BGP from a counter: 0xE4 for the first 32 of
// every 128 frames, 0x93 otherwise. So 0x93 is the BGP of most rendered lines by the 100th
// presented frame, becomes the favourite shade order then and, being written again at
// every vertical blank, is drawn through the table afterwards.
CartBuilder DemoCart() {
    std::vector<u8> vram(8192, 0);
    auto tile = [&](u32 address, std::initializer_list<u8> rows) {
        u32 i = 0;
        for (u8 b : rows) vram[address - 0x8000 + i++] = b;
    };
    // Tiles for the background (unsigned numbering from 0x8000).
    tile(0x8010, {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0});  // 1: colour 1
    tile(0x8020, {0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF});  // 2: colour 2
    tile(0x8030, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                  0xFF});  // 3: colour 3
    tile(0x8040, {0x80, 0x80, 0x40, 0x40, 0x20, 0x20, 0x10, 0x10, 0x08, 0x08, 0x04, 0x04, 0x02, 0x02, 0x01,
                  0x01});  // 4: diagonal in colour 3
    // 5: a ball, colour 3 rim, colour 2 body, colour 1 highlight.
    tile(0x8050, {0x3C, 0x3C, 0x42, 0x7E, 0xB1, 0xFF, 0xA1, 0xFF, 0x81, 0xFF, 0x81, 0xFF, 0x42, 0x7E, 0x3C, 0x3C});
    // Window tiles (signed numbering: tile 0 at 0x9000): 0 dark bar, 1 light notch.
    tile(0x9000, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    tile(0x9010, {0xFF, 0xFF, 0x81, 0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF, 0xFF, 0xFF});
    for (u32 r = 0; r < 32; ++r)
        for (u32 c = 0; c < 32; ++c) vram[0x1800 + r * 32 + c] = r == c ? 4 : static_cast<u8>((r / 4 + c / 4) % 4);
    for (u32 c = 0; c < 32; ++c) {
        vram[0x1C00 + c] = c % 5 == 2 ? 1 : 0;
        vram[0x1C00 + 32 + c] = 0;
    }
    const std::vector<u8> oam = {
        16 + 40, 8 + 20,  5, 0x00, 16 + 70, 8 + 100, 5, 0x10,  // OBP0; OBP1
        16 + 20, 8 + 130, 5, 0x60, 16 + 90, 8 + 60,  5, 0x30,  // both flips; OBP1 flipped across
    };

    CartBuilder cart;
    cart.At(0x4000, 1).Bytes(vram);
    std::vector<u8> oamFull(oam);
    oamFull.resize(160, 0);
    cart.At(0x3000).Bytes(oamFull);
    cart.At(0x0040).Abs(0xC3, "vblank");
    cart.At(0x0150).Bytes({0x21, 0x00, 0x40, 0x11, 0x00, 0x80, 0x01, 0x00, 0x20});
    cart.Label("copy").Bytes({0x2A, 0x12, 0x13, 0x0B, 0x78, 0xB1}).Jr(0x20, "copy");
    cart.Bytes({
        0x3E, 0x30, 0xE0, 0x46,  // DMA
        0x3E, 0x07, 0xE0, 0x4B,  // WX = 7
        0x3E, 0x80, 0xE0, 0x4A,  // WY = 128
        0x3E, 0xD0, 0xE0, 0x48,  // OBP0
        0x3E, 0x6C, 0xE0, 0x49,  // OBP1
        0x3E, 0xF3, 0xE0, 0x40,  // LCDC
        0x3E, 0x01, 0xE0, 0xFF,  // IE = vertical blank
        0xFB,                    // EI
    });
    cart.Label("spin").Jr(0x18, "spin");
    cart.At(0x0200).Label("vblank").Bytes({
        0xF5,                                            // PUSH AF
        0xF0, 0x43, 0x3C, 0xE0, 0x43,                    // SCX += 1
        0xF0, 0x42, 0x3C, 0xE0, 0x42,                    // SCY += 1
        0xFA, 0x01, 0xFE, 0x3C, 0x3C, 0xEA, 0x01, 0xFE,  // ball 0: X += 2
        0xF0, 0x80, 0x3C, 0xE0, 0x80,                    // frame counter at 0xFF80
        0xE6, 0x60,                                      // AND 0x60
        0x3E, 0xE4,                                      // LD A,0xE4 (flags kept)
    });
    cart.Jr(0x28, "vblank_bgp").Bytes({0x3E, 0x93});
    cart.Label("vblank_bgp").Bytes({0xE0, 0x47, 0xF1, 0xD9});  // BGP = A; POP AF; RETI
    return cart;
}

struct GoldenCase {
    std::string name;
    std::string romFile;  // empty: the demo cartridge
    std::vector<std::string> options;
};

const std::string kRomDir = [] {
    const char* dir = std::getenv("BRISKLET_ROM_DIR");
    return std::string(dir ? dir : "/work/shared/roms");
}();

// Runs each case, hashes the palette indices of its frame (FNV-1a 64) and compares with
// the golden value. A shared cartridge that is absent, or not the file the golden values
// were taken from (its own hash is recorded as "image:<file>"), is skipped. With
// BRISKLET_GOLDEN_PNG_DIR set, each frame is also written there as a PNG to look at.
TEST(WholeProgramGolden, FrameHashesMatch) {
    const std::map<std::string, std::string> goldens = test::ReadGoldens("frame_hashes.txt");
    ASSERT_FALSE(goldens.empty()) << "golden file missing";
    const char* pngDir = PngDir();
    const std::vector<GoldenCase> cases = {
        {"demo_f30_r0", "", {"--frames", "30", "--refresh", "0"}},
        {"demo_f90_r0", "", {"--frames", "90", "--refresh", "0"}},
        {"demo_f120_r0", "", {"--frames", "120", "--refresh", "0"}},
        {"demo_f40_r2", "", {"--frames", "40", "--refresh", "2"}},
        {"dmg-acid2_f60", "dmg-acid2.gb", {"--frames", "60"}},
        {"tobutobugirl_f300", "tobutobugirl.gb", {"--frames", "300"}},
        {"tobutobugirl_start_f400", "tobutobugirl.gb", {"--frames", "400", "--joypad", "100:7F", "--joypad", "104:FF"}},
    };
    int skipped = 0;
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string image = "demo.gb";
        if (c.romFile.empty()) {
            DemoCart().WriteTo(image);
        } else {
            const std::vector<u8> rom = ReadBinaryFile(kRomDir + "/" + c.romFile);
            const auto recorded = goldens.find("image:" + c.romFile);
            if (rom.empty() || recorded == goldens.end() || recorded->second != Hex64(test::HashBytes(rom))) {
                ++skipped;
                continue;
            }
            image = c.romFile;
            WriteBinaryFile(image, rom);
        }
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--dump-frame", "frame.bin"});
        if (pngDir) args.insert(args.end(), {"--png", std::string(pngDir) + "/" + c.name + ".png"});
        args.push_back(image);
        const ToolResult r = RunHeadless(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<u8> frame = ReadBinaryFile("frame.bin");
        ASSERT_EQ(frame.size(), kFrameBytes);
        const auto golden = goldens.find(c.name);
        if (golden == goldens.end()) {
            ADD_FAILURE() << "no golden value; this frame hashes to " << Hex64(test::HashBytes(frame));
            continue;
        }
        EXPECT_EQ(Hex64(test::HashBytes(frame)), golden->second);
    }
    if (skipped == static_cast<int>(cases.size())) GTEST_SKIP() << "nothing to compare";
}

// ---- The shared cartridges ----

TEST(WholeProgramSharedRoms, RunAndDrawSomething) {
    std::vector<std::string> roms;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kRomDir, error))
        if (entry.path().extension() == ".gb") roms.push_back(entry.path().filename().string());
    if (roms.empty()) GTEST_SKIP() << "no cartridges in " << kRomDir;
    std::sort(roms.begin(), roms.end());
    for (const std::string& name : roms) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        WriteBinaryFile(name, ReadBinaryFile(kRomDir + "/" + name));
        const ToolResult r = RunHeadless({"--frames", "120", "--dump-frame", "frame.bin", name});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.size(), std::string("AF=0000 BC=0000 DE=0000 HL=0000 SP=0000 PC=0000 IFF=00\n").size())
            << r.out;
        const std::vector<u8> frame = ReadBinaryFile("frame.bin");
        ASSERT_EQ(frame.size(), kFrameBytes);
        // pong.gb waits for something this machine's timing never gives it: no picture asked.
        if (name == "dmg-acid2.gb" || name == "tobutobugirl.gb") {
            const u8 first = frame[0];
            const auto colours = std::count_if(frame.begin(), frame.end(), [&](u8 b) { return b != first; });
            EXPECT_GT(colours, 500) << "the frame is (almost) one colour";
        }
    }
}

}  // namespace
