// Bad input of every kind: truncated, oversized, random and mutated cartridge images,
// every value of every header byte, random programs that run, battery files and start-up
// images of any length. None may crash, overrun a buffer or hang. An image is either
// rejected, the log ending with the loader's reason for exactly the fault the image has,
// or it runs, and then the machine's invariants hold when it stops.
//
// Everything runs in this process, one machine after the other on the test thread: a
// screen view stops each machine after a frame or two, and a watchdog stops the ones that
// never present a frame. The inputs come from fixed seeds, so every run sees the same.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace {

using test::CartBuilder;
using test::ReadBinaryFile;
using test::ReadTextFile;
using test::ScratchDir;
using test::WriteBinaryFile;

using Image = std::vector<u8>;
constexpr std::size_t kBank = 16384;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 10;
#else
constexpr int kSlowdown = 1;
#endif

// splitmix64: reproducible on every platform and library.
class Random {
public:
    explicit Random(u64 seed) : m_state(seed) {}
    u64 Next() {
        u64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    u32 Below(u32 n) { return static_cast<u32>(Next() % n); }
    u8 Byte() { return static_cast<u8>(Next()); }
    Image Bytes(std::size_t n) {
        Image bytes(n);
        for (u8& b : bytes) b = Byte();
        return bytes;
    }

private:
    u64 m_state;
};

// ---- What the loader must make of an image ----

constexpr const char* kAnyReason = "*";  // refused for a reason of the implementer's choosing, or run

// The last log line of a rejected image, "" for an image that must run.
std::string ExpectedRejection(const Image& image) {
    if (image.size() < kBank) return "Read FAILED";
    const u8 type = image[0x147];
    const char* reason = nullptr;
    if (type == 4 || type > 6) reason = "Unknown ROM type";
    if (image[0x100] != 0x00 || image[0x101] != 0xC3) reason = "Invalid cartridge ROM";
    if (reason) return reason;
    // ROM size codes from 8 and RAM size codes from 5 need more banks than the tables hold.
    if (image[0x148] > 7 || image[0x149] > 4) return kAnyReason;
    const std::size_t banks = 2u << image[0x148];
    if (image.size() < banks * kBank) return "READ FAILED";
    u32 sum = 0;
    for (std::size_t i = 0; i < banks * kBank; ++i)
        if (i != 0x14E && i != 0x14F) sum += image[i];
    if ((sum & 0xFFFF) != static_cast<u32>(image[0x14E] << 8 | image[0x14F]))
        return "Error loading cartridge: Checksum is wrong";
    return "";
}

// "Unrecognized instruction at PC=" and the address in lower-case hexadecimal.
bool IsReport(const std::string& line) {
    const std::string head = "Unrecognized instruction at PC=";
    if (line.rfind(head, 0) != 0) return false;
    const std::string address = line.substr(head.size());
    return !address.empty() && address.size() <= 4 && std::all_of(address.begin(), address.end(), [](char c) {
        return std::isdigit(c) || (c >= 'a' && c <= 'f');
    });
}

// Said once, in place of the 1001st report and all after it.
const std::string kReportsCapped = "Unrecognized instructions after the first 1000 are not logged";

std::string LastLine(const std::string& text) {
    std::istringstream lines(text);
    std::string line, last;
    while (std::getline(lines, line))
        if (!line.empty()) last = line;
    return last;
}

// ---- Running machines ----

// Stops the machine it watches after a few presented frames.
class StopAfterFrames : public IScreenView {
public:
    void PlaceScreen(int, int, int, int) override {}
    void RequestRepaint() override {}
    void FramePresented() override {
        if (++m_count >= m_limit) m_machine->m_running = 0;
    }
    CMachine* m_machine = nullptr;
    int m_limit = 1;
    int m_count = 0;
};

// Stops a machine that runs longer than its budget; aborts the program, naming the case,
// when a machine does not stop once asked to.
class Watchdog {
public:
    Watchdog() : m_thread([this] { Loop(); }) {}
    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void Arm(CMachine* machine, std::chrono::milliseconds budget, const std::string& name) {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_machine = machine;
        m_name = name;
        m_deadline = std::chrono::steady_clock::now() + budget;
        m_fired = false;
        m_wake.notify_all();
    }
    // True when the watchdog had to stop the machine.
    bool Disarm() {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_machine = nullptr;
        return m_fired;
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_quit) {
            if (!m_machine) {
                m_wake.wait(lock);
                continue;
            }
            m_wake.wait_until(lock, m_deadline);
            if (!m_machine || std::chrono::steady_clock::now() < m_deadline) continue;
            if (m_fired) {
                std::fprintf(stderr, "machine for %s did not stop when asked\n", m_name.c_str());
                std::abort();
            }
            m_machine->m_running = 0;
            m_fired = true;
            m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10 * kSlowdown);
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    CMachine* m_machine = nullptr;
    std::string m_name;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_fired = false;
    bool m_quit = false;
    std::thread m_thread;
};

struct Outcome {
    bool ran = false;
    bool stoppedByWatchdog = false;
    std::string log;
};

class BadInput : public ::testing::Test {
protected:
    BadInput() { m_screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1); }

