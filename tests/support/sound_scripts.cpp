#include "tests/support/sound_scripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/support/machine_fixture.h"

namespace test {

unsigned FramesIn(double seconds) { return static_cast<unsigned>(seconds * kFramesPerSecond + 0.999); }

SoundScript Powered(SoundScript rest) {
    SoundScript s = {{0, 0xFF26, 0x80}, {0, 0xFF24, 0x77}, {0, 0xFF25, 0xFF}};
    s.insert(s.end(), rest.begin(), rest.end());
    return s;
}

SoundScript Square(unsigned period, unsigned duty, std::uint16_t base, std::uint8_t envelope, std::uint8_t length,
                   std::uint8_t control) {
    return {{1, static_cast<std::uint16_t>(base + 1), static_cast<std::uint8_t>(duty << 6 | length)},
            {1, static_cast<std::uint16_t>(base + 2), envelope},
            {1, static_cast<std::uint16_t>(base + 3), static_cast<std::uint8_t>(period)},
            {1, static_cast<std::uint16_t>(base + 4), static_cast<std::uint8_t>(control | period >> 8)}};
}

double SquareHz(unsigned period) { return 131072.0 / (2048 - period); }

SoundScript Concat(SoundScript a, const SoundScript& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::stable_sort(a.begin(), a.end(), [](const SoundStore& x, const SoundStore& y) { return x.frame < y.frame; });
    return a;
}

SoundScript WaveSquare(unsigned period, unsigned code) {
    SoundScript s = {{1, 0xFF1A, 0x00}};
    for (std::uint16_t i = 0; i < 16; ++i)
        s.push_back({1, static_cast<std::uint16_t>(0xFF30 + i), i < 8 ? std::uint8_t{0xFF} : std::uint8_t{0}});
    s.push_back({1, 0xFF1A, 0x80});
    s.push_back({1, 0xFF1C, static_cast<std::uint8_t>(code << 5)});
    s.push_back({1, 0xFF1D, static_cast<std::uint8_t>(period)});
    s.push_back({1, 0xFF1E, static_cast<std::uint8_t>(0x80 | period >> 8)});
    return s;
}

SoundScript Noise(std::uint8_t clock) { return {{1, 0xFF21, 0xF0}, {1, 0xFF22, clock}, {1, 0xFF23, 0x80}}; }

namespace {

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

}  // namespace

std::vector<SoundCase> SoundCases() {
    std::vector<SoundCase> cases;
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
        SoundScript up = Powered({{1, 0xFF12, 0x19}});
        for (SoundStore st : Square(2000, 2, 0xFF10, 0x19)) up.push_back({7, st.address, st.value});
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
        SoundScript wave = WaveSquare(1536, 1);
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
        SoundScript wave = Powered(WaveSquare(1536, 1));
        wave.push_back({FramesIn(0.3), 0xFF1C, 2 << 5});
        wave.push_back({FramesIn(0.5), 0xFF1C, 3 << 5});
        wave.push_back({FramesIn(0.7), 0xFF1C, 0 << 5});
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
        SoundScript s = Powered(Square(1750, 2));
        s.push_back({FramesIn(0.2), 0xFF26, 0x00});
        s.push_back({FramesIn(0.4), 0xFF26, 0x80});
        s.push_back({FramesIn(0.6), 0xFF24, 0x77});
        s.push_back({FramesIn(0.6), 0xFF25, 0x11});
        for (SoundStore st : Square(1750, 2)) s.push_back({FramesIn(0.6), st.address, st.value});
        cases.push_back({"power_off_on", s, 0.8, [](const StereoSamples& out) {
                             EXPECT_NEAR(ToneEnds(out, 0.1, 0.5), FramesIn(0.2) * kFrame, 0.001);
                             for (std::size_t i = out.At(0.35); i < out.At(FramesIn(0.6) * kFrame); ++i)
                                 ASSERT_EQ(out.left[i], 0) << i;
                             ExpectPitch(out, 0.65, 0.8, SquareHz(1750));
                         }});
    }
    // A DAC switched off (NR12's upper bits 0) silences its channel.
    {
        SoundScript s = Powered(Square(1750, 2));
        s.push_back({FramesIn(0.3), 0xFF12, 0x07});
        cases.push_back({"dac_off", s, 0.6, [](const StereoSamples& out) {
                             EXPECT_GT(Level(out.left, out, 0.1, 0.29), 3000);
                             EXPECT_NEAR(ToneEnds(out, 0.1), FramesIn(0.3) * kFrame, 0.001);
                         }});
    }
    return cases;
}

