// brisklet-headless as a whole program: its options and usage errors, rejected images,
// the register line, how frames are counted and when the tool stops, the joypad events,
// the time limit, the dumps and the PNG, repeatability and the battery file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace {

using test::CartBuilder;
using test::ReadBinaryFile;
using test::ReadTextFile;
using test::RunHeadless;
using test::ScratchDir;
using test::ToolResult;
using test::WriteBinaryFile;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The vertical blank that presents frame k (k = 1, 2, ...): the first vertical blank of a
// run is skipped, the second is presented, then `refresh` are skipped between two shown.
int PresentingVblank(int frame, int refresh) { return 2 + (frame - 1) * (refresh + 1); }

// Line ticks up to and including the k-th vertical blank (the tick that makes LY 145).
int TicksToVblank(int vblank) { return 145 + (vblank - 1) * 154; }

// The numbers of "AF=xxxx BC=xxxx DE=xxxx HL=xxxx SP=xxxx PC=xxxx IFF=xx\n".
struct Registers {
    unsigned af = 0, bc = 0, de = 0, hl = 0, sp = 0, pc = 0, iff = 0;
};

Registers ParseRegisters(const std::string& out) {
    Registers r;
    char check[80];
    const bool parsed = std::sscanf(out.c_str(), "AF=%4X BC=%4X DE=%4X HL=%4X SP=%4X PC=%4X IFF=%2X", &r.af, &r.bc,
                                    &r.de, &r.hl, &r.sp, &r.pc, &r.iff) == 7;
    std::snprintf(check, sizeof check, "AF=%04X BC=%04X DE=%04X HL=%04X SP=%04X PC=%04X IFF=%02X\n", r.af, r.bc, r.de,
                  r.hl, r.sp, r.pc, r.iff);
    EXPECT_TRUE(parsed && out == check) << "register line: [" << out << "]";
    return r;
}

// ---- Programs ----

// Counts vertical-blank interrupts at 0xC000: the handler at 0x40 is INC (HL); RETI, the
// main program enables the interrupt and spins on a JR to itself at 0x0158.
constexpr u16 kSpinAddress = 0x0158;
CartBuilder VblankCounter() {
    CartBuilder cart;
    cart.At(0x0040).Bytes({0x34, 0xD9});  // INC (HL); RETI
    cart.At(0x0150).Bytes({
        0x21, 0x00, 0xC0,  // LD HL,0xC000
        0x3E, 0x01,        // LD A,0x01
        0xE0, 0xFF,        // LDH (0xFF),A: IE = vertical blank
        0xFB,              // EI
        0x18, 0xFE,        // 0x0158: JR 0x0158
    });
    return cart;
}

// Samples P1 at every vertical blank into 0xC000, 0xC001, ...: the handler is
// LDH A,(0x00); LD (HL+),A; RETI. P1 selects the low button group (bit 4 = 0).
CartBuilder JoypadSampler() {
    CartBuilder cart;
    cart.At(0x0040).Bytes({0xF0, 0x00, 0x22, 0xD9});
    cart.At(0x0150).Bytes({
        0x21, 0x00, 0xC0,  // LD HL,0xC000
        0x3E, 0x20,        // LD A,0x20
        0xE0, 0x00,        // LDH (0x00),A: P1 = low group selected
        0x3E, 0x01,        // LD A,0x01
        0xE0, 0xFF,        // LDH (0xFF),A
        0xFB,              // EI
        0x18, 0xFE,        // JR self
    });
    return cart;
}

// Stripes and a sprite: tile 0 (0x9000, the 0x8800 numbering) has every row lo = 0x33,
// hi = 0x0F, so each tile row reads colours 0,0,1,1,2,2,3,3; the map is all tile 0. BGP is
// written 0xE4, the first precomputed shade order, so the background shows indices 0..3.
// Sprite 0 (tile 1 at 0x8010, all colour 3, OBP0 0xE4) covers columns 20..27 of rows
// 10..17 with index 15.
void StripesSetup(CartBuilder& cart) {
    cart.Bytes({
        0x3E, 0xE4, 0xE0, 0x47,  // BGP = 0xE4
        0x21, 0x00, 0x90,        // LD HL,0x9000
        0x0E, 0x08,              // LD C,8
    });
    cart.Label("tile0").Bytes({0x3E, 0x33, 0x22, 0x3E, 0x0F, 0x22, 0x0D}).Jr(0x20, "tile0");
    cart.Bytes({
        0x21, 0x10, 0x80,  // LD HL,0x8010
        0x3E, 0xFF,        // LD A,0xFF
        0x0E, 0x10,        // LD C,16
    });
    cart.Label("tile1").Bytes({0x22, 0x0D}).Jr(0x20, "tile1");
    cart.Bytes({
        0x21, 0x00, 0xFE,        // LD HL,0xFE00: OAM entry 0
        0x36, 26, 0x23,          // Y = 10 + 16
        0x36, 28, 0x23,          // X = 20 + 8
        0x36, 0x01, 0x23,        // tile 1
        0x36, 0x00,              // attributes
        0x3E, 0x83, 0xE0, 0x40,  // LCDC = 0x83: display, sprites, background
    });
}

