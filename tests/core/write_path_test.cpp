// The write path: what a store does at each address of the map, bank switching and the
// I/O registers with side effects.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/machine.h"
#include "tests/support/machine_fixture.h"

namespace {

using test::CartBuilder;
using test::LoadedMachine;
using test::ScratchDir;

constexpr std::size_t kBank = 16384;

// A byte pattern that differs from bank to bank and from offset to offset.
u8 BankByte(int bank, std::size_t offset) { return static_cast<u8>(offset * 7 + bank * 31 + (offset >> 8)); }

// A cartridge whose ROM banks are filled with BankByte (bank 0 from 0x0200, past the
// header and the program area).
CartBuilder PatternCart(u8 type, u8 romSizeCode, u8 ramSizeCode) {
    CartBuilder cart;
    cart.Type(type).RomSizeCode(romSizeCode).RamSizeCode(ramSizeCode);
    std::vector<u8> bank0;
    for (std::size_t i = 0x200; i < kBank; ++i) bank0.push_back(BankByte(0, i));
    cart.At(0x200).Bytes(bank0);
    const int banks = 2 << romSizeCode;
    for (int b = 1; b < banks; ++b) {
        std::vector<u8> bytes(kBank);
        for (std::size_t i = 0; i < kBank; ++i) bytes[i] = BankByte(b, i);
        cart.At(0x4000, b).Bytes(bytes);
    }
    cart.At(0x150).Bytes({0x18, 0xFE});  // JR -2
    return cart;
}

using Memory = std::vector<u8>;

Memory Snapshot(CMachine& m) { return Memory(m.m_pMem, m.m_pMem + 65536); }

// Every byte of the address space equals `expected`; names the first few that differ.
testing::AssertionResult MemoryIs(CMachine& m, const Memory& expected) {
    int shown = 0;
    std::string report;
    for (u32 a = 0; a < 65536; ++a) {
        if (m.m_pMem[a] != expected[a] && shown++ < 8) {
            char line[64];
            std::snprintf(line, sizeof line, " [%04X] is %02X, expected %02X;", a, m.m_pMem[a], expected[a]);
            report += line;
        }
    }
    if (shown == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << shown << " bytes differ:" << report;
}

// The 16 KB window at 0x4000 holds ROM bank `bank` of the image (or 0xFF when < 0).
testing::AssertionResult RomWindowHolds(CMachine& m, const std::vector<u8>& image, int bank) {
    for (std::size_t i = 0; i < kBank; ++i) {
        const u8 expected = bank < 0 ? 0xFF : image[bank * kBank + i];
        if (m.m_pMem[0x4000 + i] != expected)
            return testing::AssertionFailure()
                   << "window byte " << i << " is " << int(m.m_pMem[0x4000 + i]) << ", expected " << int(expected);
    }
    return testing::AssertionSuccess();
}

class WritePathTest : public testing::Test {
protected:
    LoadedMachine& Load(const CartBuilder& cart) {
        m_cart = cart;
        m_machine.reset();  // the previous machine closes its log first
        m_machine = std::make_unique<LoadedMachine>(cart);
        EXPECT_TRUE(m_machine->Loaded());
        return *m_machine;
    }
    CMachine& M() { return m_machine->M(); }
    u8& Mem(u16 address) { return m_machine->Mem(address); }

    ScratchDir m_dir;
    CartBuilder m_cart;
    std::unique_ptr<LoadedMachine> m_machine;
};

// ---- Plain memory and ignored ROM ranges ----

TEST_F(WritePathTest, PlainAddressesStoreTheByteAndNothingElse) {
    // 0xA000-0xBFFF without cartridge RAM is ordinary memory; 0xE000 is no mirror.
    const u16 addresses[] = {0x8000, 0x9FFF, 0xA000, 0xBFFF, 0xC000, 0xDFFF, 0xE000, 0xFDFF, 0xFE00,
                             0xFE9F, 0xFEA0, 0xFEFF, 0xFF03, 0xFF06, 0xFF10, 0xFF26, 0xFF3F, 0xFF42,
                             0xFF43, 0xFF45, 0xFF4A, 0xFF4B, 0xFF4C, 0xFF50, 0xFF7F, 0xFF80, 0xFFFE};
    Load(PatternCart(1, 1, 0));
    for (u16 address : addresses) {
        SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << address);
        Memory expected = Snapshot(M());
        M().WriteByte(address, 0xA5);
        expected[address] = 0xA5;
        EXPECT_TRUE(MemoryIs(M(), expected));
    }
}

TEST_F(WritePathTest, E000IsNotAMirrorOfWorkRam) {
    Load(PatternCart(1, 1, 0));
    M().WriteByte(0xE000, 0x42);
    EXPECT_EQ(Mem(0xC000), 0x00);
    M().WriteByte(0xC000, 0x99);
    EXPECT_EQ(Mem(0xE000), 0x42);
    M().WriteByte(0xDDFF, 0x17);
    EXPECT_EQ(Mem(0xFDFF), 0x00);
}

TEST_F(WritePathTest, RomRangesWithoutRegistersIgnoreWrites) {
    Load(PatternCart(1, 1, 1));
    for (u16 address : {0x0000, 0x0100, 0x1FFF, 0x6000, 0x7FFF}) {
        SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << address);
        const Memory before = Snapshot(M());
        M().WriteByte(address, 0x02);
        EXPECT_TRUE(MemoryIs(M(), before));
        EXPECT_EQ(M().m_romBank, 1);
        EXPECT_EQ(M().m_ramBank, 0);
    }
}

