// Writes the seed corpora of the fuzz targets, one file per seed, made by the project's
// cartridge builder:
//   brisklet-fuzz-seeds CARTRIDGE_FOLDER STATE_FOLDER
// Cartridges (tests/fuzz/fuzz_cartridge.cpp): most seeds are short, bank 0 up to the end of
// the program, with the flags that have the harness pad them and set their checksum:
// mutations then land in the header and the code. States (tests/fuzz/fuzz_state.cpp): the
// states of the state tests' cartridges at a few frames, most with the flag that has the
// harness write their checksum right, one as it is and one of version 1.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "session/machine_state.h"
#include "tests/session/state_carts.h"
#include "tools/cart_builder.h"
#include "video/screen_wnd.h"

namespace {

using test::CartBuilder;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kFixChecksum = 1, kPad = 2, kImageIsSave = 4;
constexpr std::uint16_t kNoSave = 0xFFFF;

struct Seed {
    const char* name;
    std::uint8_t flags;
    std::optional<Bytes> save;  // none: no battery file
    Bytes image;
};

// The image up to the builder's last byte of bank 0 (the harness pads the rest).
Bytes Trimmed(const CartBuilder& cart) {
    const Bytes image = cart.Build();
    return Bytes(image.begin(), image.begin() + cart.Here());
}

Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

CartBuilder Spin() {
    CartBuilder cart;
    cart.At(0x150).Label("spin").Jr(0x18, "spin");
    return cart;
}

// Display with window and sprites, every interrupt, the timer, DMA and stores all over the
// address space.
CartBuilder Busy() {
    CartBuilder cart;
    cart.Type(1).RomSizeCode(1).RamSizeCode(1);
    for (std::uint16_t vector : {0x40, 0x48, 0x50, 0x58, 0x60}) cart.At(vector).Bytes({0x3C, 0xD9});  // INC A; RETI
    cart.At(0x150).Bytes({
        0x3E, 0x1F, 0xE0, 0xFF,  // IE: every interrupt
        0x3E, 0x05, 0xE0, 0x07,  // TAC: fast timer
        0x3E, 0x78, 0xE0, 0x41,  // STAT: every select bit
        0x3E, 0xF7, 0xE0, 0x40,  // LCDC: everything on
        0x3E, 0xC0, 0xE0, 0x46,  // DMA from 0xC000
        0x21, 0x00, 0x20,        // HL = 0x2000
        0xFB,                    // EI
    });
    cart.Label("loop").Bytes({0x3C, 0xE0, 0x43, 0x77, 0x23, 0x86, 0xCB, 0x16});  // INC A; SCX; (HL); RL (HL)
    cart.Jr(0x18, "loop");
    return cart;
}

// A battery cartridge that walks its RAM banks, changing a byte in each.
CartBuilder BankWalker(std::uint8_t type, std::uint8_t ramCode) {
    CartBuilder cart;
    cart.Type(type).RamSizeCode(ramCode).RomSizeCode(2);
    cart.At(0x150).Bytes({0x06, 0x00});  // LD B,0
    cart.Label("bank").Bytes({
        0x78, 0xEA, 0x00, 0x40,  // LD A,B; LD (0x4000),A: RAM bank
        0xEA, 0x00, 0x20,        // LD (0x2000),A: ROM bank
        0xFA, 0x00, 0xA0,        // LD A,(0xA000)
        0x3C, 0xEA, 0x00, 0xA0,  // INC A; LD (0xA000),A
        0x04,                    // INC B
        0x76,                    // HALT
    });
    cart.Jr(0x18, "bank");
    return cart;
}

std::vector<Seed> Seeds() {
    CartBuilder unrecognized;
    unrecognized.At(0x150).Label("again").Bytes({0xD3, 0xED, 0x00}).Jr(0x18, "again");
    CartBuilder noFrames;  // writes LY so that a frame never ends
    noFrames.At(0x150).Label("again").Bytes({0xE0, 0x44}).Jr(0x18, "again");
    CartBuilder halts;
    halts.At(0x40).Bytes({0x04, 0xD9});  // INC B; RETI
    halts.At(0x150).Bytes({0x3E, 0x01, 0xE0, 0xFF, 0xFB}).Label("again").Bytes({0x76}).Jr(0x18, "again");
    const Bytes whole = Spin().Build();

    return {
        {"spin", kFixChecksum | kPad, std::nullopt, Trimmed(Spin())},
        {"whole-image", 0, std::nullopt, whole},
        {"short-image", 0, std::nullopt, Bytes(whole.begin(), whole.begin() + 0x200)},
        {"busy", kFixChecksum | kPad | (1 << 3), std::nullopt, Trimmed(Busy())},
        {"battery-mbc1", kFixChecksum | kPad, Pattern(4 * 8192), Trimmed(BankWalker(3, 2))},
        {"battery-old-form", kFixChecksum | kPad, Pattern(8192), Trimmed(BankWalker(3, 1))},
        {"battery-mbc2", kFixChecksum | kPad, Pattern(100), Trimmed(BankWalker(6, 1))},
        {"image-is-its-save", kFixChecksum | kPad | kImageIsSave, std::nullopt, Trimmed(BankWalker(3, 1))},
        {"unrecognized", kFixChecksum | kPad, std::nullopt, Trimmed(unrecognized)},
        {"no-frames", kFixChecksum | kPad, std::nullopt, Trimmed(noFrames)},
        {"halts", kFixChecksum | kPad, std::nullopt, Trimmed(halts)},
    };
}

bool WriteSeed(const std::string& path, const Bytes& input) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    if (file.flush()) return true;
    std::fprintf(stderr, "brisklet-fuzz-seeds: cannot write %s\n", path.c_str());
    return false;
}

