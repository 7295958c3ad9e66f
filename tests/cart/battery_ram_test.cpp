// Battery RAM file: which cartridges have one, where it lies, how it loads (every bank,
// bank 0 first; the older one-bank file too) and how it is stored: every bank, the mapped
// one from the live window. What a failed store leaves, and files that are no plain save,
// are in hostile_files_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace {

using test::CartBuilder;
using test::LoadedMachine;
using test::ReadBinaryFile;
using test::ReadTextFile;
using test::ScratchDir;
using test::WriteBinaryFile;

constexpr std::size_t kRamBank = 8192;

CartBuilder BatteryCart(u8 type = 3, u8 ramCode = 1) { return CartBuilder().Type(type).RamSizeCode(ramCode); }

// Distinct contents for every byte of every bank.
std::vector<u8> Pattern(std::size_t size, u8 seed = 0) {
    std::vector<u8> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<u8>(i * 7 + (i / kRamBank) * 53 + seed + 1);
    return bytes;
}

std::vector<u8> Block(const u8* p, std::size_t size = kRamBank) { return std::vector<u8>(p, p + size); }

std::vector<u8> Slice(const std::vector<u8>& bytes, std::size_t bank) {
    return std::vector<u8>(bytes.begin() + bank * kRamBank, bytes.begin() + (bank + 1) * kRamBank);
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The names in the current folder: no temporary file may stay among them.
std::set<std::string> FilesHere() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename());
    return names;
}

const std::string kHead = "Opening Cart.cartname is [bat.gb]\n  Manufacturer ID: 0\n";

// ---- Which cartridges have a file ----

TEST(BatteryCarts, OnlyTypes3And6WithRam) {
    ScratchDir dir;
    struct Case {
        u8 type, ramCode;
        bool battery;
    };
    const Case cases[] = {
        {3, 1, true},  {6, 1, true},  {3, 2, true},                  // battery types with RAM
        {3, 0, false}, {6, 0, false},                                // battery types without RAM
        {2, 1, false}, {5, 1, false}, {1, 1, false}, {0, 1, false},  // RAM without battery
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int{c.type} << " RAM code " << int{c.ramCode});
        const std::vector<u8> old = Pattern(4 * kRamBank);
        WriteBinaryFile("bat.sav", old);
        LoadedMachine machine(BatteryCart(c.type, c.ramCode), "bat.gb");
        ASSERT_TRUE(machine.Loaded());
        if (c.battery) {
            EXPECT_STREQ(machine.M().m_savePath, "bat.sav");
            EXPECT_EQ(Block(machine.M().m_ramBanks[0]), Slice(old, 0));
            machine.Destroy();
            EXPECT_EQ(ReadTextFile("debugout.txt"),
                      kHead + "Opening bat.sav...OKRUNNING ROM CODE...\n\nOpeningbat.sav");
        } else {
            EXPECT_EQ(machine.M().m_savePath, nullptr);
            if (c.ramCode) {
                // Its RAM starts zeroed, whatever lies beside the image.
                EXPECT_EQ(Block(machine.M().m_ramBanks[0]), std::vector<u8>(kRamBank, 0));
                EXPECT_EQ(Block(&machine.Mem(0xA000)), std::vector<u8>(kRamBank, 0));
                machine.Mem(0xA000) = 0x42;
            }
            machine.Destroy();
            EXPECT_EQ(ReadTextFile("debugout.txt"), kHead + "RUNNING ROM CODE...\n");
            EXPECT_EQ(ReadBinaryFile("bat.sav"), old);
        }
    }
}

// ---- Where the file lies ----