    // Runs one image as the file "cart.gb" in a fresh machine, stopped after `frames`
    // presented frames, and checks the outcome against what the image deserves. With
    // keepSave the battery file is left as it is; afterRun looks at the stopped machine.
    Outcome Run(const Image& image, const std::string& name, int frames = 1, bool keepSave = false,
                const std::function<void(CMachine&)>& afterRun = {}) {
        SCOPED_TRACE(name);
        if (!keepSave) std::filesystem::remove_all("cart.sav");
        WriteBinaryFile("cart.gb", image);
        g_frameSkipCountdown = 0;
        Outcome outcome;
        {
            CMachine machine(&m_screen, "cart.gb");
            machine.m_refreshRate = m_random.Below(3);
            StopAfterFrames view;
            view.m_machine = &machine;
            view.m_limit = frames;
            m_screen.AttachView(&view);
            m_watchdog.Arm(&machine, std::chrono::milliseconds(100 * kSlowdown), name);
            outcome.ran = machine.LoadAndRun() == 1;
            outcome.stoppedByWatchdog = m_watchdog.Disarm();
            m_screen.AttachView(nullptr);
            m_stoppedByWatchdog += outcome.stoppedByWatchdog;
            ++m_runs;
            if (outcome.ran) {
                ++m_ran;
                CheckInvariants(machine, image, !outcome.stoppedByWatchdog);
                if (afterRun) afterRun(machine);
            }
        }
        CheckScreen();
        outcome.log = ReadTextFile("debugout.txt");
        CheckLog(outcome, image);
        return outcome;
    }

