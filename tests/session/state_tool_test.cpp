// brisklet-headless with states and events files: a run of N + M frames equals a run of N
// frames that saves a state and a second run that loads it and runs M, over the project's
// own cartridges and the demo; --joypad-file against --joypad; and every refusal of a
// state or an events file, which must leave everything as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "session/joypad_events.h"
#include "tests/session/state_carts.h"
#include "tests/support/fifo_unblocker.h"
#include "tests/support/machine_fixture.h"

namespace {

using test::ReadBinaryFile;
using test::RunHeadless;
using test::ScratchDir;
using test::ToolResult;
using test::WriteBinaryFile;

// Drives the headless tool as a separate run and judges it by what it leaves: exit status, both
// output streams and the files in the working directory. Every test first makes a ScratchDir,
// because cartridges, states, dumps and battery files go by relative names that later runs in the
// same test reuse. Successful runs go through RunTool, which collects an Outcome that ExpectSame
// compares with another run's. Refusals are checked on the raw ToolResult, together with files
// that must be absent or unchanged.
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A linear congruential generator whose u32 arithmetic wraps, so a given seed yields the same
// bytes on each run and a failure can be repeated. The top eight bits are taken because the low
// bits of such a generator repeat after short periods.
std::vector<u8> Noise(std::size_t size, u32 seed) {
    std::vector<u8> bytes(size);
    for (u8& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<u8>(seed >> 24);
    }
    return bytes;
}

// Turns events into repeated option pairs in the given order: frame 3 with buttons 0xFE becomes
// "--joypad" "3:FE". A 64-bit frame needs at most 20 digits, so with the colon, two hex digits and
// the terminator the text fits the buffer.
std::vector<std::string> JoypadArgs(const std::vector<JoypadEvent>& events) {
    std::vector<std::string> args;
    for (const JoypadEvent& e : events) {
        char text[32];
        std::snprintf(text, sizeof text, "%llu:%02X", static_cast<unsigned long long>(e.frame), e.buttons);
        args.insert(args.end(), {"--joypad", text});
    }
    return args;
}

// What a run leaves behind: the register line, the dumps and the battery file.
struct Outcome {
    std::string registers;
    std::vector<u8> memory, frame, battery;
};

// Takes args by value because it appends the dump options, with the image last as the positional
// argument. The dump names are the same for every run, so the files are read into the Outcome
// before another run can overwrite them. The checks here do not stop the caller, which still gets
// an Outcome after a failed run.
Outcome RunTool(std::vector<std::string> args, const std::string& image, const std::string& battery) {
    args.insert(args.end(), {"--dump-memory", "mem.bin", "--dump-frame", "frame.bin", image});
    const ToolResult r = RunHeadless(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return {r.out, ReadBinaryFile("mem.bin"), ReadBinaryFile("frame.bin"), ReadBinaryFile(battery)};
}

// The byte vectors are compared inside EXPECT_TRUE so that a mismatch prints a short message
// instead of the contents of whole dumps.
void ExpectSame(const Outcome& got, const Outcome& want) {
    EXPECT_EQ(got.registers, want.registers);
    EXPECT_TRUE(got.memory == want.memory) << "address spaces differ";
    EXPECT_TRUE(got.frame == want.frame) << "frames differ";
    EXPECT_TRUE(got.battery == want.battery) << "battery files differ";
}

struct ExactCase {
    std::string name;
    std::string image;  // built from the cartridge of that name, or the demo's file
    // n is the frame at which the state is taken and m the number of frames run after it; the
    // unbroken run lasts n + m.
    u64 n, m;
    u32 refresh;
    std::vector<JoypadEvent> events;  // frames counted from the start of the long run
    bool eventsInFile;                // the second half reads them from --joypad-file
};

// Each case makes up to four runs: unbroken, the same with two states saved, resumed from the
// first state, and a fresh one of M frames. The first is the reference for the others. The order
// matters, since each run finds on disk the battery file the previous one left unless the test
// removes or replaces it.
TEST(StateTool, SavedAndLoadedRunEqualsTheUnbrokenRun) {
    const std::vector<ExactCase> cases = {
        {"timer", "timer", 7, 9, 1, {}, false},
        {"timer", "timer", 0, 6, 0, {}, false},  // taken before the first instruction
        {"interrupts", "interrupts", 12, 10, 0, {{3, 0xFE}, {12, 0xFB}, {15, 0xFF}, {18, 0xF0}}, true},
        {"ROM banks", "ROM banks", 20, 15, 2, {}, false},
        {"battery RAM", "battery RAM", 10, 12, 0, {}, false},
        {"sprites and window", "sprites and window", 110, 40, 0, {}, false},  // favourite order chosen
        {"sprites and window", "sprites and window", 95, 10, 0, {}, false},   // ... and chosen after the load
        {"demo", "demo", 70, 140, 0, {{5, 0xFE}, {60, 0xFF}, {70, 0xF7}, {150, 0xFA}}, true},
    };
    std::vector<test::StateCart> carts = test::StateCarts();
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.name + ", N " + std::to_string(c.n) + ", M " + std::to_string(c.m));
        // A new directory for each case, so no battery file or state of an earlier case can be
        // picked up.
        ScratchDir dir;
        const std::string image = "cart.gb", battery = "cart.sav";
        if (c.image == "demo") {
            WriteBinaryFile(image, ReadBinaryFile(BRISKLET_DEMO_CART));
        } else {
            for (const test::StateCart& cart : carts)
                if (cart.name == c.image) cart.cart.WriteTo(image);
        }
        // A case whose image name matches no cartridge writes nothing in the loop above, and the
        // test stops here instead of running without an image.
        ASSERT_TRUE(Exists(image));
        const std::vector<std::string> common = {"--refresh", std::to_string(c.refresh)};
        std::vector<std::string> longRun = common;
        longRun.insert(longRun.end(), {"--frames", std::to_string(c.n + c.m)});
        const std::vector<std::string> allEvents = JoypadArgs(c.events);
        longRun.insert(longRun.end(), allEvents.begin(), allEvents.end());

        const Outcome unbroken = RunTool(longRun, image, battery);

        // The same run, taking a state at N and one at the end: saving changes nothing.
        std::filesystem::remove(battery);
        // The battery file was removed first so that this run starts with the same cartridge RAM
        // as the unbroken one. For N 7 and M 9 it saves half.state at frame 7 and end.state at
        // frame 16.
        std::vector<std::string> saving = longRun;
        saving.insert(saving.end(), {"--save-state", std::to_string(c.n) + ":half.state", "--save-state",
                                     std::to_string(c.n + c.m) + ":end.state"});
        ExpectSame(RunTool(saving, image, battery), unbroken);
        ASSERT_TRUE(Exists("half.state"));

        // From the state: the battery file on disk (here noise) gives way to the state's RAM.
        if (Exists(battery)) WriteBinaryFile(battery, Noise(ReadBinaryFile(battery).size(), 7));
        std::vector<JoypadEvent> later;
        // Frames are counted anew from the load, so events are shifted down by N. With N 12, the
        // event at 3 is dropped and those at 12, 15 and 18 become 0, 3 and 6. An event exactly at
        // N belongs to the second half, and the test for it also keeps the unsigned subtraction
        // from wrapping.
        for (const JoypadEvent& e : c.events)
            if (e.frame >= c.n) later.push_back({e.frame - c.n, e.buttons});
        std::vector<std::string> loading = common;
        // The resumed run's frame M is the long run's frame N + M, so resumed.state is taken at
        // the same point as end.state.
        loading.insert(loading.end(), {"--frames", std::to_string(c.m), "--load-state", "half.state", "--save-state",
                                       std::to_string(c.m) + ":resumed.state"});
        if (c.eventsInFile) {
            // The file is produced by FormatJoypadEvents, so this path also checks that the tool
            // reads back what that function writes.
            WriteBinaryFile("later.txt", [&] {
                const std::string text = FormatJoypadEvents(later, {"the second half"});
                return std::vector<u8>(text.begin(), text.end());
            }());
            loading.insert(loading.end(), {"--joypad-file", "later.txt"});
        } else {
            const std::vector<std::string> laterArgs = JoypadArgs(later);
            loading.insert(loading.end(), laterArgs.begin(), laterArgs.end());
        }
        ExpectSame(RunTool(loading, image, battery), unbroken);
        // Comparing the state files byte for byte also catches differences in saved data that show
        // in neither the registers nor the dumps.
        EXPECT_TRUE(ReadBinaryFile("resumed.state") == ReadBinaryFile("end.state")) << "the final states differ";

        // The loaded run really started from the state, not from the reset.
        std::vector<std::string> fresh = common;
        fresh.insert(fresh.end(), {"--frames", std::to_string(c.m)});
        // With N 0 the fresh run is the unbroken run itself, so their memories are expected to
        // agree and the check would say nothing.
        if (c.n > 0) {
            EXPECT_FALSE(RunTool(fresh, image, battery).memory == unbroken.memory);
        }
    }
}