constexpr std::uint8_t kReseal = 8;

// States of the cartridge that the state target's harness holds at `index`, taken at the
// end of frames 1 and 40 (refresh 1), each behind its flags byte.
std::vector<Bytes> StatesOf(const test::CartBuilder& cart, std::uint8_t index) {
    const std::string image = "seed" + std::to_string(index) + ".gb";
    cart.WriteTo(image);
    CScreenWnd screen;
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    CMachine machine(&screen, image.c_str());
    machine.m_running = 0;  // load and reset only
    std::vector<Bytes> states;
    if (machine.LoadAndRun() != 1) return states;
    machine.m_refreshRate = 1;
    int frame = 0;
    test::RunFrames(machine, 40, [&](CMachine& m) {
        if (++frame == 1 || frame == 40) {
            Bytes input = {static_cast<std::uint8_t>(index | kReseal | (1 << 4))};
            const Bytes state = SaveState(m);
            input.insert(input.end(), state.begin(), state.end());
            states.push_back(input);
        }
    });
    return states;
}

bool WriteStateSeeds(const std::string& folder) {
    const std::vector<test::StateCart> carts = test::StateCarts();
    for (std::size_t i = 0; i < carts.size(); ++i) {
        std::vector<Bytes> states = StatesOf(carts[i].cart, static_cast<std::uint8_t>(i));
        if (states.empty()) return false;
        for (std::size_t k = 0; k < states.size(); ++k)
            if (!WriteSeed(folder + "/state-" + std::to_string(i) + "-" + std::to_string(k), states[k])) return false;
        if (i != 0) continue;
        // The first cartridge's also as they are (their checksum checked) and as version 1.
        Bytes unsealed = states[0];
        unsealed[0] &= static_cast<std::uint8_t>(~kReseal);
        Bytes old(states[0].begin(), states[0].end() - 4);
        const std::size_t length = old.size() - 1;
        old[1 + 8] = 1;
        for (int b = 0; b < 4; ++b) old[1 + 12 + b] = static_cast<std::uint8_t>(length >> (8 * b));
        if (!WriteSeed(folder + "/state-as-it-is", unsealed) || !WriteSeed(folder + "/state-version-1", old))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: brisklet-fuzz-seeds CARTRIDGE_FOLDER STATE_FOLDER\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path cartridges = fs::absolute(argv[1]), states = fs::absolute(argv[2]);
    fs::create_directories(cartridges);
    fs::create_directories(states);
    for (const Seed& seed : Seeds()) {
        const std::uint16_t length = seed.save ? static_cast<std::uint16_t>(seed.save->size()) : kNoSave;
        Bytes input = {seed.flags, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
        if (seed.save) input.insert(input.end(), seed.save->begin(), seed.save->end());
        input.insert(input.end(), seed.image.begin(), seed.image.end());
        if (!WriteSeed(cartridges / seed.name, input)) return 1;
    }
    // The machines write their log and battery files in the current folder: one of their own.
    std::string work = (fs::temp_directory_path() / "brisklet-fuzz-seeds-XXXXXX").string();
    if (!mkdtemp(work.data())) return 1;
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    const bool written = WriteStateSeeds(states);
    fs::current_path(previous);
    fs::remove_all(work);
    return written ? 0 : 1;
}
