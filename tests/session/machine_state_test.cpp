// The state format in the library: SHA-1, the layout docs/state_format.md gives, a state
// put into a fresh machine of the same cartridge, every refusal (which must change
// nothing), states of any content, and the whole-file reads and writes states go through.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/safe_file.h"
#include "base/sha1.h"
#include "session/machine_state.h"
#include "tests/session/state_carts.h"
#include "tests/support/fifo_unblocker.h"
#include "tests/support/machine_fixture.h"

namespace {

using test::LoadedMachine;
using test::ReadBinaryFile;
using test::RunFrames;
using test::ScratchDir;
using test::WriteBinaryFile;

// ---- SHA-1 ----

TEST(Sha1, KnownDigestsWhateverThePiecesItIsFedIn) {
    const std::string million(1000000, 'a');
    // The lengths sit around SHA-1's 64-byte block. Padding adds one byte and an 8-byte length, so
    // the 56-byte text no longer fits in one block (56 + 1 + 8 = 65), and the 64-byte one fills a
    // block exactly and pads in a second.
    const struct {
        std::string text, digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(64, 'x'), "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},
        {million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        // The name is cut to 20 characters so that a failure doesn't print the million letters.
        SCOPED_TRACE(c.text.substr(0, 20));
        const u8* const data = reinterpret_cast<const u8*>(c.text.data());
        EXPECT_EQ(Sha1Hex(Sha1(data, c.text.size())), c.digest);
        // Pieces of 63, 64 and 65 bytes end just before, on and just after a block's edge, so the
        // bytes carried over between updates are put to use. For the empty text the loop makes no
        // Update call, and Finish alone has to give the digest.
        for (const std::size_t piece : {1u, 7u, 63u, 64u, 65u, 1000u}) {
            CSha1 sha;
            for (std::size_t at = 0; at < c.text.size(); at += piece)
                sha.Update(data + at, std::min(piece, c.text.size() - at));
            EXPECT_EQ(sha.Finish(), Sha1(data, c.text.size())) << "in pieces of " << piece;
        }
    }
}

// ---- Layout ----

u32 Little(const std::vector<u8>& bytes, std::size_t at, int width) {
    u32 value = 0;
    // Going from the last byte down leaves the first one lowest, whatever the host's byte order:
    // the bytes 34 12 with width 2 give 0x1234. The caller keeps at + width within the vector and
    // width at 4 or less.
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
}

// Offsets are written out as plain numbers instead of being taken from the library, so a field
// that moves by a byte fails here even if saving and loading still agree with each other.
TEST(MachineState, LayoutIsTheDocumentedOne) {
    ScratchDir dir;
    const struct {
        test::CartBuilder cart;
        u32 ramBanks;
    } carts[] = {{test::TimerCart(), 0}, {test::BatteryCart(), 8}, {test::PictureCart(), 0}};
    for (const auto& c : carts) {
        c.cart.WriteTo("cart.gb");
        LoadedMachine lm("cart.gb");
        ASSERT_TRUE(lm.Loaded());
        RunFrames(lm.M(), 9);
        CMachine& m = lm.M();
        const std::vector<u8> state = SaveState(m);
        // The parts in file order: header, fields, memory from 0x8000 up, frame buffer, RAM banks,
        // checksum. They start at 0, 40, 1158, 33926 and 56966, with the checksum last; without
        // RAM banks the size is 56970, with eight it is 122506.
        const std::size_t size = 40 + 1118 + 32768 + 23040 + 8192 * c.ramBanks + 4;
        ASSERT_EQ(state.size(), size);
        EXPECT_EQ(std::string(state.begin(), state.begin() + 8), "BRKSTATE");
        const std::vector<u8> image = ReadBinaryFile("cart.gb");
        // The hash is taken over the cartridge file as it lies on disk, so it can be compared with
        // what the loaded machine reports for itself.
        const Sha1Digest hash = Sha1(image.data(), image.size());
        EXPECT_TRUE(std::equal(hash.begin(), hash.end(), state.begin() + 16)) << "the image file's SHA-1";
        EXPECT_EQ(CartridgeHash(m), hash);

        // Offset, width, value: a sample of every part.
        const struct {
            // Signed values are compared as their 32-bit patterns. The usage counts are 256
            // entries of 4 bytes from 134, so the last one, at 1154, ends exactly where the memory
            // part begins at 1158.
            const char* field;
            std::size_t at;
            int width;
            u32 value;
        } fields[] = {
            {"version", 8, 4, kStateVersion},
            {"length", 12, 4, static_cast<u32>(size)},
            {"RAM banks", 36, 4, c.ramBanks},
            {"AF", 40, 2, g_regs.AF.w},
            {"HL", 46, 2, g_regs.HL.w},
            {"SP", 48, 2, g_regs.SP},
            {"PC", 50, 2, g_regs.PC},
            {"IFF", 52, 1, g_regs.IFF},
            {"timer countdown", 53, 4, static_cast<u32>(g_timerCountdown)},
            {"frame skip countdown", 57, 4, static_cast<u32>(g_frameSkipCountdown)},
            {"frame counter", 61, 4, static_cast<u32>(g_frameCounter)},
            {"joypad", 65, 1, m.m_joypad.load()},
            {"ROM bank", 67, 1, m.m_romBank},
            {"RAM bank", 68, 1, m.m_ramBank},
            {"line countdown", 70, 2, m.m_lineCountdown},
            {"timer period", 72, 4, m.m_timerPeriod},
            {"tile data", 76, 2, static_cast<u32>(m.m_pTileData - m.m_pMem)},
            {"window map", 80, 2, static_cast<u32>(m.m_pWinMap - m.m_pMem)},
            {"OBP1 colours", 106, 4, Little(std::vector<u8>(m.m_obp1Colours, m.m_obp1Colours + 4), 0, 4)},
            {"favourite order", 118, 4, Little(std::vector<u8>(m.m_shadeOrders[2], m.m_shadeOrders[2] + 4), 0, 4)},
            {"BGP code", 130, 4, m.m_bgpCode},
            {"BGP usage of code 0xFF", 134 + 4 * 255, 4, static_cast<u32>(m.m_bgpUsage[255])},
            {"0x8000", 1158, 4, Little(std::vector<u8>(m.m_pMem + 0x8000, m.m_pMem + 0x8004), 0, 4)},
            {"0xFFFC", 1158 + 0x7FFC, 4, Little(std::vector<u8>(m.m_pMem + 0xFFFC, m.m_pMem + 0x10000), 0, 4)},
            {"frame", 33926 + 160 * 50, 4, Little(std::vector<u8>(m.m_pFrame + 8000, m.m_pFrame + 8004), 0, 4)},
            {"CRC-32 of all before it", size - 4, 4,
             static_cast<u32>(crc32(0, state.data(), static_cast<uInt>(size - 4)))},
        };
        for (const auto& f : fields) EXPECT_EQ(Little(state, f.at, f.width), f.value) << f.field;
        // The banks follow each other without gaps from 56966, so bank 7 starts at 56966 + 57344 =
        // 114310. A cartridge without RAM skips this loop.
        for (u32 bank = 0; bank < c.ramBanks; ++bank)
            EXPECT_TRUE(std::equal(m.m_ramBanks[bank], m.m_ramBanks[bank] + 8192, state.begin() + 56966 + 8192 * bank))
                << "RAM bank " << bank;
    }
}

// ---- Round trip ----

u64 Fnv1a64(const u8* bytes, std::size_t size) {
    u64 hash = 0xCBF29CE484222325ull;
    // The XOR comes before the multiplication, as FNV-1a has it, and the product wraps modulo
    // 2^64. No bytes at all give the starting value.
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

// What is compared of a machine beyond its saved bytes. The state has no part for addresses below
// 0x8000, so the full address space is what shows whether the right ROM bank was mapped again
// after a load.
struct Everything {
    std::vector<u8> state, memory, frame, ram;
    u64 tileRows;
};

// SaveState also writes the registers and counters that are global to the process, so this has to
// be called while they still belong to the given machine, before another one is loaded or run.
Everything EverythingOf(const CMachine& m) {
    Everything e;
    e.state = SaveState(m);
    e.memory.assign(m.m_pMem, m.m_pMem + 0x10000);
    e.frame.assign(m.m_pFrame, m.m_pFrame + kFrameBytes);
    for (i32 bank = 0; bank < m.m_ramBankCount; ++bank)
        e.ram.insert(e.ram.end(), m.m_ramBanks[bank], m.m_ramBanks[bank] + kRamBankSize);
    e.tileRows = Fnv1a64(m.m_pTileRows, kTileRowTableBytes);
    return e;
}

// The vectors are compared inside EXPECT_TRUE so that a mismatch prints one short message and not
// thousands of bytes. The checks don't stop at the first failure, so the report shows which parts
// differ together.
void ExpectEqual(const Everything& got, const Everything& want) {
    EXPECT_TRUE(got.state == want.state) << "states differ";
    EXPECT_TRUE(got.memory == want.memory) << "address spaces differ";
    EXPECT_TRUE(got.frame == want.frame) << "frame buffers differ";
    EXPECT_TRUE(got.ram == want.ram) << "RAM banks differ";
    EXPECT_EQ(got.tileRows, want.tileRows) << "tile-row tables differ";
}

// States of ten frames in a row (banks, timer periods and palettes at ten different
// points, the favourite shade order chosen among them), each put into a machine fresh from
// its reset.
TEST(MachineState, PutIntoAFreshMachineEverythingIsAsItWasAndRunsOnTheSame) {
    for (const test::StateCart& c : test::StateCarts()) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        c.cart.WriteTo("cart.gb");
        // Set before the machine is loaded, because these counters outlive a machine and would
        // otherwise carry over from the cartridge or test that ran before.
        g_timerCountdown = g_frameSkipCountdown = 1;  // as in a fresh process: the 100th
        g_frameCounter = 0;                           // shown frame comes among the ten
        LoadedMachine first("cart.gb");
        first.M().m_refreshRate = 0;
        RunFrames(first.M(), 95);
        std::vector<Everything> taken;
        // After 95 frames, the observer copies the machine at the ends of frames 96 to 105. The 30
        // frames after that lead to frame 135, which is what the last copy is later run up to.
        RunFrames(first.M(), 10, [&](CMachine& m) { taken.push_back(EverythingOf(m)); });
        RunFrames(first.M(), 30);
        const Everything later = EverythingOf(first.M());

        // Each state gets a new machine, so nothing a former load left in a machine can make up
        // for something this state lacks.
        for (std::size_t k = 0; k < taken.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "frame " << 96 + k);
            // The registers and the line tick's counters are the process's: scrambled
            // here, the state must bring them back.
            g_regs = {{0x1234}, {0x5678}, {0x9ABC}, {0xDEF0}, 0x4321, 0x8765, 0};
            g_timerCountdown = 17;
            g_frameSkipCountdown = 3;
            g_frameCounter = 42;
            LoadedMachine second("cart.gb");
            second.M().m_refreshRate = 0;  // a setting, not a part of the state
            std::string reason;
            ASSERT_TRUE(LoadState(second.M(), taken[k].state, reason)) << reason;
            // This compares the state saved again from the second machine as well, so loading and
            // then saving must give back the same bytes.
            ExpectEqual(EverythingOf(second.M()), taken[k]);
            // Only the last state, of frame 105, is run on: 30 more frames bring it to frame 135,
            // where the first machine's final copy was taken. Running on can show a difference
            // that a comparison right after the load doesn't reach.
            if (k + 1 == taken.size()) {
                RunFrames(second.M(), 30);
                ExpectEqual(EverythingOf(second.M()), later);
            }
        }
    }
}

// A state taken before the first instruction (--save-state 0) put into a machine that is
// at the end of a frame, as a window loads one into a running game: it runs on exactly as
// the run that took it.
TEST(MachineState, StateOfTheStartLoadsAtTheEndOfAFrame) {
    ScratchDir dir;
    test::InterruptsCart().WriteTo("cart.gb");
    // One run writes both files: the state before its first instruction and the state after five
    // frames, which is the result the window-like load below has to arrive at.
    const test::ToolResult r = test::RunHeadless({"--refresh", "0", "--frames", "5", "--save-state", "0:start.state",
                                                  "--save-state", "5:five.state", "cart.gb"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    LoadedMachine lm("cart.gb");
    lm.M().m_refreshRate = 0;
    const std::vector<u8> start = ReadBinaryFile("start.state");
    int frames = 0;
    std::string reason;
    // Loaded from the frame observer, inside the run, at the third frame's end; then the
    // first frame of the state's run (skipped) and five shown ones.
    RunFrames(lm.M(), 3 + 6, [&](CMachine& m) {
        // The counter equals 3 just once, so the state is loaded a single time and the run then
        // goes on from it inside the same RunFrames call.
        if (++frames == 3) {
            EXPECT_TRUE(LoadState(m, start, reason)) << reason;
        }
    });
    // The comparison covers the whole file, checksum included, so a counter that is off by one
    // frame is enough to fail it.
    EXPECT_TRUE(SaveState(lm.M()) == ReadBinaryFile("five.state"));
}

// ---- Refusals ----

TEST(MachineState, RefusedStatesChangeNothing) {
    ScratchDir dir;
    test::BatteryCart().WriteTo("cart.gb");
    // The title alone is changed, which keeps the state's size the same. The refusal then has to
    // come from the cartridge hash and can't come from the length.
    test::BatteryCart().Title("ANOTHER").WriteTo("same_size.gb");
    test::TimerCart().WriteTo("timer.gb");
    std::vector<u8> sameSize, timer;
    {
        // The inner blocks end the other machines before the one under test is loaded, since they
        // share the global registers and counters with it.
        LoadedMachine other("same_size.gb");
        sameSize = SaveState(other.M());
    }
    {
        LoadedMachine other("timer.gb");
        timer = SaveState(other.M());
    }
    LoadedMachine lm("cart.gb");
    CMachine& m = lm.M();
    RunFrames(m, 5);
    const std::vector<u8> good = SaveState(m);
    RunFrames(m, 3);  // the machine is now elsewhere than the state
    const std::size_t size = good.size();

    struct Case {
        std::string name;
        std::vector<u8> bytes;
        std::string reason;
    };
    // Entries 1 and 4 are completed below by index, so a case added in front of them would shift
    // those edits onto the wrong entry.
    std::vector<Case> cases = {
        {"empty", {}, "the file is empty"},
        {"one byte too many", good, "bytes long, not"},
        {"another cartridge of the same size", sameSize, "belongs to another cartridge"},
        {"another cartridge of another size", timer, "belongs to another cartridge"},
        {"noise", {}, "not a Brisklet machine state"},
    };
    cases[1].bytes.push_back(0);
    u32 seed = 5;
    // The noise is as long as a good state, so it is turned down for its first bytes and not for
    // its length. The fixed seed gives the same bytes in each run.
    for (std::size_t i = 0; i < size; ++i) cases[4].bytes.push_back(static_cast<u8>((seed = seed * 69069 + 1) >> 24));
    // The lengths lie at and beside the edges of the parts: 8 ends the magic, 12 the version, 40
    // the header and 1158 the fields. Even a single byte has to be reported as truncated, not as a
    // foreign file.
    for (const std::size_t length : {1ul, 7ul, 8ul, 11ul, 12ul, 39ul, 40ul, 41ul, 1158ul, size / 2, size - 1})
        cases.push_back({"truncated to " + std::to_string(length), std::vector<u8>(good.begin(), good.begin() + length),
                         "the state is truncated"});
    // Patches of the good state: offset, bytes; the checksum made right again after them
    // but for the damaged one. Memory addresses at 1158 + address - 0x8000.
    const auto at = [](u16 address) { return std::size_t{1158} + address - 0x8000; };
    // XOR with a nonzero mask gives a byte that differs from the good one whatever that was; a
    // fixed value might happen to be equal and change nothing.
    const auto Flip = [&](std::size_t offset, u8 bits) { return static_cast<u8>(good[offset] ^ bits); };
    // LY, for example, is patched at 1158 + 0xFF44 - 0x8000 = 33738. The changed RAM byte is at
    // size - 5 because the last four bytes are the checksum, and the usage patch sets the sign bit
    // in the top byte of entry 9, at 134 + 36 + 3 = 173.
    const struct {
        const char* name;
        std::size_t at;
        std::vector<u8> bytes;
        const char* reason;
        // A stale checksum is reported before the hash and the fields are judged, as the flipped
        // hash bit shows. Without resealing, the range cases would all end in the checksum message
        // and not reach their own checks.
        bool resealed = true;
    } patches[] = {
        {"magic", 3, {'x'}, "not a Brisklet machine state"},
        {"version 0", 8, {0, 0, 0, 0}, "state version 0 is not supported"},
        {"version 3", 8, {3}, "state version 3 is not supported (this program reads versions 1 to 2)"},
        {"version 0xFFFFFFFF", 8, {0xFF, 0xFF, 0xFF, 0xFF}, "state version 4294967295"},
        {"length", 12, {0x10, 0, 0, 0}, "bytes long, not 16"},
        {"a changed byte in RAM bank 7",
         size - 5,
         {Flip(size - 5, 0x5A)},
         "the state is damaged (its checksum does not match)",
         false},
        {"a flipped bit in the hash",
         20,
         {Flip(20, 0x01)},
         "the state is damaged (its checksum does not match)",
         false},
        {"the checksum itself",
         size - 1,
         {Flip(size - 1, 0x77)},
         "the state is damaged (its checksum does not match)",
         false},
        {"hash", 35, {0x5A}, "belongs to another cartridge"},
        {"RAM bank count", 36, {2}, "does not fit this cartridge's memory"},
        {"IFF 2", 52, {2}, "impossible interrupt flag"},
        {"timer countdown 0", 53, {0, 0, 0, 0}, "impossible timer countdown"},
        {"timer countdown 65", 53, {65, 0, 0, 0}, "impossible timer countdown"},
        {"frame skip countdown -1", 57, {0xFF, 0xFF, 0xFF, 0xFF}, "impossible frame skip countdown"},
        {"frame skip countdown 0x7FFFFFFF", 57, {0xFF, 0xFF, 0xFF, 0x7F}, "impossible frame skip countdown"},
        {"frame skip countdown 257", 57, {0x01, 0x01, 0, 0}, "impossible frame skip countdown"},
        {"frame counter 100", 61, {100, 0, 0, 0}, "impossible frame counter"},
        {"ROM bank beyond the mask", 67, {4}, "impossible ROM bank"},
        {"RAM bank beyond the mask", 68, {16}, "impossible RAM bank"},
        {"sprites seen 1", 69, {1}, "impossible sprite flag"},
        {"line countdown 65", 70, {65, 0}, "impossible line countdown"},
        {"LY 154", at(0xFF44), {154}, "impossible line number"},
        {"timer period 3", 72, {3, 0, 0, 0}, "impossible timer period"},
        {"timer period against TAC", at(0xFF07), {Flip(at(0xFF07), 0x01)}, "impossible timer period"},
        {"tile data 0x9000", 76, {0x00, 0x90}, "impossible tile data base"},
        {"tile data against LCDC", at(0xFF40), {Flip(at(0xFF40), 0x10)}, "impossible tile data base"},
        {"window map 0x9801", 80, {0x01, 0x98}, "impossible tile map"},
        {"shade colour 0", 82, {0}, "impossible shade colours"},
        {"shade 4", 87, {4}, "impossible palette"},
        {"shade against BGP", 86, {static_cast<u8>((good[86] + 1) & 3)}, "impossible palette"},
        {"colour against its shade", 99, {Flip(99, 0x01)}, "impossible palette"},
        {"OBP1 against its register", at(0xFF49), {Flip(at(0xFF49), 0x03)}, "impossible palette"},
        {"fixed shade order", 110, {1}, "impossible shade order"},
        {"favourite order 5", 118, {0, 1, 2, 5}, "impossible shade order"},
        {"BGP match 2", 122, {2}, "impossible background palette match"},
        {"BGP order index 3", 126, {3}, "impossible background palette match"},
        {"BGP order index without a match", 126, {1}, "impossible background palette match"},
        {"BGP code 256", 130, {0x00, 0x01}, "impossible background palette match"},
        {"BGP usage negative", 134 + 4 * 9 + 3, {0x80}, "impossible background palette count"},
    };
    for (const auto& p : patches) {
        std::vector<u8> bytes = good;
        // The patch overwrites bytes in place and leaves the length alone, so a single byte such
        // as {3} changes the lowest byte of a 4-byte field.
        std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + static_cast<long>(p.at));
        cases.push_back({p.name, p.resealed ? test::Resealed(bytes) : bytes, p.reason});
    }

    // Taken once for all cases: the machine isn't put back between them, so a change made by one
    // refusal also shows in the cases that follow.
    const Everything before = EverythingOf(m);
    const CpuRegs regs = g_regs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_FALSE(LoadState(m, c.bytes, reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // The reason has to stay on one line, whatever bytes the state held.
        EXPECT_EQ(reason.find('\n'), std::string::npos);
        ExpectEqual(EverythingOf(m), before);
        EXPECT_EQ(std::memcmp(&g_regs, &regs, sizeof regs), 0);
    }
    std::string reason;
    // The untouched state must still load at the end; otherwise a loader that refuses everything
    // would pass all the cases above.
    EXPECT_TRUE(LoadState(m, good, reason)) << reason;
}

// A version-1 state (the same layout, no checksum) loads as it was, and is held to every
// range all the same.
TEST(MachineState, VersionOneLoadsWithoutAChecksumAndWithEveryRangeCheck) {
    ScratchDir dir;
    test::TimerCart().WriteTo("cart.gb");
    LoadedMachine lm("cart.gb");
    CMachine& m = lm.M();
    RunFrames(m, 5);
    const std::vector<u8> current = SaveState(m);
    // Version 1 ends where the checksum would start, so the last four bytes go and the length
    // field has to shrink with them. This cartridge has no RAM banks: 56970 - 4 = 56966 = 0xDE86,
    // stored as 86 DE. Two bytes are enough because the size stays below 65536.
    std::vector<u8> old(current.begin(), current.end() - 4);
    old[8] = 1;
    old[12] = static_cast<u8>(old.size());
    old[13] = static_cast<u8>(old.size() >> 8);
    RunFrames(m, 3);
    std::string reason;
    ASSERT_TRUE(LoadState(m, old, reason)) << reason;
    // Saving writes the current version again, so an old state that was loaded in full comes out
    // equal to the bytes it was cut from, checksum included.
    EXPECT_TRUE(SaveState(m) == current);

    std::vector<u8> countdown = old;
    // Writes 0x7FFFFFFF, lowest byte first, into the frame skip countdown. With no checksum to
    // stop it, the range check is the one that has to refuse the value.
    std::copy_n(std::begin({u8{0xFF}, u8{0xFF}, u8{0xFF}, u8{0x7F}}), 4, countdown.begin() + 57);
    EXPECT_FALSE(LoadState(m, countdown, reason));
    EXPECT_EQ(reason, "the state holds an impossible frame skip countdown");
    EXPECT_TRUE(SaveState(m) == current);
}

// Any bytes at all, with a header that passes: loaded or refused, and a loaded machine runs.
TEST(MachineStateBadInput, AnyFieldValuesLoadOrAreRefusedAndTheMachineRuns) {
    ScratchDir dir;
    test::PictureCart().WriteTo("cart.gb");
    LoadedMachine lm("cart.gb");
    CMachine& m = lm.M();
    RunFrames(m, 4);
    const std::vector<u8> good = SaveState(m);
    u64 seed = 11;
    // The low bits of such a generator repeat after short periods, so the shift keeps the upper 31
    // bits, which also fit an int. The fixed seed makes a failing round repeatable.
    auto next = [&] { return (seed = seed * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
    int loaded = 0, refused = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<u8> bytes = good;
        const int changes = 1 + static_cast<int>(next() % 6);
        // One to six bytes change, and the same offset may be drawn twice. The field range is 40
        // to 1157; the wide range ends at size - 5, so the header and the checksum stay out of
        // reach.
        for (int i = 0; i < changes; ++i) {
            // Mostly the fields (offsets 40-1157), sometimes anywhere between the header
            // and the checksum.
            const std::size_t at = next() % 4 ? 40 + next() % 1118 : 40 + next() % (good.size() - 44);
            bytes[at] = static_cast<u8>(next());
        }
        // Without a fresh checksum nearly all rounds would be refused as damaged before a field
        // value is looked at.
        bytes = test::Resealed(bytes);
        // Saved anew in each round, since a state that loaded in an earlier round has moved the
        // machine on.
        const std::vector<u8> before = SaveState(m);
        std::string reason;
        if (LoadState(m, bytes, reason)) {
            ++loaded;
            RunFrames(m, 2);
        } else {
            ++refused;
            EXPECT_TRUE(SaveState(m) == before) << "a refused state changed the machine: " << reason;
        }
    }
    // The lower bounds keep the loop meaningful: if all rounds went the same way, either the
    // refusals or the running of odd states would go unchecked.
    EXPECT_GT(loaded, 20);
    EXPECT_GT(refused, 20);
}

// ---- Whole files ----

TEST(WholeFile, ReadsRegularFilesOnlyAndNeverWaits) {
    ScratchDir dir;
    WriteBinaryFile("ten", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    WriteBinaryFile("empty", {});
    std::filesystem::create_directory("folder");
    // Nothing writes to this FIFO, so a plain blocking open for reading would hang there; the
    // reader has to turn it down without waiting.
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    // The limit is inclusive: ten bytes pass with a limit of 10 and fail with 9. An empty file is
    // a successful read of no bytes; refusing it is left to LoadState.
    const struct {
        const char* path;
        std::size_t limit;
        const char* error;  // null: read
        std::size_t size;
    } cases[] = {
        {"ten", 10, nullptr, 10},
        {"empty", 10, nullptr, 0},
        {"ten", 9, "larger than 9 bytes", 0},
        {"missing", 10, "cannot open: No such file or directory", 0},
        {"folder", 10, "not a regular file", 0},
        {"fifo", 10, "not a regular file", 0},
        {"/dev/null", 10, "not a regular file", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const test::FifoUnblocker unblocker("fifo");
        // The marker byte has to be gone after a successful read, even of the empty file, and
        // still be there after a refused one.
        std::vector<u8> bytes = {0xEE};
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const bool read = safe_file::ReadWholeFile(c.path, c.limit, bytes, error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "the read waited";
        if (c.error) {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(bytes, std::vector<u8>{0xEE});
        } else {
            EXPECT_TRUE(read) << error;
            EXPECT_EQ(bytes.size(), c.size);
        }
    }
}

TEST(WholeFile, WriteReplacesInOneStepOrLeavesEverythingAsItWas) {
    ScratchDir dir;
    // The second content is far longer than the first, so the file read back shows that the old
    // three bytes were replaced and not added to.
    const std::vector<u8> first = {1, 2, 3}, second(100000, 0x5A);
    std::string error;
    ASSERT_TRUE(safe_file::WriteWholeFile("state", first, error)) << error;
    EXPECT_EQ(ReadBinaryFile("state"), first);
    ASSERT_TRUE(safe_file::WriteWholeFile("state", second, error)) << error;
    EXPECT_EQ(ReadBinaryFile("state"), second);

    // A folder as the target is refused with its contents kept, and a missing parent folder is
    // reported instead of being created.
    std::filesystem::create_directory("folder");
    WriteBinaryFile("folder/inside", first);
    EXPECT_FALSE(safe_file::WriteWholeFile("folder", second, error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_EQ(ReadBinaryFile("folder/inside"), first);
    EXPECT_FALSE(safe_file::WriteWholeFile("no/such/folder/state", second, error));
    EXPECT_EQ(error, "cannot open the folder: No such file or directory");

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) names.push_back(entry.path().string());
    // Directory iteration has no fixed order, so the names are sorted before comparing. The exact
    // list also shows that the failed writes made no "no" folder.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"./folder", "./folder/inside", "./state"})) << "a temporary was left";
}

}  // namespace