// ---- The cartridge ----

constexpr std::uint16_t kCount = 0xC000;  // frames counted by the vertical blank, 16 bits

CartBuilder ScriptCartridge(const SoundScript& script) {
    CartBuilder cart;
    cart.Title("SOUND SCRIPT");
    // Vertical blank: count the frame.
    cart.At(0x0040).Bytes({0xF5, 0xE5}).Op16(0x21, kCount).Bytes({0x34}).Jr(0x20, "counted").Bytes({0x23, 0x34});
    cart.Label("counted").Bytes({0xE1, 0xF1, 0xD9});                       // POP HL; POP AF; RETI
    cart.At(0x0150).Bytes({0xF3}).Op16(0x31, 0xDFF0);                      // DI; LD SP,0xDFF0
    cart.Bytes({0xAF, 0xEA}).Word(kCount).Bytes({0xEA}).Word(kCount + 1);  // the count from 0
    cart.Bytes({0x3E, 0x01, 0xE0, 0xFF, 0xFB});                            // IE: vertical blank; EI
    // Each row: its frame (two bytes), the register's low byte, the value; a frame of 0xFFFF ends.
    cart.Abs(0x21, "table");
    cart.Label("next").Bytes({0x2A, 0x5F, 0x2A, 0x57, 0x7B, 0xA2, 0x3C}).Jr(0x28, "done");  // DE = frame
    cart.Label("wait").Bytes({0xFA}).Word(kCount + 1).Bytes({0xBA}).Jr(0x38, "wait").Jr(0x20, "go");
    cart.Bytes({0xFA}).Word(kCount).Bytes({0xBB}).Jr(0x38, "wait");
    cart.Label("go").Bytes({0x2A, 0x4F, 0x2A, 0xE2}).Jr(0x18, "next");  // LD A,(HL+) twice; LD (C),A
    cart.Label("done").Jr(0x18, "done");
    cart.Label("table");
    for (const SoundStore& store : script)
        cart.Bytes({static_cast<std::uint8_t>(store.frame), static_cast<std::uint8_t>(store.frame >> 8),
                    static_cast<std::uint8_t>(store.address), store.value});
    cart.Bytes({0xFF, 0xFF});
    return cart;
}

bool ReadWav(const std::string& path, StereoSamples& samples, std::string& why) {
    const std::vector<u8> bytes = ReadBinaryFile(path);
    auto word = [&](std::size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
    auto dword = [&](std::size_t at) { return word(at) | word(at + 2) << 16; };
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVEfmt ", 8) != 0 ||
        std::memcmp(&bytes[36], "data", 4) != 0) {
        why = "no WAV header";
        return false;
    }
    if (word(20) != 1 || word(22) != 2 || word(34) != 16) {
        why = "not 16-bit stereo PCM";
        return false;
    }
    if (dword(40) != bytes.size() - 44 || dword(4) != bytes.size() - 8) {
        why = "the sizes in the header are not the file's";
        return false;
    }
    samples = StereoSamples{};
    samples.rate = dword(24);
    std::vector<std::int16_t> pcm((bytes.size() - 44) / 2);
    std::memcpy(pcm.data(), &bytes[44], pcm.size() * 2);
    samples.Append(pcm.data(), pcm.size() / 2);
    return true;
}

}  // namespace test