// ---- ROM bank select ----

struct RomSelectCase {
    const char* name;
    u8 type;  // 1 = MBC1, 5 = MBC2
    u16 address;
    u8 value;
    int bank;        // m_romBank afterwards
    int windowBank;  // bank shown at 0x4000, -1 for a 0xFF fill
};
// Its name in test output (gtest prints the bytes of a structure otherwise).
void PrintTo(const RomSelectCase& c, std::ostream* os) { *os << c.name; }

class RomBankSelect : public WritePathTest, public testing::WithParamInterface<RomSelectCase> {};

TEST_P(RomBankSelect, MapsTheMaskedBank) {
    const RomSelectCase& c = GetParam();
    Load(PatternCart(c.type, 1, 1));  // 4 banks: mask 7, banks 4 to 7 have no block
    ASSERT_EQ(M().m_romBankMask, 7);
    const std::vector<u8> image = m_cart.Build();

    Memory expected = Snapshot(M());
    M().WriteByte(c.address, c.value);

    EXPECT_EQ(M().m_romBank, c.bank);
    EXPECT_TRUE(RomWindowHolds(M(), image, c.windowBank));
    EXPECT_EQ(M().m_ramBank, 0);
    // Nothing outside the window changes; in particular the byte is not stored.
    for (u32 i = 0; i < kBank; ++i) expected[0x4000 + i] = M().m_pMem[0x4000 + i];
    EXPECT_TRUE(MemoryIs(M(), expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, RomBankSelect,
                         testing::Values(RomSelectCase{"Bank0CopiesTheBottomOfTheSpace", 1, 0x2000, 0, 0, 0},
                                         RomSelectCase{"Bank2", 1, 0x2000, 2, 2, 2},
                                         RomSelectCase{"TopOfRange", 1, 0x3FFF, 3, 3, 3},
                                         RomSelectCase{"MaskedTo2", 1, 0x2ABC, 0x0A, 2, 2},
                                         RomSelectCase{"BankWithoutBlockFillsFF", 1, 0x2000, 5, 5, -1},
                                         RomSelectCase{"MaskedToBankWithoutBlock", 1, 0x2000, 13, 5, -1},
                                         RomSelectCase{"Mbc2IgnoresHighByte20", 5, 0x2000, 2, 1, 1},
                                         RomSelectCase{"Mbc2IgnoresHighByte31", 5, 0x3100, 2, 1, 1},
                                         RomSelectCase{"Mbc2IgnoresHighByte22", 5, 0x2200, 2, 1, 1},
                                         RomSelectCase{"Mbc2Selects0x2100", 5, 0x2100, 2, 2, 2},
                                         RomSelectCase{"Mbc2Selects0x21FF", 5, 0x21FF, 3, 3, 3},
                                         RomSelectCase{"Mbc2BankWithoutBlock", 5, 0x2100, 6, 6, -1}),
                         [](const testing::TestParamInfo<RomSelectCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(WritePathTest, SelectingTheMappedRomBankCopiesNothing) {
    Load(PatternCart(1, 1, 0));
    Mem(0x4000) = 0x55;           // marks the window: a copy would overwrite it
    M().WriteByte(0x2000, 0x09);  // 9 & 7 = 1, the bank already mapped
    EXPECT_EQ(Mem(0x4000), 0x55);
    M().WriteByte(0x2000, 2);
    M().WriteByte(0x2000, 1);
    EXPECT_EQ(Mem(0x4000), BankByte(1, 0));
}

// ---- RAM bank select ----

TEST_F(WritePathTest, RamBanksKeepTheirContentsAcrossSwitches) {
    Load(PatternCart(2, 1, 1));  // 2 RAM banks: mask 3, banks 2 and 3 have no block
    ASSERT_EQ(M().m_ramBankMask, 3);
    u8* const bank0 = M().m_ramBanks[0];
    u8* const bank1 = M().m_ramBanks[1];
    const u8 romWindowByte = Mem(0x4000);

    M().WriteByte(0xA000, 0x11);
    M().WriteByte(0xBFFF, 0x12);
    M().WriteByte(0x4000, 1);
    EXPECT_EQ(M().m_ramBank, 1);
    EXPECT_EQ(bank0[0], 0x11);  // the window went back to bank 0's block
    EXPECT_EQ(bank0[0x1FFF], 0x12);
    EXPECT_EQ(Mem(0xA000), 0x00);
    EXPECT_EQ(Mem(0xBFFF), 0x00);
    EXPECT_EQ(Mem(0x4000), romWindowByte);  // the select byte is not stored

    M().WriteByte(0xA000, 0x21);
    M().WriteByte(0x5FFF, 0);  // top of the select range
    EXPECT_EQ(M().m_ramBank, 0);
    EXPECT_EQ(bank1[0], 0x21);
    EXPECT_EQ(Mem(0xA000), 0x11);
    EXPECT_EQ(Mem(0xBFFF), 0x12);

    M().WriteByte(0x4000, 5);  // 5 & 3 = 1
    EXPECT_EQ(M().m_ramBank, 1);
    EXPECT_EQ(Mem(0xA000), 0x21);

    M().WriteByte(0x4000, 2);  // no block: the window reads 0xFF
    EXPECT_EQ(M().m_ramBank, 2);
    for (u32 a = 0xA000; a < 0xC000; ++a) ASSERT_EQ(Mem(static_cast<u16>(a)), 0xFF) << std::hex << a;
    EXPECT_EQ(bank1[0], 0x21);

    M().WriteByte(0xA000, 0x33);  // stored in the window, but there is no block to keep it
    M().WriteByte(0x4000, 0);
    EXPECT_EQ(Mem(0xA000), 0x11);
    M().WriteByte(0x4000, 2);
    EXPECT_EQ(Mem(0xA000), 0xFF);
}

TEST_F(WritePathTest, SelectingTheMappedRamBankCopiesNothing) {
    Load(PatternCart(2, 1, 1));
    M().m_ramBanks[0][5] = 0x99;  // a write-back would overwrite it, a reload would show it
    M().WriteByte(0x4000, 4);     // 4 & 3 = 0, the bank already mapped
    EXPECT_EQ(M().m_ramBanks[0][5], 0x99);
    EXPECT_EQ(Mem(0xA005), 0x00);
}

TEST_F(WritePathTest, RamSelectChangesNothingWithoutRamOrOnMbc2) {
    for (const auto& [type, ramCode] : {std::pair<u8, u8>{1, 0}, std::pair<u8, u8>{5, 1}}) {
        SCOPED_TRACE(testing::Message() << "type " << int(type) << ", RAM size code " << int(ramCode));
        Load(PatternCart(type, 1, ramCode));
        M().WriteByte(0xA000, 0x12);
        M().WriteByte(0xB123, 0x34);
        const Memory before = Snapshot(M());
        for (u16 address : {0x4000, 0x4FFF, 0x5FFF})
            for (u8 value : {1, 2, 3}) M().WriteByte(address, value);
        EXPECT_EQ(M().m_ramBank, 0);
        EXPECT_TRUE(MemoryIs(M(), before));
        if (ramCode) {
            EXPECT_EQ(M().m_ramBanks[0][0], 0x00);  // no write-back either
        }
    }
}

// ---- I/O registers ----

struct IoCase {
    const char* name;
    u16 address;
    u8 before;  // the register byte before the write
    u8 value;
    u8 joypad;
    std::vector<std::pair<u16, u8>> changes;     // every byte that changes, with its new value
    std::function<void(const CMachine&)> check;  // further effects on the machine
};
// Its name in test output (gtest prints the bytes of a structure otherwise).
void PrintTo(const IoCase& c, std::ostream* os) { *os << c.name; }

class IoRegisterWrite : public WritePathTest, public testing::WithParamInterface<IoCase> {};

TEST_P(IoRegisterWrite, StoresAndSideEffects) {
    const IoCase& c = GetParam();
    Load(PatternCart(1, 1, 0));
    M().m_joypad = c.joypad;
    M().m_timerPeriod = 0;  // so that a TAC write shows
    M().m_serialData = 0;
    Mem(c.address) = c.before;
    Memory expected = Snapshot(M());

    M().WriteByte(c.address, c.value);

    for (const auto& [address, byte] : c.changes) expected[address] = byte;
    EXPECT_TRUE(MemoryIs(M(), expected));
    if (c.check) c.check(M());
    if (c.address != io::TAC) {
        EXPECT_EQ(M().m_timerPeriod, 0u);
    }
    if (c.address != io::SB) {
        EXPECT_EQ(M().m_serialData, 0);
    }
}

auto TimerPeriodIs(u32 period) {
    return [period](const CMachine& m) { EXPECT_EQ(m.m_timerPeriod, period); };
}

auto MapsAre(u16 tileData, u16 bgMap, u16 winMap) {
    return [=](const CMachine& m) {
        EXPECT_EQ(m.m_pTileData - m.m_pMem, tileData);
        EXPECT_EQ(m.m_pBgMap - m.m_pMem, bgMap);
        EXPECT_EQ(m.m_pWinMap - m.m_pMem, winMap);
    };
}

// IF is 0xE0 after reset, the other registers as set in `before`.
INSTANTIATE_TEST_SUITE_P(
    Cases, IoRegisterWrite,
    testing::Values(
        // P1: bits 6-7 read 1, bits 4-5 as written, bits 0-3 low for pressed buttons of a
        // selected group (bit 4 low selects m_joypad's low nibble, bit 5 low its high nibble).
        IoCase{"P1LowGroupPressed", io::P1, 0x00, 0x20, 0xFE, {{io::P1, 0xEE}}, {}},
        IoCase{"P1HighGroupNotPressed", io::P1, 0x00, 0x10, 0xFE, {{io::P1, 0xDF}}, {}},
        IoCase{"P1HighGroupPressed", io::P1, 0x00, 0x10, 0xEF, {{io::P1, 0xDE}}, {}},
        IoCase{"P1LowGroupNotPressed", io::P1, 0x00, 0x20, 0xEF, {{io::P1, 0xEF}}, {}},
        IoCase{"P1BothGroupsCombined", io::P1, 0x00, 0x00, 0x7E, {{io::P1, 0xC6}}, {}},
        IoCase{"P1NoGroupSelected", io::P1, 0x00, 0x30, 0x00, {{io::P1, 0xFF}}, {}},
        IoCase{"P1NothingPressed", io::P1, 0x00, 0xC0, 0xFF, {{io::P1, 0xCF}}, {}},
        IoCase{
            "SBKeepsTheByte", io::SB, 0x33, 0x41, 0xFF, {}, [](const CMachine& m) { EXPECT_EQ(m.m_serialData, 0x41); }},
        IoCase{"SCStartRequestsSerial", io::SC, 0x00, 0x81, 0xFF, {{io::SC, 0xFF}, {io::IF, 0xE8}}, {}},
        IoCase{"SCWithoutStart", io::SC, 0x00, 0x01, 0xFF, {{io::SC, 0x7F}}, {}},
        IoCase{"DIVStoresTheValue", io::DIV, 0x34, 0x12, 0xFF, {{io::DIV, 0x12}}, {}},
        IoCase{"TIMAStoresZero", io::TIMA, 0x34, 0x12, 0xFF, {{io::TIMA, 0x00}}, {}},
        IoCase{"TACSelect0", io::TAC, 0x00, 0x04, 0xFF, {{io::TAC, 0xFC}}, TimerPeriodIs(64)},
        IoCase{"TACSelect1", io::TAC, 0x00, 0x05, 0xFF, {{io::TAC, 0xFD}}, TimerPeriodIs(1)},
        IoCase{"TACSelect2", io::TAC, 0x00, 0x02, 0xFF, {{io::TAC, 0xFA}}, TimerPeriodIs(4)},
        IoCase{"TACSelect3", io::TAC, 0x00, 0x07, 0xFF, {{io::TAC, 0xFF}}, TimerPeriodIs(16)},
        IoCase{"TACHighBitsIgnored", io::TAC, 0x00, 0xF8, 0xFF, {{io::TAC, 0xF8}}, TimerPeriodIs(64)},
        IoCase{"IFTopBitsSet", io::IF, 0x1F, 0x01, 0xFF, {{io::IF, 0xE1}}, {}},
        IoCase{"IEZero", io::IE, 0xFF, 0x00, 0xFF, {{io::IE, 0xE0}}, {}},
        IoCase{"IEAllSources", io::IE, 0x00, 0x1F, 0xFF, {{io::IE, 0xFF}}, {}},
        IoCase{"STATKeepsLowBits", io::STAT, 0x05, 0xFF, 0xFF, {{io::STAT, 0xFD}}, {}},
        IoCase{"STATKeepsCoincidence", io::STAT, 0x06, 0x00, 0xFF, {{io::STAT, 0x06}}, {}},
        IoCase{"STATTakesHighBits", io::STAT, 0x03, 0x48, 0xFF, {{io::STAT, 0x4B}}, {}},
        IoCase{"LYStoresZero", io::LY, 0x90, 0x45, 0xFF, {{io::LY, 0x00}}, {}},
        IoCase{"LCDCAllClear", io::LCDC, 0x81, 0x00, 0xFF, {{io::LCDC, 0x00}}, MapsAre(0x8800, 0x9800, 0x9800)},
        IoCase{"LCDCTileData8000", io::LCDC, 0x81, 0x91, 0xFF, {{io::LCDC, 0x91}}, MapsAre(0x8000, 0x9800, 0x9800)},
        IoCase{"LCDCBgMap9C00", io::LCDC, 0x81, 0x88, 0xFF, {{io::LCDC, 0x88}}, MapsAre(0x8800, 0x9C00, 0x9800)},
        IoCase{"LCDCWinMap9C00", io::LCDC, 0x81, 0x40, 0xFF, {{io::LCDC, 0x40}}, MapsAre(0x8800, 0x9800, 0x9C00)},
        IoCase{"LCDCAllSet", io::LCDC, 0x81, 0xFF, 0xFF, {{io::LCDC, 0xFF}}, MapsAre(0x8000, 0x9C00, 0x9C00)}),
    [](const testing::TestParamInfo<IoCase>& info) { return std::string(info.param.name); });

// ---- DMA ----

class DmaWrite : public WritePathTest, public testing::WithParamInterface<u8> {};

TEST_P(DmaWrite, CopiesThePageToTheSpriteTable) {
    const u8 page = GetParam();
    Load(PatternCart(1, 1, 0));
    for (u32 i = 0; i < 256; ++i) {
        const u16 source = static_cast<u16>(page * 256 + i);
        if (source >= 0x8000 && source < 0xFE00) Mem(source) = static_cast<u8>(0x5A ^ i);
    }
    for (u32 i = 0; i < 0x100; ++i) Mem(static_cast<u16>(0xFE00 + i)) = static_cast<u8>(0xC3 + i);
    Mem(io::DMA) = 0x12;
    Memory expected = Snapshot(M());
    for (u32 i = 0; i < 160; ++i) expected[0xFE00 + i] = expected[page * 256 + i];

    M().WriteByte(io::DMA, page);

    EXPECT_TRUE(MemoryIs(M(), expected));  // 0xFEA0 on and the DMA byte unchanged
}

// ROM bank 0, the ROM window, video RAM, work RAM, the I/O page, and the sprite table
// itself (source and destination overlap: nothing changes).
INSTANTIATE_TEST_SUITE_P(Pages, DmaWrite, testing::Values(0x02, 0x45, 0x80, 0xC0, 0xDF, 0xFD, 0xFE, 0xFF));

// ---- Palette registers ----

struct BgpCase {
    u8 value;
    std::array<u8, 4> shades, colours;
    u32 code, known, index;
};
// Its name in test output (gtest prints the bytes of a structure otherwise).
void PrintTo(const BgpCase& c, std::ostream* os) { *os << "BGP " << static_cast<int>(c.value); }

class BgpWrite : public WritePathTest, public testing::WithParamInterface<BgpCase> {};

TEST_P(BgpWrite, DecodesShadesColoursCodeAndMatch) {
    const BgpCase& c = GetParam();
    Load(PatternCart(1, 1, 0));
    M().m_bgpIsKnown = 1;  // stale values that the write must replace
    M().m_bgpKnownIndex = 2;
    M().m_bgpCode = 77;
    const std::array<u8, 4> obp0{M().m_obp0Colours[0], M().m_obp0Colours[1], M().m_obp0Colours[2],
                                 M().m_obp0Colours[3]};

    M().WriteByte(io::BGP, c.value);

    EXPECT_EQ(Mem(io::BGP), c.value);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(M().m_bgpShades[i], c.shades[i]) << "colour " << i;
        EXPECT_EQ(M().m_bgpColours[i], c.colours[i]) << "colour " << i;
        EXPECT_EQ(M().m_obp0Colours[i], obp0[i]);
    }
    EXPECT_EQ(M().m_bgpCode, c.code);
    EXPECT_EQ(M().m_bgpIsKnown, c.known);
    EXPECT_EQ(M().m_bgpKnownIndex, c.index);
}

INSTANTIATE_TEST_SUITE_P(Values, BgpWrite,
                         testing::Values(BgpCase{0xE4, {0, 1, 2, 3}, {12, 13, 14, 15}, 0x1B, 1, 0},
                                         BgpCase{0x1B, {3, 2, 1, 0}, {15, 14, 13, 12}, 0xE4, 1, 1},
                                         BgpCase{0x93, {3, 0, 1, 2}, {15, 12, 13, 14}, 0xC6, 0, 0},
                                         BgpCase{0xD2, {2, 0, 1, 3}, {14, 12, 13, 15}, 0x87, 0, 0},
                                         BgpCase{0x00, {0, 0, 0, 0}, {12, 12, 12, 12}, 0x00, 0, 0},
                                         BgpCase{0xFF, {3, 3, 3, 3}, {15, 15, 15, 15}, 0xFF, 0, 0}));

TEST_F(WritePathTest, BgpMatchesTheFavouriteOrderAndTheFirstEqualOrderWins) {
    Load(PatternCart(1, 1, 0));
    M().m_bgpUsage[0xC6] = 5;  // BGP 0x93 becomes the favourite order {3, 0, 1, 2}
    M().RefreshShadeTable();
    M().WriteByte(io::BGP, 0x93);
    EXPECT_EQ(M().m_bgpIsKnown, 1u);
    EXPECT_EQ(M().m_bgpKnownIndex, 2u);

    M().m_bgpUsage[0x1B] = 9;  // now the favourite equals order 0
    M().RefreshShadeTable();
    M().WriteByte(io::BGP, 0xE4);
    EXPECT_EQ(M().m_bgpIsKnown, 1u);
    EXPECT_EQ(M().m_bgpKnownIndex, 0u);
}

TEST_F(WritePathTest, ObpWritesDecodeOnlyTheirOwnPalette) {
    struct Case {
        u16 address;
        u8 value;
        std::array<u8, 4> shades, colours;
    };
    const Case cases[] = {{io::OBP0, 0xD0, {0, 0, 1, 3}, {12, 12, 13, 15}},
                          {io::OBP1, 0x1B, {3, 2, 1, 0}, {15, 14, 13, 12}},
                          {io::OBP0, 0x39, {1, 2, 3, 0}, {13, 14, 15, 12}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "register 0x" << c.address << " value 0x" << int(c.value));
        Load(PatternCart(1, 1, 0));
        const bool isObp0 = c.address == io::OBP0;
        M().WriteByte(c.address, c.value);
        EXPECT_EQ(Mem(c.address), c.value);
        const u8* shades = isObp0 ? M().m_obp0Shades : M().m_obp1Shades;
        const u8* colours = isObp0 ? M().m_obp0Colours : M().m_obp1Colours;
        const u8* otherColours = isObp0 ? M().m_obp1Colours : M().m_obp0Colours;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(shades[i], c.shades[i]) << "colour " << i;
            EXPECT_EQ(colours[i], c.colours[i]) << "colour " << i;
            EXPECT_EQ(otherColours[i], 12 + i) << "colour " << i;  // the reset's 0xE4 state
            EXPECT_EQ(M().m_bgpColours[i], 12 + i) << "colour " << i;
        }
        EXPECT_EQ(M().m_bgpCode, 0u);  // BGP state untouched
    }
}

}  // namespace
