// The sound unit fed register stores directly: what a listener hears of each behaviour,
// the unit's timing against the machine's, its state, and its output's limits.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio/sound_unit.h"
#include "tests/audio/sound_measure.h"

namespace {

using audio::CSoundUnit;
using test::StereoSamples;

// A store made at the start of emulated frame `frame` (at instruction `stamp` of it).
struct Store {
    unsigned frame;
    std::uint16_t address;
    std::uint8_t value;
    unsigned stamp = 0;
};
using Script = std::vector<Store>;

StereoSamples Play(CSoundUnit& unit, const Script& script, unsigned frames) {
    StereoSamples out;
    out.rate = unit.SampleRate();
    std::size_t next = 0;
    for (unsigned f = 0; f < frames; ++f) {
        for (; next < script.size() && script[next].frame == f; ++next)
            unit.Write(script[next].stamp, script[next].address, script[next].value);
        const auto samples = unit.EndFrame();
        out.Append(samples.data(), samples.size() / 2);
    }
    return out;
}

StereoSamples Play(const Script& script, unsigned frames) {
    CSoundUnit unit;
    return Play(unit, script, frames);
}

// Frames in `seconds` of the console's time.
unsigned Frames(double seconds) { return static_cast<unsigned>(seconds * 59.7275 + 0.999); }

// Power on, full master volume, every channel on both sides; then `rest` from frame 1.
Script Powered(Script rest) {
    Script s = {{0, 0xFF26, 0x80}, {0, 0xFF24, 0x77}, {0, 0xFF25, 0xFF}};
    s.insert(s.end(), rest.begin(), rest.end());
    return s;
}

// Channel 1 (or 2, at base 0xFF15) held at a period value and duty from frame 1.
Script Square(unsigned period, unsigned duty, std::uint16_t base = 0xFF10, std::uint8_t envelope = 0xF0,
              std::uint8_t length = 0, std::uint8_t control = 0x80) {
    return {{1, static_cast<std::uint16_t>(base + 1), static_cast<std::uint8_t>(duty << 6 | length)},
            {1, static_cast<std::uint16_t>(base + 2), envelope},
            {1, static_cast<std::uint16_t>(base + 3), static_cast<std::uint8_t>(period)},
            {1, static_cast<std::uint16_t>(base + 4), static_cast<std::uint8_t>(control | period >> 8)}};
}

double SquareHz(unsigned period) { return 131072.0 / (2048 - period); }

Script Concat(Script a, const Script& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::stable_sort(a.begin(), a.end(), [](const Store& x, const Store& y) { return x.frame < y.frame; });
    return a;
}

// Wave RAM as a square (eight bytes of 0xFF, eight of 0x00), channel 3 at a period value
// and volume code from frame 1.
Script WaveSquare(unsigned period, unsigned code) {
    Script s = {{1, 0xFF1A, 0x00}};
    for (std::uint16_t i = 0; i < 16; ++i)
        s.push_back({1, static_cast<std::uint16_t>(0xFF30 + i), i < 8 ? std::uint8_t{0xFF} : std::uint8_t{0}});
    s.push_back({1, 0xFF1A, 0x80});
    s.push_back({1, 0xFF1C, static_cast<std::uint8_t>(code << 5)});
    s.push_back({1, 0xFF1D, static_cast<std::uint8_t>(period)});
    s.push_back({1, 0xFF1E, static_cast<std::uint8_t>(0x80 | period >> 8)});
    return s;
}

Script Noise(std::uint8_t clock) { return {{1, 0xFF21, 0xF0}, {1, 0xFF22, clock}, {1, 0xFF23, 0x80}}; }

// ---- What a listener measures, one case a behaviour ----

struct Case {
    std::string name;
    Script script;
    double seconds;
    std::function<void(const StereoSamples&)> check;
};

void ExpectPitch(const StereoSamples& s, double from, double to, double hz, double tolerance = 0.003) {
    const double measured = test::Pitch(s.left, s.At(from), s.At(to), s.rate);
    EXPECT_NEAR(measured, hz, hz * tolerance) << "between " << from << " s and " << to << " s";
}

double Level(const std::vector<double>& x, const StereoSamples& s, double from, double to) {
    return test::PeakToPeak(x, s.At(from), s.At(to));
}

// Where the left side's tone stops, in seconds: its last edge (of a channel at volume 1 or
// more) between two times.
double ToneEnds(const StereoSamples& s, double after, double before = 1e9) {
    return static_cast<double>(test::LastEdge(s.left, s.At(after), s.At(before), 100)) / s.rate;
}

// The envelope's steps on the left side between two times, in seconds from the first.
std::vector<double> EnvelopeSteps(const StereoSamples& s, double from, double to) {
    const std::size_t window = s.rate / 500;  // 2 ms, five periods of the note used
    std::vector<double> times;
    for (std::size_t at : test::LevelSteps(s.left, s.At(from), s.At(to), window, 7000.0 / 15 / 4))
        times.push_back(static_cast<double>(at) / s.rate);
    return times;
}

constexpr double kFrame = 1 / 59.7275;

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // Pitch and duty of the squares, at several notes and all four duties.
    const struct {
        unsigned period, duty;
        std::uint16_t base;
    } squares[] = {{1024, 0, 0xFF10}, {1750, 1, 0xFF10}, {1899, 3, 0xFF10}, {2000, 2, 0xFF10}, {1923, 1, 0xFF15}};
    for (const auto& sq : squares) {
        cases.push_back({"square_" + std::to_string(sq.period) + "_duty" + std::to_string(sq.duty) +
                             (sq.base == 0xFF15 ? "_ch2" : ""),
                         Powered(Square(sq.period, sq.duty, sq.base)), 0.6, [sq](const StereoSamples& s) {
                             ExpectPitch(s, 0.1, 0.6, SquareHz(sq.period));
                             const double duty[] = {0.125, 0.25, 0.5, 0.75};
                             EXPECT_NEAR(test::ShareBelowMean(s.left, s.At(0.1), s.At(0.6)), duty[sq.duty], 0.03);
                         }});
    }
    // Envelope down from 15, a step every 3/64 s, silent after 15 steps; up from 1, a step
    // every 1/64 s, full after 14 (its DAC on a while before, so that its first steps are
    // not lost in the DAC's pop).
    cases.push_back({"envelope_down", Powered(Square(2000, 2, 0xFF10, 0xF3)), 1.0, [](const StereoSamples& s) {
                         const std::vector<double> steps = EnvelopeSteps(s, kFrame + 0.002, 1.0);
                         ASSERT_EQ(steps.size(), 15u);
                         for (std::size_t k = 1; k < steps.size(); ++k)
                             EXPECT_NEAR(steps[k] - steps[k - 1], 3.0 / 64, 0.0025) << "step " << k;
                         EXPECT_NEAR(steps.back() - kFrame, 15 * 3.0 / 64, 3.0 / 64);
                         EXPECT_NEAR(ToneEnds(s, kFrame), steps.back(), 0.003);
                     }});
    {
        Script up = Powered({{1, 0xFF12, 0x19}});
        for (Store st : Square(2000, 2, 0xFF10, 0x19)) up.push_back({7, st.address, st.value});
        cases.push_back({"envelope_up", up, 0.6, [](const StereoSamples& s) {
                             const double start = 7 * kFrame;
                             const std::vector<double> steps = EnvelopeSteps(s, start + 0.002, 0.6);
                             ASSERT_EQ(steps.size(), 14u);
                             for (std::size_t k = 1; k < steps.size(); ++k)
                                 EXPECT_NEAR(steps[k] - steps[k - 1], 1.0 / 64, 0.0025) << "step " << k;
                             const double full = Level(s.left, s, 0.5, 0.6);
                             EXPECT_NEAR(Level(s.left, s, start + 0.001, steps[0] - 0.001) / full, 1.0 / 15, 0.02);
                         }});
    }
    // Length: 64 - 32 clocks of 1/256 s cut the note after 125 ms; the wave channel's 256 -
    // 128 after 500 ms.
    cases.push_back({"length_square", Powered(Square(1750, 2, 0xFF10, 0xF0, 32, 0xC0)), 0.5,
                     [](const StereoSamples& s) { EXPECT_NEAR(ToneEnds(s, kFrame), kFrame + 0.125, 0.005); }});
    {
        Script wave = WaveSquare(1536, 1);
        wave.insert(wave.end() - 1, {1, 0xFF1B, 128});
        wave.back().value |= 0x40;
        cases.push_back({"length_wave", Powered(wave), 0.8,
                         [](const StereoSamples& s) { EXPECT_NEAR(ToneEnds(s, kFrame), kFrame + 0.5, 0.005); }});
    }
    // Sweep up by 1/8 every 7/128 s from 1024: 1152, 1296, 1458, 1640, 1845, whose check
    // (2075) overflows and silences channel 1 at the fifth step. Down from 1800: 1575,
    // 1379, ... lower and lower, never cut.
    cases.push_back(
        {"sweep_overflow", Powered(Concat({{1, 0xFF10, 0x73}}, Square(1024, 2))), 0.6, [](const StereoSamples& s) {
             const double step = 7.0 / 128;
             const unsigned periods[] = {1024, 1152, 1296, 1458};
             // The sequencer's first sweep clock comes within 1/128 s of the trigger.
             for (int k = 0; k < 4; ++k)
                 ExpectPitch(s, kFrame + k * step + 0.012, kFrame + (k + 1) * step - 0.002, SquareHz(periods[k]), 0.03);
             EXPECT_NEAR(ToneEnds(s, kFrame), kFrame + 5 * step, 0.009);
         }});
    cases.push_back(
        {"sweep_down", Powered(Concat({{1, 0xFF10, 0x7B}}, Square(1800, 2))), 0.6, [](const StereoSamples& s) {
             const double step = 7.0 / 128;
             const unsigned periods[] = {1800, 1575, 1379};
             for (int k = 0; k < 3; ++k)
                 ExpectPitch(s, kFrame + k * step + 0.012, kFrame + (k + 1) * step - 0.002, SquareHz(periods[k]), 0.03);
             EXPECT_GT(ToneEnds(s, kFrame), 0.59);
         }});
    // Wave: pitch 65536 / (2048 - period); the volume code, changed every 0.2 s, shifts the
    // samples: 100 % (15), 50 % (7), 25 % (3), mute.
    {
        Script wave = Powered(WaveSquare(1536, 1));
        wave.push_back({Frames(0.3), 0xFF1C, 2 << 5});
        wave.push_back({Frames(0.5), 0xFF1C, 3 << 5});
        wave.push_back({Frames(0.7), 0xFF1C, 0 << 5});
        cases.push_back({"wave_volume_codes", wave, 0.9, [](const StereoSamples& s) {
                             ExpectPitch(s, 0.1, 0.3, 128.0);
                             const double full = Level(s.left, s, 0.1, 0.3);
                             EXPECT_NEAR(Level(s.left, s, 0.35, 0.5) / full, 7.0 / 15, 0.02);
                             EXPECT_NEAR(Level(s.left, s, 0.55, 0.7) / full, 3.0 / 15, 0.02);
                             EXPECT_LT(Level(s.left, s, 0.75, 0.9) / full, 0.01);
                         }});
    }
    // Noise: the 7-bit register repeats every 127 of its clocks (here 2730.7 Hz: 46.5 ms),
    // the 15-bit one every 32767 (524288 Hz: 62.5 ms).
    cases.push_back({"noise_7bit", Powered(Noise(0x5B)), 0.6, [](const StereoSamples& s) {
                         const std::size_t lag = test::RepeatLag(s.left, s.At(0.05), s.At(0.55), 1000, 4000);
                         EXPECT_NEAR(static_cast<double>(lag), 127 * 48000 / 2730.67, 3);
                     }});
    cases.push_back({"noise_15bit", Powered(Noise(0x00)), 0.6, [](const StereoSamples& s) {
                         const std::size_t lag = test::RepeatLag(s.left, s.At(0.05), s.At(0.55), 1000, 5000);
                         EXPECT_NEAR(static_cast<double>(lag), 32767 * 48000 / 524288.0, 3);
                     }});
    // NR51: channel 1 left only, channel 2 right only.
    cases.push_back({"panning",
                     Concat({{0, 0xFF26, 0x80}, {0, 0xFF24, 0x77}, {0, 0xFF25, 0x12}},
                            Concat(Square(1750, 2), Square(1899, 2, 0xFF15))),
                     0.4, [](const StereoSamples& s) {
                         EXPECT_NEAR(test::Pitch(s.left, s.At(0.1), s.At(0.4), s.rate), SquareHz(1750), 1);
                         EXPECT_NEAR(test::Pitch(s.right, s.At(0.1), s.At(0.4), s.rate), SquareHz(1899), 2);
                     }});
    // NR50: left at 8/8, right at 2/8.
    cases.push_back({"master_volume",
                     Concat({{0, 0xFF26, 0x80}, {0, 0xFF24, 0x71}, {0, 0xFF25, 0x11}}, Square(1750, 2)), 0.4,
                     [](const StereoSamples& s) {
                         EXPECT_NEAR(Level(s.right, s, 0.1, 0.4) / Level(s.left, s, 0.1, 0.4), 2.0 / 8, 0.01);
                     }});
    // NR52 off at 0.2 s silences (to exact zeros once the filter has settled); on again at
    // 0.4 s it stays silent (its registers were cleared) until a new note at 0.6 s.
    {
        Script s = Powered(Square(1750, 2));
        s.push_back({Frames(0.2), 0xFF26, 0x00});
        s.push_back({Frames(0.4), 0xFF26, 0x80});
        s.push_back({Frames(0.6), 0xFF24, 0x77});
        s.push_back({Frames(0.6), 0xFF25, 0x11});
        for (Store st : Square(1750, 2)) s.push_back({Frames(0.6), st.address, st.value});
        cases.push_back({"power_off_on", s, 0.8, [](const StereoSamples& out) {
                             EXPECT_NEAR(ToneEnds(out, 0.1, 0.5), Frames(0.2) * kFrame, 0.001);
                             for (std::size_t i = out.At(0.35); i < out.At(Frames(0.6) * kFrame); ++i)
                                 ASSERT_EQ(out.left[i], 0) << i;
                             ExpectPitch(out, 0.65, 0.8, SquareHz(1750));
                         }});
    }
    // A DAC switched off (NR12's upper bits 0) silences its channel.
    {
        Script s = Powered(Square(1750, 2));
        s.push_back({Frames(0.3), 0xFF12, 0x07});
        cases.push_back({"dac_off", s, 0.6, [](const StereoSamples& out) {
                             EXPECT_GT(Level(out.left, out, 0.1, 0.29), 3000);
                             EXPECT_NEAR(ToneEnds(out, 0.1), Frames(0.3) * kFrame, 0.001);
                         }});
    }
    return cases;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SoundBehaviour : public testing::TestWithParam<Case> {};

TEST_P(SoundBehaviour, IsWhatTheListenerHears) {
    const Case& c = GetParam();
    c.check(Play(c.script, Frames(c.seconds)));
}

INSTANTIATE_TEST_SUITE_P(Scripts, SoundBehaviour, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace

namespace {

// The unit's time against the machine's: a frame is 10010 instructions at 59.7275 frames a
// second, so 23891 frames are exactly 400 s: exactly 400 x rate samples, 803 or 804 a frame
// at 48 kHz, whatever the rate.
TEST(SoundTiming, FramesGiveTheConsolesSecondsOfSamples) {
    for (unsigned rate : {48000u, 44100u, 22050u}) {
        CSoundUnit unit(rate);
        std::size_t total = 0, fewest = ~std::size_t{0}, most = 0;
        for (int f = 0; f < 23891; ++f) {
            const std::size_t n = unit.EndFrame().size() / 2;
            total += n;
            fewest = std::min(fewest, n);
            most = std::max(most, n);
        }
        EXPECT_EQ(total, 400u * rate) << rate;
        EXPECT_EQ(most - fewest, 1u) << rate;
    }
}

// A store takes effect at its own instruction: a note triggered at instruction 5005 of a
// frame starts half a frame (401.8 samples) after one triggered at the frame's start, and
// one at 10009 a whole frame after; at another rate the note is the same note.
TEST(SoundTiming, StoreIsHeardAtItsInstruction) {
    std::vector<double> onsets;
    for (unsigned stamp : {0u, 5005u, 10009u}) {
        CSoundUnit unit;
        Script s = Powered({});
        for (Store st : Square(1750, 2)) s.push_back({3, st.address, st.value, stamp});
        const StereoSamples out = Play(unit, s, 6);
        std::size_t first = 0;
        while (first + 1 < out.left.size() && std::fabs(out.left[first + 1]) < 1000) ++first;
        onsets.push_back(static_cast<double>(first));
    }
    const double frame = 48000 / 59.7275;
    EXPECT_NEAR(onsets[0], 3 * frame + 7, 2);
    EXPECT_NEAR(onsets[1] - onsets[0], frame * 5005 / 10010, 1);
    EXPECT_NEAR(onsets[2] - onsets[0], frame * 10009 / 10010, 1);
    CSoundUnit unit(44100);
    const StereoSamples out = Play(unit, Powered(Square(1899, 2)), Frames(0.6));
    EXPECT_NEAR(test::Pitch(out.left, out.At(0.1), out.At(0.6), out.rate), SquareHz(1899), SquareHz(1899) * 0.003);
}

// The loudest the unit can be: four channels at full volume, NR50 at 7, their DACs on and
// silent (at one end of their range) long enough for the output filter to settle there,
// then all four jumping to the other end at the same clock: the squares at 75 % duty, the
// wave's first sample, the noise's first 1 (its 15th clock after a trigger) all fall
// 1920 clocks after the trigger. Loud, and never clipped.
TEST(SoundOutput, FourChannelsAtFullVolumeDoNotClip) {
    Script s = {{0, 0xFF26, 0x80}, {0, 0xFF24, 0x77}, {0, 0xFF25, 0xFF}, {1, 0xFF12, 0xF0},
                {1, 0xFF17, 0xF0}, {1, 0xFF21, 0xF0}, {1, 0xFF22, 0x40}};
    for (Store st : WaveSquare(1088, 1))
        if (st.address != 0xFF1E) s.push_back(st);
    for (const Store& st : Concat(Square(1568, 3), Square(1568, 3, 0xFF15)))
        if (st.address != 0xFF14 && st.address != 0xFF19) s.push_back({1, st.address, st.value});
    for (std::uint16_t trigger : {0xFF14, 0xFF19, 0xFF1E, 0xFF23})
        s.push_back({8, trigger,
                     static_cast<std::uint8_t>(trigger == 0xFF1E   ? 0x84
                                               : trigger == 0xFF23 ? 0x80
                                                                   : 0x86)});
    const StereoSamples out = Play(s, 12);
    double peak = 0;
    for (const auto* side : {&out.left, &out.right})
        for (double v : *side) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 27000);
    EXPECT_LT(peak, 32767);
}

// The window's choices: a channel left out of the mask is silent, and the volume scales
// the output.
TEST(SoundOutput, ChannelMaskAndVolume) {
    const Script script = Powered(Concat(Square(1750, 2), Square(1899, 2, 0xFF15)));
    CSoundUnit full, onlySecond, half;
    onlySecond.SetChannelMask(0x0E);
    half.SetVolume(50);
    const StereoSamples a = Play(full, script, Frames(0.5));
    const StereoSamples b = Play(onlySecond, script, Frames(0.5));
    const StereoSamples c = Play(half, script, Frames(0.5));
    EXPECT_NEAR(test::Pitch(b.left, b.At(0.1), b.At(0.5), b.rate), SquareHz(1899), 2);
    EXPECT_NEAR(Level(b.left, b, 0.1, 0.5) / Level(a.left, a, 0.1, 0.5), 0.5, 0.05);
    EXPECT_NEAR(Level(c.left, c, 0.1, 0.5) / Level(a.left, a, 0.1, 0.5), 0.5, 0.01);
    EXPECT_EQ(onlySecond.ChannelMask(), 0x0E);
    EXPECT_EQ(half.Volume(), 50u);
}

// A unit as the console's start-up leaves it plays a game that never touches NR50-NR52:
// channel 1 on both sides.
TEST(SoundOutput, StartsOnLikeTheConsole) {
    const StereoSamples out = Play(Square(1750, 2), Frames(0.4));
    EXPECT_NEAR(test::Pitch(out.left, out.At(0.1), out.At(0.4), out.rate), SquareHz(1750), 1);
    EXPECT_NEAR(test::Pitch(out.right, out.At(0.1), out.At(0.4), out.rate), SquareHz(1750), 1);
}

// A busy script: all four channels, sweep, envelopes, a length cut, stores in mid-frame,
// the noise silent for a while (its clocks owed) and woken by a store to NR42.
Script Busy() {
    Script s = Powered({});
    auto at = [&](unsigned frame, unsigned stamp, std::uint16_t a, std::uint8_t v) {
        s.push_back({frame, a, v, stamp});
    };
    at(1, 10, 0xFF10, 0x35);
    for (Store st : Square(1500, 1, 0xFF10, 0xA5)) at(1, 20, st.address, st.value);
    for (Store st : Square(1800, 3, 0xFF15, 0x6A, 10, 0xC0)) at(2, 4000, st.address, st.value);
    for (Store st : WaveSquare(1700, 2)) at(3, 7000, st.address, st.value);
    at(4, 100, 0xFF21, 0x11);  // volume 1 going down: silent after one step
    at(4, 110, 0xFF22, 0x13);
    at(4, 120, 0xFF23, 0x80);
    for (unsigned f = 5; f < 40; f += 3) {
        at(f, 3000 + f * 50, 0xFF13, static_cast<std::uint8_t>(f * 7));
        at(f, 3000 + f * 50, 0xFF14, 0x06);
        at(f, 9000, 0xFF1C, static_cast<std::uint8_t>((f % 4) << 5));
    }
    at(30, 500, 0xFF22, 0x1B);  // the 7-bit width, while silent
    at(33, 600, 0xFF21, 0x08);  // up, pace 0: the volume goes up by one at once
    at(36, 700, 0xFF24, 0x53);
    at(38, 800, 0xFF25, 0x5A);
    return s;
}

// Exactness: N + M frames, and N frames saved, loaded into another unit and run M more,
// give the same samples byte for byte, wherever N falls in the script.
TEST(SoundState, RoundTripGivesTheSameSamples) {
    const Script script = Busy();
    constexpr unsigned kFrames = 60;
    CSoundUnit straight;
    const StereoSamples whole = Play(straight, script, kFrames);
    for (unsigned n : {0u, 1u, 2u, 4u, 31u, 35u, 59u}) {
        CSoundUnit first;
        Script head, tail;
        for (const Store& st : script) (st.frame < n ? head : tail).push_back(st);
        for (Store& st : tail) st.frame -= n;
        Play(first, head, n);
        const std::vector<std::uint8_t> state = first.SaveState();
        ASSERT_EQ(state.size(), CSoundUnit::StateSize());
        CSoundUnit second;
        second.SetVolume(100);
        ASSERT_TRUE(second.LoadState(state));
        const StereoSamples rest = Play(second, tail, kFrames - n);
        const std::size_t offset = whole.left.size() - rest.left.size();
        for (std::size_t i = 0; i < rest.left.size(); ++i) {
            ASSERT_EQ(rest.left[i], whole.left[offset + i]) << "split at " << n << ", sample " << i;
            ASSERT_EQ(rest.right[i], whole.right[offset + i]) << "split at " << n << ", sample " << i;
        }
    }
}

// Run-ahead's use: a frame run without output, then the state from before it put back,
// goes on exactly as if that frame had never run.
TEST(SoundState, FrameRunUnheardThenPutBack) {
    const Script script = Busy();
    CSoundUnit plain, ahead;
    std::size_t next = 0, nextAhead = 0;
    for (unsigned f = 0; f < 50; ++f) {
        const std::vector<std::uint8_t> before = ahead.SaveState();
        for (std::size_t i = nextAhead; i < script.size() && script[i].frame == f; ++i)
            ahead.Write(script[i].stamp, script[i].address, script[i].value);
        ahead.EndFrame(false);
        ASSERT_TRUE(ahead.LoadState(before));
        for (; nextAhead < script.size() && script[nextAhead].frame == f; ++nextAhead)
            ahead.Write(script[nextAhead].stamp, script[nextAhead].address, script[nextAhead].value);
        for (; next < script.size() && script[next].frame == f; ++next)
            plain.Write(script[next].stamp, script[next].address, script[next].value);
        const auto a = ahead.EndFrame();
        const std::vector<i16> kept(a.begin(), a.end());
        const auto b = plain.EndFrame();
        ASSERT_TRUE(std::equal(kept.begin(), kept.end(), b.begin(), b.end())) << "frame " << f;
    }
}

// A state of another size, or with a field the unit cannot have, is refused and leaves the
// unit as it was.
TEST(SoundState, DamagedStateIsRefused) {
    CSoundUnit source;
    Play(source, Busy(), 20);
    const std::vector<std::uint8_t> good = source.SaveState();
    struct Damage {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> apply;
    };
    const Damage damages[] = {
        {"short", [](auto& s) { s.pop_back(); }},
        {"long", [](auto& s) { s.push_back(0); }},
        {"layout", [](auto& s) { s[0] = 99; }},
        {"clock fraction", [](auto& s) { std::memset(s.data() + 1, 0xFF, 4); }},
        {"sequencer timer 0", [](auto& s) { std::memset(s.data() + 9, 0, 4); }},
        {"a level that is no number", [](auto& s) { std::memset(s.data() + s.size() - 8 - 4 * 32, 0xFF, 4); }},
    };
    for (const Damage& d : damages) {
        std::vector<std::uint8_t> bad = good;
        d.apply(bad);
        CSoundUnit unit = source;
        EXPECT_FALSE(unit.LoadState(bad)) << d.what;
        EXPECT_EQ(unit.SaveState(), good) << d.what;
    }
    // Every single byte set to 0xFF: refused or loaded, never anything in between.
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::vector<std::uint8_t> bad = good;
        bad[i] = 0xFF;
        CSoundUnit unit = source;
        if (!unit.LoadState(bad)) {
            EXPECT_EQ(unit.SaveState(), good) << "byte " << i;
        } else {
            unit.EndFrame();
        }
    }
}

// The noise register moved many clocks at once is the register moved one clock at a time,
// and repeats as the catching up after a silence takes it to.
TEST(NoiseRegister, StepsAsOneClockAtATime) {
    std::mt19937 random(19);
    for (int round = 0; round < 2000; ++round) {
        const auto lfsr = static_cast<std::uint16_t>(random() & 0x7FFF);
        const bool narrow = round & 1;
        const auto clocks = static_cast<std::uint32_t>(random() % 60);
        std::uint16_t one = lfsr;
        for (std::uint32_t i = 0; i < clocks; ++i) one = audio::CNoiseChannel::StepOnce(one, narrow);
        ASSERT_EQ(audio::CNoiseChannel::Step(lfsr, narrow, clocks), one) << lfsr << " " << narrow << " " << clocks;
        if (lfsr != 0x7FFF) {
            ASSERT_EQ(audio::CNoiseChannel::Step(lfsr, false, 32767), lfsr);
        }
        const std::uint16_t settled = audio::CNoiseChannel::Step(lfsr, true, 8);
        ASSERT_EQ(audio::CNoiseChannel::Step(settled, true, 127), settled);
    }
}

}  // namespace