    // What holds whenever a machine stops, whatever its program did.
    void CheckInvariants(CMachine& m, const Image& image, bool passedVblank) {
        const u8* mem = m.m_pMem;
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + kBank, mem)) << "ROM bank 0 was written";
        const u8* bank = m.m_romBanks[m.m_romBank];
        if (bank) {
            EXPECT_TRUE(std::equal(bank, bank + kBank, mem + 0x4000))
                << "the ROM window is not bank " << int{m.m_romBank};
            if (m.m_romBank > 0) {
                EXPECT_TRUE(std::equal(bank, bank + kBank, image.begin() + m.m_romBank * kBank))
                    << "a ROM block changed";
            }
        } else {
            EXPECT_TRUE(std::all_of(mem + 0x4000, mem + 0x8000, [](u8 b) { return b == 0xFF; }));
        }
        EXPECT_LE(mem[io::LY], 153);
        EXPECT_EQ(mem[io::IE] & 0xE0, 0xE0);
        EXPECT_EQ(mem[io::TAC] & 0xF8, 0xF8);
        if (passedVblank) {
            EXPECT_EQ(mem[io::P1] & 0xC0, 0xC0) << "P1 is rebuilt at every LY 144";
        }
        EXPECT_EQ(m.m_pFrame, m_screen.m_pBits);
    }

    // The frame buffer sits inside the screen object: a renderer that wrote past it would
    // have changed the fields that follow.
    void CheckScreen() {
        EXPECT_EQ(m_screen.m_width, kScreenWidth);
        EXPECT_EQ(m_screen.m_height, kScreenHeight);
        EXPECT_EQ(m_screen.m_direction, -1);
        EXPECT_EQ(m_screen.m_magnification, 1u);
        EXPECT_EQ(m_screen.m_bitmap.m_width, kScreenWidth);
        EXPECT_EQ(m_screen.m_bitmap.m_height, kScreenHeight);
    }

    void CheckLog(const Outcome& outcome, const Image& image) {
        const std::string& log = outcome.log;
        EXPECT_EQ(log.rfind("Opening Cart.cartname is [cart.gb]\n", 0), 0u) << log.substr(0, 200);
        const std::string expected = ExpectedRejection(image);
        if (expected == kAnyReason) {
            if (!outcome.ran) {
                EXPECT_FALSE(LastLine(log).empty());
            }
            return;
        }
        EXPECT_EQ(outcome.ran, expected.empty()) << "expected " << (expected.empty() ? "a run" : expected);
        if (!outcome.ran) {
            EXPECT_EQ(LastLine(log), expected);
            return;
        }
        const std::size_t running = log.find("RUNNING ROM CODE...\n");
        ASSERT_NE(running, std::string::npos);
        // After the start: only reports of opcodes without an instruction, and the store of
        // battery RAM at the end.
        std::istringstream lines(log.substr(running + 20));
        std::string line;
        while (std::getline(lines, line))
            if (!line.empty()) {
                EXPECT_TRUE(IsReport(line) || line == kReportsCapped || line == "Openingcart.sav" ||
                            line == "Openingcart.savFAILED")
                    << "log line: " << line;
            }
    }

    void TearDown() override {
        std::printf("[ fuzz     ] %d images, %d ran, %d stopped by the watchdog\n", m_runs, m_ran, m_stoppedByWatchdog);
    }

    ScratchDir m_dir;
    CScreenWnd m_screen;
    Watchdog m_watchdog;
    Random m_random{0xB215C1E7};
    int m_runs = 0, m_ran = 0, m_stoppedByWatchdog = 0;
};

// ---- Images to start from ----

// A program that keeps the machine busy everywhere: interrupts of every kind on, the
// timer fast, the display with window and sprites, and a loop whose HL store walks the
// whole address space (ROM bank selects, video RAM, I/O registers, DMA, IE) with values
// that change every time.
CartBuilder BusyCart(u8 type = 1, u8 romCode = 1, u8 ramCode = 1) {
    CartBuilder cart;
    cart.Type(type).RomSizeCode(romCode).RamSizeCode(ramCode);
    for (u16 vector : {0x40, 0x48, 0x50, 0x58, 0x60}) cart.At(vector).Bytes({0x3C, 0xD9});  // INC A; RETI
    cart.At(0x0150).Bytes({
        0x3E, 0x1F, 0xE0, 0xFF,  // IE: every interrupt
        0x3E, 0x05, 0xE0, 0x07,  // TAC: fast timer
        0x3E, 0x78, 0xE0, 0x41,  // STAT: every select bit
        0x3E, 0xF7, 0xE0, 0x40,  // LCDC: everything on, 16-row sprites
        0x3E, 0x80, 0xE0, 0x02,  // SC: start a transfer
        0x21, 0x00, 0x20,        // HL = 0x2000
        0xFB,                    // EI
    });
    cart.Label("loop").Bytes({
        0x3C,        // INC A
        0xE0, 0x43,  // SCX
        0x77,        // LD (HL),A
        0x23,        // INC HL
        0x86,        // ADD A,(HL)
        0xCB, 0x16,  // RL (HL)
    });
    cart.Jr(0x18, "loop");
    for (int bank = 1; bank < (2 << romCode); ++bank) cart.At(0x4000, bank).Bytes({static_cast<u8>(bank), 0x76, 0xC9});
    return cart;
}

