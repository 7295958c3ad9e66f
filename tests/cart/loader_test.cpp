// Cartridge image loader: every way an image is refused, with the exact log it leaves,
// and what an accepted image leaves in the machine and in the information texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "cart/cart_info.h"
#include "tests/support/machine_fixture.h"

namespace {

using test::CartBuilder;
using test::LoadedMachine;
using test::ReadTextFile;
using test::ScratchDir;
using test::WriteBinaryFile;

constexpr std::size_t kBank = 16384;

std::string Opening(const std::string& path) { return "Opening Cart.cartname is [" + path + "]\n"; }

struct LoadOutcome {
    bool loaded;
    std::string log;  // debugout.txt after the machine is gone
};

LoadOutcome LoadAndDestroy(const std::string& path) {
    LoadedMachine machine(path);
    const bool loaded = machine.Loaded();
    machine.Destroy();
    return {loaded, ReadTextFile("debugout.txt")};
}

std::string Write(const std::vector<u8>& image, const std::string& path = "cart.gb") {
    WriteBinaryFile(path, image);
    return path;
}

LoadOutcome LoadAndDestroy(const std::vector<u8>& image) { return LoadAndDestroy(Write(image)); }

// Marks the information texts so that a test sees whether the loader wrote them.
void MarkTexts() {
    for (char* text : {g_cartName, g_cartType, g_cartRomSize, g_cartRamSize}) {
        std::memset(text, 'Q', kCartTextSize - 1);
        text[kCartTextSize - 1] = 0;
    }
}

const std::string kMarked(kCartTextSize - 1, 'Q');

// ---- Refused before the header is looked at ----

TEST(LoaderOpenFailure, LogsTheErrorNumberInDecimal) {
    ScratchDir dir;
    CartBuilder().WriteTo("plain.gb");
    const std::string longName(300, 'n');
    struct Case {
        std::string path;
        int error;
    };
    // 20 and 36 would read 14 and 24 in hexadecimal.
    const Case cases[] = {{"missing.gb", 2}, {"plain.gb/inner.gb", 20}, {longName + ".gb", 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 40));
        MarkTexts();
        const LoadOutcome outcome = LoadAndDestroy(c.path);
        EXPECT_FALSE(outcome.loaded);
        EXPECT_EQ(outcome.log, Opening(c.path) + std::to_string(c.error) + "\nOpen FAILED\n");
        EXPECT_EQ(g_cartName, kMarked);
    }
}

TEST(LoaderOpenFailure, DecimalEvenAfterAnotherMachineLoggedInHex) {
    ScratchDir dir;
    {
        // Publisher 0xABCD switches that machine's log to hexadecimal.
        LoadedMachine first(CartBuilder().Publisher(0xABCD));
        ASSERT_TRUE(first.Loaded());
    }
    CartBuilder().WriteTo("plain.gb");
    EXPECT_EQ(LoadAndDestroy("plain.gb/x.gb").log, Opening("plain.gb/x.gb") + "20\nOpen FAILED\n");
}

TEST(LoaderShortBankZero, LogsReadFailed) {
    ScratchDir dir;
    const std::vector<u8> image = CartBuilder().Build();
    for (std::size_t size : {std::size_t{0}, std::size_t{0x150}, kBank - 1}) {
        SCOPED_TRACE(size);
        MarkTexts();
        const LoadOutcome outcome = LoadAndDestroy(std::vector<u8>(image.begin(), image.begin() + size));
        EXPECT_FALSE(outcome.loaded);
        // A short file is no error of the file layer: its error number is 0.
        EXPECT_EQ(outcome.log, Opening("cart.gb") + "0\nRead FAILED\n");
        EXPECT_EQ(g_cartName, kMarked);
    }
}

// ---- The header checks ----

