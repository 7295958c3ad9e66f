// Coverage-guided fuzz target (libFuzzer): one input is a cartridge image and a battery
// file, loaded through the real loader from files and run for a bounded number of
// instructions (tests/fuzz/fuzz_support.h), so that a program that never ends a frame cannot
// stall the fuzzer. After the machine is destroyed (which stores battery RAM) the image must
// be unchanged, no temporary file may be left, the log must stay small and a stored save
// must be whole.
//
// An input:
//   byte 0      flags: bit 0 the harness sets the global checksum right; bit 1 it pads the
//               image with 0xFF up to the size the header declares (at most kMaxPadBanks);
//               bit 2 the image is named cart.sav, so that it is its own battery file;
//               bits 3-4 the refresh rate
//   bytes 1-2   length of the battery file, little-endian; 0xFFFF: there is no battery file
//   then        the battery file, then the image (the rest of the input)
//
// scripts/fuzz.sh builds and runs it; tests/fuzz/make_fuzz_seeds.cpp makes its seeds.
// (tests/fuzz/fuzz_state.cpp does the same for machine states.)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/machine.h"
#include "tests/fuzz/fuzz_support.h"
#include "video/screen_wnd.h"

namespace {

namespace fs = std::filesystem;

constexpr u32 kFrameInstructions = 10010;
constexpr int kFrames = 3;
constexpr u64 kMaxInstructions = 4 * kFrameInstructions;
constexpr std::size_t kMaxPadBanks = 64;
constexpr std::size_t kBank = 16384;
// 1000 reports of unrecognized opcodes and the loader's lines fit many times over.
constexpr std::uintmax_t kMaxLogBytes = 100000;

enum Flags : u8 { kFixChecksum = 1, kPad = 2, kImageIsSave = 4 };

[[noreturn]] void Fault(const char* what) { fuzz::Fault("fuzz_cartridge", what); }

std::vector<u8> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::vector<u8> bytes(file ? static_cast<std::size_t>(file.tellg()) : 0);
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteFile(const std::string& path, const u8* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file.flush()) Fault("cannot write the input's files");
}

class Bounds : public IFrameObserver {
public:
    void RunStarting(CMachine& machine) override {
        fuzz::AllowInstructions(kMaxInstructions);
        fuzz::CountInstructions(machine);
    }
    void FrameEnded(CMachine& machine, bool) override {
        ++m_frames;
        if (m_frames >= kFrames) machine.m_running.store(0, std::memory_order_relaxed);
    }
    int m_frames = 0;
};

// ---- Preparing an input ----

void PadAndFix(std::vector<u8>& image, u8 flags) {
    if (image.size() < 0x150) return;
    const std::size_t declared = image[0x148] <= 7 ? kBank << (image[0x148] + 1) : 0;
    if ((flags & kPad) && image.size() < declared) image.resize(std::min(declared, kMaxPadBanks * kBank), 0xFF);
    if (flags & kFixChecksum) {
        const std::size_t end = std::min(image.size(), std::max(declared, kBank));
        u32 sum = 0u - image[0x14E] - image[0x14F];  // all but the checksum's own bytes
        for (std::size_t i = 0; i < end; ++i) sum += image[i];
        image[0x14E] = static_cast<u8>(sum >> 8);
        image[0x14F] = static_cast<u8>(sum);
    }
}

CScreenWnd* g_screen = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::WorkInAFolderOfItsOwn("fuzz_cartridge");
    g_screen = new CScreenWnd;
    g_screen->CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size < 3) return -1;  // not an input of this layout: not kept in the corpus
    const u8 flags = data[0];
    const std::size_t saveLength = data[1] | data[2] << 8;
    const bool hasSave = saveLength != 0xFFFF;
    if (hasSave && saveLength > size - 3) return -1;
    const u8* const save = data + 3;
    const u8* const imageStart = save + (hasSave ? saveLength : 0);
    std::vector<u8> image(imageStart, data + size);
    PadAndFix(image, flags);

    for (const fs::directory_entry& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    const std::string imageName = (flags & kImageIsSave) ? "cart.sav" : "cart.gb";
    WriteFile(imageName, image.data(), image.size());
    if (hasSave && imageName != "cart.sav") WriteFile("cart.sav", save, saveLength);

    i32 ramBanks = 0;
    bool stored = false;
    {
        CMachine machine(g_screen, imageName.c_str());
        machine.m_refreshRate.store((flags >> 3) & 3, std::memory_order_relaxed);
        Bounds bounds;
        machine.SetFrameObserver(&bounds);
        const bool ran = machine.LoadAndRun() == 1;
        if (ran && bounds.m_frames > 0 && fuzz::g_instructionsRun == 0)
            Fault("the run loop no longer dispatches through m_opFuncs: instructions are not bounded");
        ramBanks = machine.m_ramBankCount;
        stored = machine.m_savePath != nullptr;
    }

    if (ReadFile(imageName) != image) Fault("the cartridge image changed");
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename();
        if (name != "cart.gb" && name != "cart.sav" && name != "debugout.txt") Fault("a file was left behind");
    }
    if (fs::file_size("debugout.txt") > kMaxLogBytes) Fault("the log grew past its bound");
    const std::vector<u8> log = ReadFile("debugout.txt");
    const std::string tail = "\nOpeningcart.sav";
    const bool storeLogged = log.size() >= tail.size() && std::equal(tail.begin(), tail.end(), log.end() - tail.size());
    if (stored && storeLogged && fs::file_size("cart.sav") != static_cast<std::uintmax_t>(ramBanks) * 8192)
        Fault("a stored save does not hold every RAM bank");
    return 0;
}