// A valid header around random bytes: program, other banks, everything.
Image RandomProgram(Random& random) {
    static const u8 types[] = {0, 1, 2, 3, 5, 6};
    const u8 romCode = static_cast<u8>(random.Below(3));
    Image image = random.Bytes(kBank * (2u << romCode));
    image[0x100] = 0x00;
    image[0x101] = 0xC3;
    image[0x102] = 0x50;
    image[0x103] = 0x01;
    image[0x147] = types[random.Below(6)];
    image[0x148] = romCode;
    image[0x149] = static_cast<u8>(random.Below(5));
    // Some programs start by setting I/O registers and banks to random values.
    if (random.Below(3) == 0) {
        std::size_t at = 0x150;
        for (int i = 0; i < 24; ++i) {
            const u8 reg = random.Below(4) ? static_cast<u8>(0x40 + random.Below(12)) : random.Byte();
            for (u8 b : {u8{0x3E}, random.Byte(), u8{0xE0}, reg}) image[at++] = b;
            if (random.Below(4) == 0)
                for (u8 b : {u8{0x3E}, random.Byte(), u8{0xEA}, u8{0x00}, static_cast<u8>(0x20 + random.Below(0x40))})
                    image[at++] = b;
        }
    }
    test::FixChecksum(image);
    return image;
}

// ---- Images ----

TEST_F(BadInput, TruncatedAndOversizedImages) {
    Random random(1);
    const Image base = BusyCart(1, 2).Build();  // 8 banks
    std::vector<std::size_t> lengths = {0,     1,         0x100,     0x14F,     kBank - 1,
                                        kBank, kBank + 1, 2 * kBank, 7 * kBank, 8 * kBank - 1};
    for (int i = 0; i < 150; ++i) lengths.push_back(random.Below(static_cast<u32>(base.size())));
    for (std::size_t length : lengths)
        Run(Image(base.begin(), base.begin() + static_cast<long>(length)), "truncated to " + std::to_string(length));

    // Bytes past the declared banks are never read: the images run.
    for (int i = 0; i < 100; ++i) {
        Image image = base;
        const Image tail = random.Bytes(1 + random.Below(i < 90 ? 3000 : 3 * kBank));
        image.insert(image.end(), tail.begin(), tail.end());
        const Outcome outcome = Run(image, "oversized by " + std::to_string(tail.size()), 2);
        EXPECT_TRUE(outcome.ran);
    }

    // Not a file: a directory where the image should be.
    std::filesystem::remove("cart.gb");
    std::filesystem::create_directory("cart.gb");
    {
        CMachine machine(&m_screen, "cart.gb");
        EXPECT_EQ(machine.LoadAndRun(), 0);
    }
    EXPECT_EQ(LastLine(ReadTextFile("debugout.txt")), "Not a regular file");
    std::filesystem::remove("cart.gb");
}

TEST_F(BadInput, RandomBytes) {
    Random random(2);
    for (int i = 0; i < 400; ++i) {
        const std::size_t length = random.Below(4) == 0 ? random.Below(kBank) : random.Below(5 * kBank);
        Image image = random.Bytes(length);
        // Most of them get past the entry check, many past the type check too.
        if (image.size() > 0x150 && random.Below(4) != 0) {
            image[0x100] = 0x00;
            image[0x101] = 0xC3;
            if (random.Below(2)) image[0x147] = static_cast<u8>(random.Below(7));
            if (random.Below(2)) image[0x148] = static_cast<u8>(random.Below(3));
        }
        Run(image, "random bytes #" + std::to_string(i));
    }
}