TEST(BatteryFileName, LastDotOfTheFileNameOnly) {
    ScratchDir dir;
    std::filesystem::create_directories("dir.d");
    std::filesystem::create_directories(".local/share");
    const std::string absolute = dir.Path() + "/.local/game";
    struct Case {
        std::string image, save, wrong;  // wrong: where a search of the whole path would put it
    };
    const Case cases[] = {
        {"tetris.gb", "tetris.sav", ""},
        {"a.b.gb", "a.b.sav", ""},
        {"tetris.GB", "tetris.sav", ""},
        {"tetris", "tetris.sav", ""},
        {"tetris.", "tetris.sav", ""},
        {"dir.d/tetris", "dir.d/tetris.sav", "dir.sav"},
        {"dir.d/tetris.gb", "dir.d/tetris.sav", ""},
        {".local/share/game", ".local/share/game.sav", ".sav"},
        {absolute, absolute + ".sav", dir.Path() + "/.sav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        LoadedMachine machine(BatteryCart(), c.image);
        ASSERT_TRUE(machine.Loaded());
        EXPECT_EQ(std::string(machine.M().m_savePath), c.save);
        machine.Destroy();
        const std::string log = ReadTextFile("debugout.txt");
        EXPECT_NE(
            log.find("]\n  Manufacturer ID: 0\nOpening " + c.save + "...FAILEDRUNNING ROM CODE...\n\nOpening" + c.save),
            std::string::npos)
            << log;
        EXPECT_TRUE(Exists(c.save));
        if (!c.wrong.empty()) {
            EXPECT_FALSE(Exists(c.wrong));
        }
        std::filesystem::remove(c.save);
    }
}

// ---- Loading ----

TEST(BatteryLoad, MissingFileStartsZeroedAndIsCreatedAtTheEnd) {
    ScratchDir dir;
    LoadedMachine machine(BatteryCart(3, 1), "bat.gb");
    ASSERT_TRUE(machine.Loaded());
    EXPECT_EQ(Block(machine.M().m_ramBanks[0]), std::vector<u8>(kRamBank, 0));
    EXPECT_EQ(Block(machine.M().m_ramBanks[1]), std::vector<u8>(kRamBank, 0));
    EXPECT_EQ(Block(&machine.Mem(0xA000)), std::vector<u8>(kRamBank, 0));
    machine.Destroy();
    EXPECT_EQ(ReadTextFile("debugout.txt"), kHead + "Opening bat.sav...FAILEDRUNNING ROM CODE...\n\nOpeningbat.sav");
    EXPECT_EQ(ReadBinaryFile("bat.sav"), std::vector<u8>(2 * kRamBank, 0));
    EXPECT_EQ(FilesHere(), (std::set<std::string>{"bat.gb", "bat.sav", "debugout.txt"}));
}

TEST(BatteryLoad, FileSizesAgainstTheBanks) {
    ScratchDir dir;
    struct Case {
        const char* what;
        u8 ramCode;          // 1: 2 banks, 2: 8 banks
        std::size_t size;    // bytes in the file
        const char* result;  // "OK" when bank 0 arrived whole
    };
    const Case cases[] = {
        {"a few bytes", 1, 100, "FAILED"},
        {"one byte short of bank 0", 1, kRamBank - 1, "FAILED"},
        {"the older one-bank file", 1, kRamBank, "OK"},
        {"the older one-bank file, 8 banks", 2, kRamBank, "OK"},
        {"bank 0 and part of bank 1", 1, kRamBank + 100, "OK"},
        {"every bank", 2, 8 * kRamBank, "OK"},
        {"longer than every bank", 1, 2 * kRamBank + 500, "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t banks = c.ramCode == 1 ? 2 : 8;
        const std::vector<u8> file = Pattern(c.size);
        WriteBinaryFile("bat.sav", file);
        // What the banks must hold: the file's bytes, zero after them, nothing past the banks.
        std::vector<u8> expected(file.begin(), file.begin() + std::min(c.size, banks * kRamBank));
        expected.resize(banks * kRamBank, 0);

        LoadedMachine machine(BatteryCart(3, c.ramCode), "bat.gb");
        ASSERT_TRUE(machine.Loaded());
        for (std::size_t bank = 0; bank < banks; ++bank)
            EXPECT_EQ(Block(machine.M().m_ramBanks[bank]), Slice(expected, bank)) << "bank " << bank;
        EXPECT_EQ(Block(&machine.Mem(0xA000)), Slice(expected, 0));
        machine.Destroy();

        EXPECT_EQ(ReadTextFile("debugout.txt"),
                  kHead + "Opening bat.sav..." + c.result + "RUNNING ROM CODE...\n\nOpeningbat.sav");
        // Stored back whole: every bank, exactly.
        EXPECT_EQ(ReadBinaryFile("bat.sav"), expected);
    }
}

// ---- Storing ----

TEST(BatteryStore, EveryBankWithTheMappedOneFromTheWindow) {
    ScratchDir dir;
    const std::vector<u8> old = Pattern(8 * kRamBank, 9);
    WriteBinaryFile("bat.sav", old);
    LoadedMachine machine(BatteryCart(3, 2), "bat.gb");  // 8 banks
    ASSERT_TRUE(machine.Loaded());
    CMachine& m = machine.M();

    std::vector<u8> expected = old;
    m.WriteByte(0xA005, 0x50);  // bank 0 is mapped
    expected[5] = 0x50;
    m.WriteByte(0x4000, 3);  // bank 0 goes back to its block
    m.WriteByte(0xA010, 0x33);
    expected[3 * kRamBank + 0x10] = 0x33;
    m.WriteByte(0x4000, 5);
    m.WriteByte(0xBFFF, 0x55);  // bank 5 stays mapped: its block is out of date
    expected[5 * kRamBank + 0x1FFF] = 0x55;
    m.m_ramBanks[5][0] ^= 0xFF;  // so a store from the block would show
    ASSERT_EQ(m.m_ramBank, 5);
    machine.Destroy();

    const std::vector<u8> saved = ReadBinaryFile("bat.sav");
    ASSERT_EQ(saved.size(), 8 * kRamBank);
    for (std::size_t bank = 0; bank < 8; ++bank)
        EXPECT_EQ(Slice(saved, bank), Slice(expected, bank)) << "bank " << bank;

    // The next run gets all of it back, bank 0 in the window.
    LoadedMachine next(BatteryCart(3, 2), "bat.gb");
    ASSERT_TRUE(next.Loaded());
    for (std::size_t bank = 0; bank < 8; ++bank)
        EXPECT_EQ(Block(next.M().m_ramBanks[bank]), Slice(expected, bank)) << "bank " << bank;
    EXPECT_EQ(Block(&next.Mem(0xA000)), Slice(expected, 0));
}

TEST(BatteryStore, MappedBankWithoutABlockStoresTheBlocks) {
    ScratchDir dir;
    LoadedMachine machine(BatteryCart(3, 1), "bat.gb");  // banks 0 and 1; bank numbers up to 3 select
    ASSERT_TRUE(machine.Loaded());
    CMachine& m = machine.M();
    m.WriteByte(0xA000, 0x11);
    m.WriteByte(0x4000, 1);
    m.WriteByte(0xA001, 0x22);
    m.WriteByte(0x4000, 3);  // no bank 3: the window holds 0xFF and goes nowhere
    m.WriteByte(0xA002, 0x33);
    machine.Destroy();

    std::vector<u8> expected(2 * kRamBank, 0);
    expected[0] = 0x11;
    expected[kRamBank + 1] = 0x22;
    EXPECT_EQ(ReadBinaryFile("bat.sav"), expected);
}

TEST(BatteryStore, Mbc2KeepsBankZeroMappedAndStoresBankOneFromItsBlock) {
    ScratchDir dir;
    const std::vector<u8> old = Pattern(2 * kRamBank, 3);
    WriteBinaryFile("bat.sav", old);
    LoadedMachine machine(BatteryCart(6, 1), "bat.gb");
    ASSERT_TRUE(machine.Loaded());
    machine.M().WriteByte(0x4000, 1);  // MBC2 selects no RAM bank
    machine.M().WriteByte(0xA100, 0x77);
    machine.Destroy();

    std::vector<u8> expected = old;
    expected[0x100] = 0x77;
    EXPECT_EQ(ReadBinaryFile("bat.sav"), expected);
}

TEST(BatteryStore, NothingWrittenWhenTheLoadFailed) {
    ScratchDir dir;
    std::vector<u8> checksum = BatteryCart(3, 1).Build();
    checksum[0x14E] ^= 0x01;
    std::vector<u8> shortBank = BatteryCart(3, 1).Build();
    shortBank.pop_back();
    std::vector<u8> header = BatteryCart(3, 1).Build();
    header[0x101] = 0;
    test::FixChecksum(header);
    const std::pair<std::vector<u8>, std::string> cases[] = {
        {checksum, "  Manufacturer ID: 0\n\nError loading cartridge: Checksum is wrong"},
        {shortBank, "  Manufacturer ID: 0\nREAD FAILED"},
        {header, "Error loading cartridge\nInvalid cartridge ROM\n"},
    };
    for (const auto& [image, tail] : cases) {
        SCOPED_TRACE(tail);
        for (bool saveExists : {true, false}) {
            const std::vector<u8> old = Pattern(2 * kRamBank, 8);
            if (saveExists)
                WriteBinaryFile("bat.sav", old);
            else
                std::filesystem::remove("bat.sav");
            WriteBinaryFile("bat.gb", image);
            LoadedMachine machine("bat.gb");
            EXPECT_FALSE(machine.Loaded());
            machine.Destroy();
            EXPECT_EQ(ReadTextFile("debugout.txt"), "Opening Cart.cartname is [bat.gb]\n" + tail);
            EXPECT_EQ(Exists("bat.sav"), saveExists);
            if (saveExists) {
                EXPECT_EQ(ReadBinaryFile("bat.sav"), old);
            }
            EXPECT_EQ(FilesHere().size(), saveExists ? 3u : 2u);  // bat.gb, debugout.txt
        }
    }
}

}  // namespace
