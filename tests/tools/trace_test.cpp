// brisklet-headless --trace: the lines of a short cartridge of our own against the golden
// file, a range attached in the middle of a run giving the same lines as the whole, and the
// refusals: a range too long or outside the run, a file that cannot be written, a run that
// stops before the range ends (nothing left behind in each case).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/golden.h"
#include "tests/support/machine_fixture.h"

namespace {

using test::CartBuilder;
using test::RunHeadless;
using test::ScratchDir;
using test::ToolResult;

// LCD status interrupts at every line tick (STAT's mode 0 select, the mode the run loop
// leaves for the tick) with a handler that counts in B; the main loop turns C over and
// pushes and pops AF, so that the registers and flags change from line to line.
CartBuilder StatCart() {
    CartBuilder cart;
    cart.At(0x0048).Bytes({0x04, 0xD9});  // INC B; RETI
    cart.At(0x0150).Bytes({
        0x3E, 0x02, 0xE0, 0xFF,  // LD A,0x02; LDH (IE),A
        0x3E, 0x08, 0xE0, 0x41,  // LD A,0x08; LDH (STAT),A
        0xFB,                    // EI
    });
    cart.Label("loop").Bytes({0x0C, 0xCB, 0x01, 0xF5, 0xF1}).Jr(0x18, "loop");  // INC C; RLC C; PUSH AF; POP AF
    return cart;
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> FilesHere() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The golden file holds the trace's first lines as they are, then its line counts and
// the hash of the whole.
TEST(HeadlessTrace, LinesOfABuilderCartridgeMatchTheGoldenFile) {
    ScratchDir dir;
    StatCart().WriteTo("cart.gb");
    const ToolResult r =
        RunHeadless({"--frames", "2", "--refresh", "0", "--trace", "frames.txt", "--trace-frames", "1:2", "cart.gb"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines("frames.txt");
    const std::vector<std::string> golden =
        Lines(std::string(BRISKLET_SOURCE_DIR) + "/tests/tools/golden/trace_head.txt");
    ASSERT_GT(golden.size(), 100u);
    ASSERT_GE(lines.size(), golden.size());
    for (std::size_t i = 0; i < golden.size(); ++i) ASSERT_EQ(lines[i], golden[i]) << "line " << i + 1;

    std::size_t instructions = 0, entries = 0;
    for (const std::string& line : lines) {
        if (line.find(" int ") != std::string::npos) {
            ++entries;
            EXPECT_EQ(line.size(), 26u) << line;
        } else if (line[0] != '#') {
            ++instructions;
            EXPECT_EQ(line.size(), 47u) << line;
        }
    }
    const std::string text = test::ReadTextFile("frames.txt");
    const std::map<std::string, std::string> sums = test::ReadGoldens("trace_hashes.txt");
    EXPECT_EQ(std::to_string(instructions), sums.at("stat_f1_2_instructions"));
    EXPECT_EQ(std::to_string(entries), sums.at("stat_f1_2_entries"));
    EXPECT_EQ(test::Hex64(test::HashBytes(std::vector<u8>(text.begin(), text.end()))), sums.at("stat_f1_2_hash"));

    // Frame 2 alone, the trace attached at the end of frame 1: the same lines.
    ASSERT_EQ(RunHeadless({"--frames", "2", "--refresh", "0", "--trace", "two.txt", "--trace-frames", "2:2", "cart.gb"})
                  .exitCode,
              0);
    const std::vector<std::string> two = Lines("two.txt");
    const auto firstOfTwo = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l[7] == '2'; });
    ASSERT_EQ(two.size(), 1 + static_cast<std::size_t>(lines.end() - firstOfTwo));
    EXPECT_TRUE(std::equal(two.begin() + 1, two.end(), firstOfTwo));
    EXPECT_EQ(two.front(), lines.front());  // the heading
}

TEST(HeadlessTrace, RangesOutsideTheRunOrTooLongAreRefusedBeforeAnythingRuns) {
    ScratchDir dir;
    StatCart().WriteTo("cart.gb");
    const std::vector<std::vector<std::string>> cases = {
        {"--frames", "200000", "--trace", "t.txt"},  // the whole run: 200,000 frames
        {"--frames", "200000", "--trace", "t.txt", "--trace-frames", "1:100001"},
        {"--frames", "10", "--trace", "t.txt", "--trace-frames", "5:11"},  // past the last frame
        {"--frames", "10", "--trace", "t.txt", "--trace-frames", "0:4"},
        {"--frames", "10", "--trace", "t.txt", "--trace-frames", "5:4"},
        {"--frames", "10", "--trace", "t.txt", "--trace-frames", "5"},
        {"--frames", "0", "--trace", "t.txt"},
        {"--frames", "10", "--trace-frames", "1:2"},  // no --trace
        {"--frames", "10", "--trace", ""},
    };
    for (std::vector<std::string> args : cases) {
        std::string shown;
        for (const std::string& a : args) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        args.push_back("cart.gb");
        const ToolResult r = RunHeadless(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage: brisklet-headless"), std::string::npos) << r.err;
        EXPECT_EQ(FilesHere(), std::vector<std::string>{"cart.gb"});  // no trace, no log: nothing ran
    }
    // 100,000 frames are taken (run for only a few here: the range is checked, not run).
    const ToolResult longest = RunHeadless(
        {"--frames", "100000", "--trace", "t.txt", "--trace-frames", "99999:100000", "--timeout", "0.01", "cart.gb"});
    EXPECT_NE(longest.exitCode, 2) << longest.err;
}

TEST(HeadlessTrace, AFileThatCannotBeWrittenIsRefusedWithStatus1) {
    ScratchDir dir;
    StatCart().WriteTo("cart.gb");
    std::filesystem::create_directory("folder");
    std::filesystem::create_directory("locked");
    std::filesystem::permissions("locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    for (const char* path : {"missing/t.txt", "folder", "locked/t.txt"}) {
        SCOPED_TRACE(path);
        const ToolResult r = RunHeadless({"--frames", "2", "--trace", path, "cart.gb"}, true);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("cannot write trace"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists("debugout.txt")) << "the machine ran";
    }
    EXPECT_TRUE(std::filesystem::is_empty("locked"));
}

// The run stops before the range's last frame: no file, and no temporary one left.
TEST(HeadlessTrace, NotWrittenWhenTheRunStopsBeforeTheRangeEnds) {
    ScratchDir dir;
    CartBuilder cart;  // keeps writing LY (stored as 0): the first frame never ends
    cart.At(0x0150).Bytes({0xAF, 0xE0, 0x44, 0x18, 0xFC});  // XOR A; LDH (LY),A; JR back
    cart.WriteTo("cart.gb");
    const ToolResult r =
        RunHeadless({"--frames", "5", "--trace", "t.txt", "--trace-frames", "2:5", "--timeout", "0.3", "cart.gb"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("trace t.txt not written"), std::string::npos) << r.err;
    EXPECT_EQ(FilesHere(), (std::vector<std::string>{"cart.gb", "debugout.txt"}));
}

}  // namespace