TEST_F(BadInput, EveryValueOfEveryHeaderByte) {
    const Image base = BusyCart(3, 0, 1).Build();  // battery, 2 ROM banks, 2 RAM banks
    // Each value with the checksum made right again, so that the loader gets as far as the
    // byte lets it.
    for (u16 offset : {0x100, 0x101, 0x102, 0x103, 0x147, 0x148, 0x149, 0x14A, 0x14B, 0x14D}) {
        for (int value = 0; value < 256; ++value) {
            Image image = base;
            image[offset] = static_cast<u8>(value);
            test::FixChecksum(image);
            Run(image, "header byte " + std::to_string(offset) + " = " + std::to_string(value));
        }
    }
    // The checksum bytes themselves: only the right value loads.
    for (u16 offset : {0x14E, 0x14F}) {
        for (int value = 0; value < 256; ++value) {
            Image image = base;
            image[offset] = static_cast<u8>(value);
            const Outcome outcome =
                Run(image, "checksum byte " + std::to_string(offset) + " = " + std::to_string(value));
            EXPECT_EQ(outcome.ran, value == base[offset]);
        }
    }
}

TEST_F(BadInput, MutatedValidImages) {
    Random random(3);
    const Image bases[] = {BusyCart(1, 1, 0).Build(), BusyCart(3, 2, 2).Build(), BusyCart(6, 0, 1).Build(),
                           RandomProgram(random)};
    for (int i = 0; i < 600; ++i) {
        Image image = bases[i % 4];
        const int changes = 1 + static_cast<int>(random.Below(20));
        for (int k = 0; k < changes; ++k) {
            const u32 where = random.Below(4);
            std::size_t at;
            if (where == 0)
                at = 0x100 + random.Below(0x50);  // header
            else if (where == 1)
                at = 0x150 + random.Below(0x40);  // the start of the program
            else
                at = random.Below(static_cast<u32>(image.size()));
            image[at] = random.Byte();
        }
        if (random.Below(2)) test::FixChecksum(image);
        Run(image, "mutated image #" + std::to_string(i), 2);
    }
}

TEST_F(BadInput, RandomProgramsRun) {
    Random random(4);
    for (int i = 0; i < 700; ++i) {
        const Image image = RandomProgram(random);
        Run(image, "random program #" + std::to_string(i), 2);
    }
}

// ---- Files beside the image ----

TEST_F(BadInput, BatteryFilesOfAnyLength) {
    Random random(5);
    const std::size_t kRam = 8192;
    const std::vector<std::size_t> lengths = {
        0,     1,          kRam - 1,       kRam,    kRam + 1, 2 * kRam - 1, 2 * kRam, 2 * kRam + 1,
        65543, 128 * kRam, 128 * kRam + 1, 3u << 20};
    for (u8 type : {3, 6}) {
        for (u8 ramCode = 1; ramCode <= 4; ++ramCode) {
            const std::size_t banks = (1u << (2 * ramCode)) >> 1;
            // Spins without touching RAM: what it stores is what it loaded.
            CartBuilder cart;
            cart.Type(type).RamSizeCode(ramCode);
            cart.At(0x150).Label("spin").Jr(0x18, "spin");
            const Image image = cart.Build();
            for (std::size_t length : lengths) {
                const std::string name = "type " + std::to_string(type) + ", RAM code " + std::to_string(ramCode) +
                                         ", battery file of " + std::to_string(length) + " bytes";
                SCOPED_TRACE(name);
                const Image file = random.Bytes(length);
                WriteBinaryFile("cart.sav", file);
                Image banksLoaded(banks * kRam, 0);
                std::copy(file.begin(), file.begin() + static_cast<long>(std::min(file.size(), banksLoaded.size())),
                          banksLoaded.begin());
                const Outcome outcome = Run(image, name, 1, true, [&](CMachine& m) {
                    EXPECT_TRUE(std::equal(banksLoaded.begin(), banksLoaded.begin() + kRam, m.m_pMem + 0xA000));
                    for (std::size_t b = 1; b < banks; ++b)
                        EXPECT_TRUE(std::equal(banksLoaded.begin() + static_cast<long>(b * kRam),
                                               banksLoaded.begin() + static_cast<long>((b + 1) * kRam),
                                               m.m_ramBanks[b]))
                            << "RAM bank " << b;
                });
                ASSERT_TRUE(outcome.ran);
                const std::string loaded = length >= kRam ? "Opening cart.sav...OK" : "Opening cart.sav...FAILED";
                EXPECT_NE(outcome.log.find(loaded + "RUNNING ROM CODE...\n"), std::string::npos) << outcome.log;
                EXPECT_EQ(ReadBinaryFile("cart.sav"), banksLoaded) << "stored again";
            }
        }
    }

    // A directory in place of the file: nothing loads, nothing can be stored, no harm done.
    std::filesystem::remove_all("cart.sav");
    std::filesystem::create_directory("cart.sav");
    CartBuilder cart;
    cart.Type(3).RamSizeCode(1);
    const Outcome outcome = Run(cart.Build(), "battery file is a directory", 1, true);
    EXPECT_TRUE(outcome.ran);
    EXPECT_NE(outcome.log.find("Opening cart.sav...FAILED"), std::string::npos);
    EXPECT_NE(outcome.log.find("Openingcart.savFAILED"), std::string::npos) << outcome.log;
    EXPECT_TRUE(std::filesystem::is_directory("cart.sav"));
    std::filesystem::remove_all("cart.sav");
}