TEST(LoaderHeader, RefusedHeadersLogTheirReason) {
    ScratchDir dir;
    struct Case {
        const char* what;
        u16 offset;
        u8 value;
        u16 offset2;  // a second byte, or 0
        u8 value2;
        const char* reason;
    };
    const Case cases[] = {
        {"type 4", 0x147, 4, 0, 0, "Unknown ROM type"},
        {"type 7", 0x147, 7, 0, 0, "Unknown ROM type"},
        {"type 0xFF", 0x147, 0xFF, 0, 0, "Unknown ROM type"},
        {"0x100 not NOP", 0x100, 0x01, 0, 0, "Invalid cartridge ROM"},
        {"0x101 not JP", 0x101, 0xC2, 0, 0, "Invalid cartridge ROM"},
        {"bad entry wins over type 4", 0x100, 0x01, 0x147, 4, "Invalid cartridge ROM"},
        {"bad entry wins over type 9", 0x101, 0x00, 0x147, 9, "Invalid cartridge ROM"},
        {"ROM size code 8", 0x148, 8, 0, 0, "Unsupported ROM size code"},
        {"ROM size code 0xFF", 0x148, 0xFF, 0, 0, "Unsupported ROM size code"},
        {"RAM size code 5", 0x149, 5, 0, 0, "Unsupported RAM size code"},
        {"RAM size code 0x80", 0x149, 0x80, 0, 0, "Unsupported RAM size code"},
        {"type before ROM size", 0x147, 4, 0x148, 8, "Unknown ROM type"},
        {"entry before RAM size", 0x100, 0x76, 0x149, 9, "Invalid cartridge ROM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> image = CartBuilder().Title("REFUSED").Build();
        image[c.offset] = c.value;
        if (c.offset2) image[c.offset2] = c.value2;
        test::FixChecksum(image);
        MarkTexts();
        const LoadOutcome outcome = LoadAndDestroy(image);
        EXPECT_FALSE(outcome.loaded);
        EXPECT_EQ(outcome.log, Opening("cart.gb") + "Error loading cartridge\n" + c.reason + "\n");
        // A refused header leaves the texts of the previous cartridge.
        EXPECT_EQ(g_cartName, kMarked);
        EXPECT_EQ(g_cartType, kMarked);
    }
}

TEST(LoaderHeader, AcceptedTypesNameAndMbc2Flag) {
    ScratchDir dir;
    struct Case {
        u8 type;
        const char* name;
        u8 mbc2;
    };
    const Case cases[] = {{0, "ROM ONLY", 0},     {1, "ROM+MBC1", 0},
                          {2, "ROM+MBC1+RAM", 0}, {3, "ROM+MBC1+RAM+BATTERY", 0},
                          {5, "ROM+MBC2", 1},     {6, "ROM+MBC2+BATTERY", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.type});
        MarkTexts();
        LoadedMachine machine(CartBuilder().Type(c.type));
        ASSERT_TRUE(machine.Loaded());
        EXPECT_EQ(g_cartType, std::string(c.name));
        EXPECT_EQ(machine.M().m_isMbc2 != 0, c.mbc2 != 0);
    }
}

// ---- Later banks and the checksum ----

// Two banks, written by hand: the entry bytes 00 C3, bank 1 all 0xFF, everything else 0.
// Sum = 0xC3 + 16384 * 0xFF = 0x3FC0C3, so the stored value is C0 C3. Counting the two
// checksum bytes themselves, or not cutting the sum to 16 bits, would make it wrong.
std::vector<u8> HandImage() {
    std::vector<u8> image(2 * kBank, 0);
    image[0x101] = 0xC3;
    for (std::size_t i = kBank; i < 2 * kBank; ++i) image[i] = 0xFF;
    image[0x14E] = 0xC0;
    image[0x14F] = 0xC3;
    return image;
}

const std::string kAcceptedLog = Opening("cart.gb") + "  Manufacturer ID: 0\n";
const std::string kChecksumLog = kAcceptedLog + "\nError loading cartridge: Checksum is wrong";

TEST(LoaderChecksum, HandComputedImageLoads) {
    ScratchDir dir;
    const LoadOutcome outcome = LoadAndDestroy(HandImage());
    EXPECT_TRUE(outcome.loaded);
    EXPECT_EQ(outcome.log, kAcceptedLog + "RUNNING ROM CODE...\n");
}

