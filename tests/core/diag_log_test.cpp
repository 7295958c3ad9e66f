// The diagnostic log debugout.txt: the exact bytes of the loader's and the run's
// messages, when they reach the file, the number base, and a new machine starting a new log.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/machine.h"
#include "tests/support/machine_fixture.h"

namespace {

using test::CartBuilder;
using test::LoadedMachine;
using test::ReadTextFile;
using test::ScratchDir;

// Compares the whole text of debugout.txt at chosen moments, mostly once while the machine lives
// and once after it is destroyed, which separates text that has reached the file from text that
// arrives only at the end. The file is read again by its relative name on each call, so a
// ScratchDir has to be in place before a machine is made. The loader cases run no program code,
// while the report cases step through opcodes and count or compare the lines they add. The number
// base of the log stream is checked too, because it persists from one message to the next.
std::string Log() { return ReadTextFile("debugout.txt"); }

// The base is a field of several flag bits, so it is masked out before the comparison; the other
// format flags do not matter.
bool StreamIsHex(const CMachine& m) { return (m.m_log.flags() & std::ios::basefield) == std::ios::hex; }

// Writes the files a case needs and returns the path to open.
using Prepare = std::function<std::string()>;

// The cart is captured by value because the builders in the case table are temporaries, gone by
// the time a test calls the lambda.
Prepare Image(const CartBuilder& cart) {
    return [cart] {
        cart.WriteTo("cart.gb");
        return std::string("cart.gb");
    };
}

// The edit works on the finished bytes and nothing is recomputed after it. Flipping a bit at 0x14E
// therefore leaves a stored checksum that no longer matches the image.
Prepare EditedImage(const CartBuilder& cart, std::function<void(std::vector<u8>&)> edit) {
    return [cart, edit] {
        std::vector<u8> image = cart.Build();
        edit(image);
        test::WriteBinaryFile("cart.gb", image);
        return std::string("cart.gb");
    };
}

struct LogCase {
    const char* name;
    Prepare prepare;
    int result;
    std::string whileAlive;  // in the file after LoadAndRun: all up to the last newline's message
    // Differs from whileAlive in the short-bank case, where "READ FAILED" shows up only now, and
    // in the battery cases, which gain the line about cart.sav.
    std::string afterDestroy;
    // True in the rows that get as far as the manufacturer ID: printing it switches the stream to
    // hex, and it stays so. Loads refused earlier leave it decimal.
    bool hexAfterLoad;
};
// Its name in test output (gtest prints the bytes of a structure otherwise).
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class LoaderLog : public testing::TestWithParam<LogCase> {
protected:
    ScratchDir m_dir;
};

// The run flag is cleared first, so a successful load runs nothing.
TEST_P(LoaderLog, ExactTextAndFlushes) {
    const LogCase& c = GetParam();
    const std::string path = c.prepare();
    CScreenWnd screen;
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    // Held by pointer so that the test can destroy it midway and read the log once more. The
    // screen is declared first and so outlives it.
    auto machine = std::make_unique<CMachine>(&screen, path.c_str());
    EXPECT_EQ(Log(), "");  // truncated at construction
    EXPECT_FALSE(StreamIsHex(*machine));
    machine->m_running = 0;

    EXPECT_EQ(machine->LoadAndRun(), c.result);
    EXPECT_EQ(Log(), c.whileAlive);
    EXPECT_EQ(StreamIsHex(*machine), c.hexAfterLoad);

    machine.reset();
    EXPECT_EQ(Log(), c.afterDestroy);
}

const std::string kHeader = "Opening Cart.cartname is [cart.gb]\n";
const std::string kRunning = "RUNNING ROM CODE...\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderLog,
    testing::Values(
        LogCase{"KnownPublisher", Image(CartBuilder().Publisher(0x3301)), 1,
                kHeader + "  Manufacturer ID: 3301\n[Nintendo]\n" + kRunning,
                kHeader + "  Manufacturer ID: 3301\n[Nintendo]\n" + kRunning, true},
        LogCase{"PublisherInLowerCaseHex", Image(CartBuilder().Publisher(0xAF01)), 1,
                kHeader + "  Manufacturer ID: af01\n[Namcot?]\n" + kRunning,
                kHeader + "  Manufacturer ID: af01\n[Namcot?]\n" + kRunning, true},
        LogCase{"UnknownPublisherHasNoNameLine", Image(CartBuilder().Publisher(0x00AB)), 1,
                kHeader + "  Manufacturer ID: ab\n" + kRunning, kHeader + "  Manufacturer ID: ab\n" + kRunning, true},
        LogCase{"PublisherZero", Image(CartBuilder()), 1, kHeader + "  Manufacturer ID: 0\n" + kRunning,
                kHeader + "  Manufacturer ID: 0\n" + kRunning, true},
        LogCase{"UnknownRomType", Image(CartBuilder().Type(4)), 0,
                kHeader + "Error loading cartridge\nUnknown ROM type\n",
                kHeader + "Error loading cartridge\nUnknown ROM type\n", false},
        LogCase{"InvalidRomWinsOverType", EditedImage(CartBuilder().Type(4), [](std::vector<u8>& i) { i[0x100] = 1; }),
                0, kHeader + "Error loading cartridge\nInvalid cartridge ROM\n",
                kHeader + "Error loading cartridge\nInvalid cartridge ROM\n", false},
        LogCase{"ShortLaterBank", EditedImage(CartBuilder(), [](std::vector<u8>& i) { i.pop_back(); }), 0,
                kHeader + "  Manufacturer ID: 0\n", kHeader + "  Manufacturer ID: 0\nREAD FAILED", true},
        LogCase{"WrongChecksumHighByte", EditedImage(CartBuilder(), [](std::vector<u8>& i) { i[0x14E] ^= 0x01; }), 0,
                kHeader + "  Manufacturer ID: 0\n\nError loading cartridge: Checksum is wrong",
                kHeader + "  Manufacturer ID: 0\n\nError loading cartridge: Checksum is wrong", true},
        LogCase{"OpenFailsNotADirectory",
                [] {
                    CartBuilder().WriteTo("cart.gb");
                    return std::string("cart.gb/x");
                },
                0, "Opening Cart.cartname is [cart.gb/x]\n20\nOpen FAILED\n",
                "Opening Cart.cartname is [cart.gb/x]\n20\nOpen FAILED\n", false},
        LogCase{"OpenFailsMissing", [] { return std::string("missing.gb"); }, 0,
                "Opening Cart.cartname is [missing.gb]\n2\nOpen FAILED\n",
                "Opening Cart.cartname is [missing.gb]\n2\nOpen FAILED\n", false},
        LogCase{"BatteryWithoutSaveFile", Image(CartBuilder().Type(3).RamSizeCode(1)), 1,
                kHeader + "  Manufacturer ID: 0\nOpening cart.sav...FAILED" + kRunning,
                kHeader + "  Manufacturer ID: 0\nOpening cart.sav...FAILED" + kRunning + "\nOpeningcart.sav", true},
        LogCase{"BatteryWithSaveFile",
                [] {
                    test::WriteBinaryFile("cart.sav", std::vector<u8>(8192, 0x42));
                    return Image(CartBuilder().Type(6).RamSizeCode(1))();
                },
                1, kHeader + "  Manufacturer ID: 0\nOpening cart.sav...OK" + kRunning,
                kHeader + "  Manufacturer ID: 0\nOpening cart.sav...OK" + kRunning + "\nOpeningcart.sav", true}),
    [](const testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

TEST(DiagLog, ShortBankZeroLogsADecimalErrorNumber) {
    ScratchDir dir;
    test::WriteBinaryFile("short.gb", std::vector<u8>(100, 0));
    CScreenWnd screen;
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    auto machine = std::make_unique<CMachine>(&screen, "short.gb");
    EXPECT_EQ(machine->LoadAndRun(), 0);
    // A short file is no error of the file layer: 0, in the file at once.
    const std::string expected = "Opening Cart.cartname is [short.gb]\n0\nRead FAILED\n";
    EXPECT_EQ(Log(), expected);
    machine.reset();
    EXPECT_EQ(Log(), expected);
}

// ---- Reports of opcodes without an instruction ----

struct ReportCase {
    u16 address;
    u8 opcode;
    // The address as logged: lower-case hex with no prefix and no leading zeros, so 0x0005 becomes
    // "5".
    const char* text;
};
// Its name in test output (gtest prints the bytes of a structure otherwise).
void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << "opcode " << static_cast<int>(c.opcode) << " at " << c.address;
}

class UnrecognizedReport : public testing::TestWithParam<ReportCase> {
protected:
    ScratchDir m_dir;
};

TEST_P(UnrecognizedReport, LogsTheOpcodeAddressInHexAndGoesOn) {
    const ReportCase& c = GetParam();
    CartBuilder cart;
    cart.At(0x0005).Byte(0x10).At(0x0150).Byte(0xD3);
    LoadedMachine loaded(cart);
    ASSERT_TRUE(loaded.Loaded());
    // Addresses below 0x8000 belong to the ROM and got their opcodes from the cart above; the
    // others are poked in after loading. The assertion below confirms both routes.
    if (c.address >= 0x8000) loaded.Mem(c.address) = c.opcode;
    ASSERT_EQ(loaded.Mem(c.address), c.opcode);
    const std::string before = Log();
    // Copied after the poke, so any difference found at the end comes from the step alone.
    const std::vector<u8> memory(loaded.M().m_pMem, loaded.M().m_pMem + 65536);
    g_regs.PC = c.address;
    g_regs.AF.w = 0x1234;
    g_regs.SP = 0xD000;

    loaded.Step();

    EXPECT_EQ(Log(), before + "Unrecognized instruction at PC=" + c.text + "\n");  // the line end flushed it
    // The sum is an int, so the cast is needed for the last case: 0xFFFF + 1 is 0x10000, which
    // must wrap to 0 as PC does.
    EXPECT_EQ(g_regs.PC, static_cast<u16>(c.address + 1));
    EXPECT_EQ(g_regs.AF.w, 0x1234);
    EXPECT_EQ(g_regs.SP, 0xD000);
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), loaded.M().m_pMem));
}