CartBuilder StripesAndSprite() {
    CartBuilder cart;
    cart.At(0x0150);
    StripesSetup(cart);
    cart.Label("spin").Jr(0x18, "spin");
    return cart;
}

std::vector<u8> StripesAndSpriteFrame() {
    std::vector<u8> frame(kFrameBytes);
    static const u8 stripe[8] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (u32 y = 0; y < kScreenHeight; ++y)
        for (u32 x = 0; x < kScreenWidth; ++x)
            frame[y * kScreenWidth + x] = (x >= 20 && x < 28 && y >= 10 && y < 18) ? 15 : stripe[x % 8];
    return frame;
}

// ---- PNG reading (the writer uses stored deflate blocks only) ----

u32 Crc32(const u8* data, std::size_t size) {
    u32 crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

u32 BigEndian32(const u8* p) { return u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | p[3]; }

struct Png {
    u32 width = 0, height = 0;
    u8 depth = 0, colourType = 0, compression = 0, filter = 0, interlace = 0;
    std::vector<u8> rgb;  // width * height * 3, rows top-down
};

// Checks the signature, every chunk's CRC, the chunk order, the zlib header, the stored
// blocks and the Adler-32; throws with the reason on the first fault.
Png DecodePng(const std::vector<u8>& file) {
    auto fail = [](const std::string& why) { throw std::runtime_error("PNG: " + why); };
    static const u8 signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) fail("signature");
    Png png;
    std::vector<u8> zlib;
    std::vector<std::string> order;
    std::size_t pos = 8;
    while (pos < file.size()) {
        if (pos + 12 > file.size()) fail("truncated chunk");
        const u32 length = BigEndian32(&file[pos]);
        if (pos + 12 + length > file.size()) fail("chunk runs past the end");
        const std::string type(file.begin() + static_cast<long>(pos) + 4, file.begin() + static_cast<long>(pos) + 8);
        const u8* data = &file[pos + 8];
        if (Crc32(&file[pos + 4], length + 4) != BigEndian32(data + length)) fail("CRC of " + type);
        order.push_back(type);
        if (type == "IHDR") {
            if (length != 13) fail("IHDR length");
            png.width = BigEndian32(data);
            png.height = BigEndian32(data + 4);
            png.depth = data[8];
            png.colourType = data[9];
            png.compression = data[10];
            png.filter = data[11];
            png.interlace = data[12];
        } else if (type == "IDAT") {
            zlib.insert(zlib.end(), data, data + length);
        }
        pos += 12 + length;
    }
    if (order.empty() || order.front() != "IHDR" || order.back() != "IEND") fail("chunk order");

    if (zlib.size() < 6 || (zlib[0] & 0x0F) != 8 || ((zlib[0] << 8) | zlib[1]) % 31 != 0 || (zlib[1] & 0x20))
        fail("zlib header");
    std::vector<u8> raw;
    std::size_t z = 2;
    for (bool last = false; !last;) {
        if (z + 5 > zlib.size()) fail("truncated deflate block");
        const u8 header = zlib[z];
        last = header & 1;
        if ((header >> 1) & 3) fail("not a stored block");
        const u32 len = zlib[z + 1] | (zlib[z + 2] << 8), nlen = zlib[z + 3] | (zlib[z + 4] << 8);
        if ((len ^ 0xFFFF) != nlen) fail("LEN / NLEN");
        z += 5;
        if (z + len > zlib.size()) fail("stored block runs past the end");
        raw.insert(raw.end(), zlib.begin() + static_cast<long>(z), zlib.begin() + static_cast<long>(z + len));
        z += len;
    }
    if (z + 4 != zlib.size()) fail("Adler-32 missing or data after it");
    u32 a = 1, b = 0;
    for (u8 byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    if (BigEndian32(&zlib[z]) != ((b << 16) | a)) fail("Adler-32");

    const std::size_t rowBytes = std::size_t{png.width} * 3;
    if (raw.size() != (rowBytes + 1) * png.height) fail("image data size");
    for (u32 y = 0; y < png.height; ++y) {
        const u8* row = &raw[y * (rowBytes + 1)];
        if (row[0] != 0) fail("row filter other than none");
        png.rgb.insert(png.rgb.end(), row + 1, row + 1 + rowBytes);
    }
    return png;
}

// The screen colours of frame indices 0..15; everything from 16 up is black.
std::array<u8, 3> ScreenColour(u8 index) {
    static const u8 table[16][3] = {
        {252, 252, 104}, {189, 189, 14},  {126, 126, 180}, {63, 63, 90},  // tinted
        {0, 63, 0},      {0, 126, 0},     {0, 189, 0},     {0, 252, 0},   // greens
        {252, 252, 252}, {189, 189, 189}, {126, 126, 126}, {63, 63, 63},  // greys
        {252, 252, 252}, {189, 189, 189}, {126, 126, 126}, {63, 63, 63},  // greys
    };
    if (index >= 16) return {0, 0, 0};
    return {table[index][0], table[index][1], table[index][2]};
}

// ---- Usage ----

TEST(HeadlessUsage, ErrorsGiveStatus2AndTheUsageTextAndRunNothing) {
    ScratchDir dir;
    VblankCounter().WriteTo("cart.gb");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--frames", "5"},
        {"cart.gb", "--frames"},
        {"--frames", "x", "cart.gb"},
        {"--frames", "-1", "cart.gb"},
        {"--frames", " 5", "cart.gb"},
        {"--frames", "5x", "cart.gb"},
        {"--refresh", "-2", "cart.gb"},
        {"--refresh", "256", "cart.gb"},  // above the largest refresh rate
        {"--refresh", "4294967296", "cart.gb"},
        {"--joypad", "3", "cart.gb"},
        {"--joypad", "3:", "cart.gb"},
        {"--joypad", "3:1FF", "cart.gb"},
        {"--joypad", "3:G0", "cart.gb"},
        {"--joypad", ":FE", "cart.gb"},
        {"--joypad", "-1:FE", "cart.gb"},
        {"--timeout", "0", "cart.gb"},
        {"--timeout", "-3", "cart.gb"},
        {"--timeout", "soon", "cart.gb"},
        {"--png", "", "cart.gb"},
        {"--speed", "3", "cart.gb"},
        {"--speed", "8", "cart.gb"},
        {"--speed", "-1", "cart.gb"},
        {"--speed", "fast", "cart.gb"},
        {"--speed", "", "cart.gb"},
        {"--pace", "1", "cart.gb"},
        {"cart.gb", "other.gb"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const std::string& a : args) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        const ToolResult r = RunHeadless(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage: brisklet-headless"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(Exists("debugout.txt")) << "a machine was made";
    }
}

TEST(HeadlessUsage, HelpPrintsTheUsageAndRunsNothing) {
    ScratchDir dir;
    const ToolResult r = RunHeadless({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("usage: brisklet-headless", 0), 0u) << r.out;
    for (const char* option : {"--frames", "--refresh", "--joypad", "--timeout", "--speed", "--png", "--colours",
                               "--dump-frame", "--dump-memory", "--trace", "--trace-frames"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    EXPECT_FALSE(Exists("debugout.txt"));
}

// ---- Rejected images ----

TEST(HeadlessRejected, Status1WithTheLoadersReasonOnOneLine) {
    ScratchDir dir;
    const std::vector<u8> good = CartBuilder().Build();
    struct Case {
        const char* name;
        std::vector<u8> image;  // empty: no file at all
        const char* reason;
    };
    std::vector<u8> shortBank0(good.begin(), good.begin() + 16383);
    std::vector<u8> shortBank1(good.begin(), good.end() - 1);
    std::vector<u8> badType = CartBuilder().Type(4).Build();
    std::vector<u8> badEntry = good;
    badEntry[0x101] = 0xC2;
    std::vector<u8> badChecksum = good;
    badChecksum[0x14E] ^= 0x01;
    const Case cases[] = {
        {"missing", {}, "Open FAILED"},
        {"short bank 0", shortBank0, "Read FAILED"},
        {"type code 4", badType, "Unknown ROM type"},
        {"entry not NOP; JP", badEntry, "Invalid cartridge ROM"},
        {"short bank 1", shortBank1, "READ FAILED"},
        {"checksum", badChecksum, "Error loading cartridge: Checksum is wrong"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("cart.gb");
        if (!c.image.empty()) WriteBinaryFile("cart.gb", c.image);
        const ToolResult r = RunHeadless({"--dump-memory", "mem.bin", "cart.gb"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(Exists("mem.bin")) << "nothing ran, so nothing is dumped";
    }
}

// The reason is the loader's own, not what an earlier run left in a log that this run
// cannot rewrite; and a FIFO in place of the image or the log ends the tool too.
TEST(HeadlessRejected, ReasonFromTheLoaderWhateverTheLog) {
    ScratchDir dir;
    const std::string stale = "Error loading cartridge\nUnknown ROM type\n";
    WriteBinaryFile("debugout.txt", std::vector<u8>(stale.begin(), stale.end()));
    std::filesystem::permissions("debugout.txt", std::filesystem::perms::owner_read);
    ToolResult r = RunHeadless({"missing.gb"}, true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "brisklet-headless: cartridge rejected: Open FAILED: No such file or directory\n");
    EXPECT_EQ(ReadTextFile("debugout.txt"), stale);

    std::filesystem::remove("debugout.txt");
    ASSERT_EQ(mkfifo("debugout.txt", 0644), 0);
    ASSERT_EQ(mkfifo("fifo.gb", 0644), 0);
    r = RunHeadless({"--timeout", "5", "fifo.gb"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "brisklet-headless: cartridge rejected: Not a regular file\n");
}

// ---- Register line ----

TEST(HeadlessRegisters, LineIsUpperCaseFixedWidthHexAfterTheRun) {
    ScratchDir dir;
    CartBuilder cart;
    cart.At(0x0150).Bytes({
        0x31, 0xFE, 0xCF,  // LD SP,0xCFFE
        0x01, 0x34, 0x12,  // LD BC,0x1234
        0x11, 0xCD, 0xAB,  // LD DE,0xABCD
        0x21, 0x0E, 0xF0,  // LD HL,0xF00E
        0xAF,              // XOR A: A = 0, F = Z
        0x3E, 0x5A,        // LD A,0x5A (flags kept)
        0xFB,              // EI
        0x18, 0xFE,        // 0x0160: JR self
    });
    cart.WriteTo("cart.gb");
    const ToolResult r = RunHeadless({"--frames", "1", "cart.gb"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "AF=5A40 BC=1234 DE=ABCD HL=F00E SP=CFFE PC=0160 IFF=01\n");
    EXPECT_EQ(r.err, "");
}

TEST(HeadlessRegisters, ZeroFramesRunsNoInstruction) {
    ScratchDir dir;
    VblankCounter().WriteTo("cart.gb");
    const ToolResult r = RunHeadless({"--frames", "0", "--dump-memory", "mem.bin", "cart.gb"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A fresh process: registers start at zero; the reset sets PC, SP and IFF only.
    EXPECT_EQ(r.out, "AF=0000 BC=0000 DE=0000 HL=0000 SP=F000 PC=0100 IFF=00\n");
    const std::vector<u8> mem = ReadBinaryFile("mem.bin");
    ASSERT_EQ(mem.size(), 65536u);
    EXPECT_EQ(mem[io::IE], 0xE0) << "the program's IE write never ran";
    EXPECT_EQ(mem[io::LY], 0);
    EXPECT_NE(ReadTextFile("debugout.txt").find("RUNNING ROM CODE...\n"), std::string::npos);
}

// ---- Frame counting and the stop ----

TEST(HeadlessFrames, StopsRightAfterTheNthPresentedFrame) {
    ScratchDir dir;
    VblankCounter().WriteTo("cart.gb");
    struct Case {
        std::vector<std::string> options;
        int frames, refresh;
    };
    const Case cases[] = {
        {{"--frames", "1", "--refresh", "0"}, 1, 0},
        {{"--frames", "5", "--refresh", "0"}, 5, 0},
        {{"--frames", "3"}, 3, 2},
        {{"--frames", "4", "--refresh", "1"}, 4, 1},
        {{"--refresh", "7", "--frames", "2"}, 2, 7},
        {{"--refresh", "255", "--frames", "2"}, 2, 255},  // the largest
        {{}, 60, 2},                                      // the defaults
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "frames " << c.frames << ", refresh " << c.refresh);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--dump-memory", "mem.bin", "cart.gb"});
        const ToolResult r = RunHeadless(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<u8> mem = ReadBinaryFile("mem.bin");
        ASSERT_EQ(mem.size(), 65536u);

        // The run ends in the tick that presents frame N: LY is 145, and the interrupt that
        // tick requested was entered (PC at the vector, return address pushed) but its
        // handler has not run, so the counter shows the vertical blanks before it.
        const int last = PresentingVblank(c.frames, c.refresh);
        EXPECT_EQ(mem[0xC000], static_cast<u8>(last - 1));  // a byte: it wraps
        EXPECT_EQ(mem[io::LY], 145);
        EXPECT_EQ(mem[io::DIV], TicksToVblank(last) % 256);
        const Registers regs = ParseRegisters(r.out);
        EXPECT_EQ(regs.pc, 0x0040u);
        EXPECT_EQ(regs.sp, 0xEFFEu);
        EXPECT_EQ(mem[0xEFFE] | (mem[0xEFFF] << 8), kSpinAddress);
        EXPECT_EQ(regs.iff, 1u);
    }
}

// ---- Joypad events ----

TEST(HeadlessJoypad, EventsTakeEffectAfterTheirFrame) {
    ScratchDir dir;
    JoypadSampler().WriteTo("cart.gb");
    // P1 is rebuilt from the buttons at LY 144, just before each vertical blank samples it.
    // An event for frame F (F >= 1) comes after that frame's rebuild, so the first sample
    // that shows it is the one of the next vertical blank; F = 0 shows from the first.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<u8> samples;  // 0xC000 on; 0 = never written
    };
    const Case cases[] = {
        {"refresh 0",
         {"--refresh", "0", "--frames", "8", "--joypad", "0:FE", "--joypad", "3:F7", "--joypad", "5:ff"},
         {0xEE, 0xEE, 0xEE, 0xEE, 0xE7, 0xE7, 0xEF, 0xEF, 0x00}},
        {"refresh 2", {"--frames", "3", "--joypad", "2:F5"}, {0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xE5, 0xE5, 0x00}},
        {"same frame, last one wins",
         {"--refresh", "0", "--frames", "3", "--joypad", "1:F3", "--joypad", "1:FC"},
         {0xEF, 0xEF, 0xEC, 0x00}},
        {"high nibble is not in the low group",
         {"--refresh", "0", "--frames", "2", "--joypad", "0:0F"},
         {0xEF, 0xEF, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--dump-memory", "mem.bin", "cart.gb"});
        const ToolResult r = RunHeadless(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<u8> mem = ReadBinaryFile("mem.bin");
        ASSERT_EQ(mem.size(), 65536u);
        EXPECT_EQ(std::vector<u8>(mem.begin() + 0xC000, mem.begin() + 0xC000 + static_cast<long>(c.samples.size())),
                  c.samples);
    }
}

// ---- Time limit ----

TEST(HeadlessTimeLimit, ProgramThatNeverPresentsIsStoppedWithStatus3) {
    ScratchDir dir;
    // Keeps writing LY (stored as 0), so the line counter never reaches vertical blank.
    // A battery cartridge: the machine must still be taken down by the normal stop path.
    CartBuilder cart;
    cart.Type(3).RamSizeCode(1);
    cart.At(0x0150).Bytes({
        0x3E, 0xA5,        // LD A,0xA5
        0xEA, 0x00, 0xA0,  // LD (0xA000),A
        0xAF,              // XOR A
        0xE0, 0x44,        // 0x0156: LDH (0x44),A
        0x18, 0xFC,        // 0x0158: JR 0x0156
    });
    cart.WriteTo("cart.gb");
    const auto start = std::chrono::steady_clock::now();
    const ToolResult r = RunHeadless({"--timeout", "0.5", "--dump-memory", "mem.bin", "cart.gb"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("time limit"), std::string::npos) << r.err;
    EXPECT_GE(seconds, 0.45) << "stopped before its time limit";
    const Registers regs = ParseRegisters(r.out);
    EXPECT_TRUE(regs.pc == 0x0156 || regs.pc == 0x0158) << std::hex << regs.pc;
    const std::vector<u8> mem = ReadBinaryFile("mem.bin");
    ASSERT_EQ(mem.size(), 65536u);
    EXPECT_LE(mem[io::LY], 1);
    const std::vector<u8> save = ReadBinaryFile("cart.sav");
    ASSERT_EQ(save.size(), 2u * 8192);
    EXPECT_EQ(save[0], 0xA5);
}

// ---- Dumps and PNG ----

TEST(HeadlessDumps, MemoryAndFrameDumpsHoldTheMachinesBytes) {
    ScratchDir dir;
    const CartBuilder cart = StripesAndSprite();
    const std::vector<u8> image = cart.Build();
    WriteBinaryFile("cart.gb", image);
    const ToolResult r = RunHeadless(
        {"--frames", "1", "--refresh", "0", "--dump-memory", "mem.bin", "--dump-frame", "frame.bin", "cart.gb"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<u8> mem = ReadBinaryFile("mem.bin"), frame = ReadBinaryFile("frame.bin");
    ASSERT_EQ(mem.size(), 65536u);
    ASSERT_EQ(frame.size(), kFrameBytes);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), mem.begin())) << "ROM banks 0 and 1 at 0x0000-0x7FFF";
    EXPECT_EQ(mem[0x9000], 0x33);
    EXPECT_EQ(mem[0x9001], 0x0F);
    EXPECT_EQ(mem[io::BGP], 0xE4);
    EXPECT_EQ(mem[io::LCDC], 0x83);
    EXPECT_EQ(frame, StripesAndSpriteFrame());
}

TEST(HeadlessPng, ValidRgbImageOfTheFrameThroughTheColourTable) {
    ScratchDir dir;
    StripesAndSprite().WriteTo("cart.gb");
    const ToolResult r =
        RunHeadless({"--frames", "1", "--refresh", "0", "--png", "shot.png", "--dump-frame", "frame.bin", "cart.gb"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Png png;
    ASSERT_NO_THROW(png = DecodePng(ReadBinaryFile("shot.png")));
    EXPECT_EQ(png.width, 160u);
    EXPECT_EQ(png.height, 144u);
    EXPECT_EQ(png.depth, 8);
    EXPECT_EQ(png.colourType, 2) << "RGB";
    EXPECT_EQ(png.compression, 0);
    EXPECT_EQ(png.filter, 0);
    EXPECT_EQ(png.interlace, 0);
    ASSERT_EQ(png.rgb.size(), kFrameBytes * 3);

    const std::vector<u8> frame = ReadBinaryFile("frame.bin");
    ASSERT_EQ(frame.size(), kFrameBytes);
    int wrong = 0;
    for (u32 i = 0; i < kFrameBytes && wrong < 5; ++i) {
        const std::array<u8, 3> want = ScreenColour(frame[i]);
        const std::array<u8, 3> got = {png.rgb[3 * i], png.rgb[3 * i + 1], png.rgb[3 * i + 2]};
        if (got != want) {
            ++wrong;
            ADD_FAILURE() << "pixel " << i % 160 << "," << i / 160 << " index " << int{frame[i]};
        }
    }
    // Spot checks: shade 0 through the matched order is tinted, the sprite is a grey.
    EXPECT_EQ(std::vector<u8>(png.rgb.begin(), png.rgb.begin() + 3), (std::vector<u8>{252, 252, 104}));
    const std::size_t right = 3 * 7;
    EXPECT_EQ(std::vector<u8>(png.rgb.begin() + right, png.rgb.begin() + right + 3), (std::vector<u8>{63, 63, 90}));
    const std::size_t sprite = 3 * (12 * 160 + 22);
    EXPECT_EQ(std::vector<u8>(png.rgb.begin() + sprite, png.rgb.begin() + sprite + 3), (std::vector<u8>{63, 63, 63}));
}

// --colours gives the PNG the colours of Options > Colours; the frame dump is the same
// palette indices whatever the colours.
TEST(HeadlessPng, ColoursOfTheOtherSchemes) {
    ScratchDir dir;
    StripesAndSprite().WriteTo("cart.gb");
    const struct {
        const char* name;
        std::vector<u8> tinted0, sprite;  // shade 0 of the background, the sprite's shade 3
    } cases[] = {
        {"original", {252, 252, 104}, {63, 63, 63}},
        {"grey", {252, 252, 252}, {63, 63, 63}},
        {"green", {155, 188, 15}, {15, 56, 15}},
    };
    const std::vector<u8> frame = StripesAndSpriteFrame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolResult r = RunHeadless({"--frames", "1", "--refresh", "0", "--png", "shot.png", "--colours", c.name,
                                          "--dump-frame", "frame.bin", "cart.gb"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadBinaryFile("frame.bin"), frame);
        Png png;
        ASSERT_NO_THROW(png = DecodePng(ReadBinaryFile("shot.png")));
        ASSERT_EQ(png.rgb.size(), kFrameBytes * 3);
        EXPECT_EQ(std::vector<u8>(png.rgb.begin(), png.rgb.begin() + 3), c.tinted0);
        const std::size_t sprite = 3 * (12 * 160 + 22);
        EXPECT_EQ(std::vector<u8>(png.rgb.begin() + sprite, png.rgb.begin() + sprite + 3), c.sprite);
    }
    for (const char* bad : {"gray", "Green", "", "blue"}) {
        SCOPED_TRACE(bad);
        const ToolResult r = RunHeadless({"--png", "shot.png", "--colours", bad, "cart.gb"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("bad value for --colours"), std::string::npos) << r.err;
    }
}

// ---- Repeatability ----

// Scrolls on every vertical blank, counts in battery RAM without a pause, and reads the
// buttons: everything the tool writes depends on where exactly it stopped.
CartBuilder ScrollingCounter() {
    CartBuilder cart;
    cart.Type(3).RamSizeCode(1);
    cart.At(0x0040).Bytes({0xF0, 0x43, 0x3C, 0xE0, 0x43, 0xD9});  // SCX += 1; RETI
    cart.At(0x0150);
    StripesSetup(cart);
    cart.Bytes({0x3E, 0x10, 0xE0, 0x00,                                                 // P1: high group selected
                0x3E, 0x01, 0xE0, 0xFF, 0xFB, 0x21, 0x00, 0xA0});                       // IE = 1; EI; LD HL,0xA000
    cart.Label("count").Bytes({0x34, 0xF0, 0x00, 0xEA, 0x01, 0xA0}).Jr(0x18, "count");  // INC (HL); P1 -> 0xA001
    return cart;
}

TEST(HeadlessDeterminism, SameCartridgeAndOptionsGiveTheSameBytes) {
    const CartBuilder cart = ScrollingCounter();
    const std::vector<std::string> files = {"mem.bin", "frame.bin", "shot.png", "cart.sav"};
    std::string firstOut;
    std::vector<std::vector<u8>> first;
    for (int run = 0; run < 2; ++run) {
        ScratchDir dir;
        cart.WriteTo("cart.gb");
        const ToolResult r = RunHeadless({"--frames", "7", "--refresh", "1", "--joypad", "2:7F", "--dump-memory",
                                          "mem.bin", "--dump-frame", "frame.bin", "--png", "shot.png", "cart.gb"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::vector<u8>> contents;
        for (const std::string& f : files) contents.push_back(ReadBinaryFile(f));
        if (run == 0) {
            firstOut = r.out;
            first = contents;
            EXPECT_NE(contents[1], StripesAndSpriteFrame()) << "the picture should have scrolled";
            ASSERT_EQ(contents[3].size(), 2u * 8192);
            EXPECT_EQ(contents[3][1], 0xD7) << "P1 with the button of bit 7 held";
        } else {
            EXPECT_EQ(r.out, firstOut);
            for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(contents[i], first[i]) << files[i];
        }
    }
}

// ---- Paced runs ----

// A paced run ends exactly where the same run flat out ends: registers, memory, frame,
// picture and battery file. It takes at least its frames' time at the console's pace.
TEST(HeadlessSpeed, PacedRunEndsLikeTheRunFlatOut) {
    struct Case {
        const char* name;
        std::vector<std::string> paced, flatOut;
        double atLeastSeconds;  // the frames that wait at the paced speed
    };
    // The run stops at the vertical blank that presents the last frame (PresentingVblank);
    // every frame before that one waits for its deadline.
    const std::vector<std::string> input = {"--joypad", "3:FF", "--joypad", "5:7F"};
    const Case cases[] = {
        {"x4, every frame presented",
         {"--speed", "4", "--frames", "30"},
         {"--refresh", "0", "--frames", "30"},
         (PresentingVblank(30, 0) - 1) / (4 * 59.7275)},
        {"x2 with refresh 1",
         {"--speed", "2", "--refresh", "1", "--frames", "14"},
         {"--speed", "0", "--refresh", "1", "--frames", "14"},
         (PresentingVblank(14, 1) - 1) / (2 * 59.7275)},
    };
    const std::vector<std::string> files = {"mem.bin", "frame.bin", "shot.png", "cart.sav"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ToolResult> results;
        std::vector<std::vector<std::vector<u8>>> contents;
        std::vector<double> seconds;
        for (const auto* options : {&c.paced, &c.flatOut}) {
            ScratchDir dir;
            ScrollingCounter().WriteTo("cart.gb");
            std::vector<std::string> args = *options;
            args.insert(args.end(), input.begin(), input.end());
            args.insert(args.end(),
                        {"--dump-memory", "mem.bin", "--dump-frame", "frame.bin", "--png", "shot.png", "cart.gb"});
            const auto start = std::chrono::steady_clock::now();
            results.push_back(RunHeadless(args));
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            ASSERT_EQ(results.back().exitCode, 0) << results.back().err;
            contents.emplace_back();
            for (const std::string& f : files) contents.back().push_back(ReadBinaryFile(f));
        }
        EXPECT_EQ(results[0].out, results[1].out);
        for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(contents[0][i], contents[1][i]) << files[i];
        EXPECT_EQ(contents[0][3][1], 0xD7) << "the button pressed after frame 5 was seen";
        EXPECT_GE(seconds[0], c.atLeastSeconds) << "not paced";
    }
}

// With --speed the time limit counts running time only: a run whose frames take a second
// at x4 is not stopped by a limit of 0.3 s, while a program that never ends a frame is.
TEST(HeadlessSpeed, TimeLimitCountsRunningTimeOnly) {
    ScratchDir dir;
    VblankCounter().WriteTo("cart.gb");
    const ToolResult paced = RunHeadless({"--speed", "4", "--frames", "60", "--timeout", "0.3", "cart.gb"});
    EXPECT_EQ(paced.exitCode, 0) << paced.err;

    CartBuilder stuck;  // keeps writing LY, which stores 0: no frame ever ends
    stuck.At(0x0150).Label("loop").Bytes({0xAF, 0xE0, 0x44}).Jr(0x18, "loop");
    stuck.WriteTo("stuck.gb");
    const ToolResult stopped = RunHeadless({"--speed", "1", "--timeout", "0.2", "stuck.gb"});
    EXPECT_EQ(stopped.exitCode, 3);
    EXPECT_NE(stopped.err.find("time limit"), std::string::npos) << stopped.err;
}

// ---- Battery file ----

TEST(HeadlessBattery, SaveFileBesideTheImageWrittenAtTheEndAndLoadedNextTime) {
    ScratchDir dir;
    std::filesystem::create_directory("games");
    CartBuilder cart;
    cart.Type(3).RamSizeCode(1);  // two RAM banks
    cart.At(0x0150).Bytes({
        0xFA, 0x00, 0xA0, 0xEA, 0x00, 0xC0,  // what bank 0 held at the start -> 0xC000
        0x3E, 0x11, 0xEA, 0x00, 0xA0,        // bank 0 byte 0 = 0x11
        0x3E, 0x22, 0xEA, 0xFF, 0xBF,        // bank 0 byte 8191 = 0x22
        0x3E, 0x01, 0xEA, 0x00, 0x40,        // map RAM bank 1
        0xFA, 0x00, 0xA0, 0xEA, 0x01, 0xC0,  // what bank 1 held at the start -> 0xC001
        0x3E, 0x33, 0xEA, 0x00, 0xA0,        // bank 1 byte 0 = 0x33
        0x3E, 0x44, 0xEA, 0xFF, 0xBF,        // bank 1 byte 8191 = 0x44
    });
    cart.Label("spin").Jr(0x18, "spin");
    cart.WriteTo("games/space.gb");

    std::vector<u8> expected(2 * 8192, 0);
    expected[0] = 0x11;
    expected[8191] = 0x22;
    expected[8192] = 0x33;
    expected[16383] = 0x44;

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(::testing::Message() << "run " << run);
        const ToolResult r = RunHeadless({"--frames", "1", "--dump-memory", "mem.bin", "games/space.gb"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<u8> mem = ReadBinaryFile("mem.bin");
        ASSERT_EQ(mem.size(), 65536u);
        const std::string log = ReadTextFile("debugout.txt");
        if (run == 1) {
            EXPECT_NE(log.find("Opening games/space.sav...FAILED"), std::string::npos) << log;
            EXPECT_EQ(mem[0xC000], 0x00);
            EXPECT_EQ(mem[0xC001], 0x00);
        } else {
            EXPECT_NE(log.find("Opening games/space.sav...OK"), std::string::npos) << log;
            EXPECT_EQ(mem[0xC000], 0x11);
            EXPECT_EQ(mem[0xC001], 0x33);
        }
        EXPECT_NE(log.find("\nOpeninggames/space.sav"), std::string::npos) << "stored at the end";
        EXPECT_EQ(ReadBinaryFile("games/space.sav"), expected);
    }
    EXPECT_FALSE(Exists("space.sav"));
    EXPECT_FALSE(Exists("cart.sav"));

    // Cartridge RAM without a battery: no file.
    cart.Type(2).WriteTo("games/plain.gb");
    ASSERT_EQ(RunHeadless({"--frames", "1", "games/plain.gb"}).exitCode, 0);
    EXPECT_FALSE(Exists("games/plain.sav"));
}

}  // namespace