TEST(LoaderChecksum, MismatchesAreRefused) {
    ScratchDir dir;
    struct Case {
        const char* what;
        std::size_t offset;
        u8 value;
    };
    const Case cases[] = {
        {"high byte only", 0x14E, 0xC1},
        {"low byte only", 0x14F, 0xC2},
        {"a byte of bank 0 changed", 0x3FFF, 0x01},
        {"a byte of bank 1 changed", kBank + 77, 0xFE},
        {"the last byte of bank 1 changed", 2 * kBank - 1, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> image = HandImage();
        image[c.offset] = c.value;
        const LoadOutcome outcome = LoadAndDestroy(image);
        EXPECT_FALSE(outcome.loaded);
        EXPECT_EQ(outcome.log, kChecksumLog);
    }
}

TEST(LoaderChecksum, BytesAfterTheDeclaredBanksAreIgnored) {
    ScratchDir dir;
    std::vector<u8> image = HandImage();
    image.resize(3 * kBank + 5, 0x9D);  // a third bank and a bit, not declared
    {
        LoadedMachine machine(Write(image));
        ASSERT_TRUE(machine.Loaded());
        EXPECT_EQ(machine.M().m_romBankCount, 2);
        EXPECT_EQ(machine.M().m_romBanks[2], nullptr);
    }
    EXPECT_EQ(ReadTextFile("debugout.txt"), kAcceptedLog + "RUNNING ROM CODE...\n");
}

TEST(LoaderLaterBank, ShortBankLogsReadFailedAndNoChecksumMessage) {
    ScratchDir dir;
    // Four banks declared; the checksum would be wrong too once a bank is missing.
    const std::vector<u8> image = CartBuilder().RomSizeCode(1).Title("SHORT").Build();
    ASSERT_EQ(image.size(), 4 * kBank);
    for (std::size_t size : {4 * kBank - 1, 3 * kBank, kBank, kBank + 1}) {
        SCOPED_TRACE(size);
        MarkTexts();
        const LoadOutcome outcome = LoadAndDestroy(std::vector<u8>(image.begin(), image.begin() + size));
        EXPECT_FALSE(outcome.loaded);
        EXPECT_EQ(outcome.log, kAcceptedLog + "READ FAILED");
        // The header had passed: its texts stay.
        EXPECT_EQ(g_cartName, std::string("SHORT"));
        EXPECT_EQ(g_cartRomSize, std::string("4x16kB"));
    }
}

TEST(LoaderTexts, KeptFromTheLastHeaderThatPassed) {
    ScratchDir dir;
    MarkTexts();
    std::vector<u8> bad = CartBuilder().Type(2).RomSizeCode(1).RamSizeCode(1).Title("SECOND").Build();
    bad[0x14F] ^= 1;
    EXPECT_EQ(LoadAndDestroy(bad).log, kChecksumLog);
    EXPECT_EQ(g_cartName, std::string("SECOND"));
    EXPECT_EQ(g_cartType, std::string("ROM+MBC1+RAM"));
    EXPECT_EQ(g_cartRomSize, std::string("4x16kB"));
    EXPECT_EQ(g_cartRamSize, std::string("2x8kB"));

    // Refused at the header or not opened at all: the texts of SECOND stay.
    EXPECT_FALSE(LoadAndDestroy(CartBuilder().Type(4).Title("THIRD").Build()).loaded);
    EXPECT_FALSE(LoadAndDestroy("nowhere.gb").loaded);
    EXPECT_EQ(g_cartName, std::string("SECOND"));
    EXPECT_EQ(g_cartType, std::string("ROM+MBC1+RAM"));
}

// ---- What an accepted image leaves ----

TEST(LoaderTexts, TitleRunsToTheFirstZeroByte) {
    ScratchDir dir;
    struct Case {
        std::vector<u8> field;  // the 16 bytes at 0x134
        const char* name;
    };
    const Case cases[] = {
        {{'T', 'E', 'T', 'R', 'I', 'S'}, "TETRIS"},
        {{'A', 'B', 'C', 0, 'D', 'E', 'F'}, "ABC"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkTexts();
        CartBuilder cart;
        std::vector<u8> field = c.field;
        field.resize(16, 0);
        cart.At(0x134).Bytes(field);
        LoadedMachine machine(cart);
        ASSERT_TRUE(machine.Loaded());
        EXPECT_EQ(g_cartName, std::string(c.name));
    }
}

TEST(LoaderTexts, TitleWithoutZeroRunsIntoTheHeaderUpTo49Characters) {
    ScratchDir dir;
    // Every byte from 0x134 to 0x165 is non-zero: the 16 title bytes, the header fields
    // that follow them (type 1, size codes 1, publisher 'B' 'A', ...) and the code area.
    CartBuilder cart;
    cart.Type(1).RomSizeCode(1).RamSizeCode(1).Publisher(0x4142);
    cart.At(0x134).Bytes({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'});
    cart.At(0x144).Bytes({'x', 'y', 'z'});
    cart.At(0x14C).Bytes({'m', 'n'});
    cart.At(0x150);
    for (int i = 0; i < 32; ++i) cart.Byte(static_cast<u8>('a' + i % 26));
    const std::vector<u8> image = cart.Build();
    ASSERT_NE(image[0x14E], 0);
    ASSERT_NE(image[0x14F], 0);

    MarkTexts();
    LoadedMachine machine(Write(image));
    ASSERT_TRUE(machine.Loaded());
    const std::string expected(image.begin() + 0x134, image.begin() + 0x134 + 49);
    EXPECT_EQ(expected.substr(0, 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(expected.substr(16, 6), "xyz\x01\x01\x01");
    EXPECT_EQ(std::string(g_cartName), expected);
}

TEST(LoaderTexts, RomSizeTextAndBankBlocks) {
    ScratchDir dir;
    const char* const texts[] = {"2x16kB", "4x16kB", "8x16kB", "16x16kB", "32x16kB", "64x16kB", "128x16kB", "256x16kB"};
    for (u8 code = 0; code <= 7; ++code) {
        SCOPED_TRACE(int{code});
        const int banks = 2 << code;
        CartBuilder cart;
        cart.RomSizeCode(code);
        cart.At(0x0150).Bytes({0x12, 0x34});
        for (int bank = 1; bank < banks; ++bank) {
            cart.At(0x4000, bank).Bytes({static_cast<u8>(bank), static_cast<u8>(bank >> 8)});
            cart.At(0x7FFF, bank).Byte(static_cast<u8>(0xA5 ^ bank));
        }
        LoadedMachine machine(cart);
        ASSERT_TRUE(machine.Loaded());
        CMachine& m = machine.M();
        EXPECT_EQ(g_cartRomSize, std::string(texts[code]));
        EXPECT_EQ(m.m_romBankCount, banks);
        EXPECT_EQ(m.m_romBanks[0], m.m_pMem);
        EXPECT_EQ(m.m_pMem[0x0150], 0x12);
        EXPECT_EQ(m.m_pMem[0x0151], 0x34);
        for (int bank = 1; bank < banks; ++bank) {
            ASSERT_NE(m.m_romBanks[bank], nullptr) << bank;
            EXPECT_EQ(m.m_romBanks[bank][0], static_cast<u8>(bank));
            EXPECT_EQ(m.m_romBanks[bank][1], static_cast<u8>(bank >> 8));
            EXPECT_EQ(m.m_romBanks[bank][kBank - 1], static_cast<u8>(0xA5 ^ bank));
        }
        if (banks < 256) {
            EXPECT_EQ(m.m_romBanks[banks], nullptr);
        }
    }
}

TEST(LoaderTexts, RamSizeTextAndZeroedBlocks) {
    ScratchDir dir;
    struct Case {
        u8 code;
        const char* text;
        int banks;
    };
    const Case cases[] = {{0, "0x8kB", 0}, {1, "2x8kB", 2}, {2, "8x8kB", 8}, {3, "32x8kB", 32}, {4, "128x8kB", 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.code});
        {
            // Leave dirty 8 KB blocks behind for the allocator to hand out again.
            LoadedMachine dirty(CartBuilder().Type(2).RamSizeCode(4), "dirty.gb");
            ASSERT_TRUE(dirty.Loaded());
            for (int bank = 0; bank < 128; ++bank) std::memset(dirty.M().m_ramBanks[bank], 0xE7, 8192);
        }
        LoadedMachine machine(CartBuilder().Type(2).RamSizeCode(c.code));
        ASSERT_TRUE(machine.Loaded());
        CMachine& m = machine.M();
        EXPECT_EQ(g_cartRamSize, std::string(c.text));
        EXPECT_EQ(m.m_ramBankCount, c.banks);
        for (int bank = 0; bank < c.banks; ++bank) {
            ASSERT_NE(m.m_ramBanks[bank], nullptr) << bank;
            const std::vector<u8> block(m.m_ramBanks[bank], m.m_ramBanks[bank] + 8192);
            EXPECT_EQ(block, std::vector<u8>(8192, 0)) << bank;
        }
        EXPECT_EQ(m.m_ramBanks[c.banks], nullptr);
    }
}

TEST(LoaderPublisher, ManufacturerLineAndTableName) {
    ScratchDir dir;
    struct Case {
        u16 code;
        const char* lines;  // what follows "  Manufacturer ID: "
    };
    const Case cases[] = {
        {0x3301, "3301\n[Nintendo]\n"},
        {0x0100, "100\n[Nintendo]\n"},  // no leading zeros
        {0x0101, "101\n[Nintendo]\n"},
        {0xA400, "a400\n[Konami]\n"},  // lower case
        {0xA401, "a401\n[Konami]\n"},
        {0xB601, "b601\n[HAL?]\n"},     // in the table twice: one line
        {0xCA01, "ca01\n[Palcom?]\n"},  // in the table twice: one line
        {0x3300, "3300\n[Nintendo?]\n"},
        {0x8B01, "8b01\n[Bullet-Proof Software?]\n"},
        {0x5A01, "5a01\n[Bitmap Brothers/Mindscape]\n"},
        {0x1801, "1801\n[Hudson Soft]\n"},  // the last row
        {0x0000, "0\n"},                    // not in the table: the first line only
        {0x0133, "133\n"},                  // 0x3301 with its bytes swapped
        {0xFFFF, "ffff\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const LoadOutcome outcome = LoadAndDestroy(CartBuilder().Publisher(c.code).Build());
        EXPECT_TRUE(outcome.loaded);
        EXPECT_EQ(outcome.log, Opening("cart.gb") + "  Manufacturer ID: " + c.lines + "RUNNING ROM CODE...\n");
    }
}

}  // namespace