INSTANTIATE_TEST_SUITE_P(Addresses, UnrecognizedReport,
                         testing::Values(ReportCase{0x0150, 0xD3, "150"}, ReportCase{0x0005, 0x10, "5"},
                                         ReportCase{0x8ABC, 0xEB, "8abc"}, ReportCase{0xC123, 0xFC, "c123"},
                                         ReportCase{0xFFFF, 0xDD, "ffff"}));

TEST(DiagLog, RunMessageThenReportsEachOnTheirOwnLine) {
    ScratchDir dir;
    CartBuilder cart;
    cart.Bytes({0xD3, 0x10, 0x3C});  // two opcodes without an instruction, then INC A
    LoadedMachine loaded(cart);
    ASSERT_TRUE(loaded.Loaded());
    g_regs.AF.w = 0x4100;
    loaded.Steps(5);  // NOP; JP 0x0150; the three above
    // A went from 0x41 to 0x42, so INC A ran after both reports. The shift drops the flags, which
    // INC A changes as well.
    EXPECT_EQ(g_regs.AF.w >> 8, 0x42);
    EXPECT_EQ(g_regs.PC, 0x0153);
    EXPECT_EQ(Log(), kHeader + "  Manufacturer ID: 0\n" + kRunning +
                         "Unrecognized instruction at PC=150\nUnrecognized instruction at PC=151\n");
}

