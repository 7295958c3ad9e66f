// The sound unit fed register stores directly: its timing against the machine's, its
// limits, the listener's choices, its state, and the noise register's fast stepping. What
// each register does is measured through a cartridge and the headless tool
// (tests/tools/sound_tool_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio/sound_unit.h"
#include "tests/support/sound_scripts.h"

namespace {

using audio::CSoundUnit;
using test::Concat;
using test::Powered;
using test::SoundScript;
using test::SoundStore;
using test::Square;
using test::SquareHz;
using test::StereoSamples;
using test::WaveSquare;

StereoSamples Play(CSoundUnit& unit, const SoundScript& script, unsigned frames) {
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

StereoSamples Play(const SoundScript& script, unsigned frames) {
    CSoundUnit unit;
    return Play(unit, script, frames);
}

double Level(const std::vector<double>& x, const StereoSamples& s, double from, double to) {
    return test::PeakToPeak(x, s.At(from), s.At(to));
}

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
        SoundScript s = Powered({});
        for (SoundStore st : Square(1750, 2)) s.push_back({3, st.address, st.value, stamp});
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
    const StereoSamples out = Play(unit, Powered(Square(1899, 2)), test::FramesIn(0.6));
    EXPECT_NEAR(test::Pitch(out.left, out.At(0.1), out.At(0.6), out.rate), SquareHz(1899), SquareHz(1899) * 0.003);
}

// The loudest the unit can be: four channels at full volume, NR50 at 7, their DACs on and
// silent (at one end of their range) long enough for the output filter to settle there,
// then all four jumping to the other end at the same clock: the squares at 75 % duty, the
// wave's first sample, the noise's first 1 (its 15th clock after a trigger) all fall
// 1920 clocks after the trigger. Loud, and never clipped.
TEST(SoundOutput, FourChannelsAtFullVolumeDoNotClip) {
    SoundScript s = {{0, 0xFF26, 0x80}, {0, 0xFF24, 0x77}, {0, 0xFF25, 0xFF}, {1, 0xFF12, 0xF0},
                     {1, 0xFF17, 0xF0}, {1, 0xFF21, 0xF0}, {1, 0xFF22, 0x40}};
    for (SoundStore st : WaveSquare(1088, 1))
        if (st.address != 0xFF1E) s.push_back(st);
    for (const SoundStore& st : Concat(Square(1568, 3), Square(1568, 3, 0xFF15)))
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
    const SoundScript script = Powered(Concat(Square(1750, 2), Square(1899, 2, 0xFF15)));
    CSoundUnit full, onlySecond, half;
    onlySecond.SetChannelMask(0x0E);
    half.SetVolume(50);
    const StereoSamples a = Play(full, script, test::FramesIn(0.5));
    const StereoSamples b = Play(onlySecond, script, test::FramesIn(0.5));
    const StereoSamples c = Play(half, script, test::FramesIn(0.5));
    EXPECT_NEAR(test::Pitch(b.left, b.At(0.1), b.At(0.5), b.rate), SquareHz(1899), 2);
    EXPECT_NEAR(Level(b.left, b, 0.1, 0.5) / Level(a.left, a, 0.1, 0.5), 0.5, 0.05);
    EXPECT_NEAR(Level(c.left, c, 0.1, 0.5) / Level(a.left, a, 0.1, 0.5), 0.5, 0.01);
    EXPECT_EQ(onlySecond.ChannelMask(), 0x0E);
    EXPECT_EQ(half.Volume(), 50u);
}

// A unit as the console's start-up leaves it plays a game that never touches NR50-NR52:
// channel 1 on both sides.
TEST(SoundOutput, StartsOnLikeTheConsole) {
    const StereoSamples out = Play(Square(1750, 2), test::FramesIn(0.4));
    EXPECT_NEAR(test::Pitch(out.left, out.At(0.1), out.At(0.4), out.rate), SquareHz(1750), 1);
    EXPECT_NEAR(test::Pitch(out.right, out.At(0.1), out.At(0.4), out.rate), SquareHz(1750), 1);
}

// A busy script: all four channels, sweep, envelopes, a length cut, stores in mid-frame,
// the noise silent for a while (its clocks owed) and woken by a store to NR42.
SoundScript Busy() {
    SoundScript s = Powered({});
    auto at = [&](unsigned frame, unsigned stamp, std::uint16_t a, std::uint8_t v) {
        s.push_back({frame, a, v, stamp});
    };
    at(1, 10, 0xFF10, 0x35);
    for (SoundStore st : Square(1500, 1, 0xFF10, 0xA5)) at(1, 20, st.address, st.value);
    for (SoundStore st : Square(1800, 3, 0xFF15, 0x6A, 10, 0xC0)) at(2, 4000, st.address, st.value);
    for (SoundStore st : WaveSquare(1700, 2)) at(3, 7000, st.address, st.value);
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
    const SoundScript script = Busy();
    constexpr unsigned kFrames = 60;
    CSoundUnit straight;
    const StereoSamples whole = Play(straight, script, kFrames);
    for (unsigned n : {0u, 1u, 2u, 4u, 31u, 35u, 59u}) {
        CSoundUnit first;
        SoundScript head, tail;
        for (const SoundStore& st : script) (st.frame < n ? head : tail).push_back(st);
        for (SoundStore& st : tail) st.frame -= n;
        Play(first, head, n);
        const std::vector<std::uint8_t> state = first.SaveState();
        ASSERT_EQ(state.size(), CSoundUnit::StateBytes());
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
    const SoundScript script = Busy();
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
