// The machine's whole state, frame by frame, against values recorded from a known-good
// build, and against a plain run loop written straight from the machine's rules.
//
// At the end of every frame (the observer's FrameEnded) the registers, the 64 KB address
// space and, on presented frames, the frame buffer go into one running hash. Any change
// in what a program computes, when an interrupt lands, what a line looks like or which
// frames are shown changes it. The cartridges are made here by the cartridge builder:
//
// - raster: an LCD status interrupt on every line sets SCX, SCY, BGP, LCDC, WX, WY and
//   OBP0 from per-line tables, so every line differs from the one before (matched and
//   unmatched BGP values, the window and its map, both tile numberings, background off,
//   8 x 8 and 8 x 16 sprites); sprites sit on the screen's edges; the main loop keeps
//   flags in memory (PUSH AF, DAA) and waits in HALT now and then.
// - random programs: random bytes as code and interrupt vectors, interrupts enabled.
// - the shared cartridges when present (the recorded image hash must match).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/golden.h"
#include "tests/support/machine_fixture.h"

namespace {

using test::CartBuilder;
using test::Hex64;
using test::Random;
using Hash = test::Fnv1a64;
using test::ReadBinaryFile;
using test::ScratchDir;
using test::WriteBinaryFile;

// What one frame end adds to the hash: registers, memory, and the picture when shown.
void HashFrameEnd(Hash& hash, CMachine& m, bool presented) {
    const CpuRegs r = g_regs;
    for (u16 word : {r.AF.w, r.BC.w, r.DE.w, r.HL.w, r.PC, r.SP}) hash.AddValue(word);
    hash.AddValue(r.IFF);
    hash.Add(m.m_pMem, 65536);
    hash.AddValue(presented);
    if (presented) hash.Add(m.m_pFrame, kFrameBytes);
}

struct Case {
    std::string name;
    std::function<std::vector<u8>()> image;  // empty result: skipped
    u32 refresh;
    int frames;                // frame ends to hash, shown or not
    std::map<int, u8> joypad;  // buttons set at these frame ends
    u16 linePeriod = 64;       // instructions per line, less one (64 at reset)
};

// A fresh process's view: registers zero, the line tick's counters at their start values.
void ResetProcessState() {
    g_regs = CpuRegs{};
    g_timerCountdown = 1;
    g_frameSkipCountdown = 1;
    g_frameCounter = 0;
}

class HashingObserver : public IFrameObserver {
public:
    explicit HashingObserver(const Case& c) : m_case(c) {}
    // A line period other than the reset's is put in before the first instruction.
    void RunStarting(CMachine& m) override { m.m_linePeriod = m_case.linePeriod; }
    void FrameEnded(CMachine& m, bool presented) override {
        HashFrameEnd(m_hash, m, presented);
        ++m_frames;
        const auto press = m_case.joypad.find(m_frames);
        if (press != m_case.joypad.end()) m.m_joypad = press->second;
        if (m_frames == m_case.frames) m.m_running = 0;
    }
    Hash m_hash;
    int m_frames = 0;

private:
    const Case& m_case;
};

// The machine's own run loop.
u64 RunMachine(const Case& c, const std::vector<u8>& image) {
    ResetProcessState();
    WriteBinaryFile("cart.gb", image);
    CScreenWnd screen;
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    auto machine = std::make_unique<CMachine>(&screen, "cart.gb");
    machine->m_refreshRate = c.refresh;
    HashingObserver observer(c);
    machine->SetFrameObserver(&observer);
    EXPECT_EQ(machine->LoadAndRun(), 1);
    EXPECT_EQ(observer.m_frames, c.frames);
    return observer.m_hash.Value();
}

// The run loop as the rules put it, one instruction at a time through m_opTable: STAT's
// mode bits from the countdown before every instruction, a line tick after the
// instruction that found the countdown at 0, the returned vector entered when interrupts
// are enabled, the frame's end after the tick into line 145 and that entry.
u64 RunByTheRules(const Case& c, const std::vector<u8>& image) {
    ResetProcessState();
    WriteBinaryFile("cart.gb", image);
    test::LoadedMachine loaded("cart.gb");
    EXPECT_TRUE(loaded.Loaded());
    CMachine& m = loaded.M();
    m.m_refreshRate = c.refresh;
    m.m_pFetch = m.m_pMem;
    HashingObserver observer(c);
    observer.RunStarting(m);
    m.m_lineCountdown = m.m_linePeriod;
    while (observer.m_frames < c.frames) {
        u8& stat = m.m_pMem[io::STAT];
        stat = static_cast<u8>((stat & 0xFC) | ((m.m_lineCountdown >> 5) & 3));
        loaded.Step();
        if (m.m_lineCountdown != 0) {
            --m.m_lineCountdown;
            continue;
        }
        m.m_lineCountdown = m.m_linePeriod;
        const i16 vector = m.LineTick();
        const bool frameEnded = m.m_pMem[io::LY] == 145;
        if (vector != -1 && (g_regs.IFF & 1)) {
            const u16 pc = g_regs.PC;
            g_regs.SP = static_cast<u16>(g_regs.SP - 1);
            m.WriteByte(g_regs.SP, static_cast<u8>(pc >> 8));
            g_regs.SP = static_cast<u16>(g_regs.SP - 1);
            m.WriteByte(g_regs.SP, static_cast<u8>(pc));
            g_regs.PC = static_cast<u16>(vector);
        }
        if (frameEnded) observer.FrameEnded(m, m.m_framePresented);
    }
    return observer.m_hash.Value();
}

// ---- The raster cartridge ----

std::vector<u8> RasterImage() {
    Random random(11);
    CartBuilder cart;
    // Video RAM image in ROM bank 1, copied to 0x8000.
    std::vector<u8> vram(8192);
    for (u8& b : vram) b = random.Byte();
    // A few blank and solid rows, so that sprites have transparent rows and lines repeat.
    for (u32 i = 0; i < 8192; i += 37) vram[i] = vram[i + 1 < 8192 ? i + 1 : i] = (i & 64) ? 0xFF : 0x00;
    cart.At(0x4000, 1).Bytes(vram);

    // Sprites on and around every edge, then random ones. Y, X, tile, attributes.
    const u8 edges[][4] = {
        {16, 8, 0x10, 0x00},    {16, 152, 0x11, 0x20},  {16, 153, 0x12, 0x00},  {16, 7, 0x13, 0x00},
        {16, 1, 0x14, 0x00},    {16, 160, 0x15, 0x00},  {16, 0, 0x16, 0x00},    {0, 40, 0x17, 0x00},
        {1, 48, 0x18, 0x40},    {8, 56, 0x19, 0x00},    {9, 64, 0x1A, 0x60},    {10, 72, 0x1B, 0x40},
        {15, 80, 0x1C, 0x10},   {150, 88, 0x1D, 0x00},  {151, 96, 0x1E, 0x40},  {152, 104, 0x1F, 0x30},
        {159, 112, 0x20, 0x00}, {160, 120, 0x21, 0x00}, {200, 128, 0x22, 0x00}, {159, 152, 0x23, 0x60},
        {40, 30, 0x24, 0x00},   {44, 34, 0x25, 0x10},   {40, 30, 0x26, 0x20},
    };
    std::vector<u8> oam(160);
    std::size_t n = 0;
    for (const auto& e : edges) {
        for (int k = 0; k < 4; ++k) oam[n * 4 + k] = e[k];
        ++n;
    }
    for (; n < 40; ++n)
        for (int k = 0; k < 4; ++k) oam[n * 4 + k] = random.Byte();
    cart.At(0x3000).Bytes(oam);

    // Per-line tables, indexed by LY: SCX, BGP, LCDC, WX, SCY, OBP0, WY.
    const u8 bgps[] = {0xE4, 0x1B, 0x93, 0x4E, 0x00, 0xFF, 0xD2, 0xE4};
    for (int table = 0; table < 7; ++table) {
        std::vector<u8> values(256);
        for (u8& v : values) {
            const u8 r = random.Byte();
            switch (table) {
                case 1:
                    v = bgps[r & 7];
                    break;
                case 2:
                    v = static_cast<u8>(0x80 | r);
                    break;  // display stays on
                case 3:
                    v = static_cast<u8>(r % 176);
                    break;
                case 6:
                    v = static_cast<u8>(r % 160);
                    break;
                default:
                    v = r;
            }
        }
        cart.At(static_cast<u16>(0x3100 + 0x100 * table)).Bytes(values);
    }

    // LCD status handler: the next line's registers from the tables.
    cart.At(0x0048).Abs(0xC3, "stat");
    cart.At(0x0800).Label("stat").Bytes({0xF5, 0xE5, 0xF0, 0x44, 0x6F, 0x26, 0x31});  // PUSH AF, HL; L = LY; H = 0x31
    for (u8 reg : {0x43, 0x47, 0x40, 0x4B, 0x42, 0x48}) cart.Bytes({0x7E, 0xE0, reg, 0x24});  // LD A,(HL); LDH; INC H
    cart.Bytes({0x7E, 0xE0, 0x4A, 0xE1, 0xF1, 0xD9});                                         // WY; POP HL, AF; RETI

    cart.At(0x0150).Bytes({0xF3, 0x31, 0xF0, 0xDF});                     // DI; LD SP,0xDFF0
    cart.Bytes({0x21, 0x00, 0x40, 0x11, 0x00, 0x80, 0x01, 0x00, 0x20});  // HL, DE, BC
    cart.Label("copy").Bytes({0x2A, 0x12, 0x13, 0x0B, 0x78, 0xB1}).Jr(0x20, "copy");
    cart.Bytes({0x3E, 0x30, 0xE0, 0x46});              // DMA from 0x3000
    cart.Bytes({0x3E, 0x6C, 0xE0, 0x49});              // OBP1
    cart.Bytes({0x3E, 0x08, 0xE0, 0x41});              // STAT: a request on every line tick
    cart.Bytes({0x3E, 0x02, 0xE0, 0xFF});              // IE: LCD status
    cart.Bytes({0xFB, 0x21, 0x00, 0xC0, 0x06, 0x00});  // EI; HL = 0xC000; B = 0
    // Decimal sums, the flag byte stored through PUSH AF, a HALT every 16 bytes.
    cart.Label("main").Bytes({0x78, 0x86, 0x27, 0x22, 0xF5, 0xD1, 0x7B, 0xAA, 0x77});
    cart.Bytes({0x04, 0xCB, 0x60}).Jr(0x28, "no_halt").Bytes({0x76});
    cart.Label("no_halt").Bytes({0x7C, 0xFE, 0xC4}).Jr(0x38, "main");
    cart.Bytes({0x21, 0x00, 0xC0}).Jr(0x18, "main");
    return cart.Build();
}

// Random bytes from 0x0000 to 0x7FFF, the header's entry and fields kept; interrupts
// enabled for every source before the jump into them.
std::vector<u8> RandomImage(u64 seed) {
    Random random(seed);
    CartBuilder cart;
    std::vector<u8> code(0x100);
    for (u8& b : code) b = random.Byte();
    cart.At(0x0000).Bytes(code);
    std::vector<u8> body(0x7E00);
    for (u8& b : body) b = random.Byte();
    cart.At(0x0200).Bytes(body);
    cart.At(0x0150).Bytes({0x3E, 0x1F, 0xE0, 0xFF, 0x3E, 0x45, 0xE0, 0x07, 0x3E, 0x48, 0xE0, 0x41, 0xFB});
    cart.Op16(0xC3, static_cast<u16>(0x0200 + random.Byte() * 64));
    return cart.Build();
}

const std::string kRomDir = [] {
    const char* dir = std::getenv("BRISKLET_ROM_DIR");
    return std::string(dir ? dir : "/work/shared/roms");
}();

// A shared cartridge, or nothing when it is absent or not the recorded file.
std::function<std::vector<u8>()> SharedRom(const std::map<std::string, std::string>& goldens, const std::string& file) {
    return [&goldens, file] {
        std::vector<u8> rom = ReadBinaryFile(kRomDir + "/" + file);
        const auto recorded = goldens.find("image:" + file);
        if (rom.empty() || recorded == goldens.end() || recorded->second != Hex64(test::HashBytes(rom)))
            return std::vector<u8>{};
        return rom;
    };
}

std::vector<Case> Cases(const std::map<std::string, std::string>& goldens) {
    std::vector<Case> cases = {
        {"raster_r0", RasterImage, 0, 110, {}},  // past the favourite order's first refresh
        {"raster_r1", RasterImage, 1, 60, {}},
        {"raster_r3", RasterImage, 3, 60, {}},
        // Lines of other lengths than the reset's 65 instructions, which a loaded state
        // could bring: STAT's mode bits then take every value, and lines split elsewhere.
        {"raster_period40_r0", RasterImage, 0, 30, {}, 40},
        {"raster_period100_r1", RasterImage, 1, 30, {}, 100},
    };
    for (u64 seed = 1; seed <= 6; ++seed)
        cases.push_back({"random" + std::to_string(seed) + "_r" + std::to_string(seed % 3),
                         [seed] { return RandomImage(seed); },
                         static_cast<u32>(seed % 3),
                         12,
                         {}});
    const std::map<int, u8> start = {{100, 0x7F}, {104, 0xFF}, {160, 0xFE}, {200, 0xFF}, {230, 0xEF}, {234, 0xFF}};
    cases.push_back({"tobutobugirl_r0", SharedRom(goldens, "tobutobugirl.gb"), 0, 300, start});
    cases.push_back({"tobutobugirl_r8", SharedRom(goldens, "tobutobugirl.gb"), 8, 300, start});
    cases.push_back({"dmg-acid2_r0", SharedRom(goldens, "dmg-acid2.gb"), 0, 40, {}});
    cases.push_back({"pong_r2", SharedRom(goldens, "pong.gb"), 2, 120, {{30, 0x77}, {60, 0xFF}}});
    return cases;
}

TEST(GoldenState, FrameByFrameAsRecordedAndAsTheRulesGiveIt) {
    ScratchDir dir;
    const std::map<std::string, std::string> goldens = test::ReadGoldens("state_hashes.txt");
    ASSERT_FALSE(goldens.empty()) << "golden file missing";
    int compared = 0;
    for (const Case& c : Cases(goldens)) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> image = c.image();
        if (image.empty()) continue;
        const u64 machine = RunMachine(c, image);
        EXPECT_EQ(Hex64(RunByTheRules(c, image)), Hex64(machine)) << "the run loop and the rules part";
        const auto golden = goldens.find(c.name);
        if (golden == goldens.end()) {
            ADD_FAILURE() << "no golden value; this run hashes to " << Hex64(machine);
            continue;
        }
        EXPECT_EQ(Hex64(machine), golden->second);
        ++compared;
    }
    EXPECT_GE(compared, 9) << "the cartridges made here always run";
}

}  // namespace