// A program stuck on such an opcode logs its first 1000 reports, then one line that says
// so, then nothing more of them; a new machine starts counting again.
TEST(DiagLog, ReportsStopAfter1000) {
    ScratchDir dir;
    CartBuilder cart;
    cart.Label("again").Bytes({0xD3, 0xDB}).Jr(0x18, "again");  // two reports a round
    const std::string report = "Unrecognized instruction at PC=";
    const std::string capped = "Unrecognized instructions after the first 1000 are not logged\n";
    // The second round finds exactly 1000 reports again only if both the log and the count started
    // afresh.
    for (int machine = 0; machine < 2; ++machine) {
        SCOPED_TRACE(machine);
        LoadedMachine loaded(cart);
        ASSERT_TRUE(loaded.Loaded());
        // 2102 steps in all: each round of the loop takes three and logs two reports, so 700
        // rounds go 400 past the limit.
        loaded.Steps(2 + 3 * 700);  // NOP; JP 0x0150; 1400 reports
        const std::string log = Log();
        std::size_t reports = 0;
        // The closing line is not counted, because it says "instructions after" where the searched
        // text has "instruction at".
        for (std::size_t at = log.find(report); at != std::string::npos; at = log.find(report, at + 1)) ++reports;
        EXPECT_EQ(reports, 1000u);
        const std::size_t cap = log.find(capped);
        ASSERT_NE(cap, std::string::npos);
        const std::string last = report + "151\n";  // the 1000th report, of the opcode at 0x0151
        // Keeps the unsigned subtraction below from wrapping when the line is found too near the
        // start.
        ASSERT_GE(cap, last.size());
        EXPECT_EQ(log.substr(cap - last.size(), last.size()), last);
        // The closing line ends the file, so the 400 further reports left no trace.
        EXPECT_EQ(cap + capped.size(), log.size());
    }
}

// ---- A new machine, a new log ----

TEST(DiagLog, SecondMachineReplacesTheLogAndStartsDecimal) {
    ScratchDir dir;
    CartBuilder cart;
    cart.Publisher(0x3301).Bytes({0xD3});
    auto first = std::make_unique<LoadedMachine>(cart);
    ASSERT_TRUE(first->Loaded());
    first->Steps(3);  // NOP; JP 0x0150; 0xD3
    // Without this the decimal check at the end would prove little: the first log must really have
    // been left in hex.
    ASSERT_TRUE(StreamIsHex(first->M()));
    first.reset();
    ASSERT_NE(Log().find("PC=150\n"), std::string::npos);

    CScreenWnd screen;
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    // Relies on the cart.gb left behind by the first machine; if it were missing, the error would
    // be 2, which reads the same in both bases.
    auto second = std::make_unique<CMachine>(&screen, "cart.gb/x");  // fails with ENOTDIR, 20
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(second->LoadAndRun(), 0);
    second.reset();
    EXPECT_EQ(Log(), "Opening Cart.cartname is [cart.gb/x]\n20\nOpen FAILED\n");
}

}  // namespace