// ---- --joypad-file ----

TEST(StateTool, JoypadFileActsAsItsEventsGivenWithJoypadInItsPlace) {
    // file holds the contents of events.txt, and the two argument lists must lead to the same run.
    // Where two events name one frame, the one given later wins: 4:F3 followed by 4:FC leaves FC.
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> withFile, withArgs;
    };
    const Case cases[] = {
        {"comments, blank lines, blanks around, CR LF, lower case",
         "# play\n\n3:FE\r\n  5:f7   # the second\n\t9:FF\n# end",
         {"--joypad-file", "events.txt"},
         {"--joypad", "3:FE", "--joypad", "5:F7", "--joypad", "9:FF"}},
        {"the file's event of a frame after an argument's wins",
         "4:FC\n",
         {"--joypad", "4:F3", "--joypad-file", "events.txt"},
         {"--joypad", "4:F3", "--joypad", "4:FC"}},
        {"an argument's event after the file wins",
         "4:FC\n",
         {"--joypad-file", "events.txt", "--joypad", "4:F3"},
         {"--joypad", "4:FC", "--joypad", "4:F3"}},
        {"only comments: no events", "# nothing\n\n", {"--joypad-file", "events.txt"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        test::InterruptsCart().WriteTo("cart.gb");
        WriteBinaryFile("events.txt", std::vector<u8>(c.file.begin(), c.file.end()));
        // withArgs starts as a copy of the common options, so the two runs differ only in how the
        // events are given.
        std::vector<std::string> withFile = {"--refresh", "0", "--frames", "12"}, withArgs = withFile;
        withFile.insert(withFile.end(), c.withFile.begin(), c.withFile.end());
        withArgs.insert(withArgs.end(), c.withArgs.begin(), c.withArgs.end());
        const Outcome fromFile = RunTool(withFile, "cart.gb", "none");
        ExpectSame(fromFile, RunTool(withArgs, "cart.gb", "none"));
        // Two runs that both ignored their events would also be equal, so the result must differ
        // from a run without any. The case with no events has no such difference to show.
        if (!c.withArgs.empty()) {
            EXPECT_FALSE(fromFile.memory == RunTool({"--refresh", "0", "--frames", "12"}, "cart.gb", "none").memory)
                << "the events made no difference";
        }
    }
}

// Usage errors: status 2, the reason on stderr, nothing on stdout, no machine made.
void ExpectUsageError(const std::vector<std::string>& args, const std::string& reason) {
    const ToolResult r = RunHeadless(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: brisklet-headless"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // The log file stands as the sign that a machine existed, so callers must not have run a
    // cartridge in the same directory beforehand.
    EXPECT_FALSE(Exists("debugout.txt")) << "a machine was made";
}

TEST(StateTool, MalformedEventsFileIsAUsageErrorNamingTheLine) {
    ScratchDir dir;
    test::TimerCart().WriteTo("cart.gb");
    // The reason is searched for as a substring of the error text. Bytes that cannot be printed
    // are expected as question marks, one for each byte, and an overlong line is expected to be
    // cut with dots. The text holding a zero byte is built with an explicit length of 6, since a
    // plain literal would end at that byte.
    const struct {
        std::string text, reason;
    } cases[] = {
        {"3:FE\nx\n", "events.txt, line 2: \"x\""},
        {"3:FE\n4:1FF\n", "line 2: \"4:1FF\""},
        {"# comment\n\n:FE\n", "line 3: \":FE\""},
        {"3 :FE\n", "line 1: \"3 :FE\""},
        {"3:FE 4:FD\n", "line 1: \"3:FE 4:FD\""},
        {"-1:FE\n", "line 1"},
        {"0x10:FE\n", "line 1"},
        {"18446744073709551616:FE\n", "line 1"},  // one past the largest frame number
        {std::string("1:F\0E\n", 6), "line 1: \"1:F?E\""},
        {"\x01\x02\xff\n", "line 1: \"???\""},
        {std::string(5000, '7') + "\n", "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        WriteBinaryFile("events.txt", std::vector<u8>(c.text.begin(), c.text.end()));
        ExpectUsageError({"--joypad-file", "events.txt", "cart.gb"}, c.reason);
    }
    std::filesystem::create_directory("folder");
    // Opening a fifo for reading normally waits for a writer, and there is none here, so the tool
    // has to refuse it by its file type.
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    ExpectUsageError({"--joypad-file", "missing.txt", "cart.gb"}, "cannot read events file missing.txt");
    ExpectUsageError({"--joypad-file", "folder", "cart.gb"}, "cannot read events file folder: not a regular file");
    ExpectUsageError({"--joypad-file", "fifo", "cart.gb"}, "cannot read events file fifo: not a regular file");
    ExpectUsageError({"--joypad-file", "", "cart.gb"}, "bad value for --joypad-file");
}

TEST(StateTool, BadStateOptionsAreUsageErrors) {
    ScratchDir dir;
    const ToolResult help = RunHeadless({"--help"});
    for (const char* option : {"--joypad-file FILE", "--load-state FILE", "--save-state F:FILE"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    test::TimerCart().WriteTo("cart.gb");
    for (const std::string value : {"5", "5:", ":s.state", "x:s.state", "-1:s.state", " 5:s.state", ""})
        ExpectUsageError({"--save-state", value, "cart.gb"}, "bad value for --save-state");
    // Frame 4 lies past a run of 3 frames, so the request could not be met and is refused before
    // anything runs.
    ExpectUsageError({"--frames", "3", "--save-state", "4:s.state", "cart.gb"}, "comes after the last frame");
    ExpectUsageError({"--load-state", "", "cart.gb"}, "bad value for --load-state");
    EXPECT_FALSE(Exists("s.state"));
}

// ---- Refused states ----

TEST(StateTool, RefusedStateRunsNothingAndLeavesTheBatteryFileAsItWas) {
    ScratchDir dir;
    test::BatteryCart().WriteTo("cart.gb");
    test::TimerCart().WriteTo("other.gb");
    // Besides the valid state this run leaves cart.sav, the battery file that the refused loads
    // below must not touch.
    ASSERT_EQ(RunHeadless({"--frames", "3", "--save-state", "3:good.state", "cart.gb"}).exitCode, 0);
    ASSERT_EQ(RunHeadless({"--frames", "3", "--save-state", "3:other.state", "other.gb"}).exitCode, 0);
    const std::vector<u8> good = ReadBinaryFile("good.state");
    // Guards the edits below: byte 8 must exist to be patched, and half the file must still be
    // long enough to count as a truncated state, not an empty one.
    ASSERT_GT(good.size(), 100u);

    std::vector<u8> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    // Only the byte at offset 8 changes, so the version is the one thing left for the tool to
    // object to.
    std::vector<u8> version3 = good;
    version3[8] = 3;
    WriteBinaryFile("empty.state", {});
    WriteBinaryFile("truncated.state", truncated);
    WriteBinaryFile("version3.state", version3);
    // The noise has the length of a valid state, so it cannot be turned down for its size.
    WriteBinaryFile("noise.state", Noise(good.size(), 3));
    std::filesystem::create_directory("folder.state");
    ASSERT_EQ(mkfifo("fifo.state", 0600), 0);
    {
        std::FILE* huge = std::fopen("huge.state", "wb");  // sparse, 64 MB
        ASSERT_NE(huge, nullptr);
        // Seeking to the last offset and writing one byte gives a length of exactly 64 << 20, or
        // 67108864 bytes, while the skipped range takes up little or no disk space.
        std::fseek(huge, (64 << 20) - 1, SEEK_SET);
        std::fputc(0, huge);
        std::fclose(huge);
    }
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"missing.state", "cannot open: No such file or directory"},
        {"empty.state", "the file is empty"},
        {"folder.state", "not a regular file"},
        {"fifo.state", "not a regular file"},
        {"huge.state", "larger than"},
        {"truncated.state", "the state is truncated"},
        {"version3.state", "state version 3 is not supported"},
        {"noise.state", "not a Brisklet machine state"},
        {"other.state", "the state belongs to another cartridge"},
    };
    const std::vector<u8> battery = ReadBinaryFile("cart.sav");
    // Eight banks of 8192 bytes, 65536 in all, confirm that there is a full battery file to
    // protect.
    ASSERT_EQ(battery.size(), 8u * 8192);
    // The time of last write reveals a rewrite with identical bytes, which comparing the contents
    // alone would miss.
    const auto batteryTime = std::filesystem::last_write_time("cart.sav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const test::FifoUnblocker unblocker("fifo.state");
        const auto start = std::chrono::steady_clock::now();
        const ToolResult r = RunHeadless({"--load-state", c.file, "--dump-memory", "mem.bin", "cart.gb"});
        // A tool that opened the fifo and waited for a writer would exceed this limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "the reader waited";
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        // Searching backwards from position 0 can match only at the start, so this requires the
        // message to begin with the given text.
        EXPECT_EQ(r.err.rfind(std::string("brisklet-headless: cannot load state ") + c.file + ": " + c.reason, 0), 0u)
            << "naming the file and the reason: " << r.err;
        // The first line break must be the last character, so the error is exactly one line. Empty
        // text would satisfy this too, but the prefix check above has already ruled it out.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_FALSE(Exists("mem.bin")) << "nothing ran, so nothing is dumped";
        EXPECT_EQ(ReadBinaryFile("cart.sav"), battery);
        EXPECT_EQ(std::filesystem::last_write_time("cart.sav"), batteryTime) << "the battery file was written";
    }
    // A cartridge without a battery file yet: none is made by a refused state.
    std::filesystem::remove("cart.sav");
    EXPECT_EQ(RunHeadless({"--load-state", "other.state", "cart.gb"}).exitCode, 1);
    EXPECT_FALSE(Exists("cart.sav"));
}

TEST(StateTool, StateThatCannotBeWrittenIsReportedAndLeavesNothingBehind) {
    ScratchDir dir;
    test::TimerCart().WriteTo("cart.gb");
    std::filesystem::create_directory("taken");
    // The file inside keeps the directory from being empty, so it cannot simply be replaced by the
    // state, and its bytes show afterwards whether it was disturbed.
    WriteBinaryFile("taken/inside", {1, 2, 3});
    for (const std::string target : {"no/such/folder/s.state", "taken"}) {
        SCOPED_TRACE(target);
        // The state is due at frame 1 of 2, so a failed write happens in the middle of the run.
        const ToolResult r = RunHeadless({"--frames", "2", "--save-state", "1:" + target, "cart.gb"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("could not write state " + target + ": "), std::string::npos) << r.err;
        // Only the length is compared, as the register values do not matter here: the run still
        // has to finish and print its one register line despite the failed write.
        EXPECT_EQ(r.out.size(), std::string("AF=0000 BC=0000 DE=0000 HL=0000 SP=0000 PC=0000 IFF=00\n").size());
    }
    EXPECT_EQ(ReadBinaryFile("taken/inside"), (std::vector<u8>{1, 2, 3}));

    // A run stopped by the time limit before the state's frame: said so, no file.
    test::CartBuilder stuck;
    // The code clears A, then stores it to LY and jumps back without end, so frame 1 is never
    // completed and the time limit has to end the run.
    stuck.At(0x0150).Bytes({0xAF}).Label("loop").Bytes({0xE0, 0x44}).Jr(0x18, "loop");  // keeps writing LY
    stuck.WriteTo("stuck.gb");
    const ToolResult r = RunHeadless({"--timeout", "0.3", "--save-state", "1:late.state", "stuck.gb"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("state late.state not written: the run stopped before frame 1"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists("late.state"));
    // No entry may have a name starting with this prefix, in the subfolders either, so a failed or
    // skipped save must not leave such a file behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().rfind(".brisklet-", 0), std::string::npos) << entry.path();
}

}  // namespace
