// The run's sound from brisklet-headless --wav: what a listener hears of each register,
// played by a cartridge of the test-side builder (tests/support/sound_scripts.h); golden
// hashes of the project's cartridges' sound; the same sound at every refresh rate and
// pace; a state's sound carried on, byte for byte; the sample rate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/golden.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/sound_scripts.h"

namespace test {
void PrintTo(const SoundCase& c, std::ostream* out) { *out << c.name; }
}  // namespace test

namespace {

using test::FramesIn;
using test::ReadBinaryFile;
using test::RunHeadless;
using test::ScratchDir;
using test::SoundCase;
using test::SoundScript;
using test::StereoSamples;
using test::ToolResult;
using test::WriteBinaryFile;

// --frames N at --refresh 0 runs N + 1 emulated frames (the first is never presented).
std::vector<std::string> FramesArgs(unsigned emulated) {
    return {"--refresh", "0", "--frames", std::to_string(emulated - 1)};
}

StereoSamples Heard(const std::string& wav) {
    StereoSamples samples;
    std::string why;
    EXPECT_TRUE(test::ReadWav(wav, samples, why)) << wav << ": " << why;
    return samples;
}

// Runs the tool on `cart` with `args` and --wav; the WAV's bytes.
std::vector<u8> WavOf(const std::string& cart, std::vector<std::string> args, const std::string& wav = "out.wav") {
    args.insert(args.end(), {"--wav", wav, cart});
    const ToolResult r = RunHeadless(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadBinaryFile(wav);
}

class SoundRegisters : public testing::TestWithParam<SoundCase> {};

// Each script played by a cartridge, measured in the tool's WAV file.
TEST_P(SoundRegisters, AreHeardAsTheConsolePlaysThem) {
    const SoundCase& c = GetParam();
    ScratchDir dir;
    test::ScriptCartridge(c.script).WriteTo("sound.gb");
    WavOf("sound.gb", FramesArgs(FramesIn(c.seconds)));
    const StereoSamples heard = Heard("out.wav");
    ASSERT_GE(heard.left.size(), heard.At(c.seconds) - 1);
    c.check(heard);
}

INSTANTIATE_TEST_SUITE_P(Scripts, SoundRegisters, testing::ValuesIn(test::SoundCases()),
                         [](const testing::TestParamInfo<SoundCase>& info) { return info.param.name; });

// A script with every channel busy, for the tests below.
SoundScript Busy() {
    using test::Concat;
    SoundScript s =
        test::Powered(Concat(Concat(test::Square(1700, 1, 0xFF10, 0xA5), test::Square(1850, 3, 0xFF15, 0x6A)),
                             Concat(test::WaveSquare(1500, 2), test::Noise(0x35))));
    s.push_back({1, 0xFF10, 0x26});
    for (unsigned f = 10; f < 200; f += 7) {
        s.push_back({f, 0xFF13, static_cast<std::uint8_t>(f * 5)});
        s.push_back({f, 0xFF14, 0x86});
        s.push_back({f, 0xFF23, 0x80});
        s.push_back({f + 3, 0xFF1C, static_cast<std::uint8_t>((f & 3) << 5)});
    }
    return test::Concat(s, {});
}

// The same emulated frames give the same bytes, flat out at refresh 0 and 3, paced at four
// times the console's pace, and traced (the run loop one instruction at a time, where the
// stores' times come from another path): 118 frames (at refresh 3 the 30th presented is the
// 118th, 2 + 29 x 4).
TEST(SoundTool, SameFramesSameBytesAtEveryRefreshAndPace) {
    ScratchDir dir;
    test::ScriptCartridge(Busy()).WriteTo("busy.gb");
    const std::vector<u8> flat = WavOf("busy.gb", FramesArgs(118));
    EXPECT_EQ(flat.size(), 44 + 4 * static_cast<std::size_t>(118 * 48000 / test::kFramesPerSecond));
    EXPECT_EQ(WavOf("busy.gb", {"--refresh", "3", "--frames", "30"}), flat) << "refresh 3";
    EXPECT_EQ(WavOf("busy.gb", {"--speed", "4", "--refresh", "0", "--frames", "117"}), flat) << "paced";
    EXPECT_EQ(WavOf("busy.gb", {"--refresh", "0", "--frames", "117", "--trace", "t.txt", "--trace-frames", "20:22"}),
              flat)
        << "traced";
    EXPECT_EQ(WavOf("busy.gb", FramesArgs(118)), flat) << "again";
}

// A state taken with the sound carries it: N + M frames, and M frames from the state taken
// after N, give the same samples for those M frames. A state of version 2 (no sound part)
// loads with the unit silent.
TEST(SoundTool, StateCarriesTheSoundOn) {
    ScratchDir dir;
    test::ScriptCartridge(Busy()).WriteTo("busy.gb");
    const ToolResult whole = RunHeadless(
        {"--refresh", "0", "--frames", "150", "--save-state", "70:s.state", "--wav", "whole.wav", "busy.gb"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    WavOf("busy.gb", {"--refresh", "0", "--frames", "80", "--load-state", "s.state"}, "rest.wav");
    const StereoSamples all = Heard("whole.wav"), rest = Heard("rest.wav");
    ASSERT_GT(rest.left.size(), 40000u);
    ASSERT_LT(rest.left.size(), all.left.size());
    const std::size_t offset = all.left.size() - rest.left.size();
    EXPECT_NEAR(static_cast<double>(offset), 71 * 48000 / test::kFramesPerSecond, 1);
    for (std::size_t i = 0; i < rest.left.size(); ++i) {
        ASSERT_EQ(rest.left[i], all.left[offset + i]) << "sample " << i;
        ASSERT_EQ(rest.right[i], all.right[offset + i]) << "sample " << i;
    }

    // Version 2: the sound part and its length taken out, the version and length mended.
    std::vector<u8> state = ReadBinaryFile("s.state");
    const std::size_t soundAt = state.size() - 4 - 4 - 258;
    ASSERT_EQ(state[soundAt] | state[soundAt + 1] << 8, 258) << "the sound part where docs/state_format.md has it";
    state.erase(state.begin() + static_cast<long>(soundAt), state.end() - 4);
    state[8] = 2;
    for (int i = 0; i < 4; ++i) state[12 + i] = static_cast<u8>(state.size() >> (8 * i));
    WriteBinaryFile("v2.state", test::Resealed(state));
    WavOf("busy.gb", {"--refresh", "0", "--frames", "5", "--load-state", "v2.state"}, "v2.wav");
    const StereoSamples fresh = Heard("v2.wav");
    ASSERT_GT(fresh.left.size(), 3000u);
    for (std::size_t i = 0; i < 3000; ++i) ASSERT_EQ(fresh.left[i], 0) << "sample " << i;
}

// --sample-rate: the file's rate and its samples a frame.
TEST(SoundTool, SampleRateIsTheFilesRate) {
    ScratchDir dir;
    test::ScriptCartridge(test::Powered(test::Square(1750, 2))).WriteTo("note.gb");
    WavOf("note.gb", {"--refresh", "0", "--frames", "59", "--sample-rate", "22050"});
    const StereoSamples heard = Heard("out.wav");
    EXPECT_EQ(heard.rate, 22050u);
    EXPECT_EQ(heard.left.size(), static_cast<std::size_t>(60 * 22050 / test::kFramesPerSecond));
    EXPECT_NEAR(test::Pitch(heard.left, heard.At(0.2), heard.At(0.9), heard.rate), test::SquareHz(1750), 1.5);
    for (const char* bad : {"7999", "192001", "48k", ""}) {
        const ToolResult r = RunHeadless({"--wav", "x.wav", "--sample-rate", bad, "note.gb"});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.err.find("--sample-rate"), std::string::npos) << r.err;
    }
}

const std::string kRomDir = [] {
    const char* dir = std::getenv("BRISKLET_ROM_DIR");
    return std::string(dir ? dir : "/work/shared/roms");
}();

// The sound of the project's cartridges against values recorded from a known-good build:
// the demo's tones at the edges the sprite is walked to, the busy script, and the shared
// cartridges when present (the recorded image hash must match).
TEST(SoundTool, GoldenWavHashes) {
    const std::map<std::string, std::string> goldens = test::ReadGoldens("wav_hashes.txt");
    ASSERT_FALSE(goldens.empty()) << "golden file missing";
    struct Case {
        std::string name, image;
        std::vector<std::string> options;
    };
    const std::vector<std::string> walk = {"--joypad", "5:FE", "--joypad", "90:FB", "--joypad", "170:FF"};
    std::vector<Case> cases = {
        {"demo_walk_right_up", BRISKLET_DEMO_CART, {"--refresh", "0", "--frames", "200"}},  // its two tones
        {"busy_script", "", {"--refresh", "0", "--frames", "240"}},
        {"tobutobugirl_start",
         kRomDir + "/tobutobugirl.gb",
         {"--frames", "200", "--joypad", "100:7F", "--joypad", "104:FF"}},
        {"pong", kRomDir + "/pong.gb", {"--frames", "120"}},
        {"dmg-acid2", kRomDir + "/dmg-acid2.gb", {"--frames", "40"}},
    };
    cases[0].options.insert(cases[0].options.end(), walk.begin(), walk.end());
    int compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        if (c.image.empty()) {
            test::ScriptCartridge(Busy()).WriteTo("cart.gb");
        } else {
            const std::vector<u8> image = ReadBinaryFile(c.image);
            const auto recorded = goldens.find("image:" + c.name);
            if (image.empty() || recorded == goldens.end() || recorded->second != test::Hex64(test::HashBytes(image)))
                continue;  // a shared cartridge absent, or not the recorded file
            WriteBinaryFile("cart.gb", image);
        }
        const std::vector<u8> wav = WavOf("cart.gb", c.options);
        const std::string hash = test::Hex64(test::HashBytes(wav));
        const auto golden = goldens.find(c.name);
        if (golden == goldens.end()) {
            ADD_FAILURE() << "no golden value; this sound hashes to " << hash;
            continue;
        }
        EXPECT_EQ(hash, golden->second);
        ++compared;
    }
    EXPECT_GE(compared, 2) << "the demo and the busy script always run";
}

// The demo walked to the right edge plays its 440 Hz tone there, and nothing before.
TEST(SoundTool, DemoTonesAtTheEdge) {
    ScratchDir dir;
    WriteBinaryFile("demo.gb", ReadBinaryFile(BRISKLET_DEMO_CART));
    WavOf("demo.gb", {"--refresh", "0", "--frames", "120", "--joypad", "5:FE"});
    const StereoSamples heard = Heard("out.wav");
    // From x 84, a pixel a frame from the 6th frame on: the edge (152) about 68 frames later;
    // the tone lasts 94 ms.
    auto at = [&](double frame) { return heard.At(frame / test::kFramesPerSecond); };
    EXPECT_LT(test::LastEdge(heard.left, 0, at(72), 100), 100u) << "sound before the edge";
    EXPECT_GT(test::LastEdge(heard.left, at(72), at(76), 100), at(73)) << "no tone at the edge";
    EXPECT_NEAR(test::Pitch(heard.left, at(74.5), at(78), heard.rate), test::SquareHz(1750), 2);
}

}  // namespace