// A paint target that reads every pixel's colour, as a window would.
class ColourReader : public CPaintTarget {
public:
    void DrawFrame(const u8* indices, const RgbQuad* colours, u32 width, u32 height, u32) override {
        sum = 0;
        for (u32 i = 0; i < width * height; ++i) sum += colours[indices[i]].rgbGreen;
        frame.assign(indices, indices + width * height);
    }
    u64 sum = 0;
    std::vector<u8> frame;
};

TEST_F(BadInput, StartupImageOfAnyLength) {
    Random random(6);
    const Image cart = BusyCart().Build();
    for (std::size_t length :
         {std::size_t{0}, std::size_t{1}, std::size_t{10}, std::size_t{160}, std::size_t{kFrameBytes - 1},
          std::size_t{kFrameBytes}, std::size_t{kFrameBytes + 1}, std::size_t{100000}, std::size_t{5u << 20}}) {
        SCOPED_TRACE(::testing::Message() << "dmp.raw of " << length << " bytes");
        const Image file = random.Bytes(length);  // indices far beyond the 16 colours too
        WriteBinaryFile("dmp.raw", file);
        std::fill(m_screen.m_pBits, m_screen.m_pBits + kFrameBytes, 0x5C);
        m_screen.LoadStartupImage();
        Image expected(kFrameBytes, 0x5C);
        std::copy(file.begin(), file.begin() + static_cast<long>(std::min<std::size_t>(length, kFrameBytes)),
                  expected.begin());
        EXPECT_EQ(Image(m_screen.m_pBits, m_screen.m_pBits + kFrameBytes), expected);
        CheckScreen();

        // Painted as it is, with every index through the colour table; then a machine
        // draws over it.
        ColourReader reader;
        m_screen.Present(&reader);
        if (length > 0) {
            EXPECT_EQ(reader.frame, expected);
        }
        EXPECT_TRUE(Run(cart, "after the start-up image").ran);
    }

    // A directory, a FIFO (which would wait for a writer for ever) or a device in place of
    // the file: nothing is read.
    const std::vector<std::pair<const char*, std::function<void()>>> notFiles = {
        {"directory", [] { std::filesystem::create_directory("dmp.raw"); }},
        {"FIFO", [] { ASSERT_EQ(mkfifo("dmp.raw", 0644), 0); }},
        {"device", [] { std::filesystem::create_symlink("/dev/urandom", "dmp.raw"); }},
    };
    for (const auto& [what, make] : notFiles) {
        SCOPED_TRACE(what);
        std::filesystem::remove_all("dmp.raw");
        make();
        std::fill(m_screen.m_pBits, m_screen.m_pBits + kFrameBytes, 0x5C);
        m_screen.LoadStartupImage();
        EXPECT_TRUE(std::all_of(m_screen.m_pBits, m_screen.m_pBits + kFrameBytes, [](u8 b) { return b == 0x5C; }));
    }
}

}  // namespace
