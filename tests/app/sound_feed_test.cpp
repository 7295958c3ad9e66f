// The window's sound feed without a device: the emulation's frames and a device's reads
// interleaved on a simulated clock, so that ten minutes of drift take a fraction of a
// second and give the same result on every run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/sound/sound_feed.h"

namespace {

constexpr double kFramesPerSecond = 59.7275;
constexpr std::size_t kRead = 256;  // a device's buffer

// A frame's samples of a 440 Hz tone at 48 kHz, 803 or 804 of them as the unit makes them.
class ToneFrames {
public:
    std::vector<i16> Next() {
        const std::size_t count = static_cast<std::size_t>(std::floor((m_frame + 1) * 48000 / kFramesPerSecond)) -
                                  static_cast<std::size_t>(std::floor(m_frame * 48000 / kFramesPerSecond));
        ++m_frame;
        std::vector<i16> out(2 * count);
        for (std::size_t i = 0; i < count; ++i, ++m_sample)
            out[2 * i] = out[2 * i + 1] = static_cast<i16>(8000 * std::sin(2 * M_PI * 440 * m_sample / 48000.0));
        return out;
    }

private:
    double m_frame = 0;
    double m_sample = 0;
};

// Runs `seconds` of frames against a device whose clock runs `drift` fast (0.003: 0.3 %),
// and gives what the device was handed.
std::vector<i16> Simulate(CSoundFeed& feed, double seconds, double drift, ToneFrames& tone) {
    std::vector<i16> heard;
    std::vector<i16> block(2 * kRead);
    double nextFrame = 0, nextRead = 0;
    const double readPeriod = kRead / 48000.0 / (1 + drift);
    while (nextFrame < seconds) {
        if (nextFrame <= nextRead) {
            const std::vector<i16> frame = tone.Next();
            feed.Play(frame);
            nextFrame += 1 / kFramesPerSecond;
        } else {
            feed.Fill(block.data(), kRead);
            heard.insert(heard.end(), block.begin(), block.end());
            nextRead += readPeriod;
        }
    }
    return heard;
}

// Over two minutes, with the device's clock 0.3 % off either way or right, the ring
// neither runs dry nor overflows, the adjustment stays within 0.5 % and settles on the
// drift, and the queue stays near its target.
TEST(SoundFeed, FollowsTheDevicesClockWithoutLosingASample) {
    for (double drift : {-0.003, 0.0, 0.003}) {
        CSoundFeed feed;
        ToneFrames tone;
        Simulate(feed, 120, drift, tone);
        const CSoundFeed::Stats s = feed.GetStats();
        EXPECT_EQ(s.underruns, 0u) << drift;
        EXPECT_EQ(s.overruns, 0u) << drift;
        EXPECT_GE(s.lowestRatio, 1 - 0.005) << drift;
        EXPECT_LE(s.highestRatio, 1 + 0.005) << drift;
        EXPECT_GT(s.lowestQueue, 803u) << drift;                        // never dry before a frame
        EXPECT_LT(s.highestQueue, CSoundFeed::kTarget + 803) << drift;  // nor heaped up
        EXPECT_NEAR(s.frames, 120 * kFramesPerSecond, 2) << drift;
    }
}

// Largest step between two neighbouring samples of one side.
int LargestStep(const std::vector<i16>& s, std::size_t from, std::size_t to) {
    int largest = 0;
    for (std::size_t i = from + 2; i < to; ++i) largest = std::max(largest, std::abs(s[i] - s[i - 2]));
    return largest;
}

// No click when the frames stop (a pause), start again, jump (a state loaded) or the sound is
// switched off: the tone's own largest step is 8000 x 2 pi 440 / 48000 = 461; a cut would be
// up to 8000.
TEST(SoundFeed, StartsStopsAndJumpsWithoutAClick) {
    CSoundFeed feed;
    ToneFrames tone;
    std::vector<i16> heard = Simulate(feed, 1, 0, tone);
    std::vector<i16> block(2 * kRead);
    feed.Hold();  // paused: the queue plays out, then fades from the last sample
    for (int i = 0; i < 40; ++i) {
        feed.Fill(block.data(), kRead);
        heard.insert(heard.end(), block.begin(), block.end());
    }
    EXPECT_EQ(heard.back(), 0);
    const std::size_t resumed = heard.size();
    std::vector<i16> more = Simulate(feed, 0.5, 0, tone);
    heard.insert(heard.end(), more.begin(), more.end());
    ToneFrames elsewhere;  // a jump: another tone's phase
    for (int i = 0; i < 17; ++i) elsewhere.Next();
    feed.Jump();
    more = Simulate(feed, 0.5, 0, elsewhere);
    heard.insert(heard.end(), more.begin(), more.end());
    // Switched off (the device about to close): silent within the ramp, the ring still full.
    feed.FadeOut();
    for (int i = 0; i < 2; ++i) {
        feed.Fill(block.data(), kRead);
        heard.insert(heard.end(), block.begin(), block.end());
    }
    EXPECT_EQ(heard.back(), 0);
    EXPECT_LE(LargestStep(heard, 0, heard.size()), 480);
    EXPECT_EQ(feed.GetStats().underruns, 0u);
    // And it did play again after the pause.
    int loudest = 0;
    for (std::size_t i = resumed; i < resumed + 48000; ++i) loudest = std::max(loudest, std::abs(int{heard[i]}));
    EXPECT_GT(loudest, 7000);
}

// The writer stalled for 100 ms (the machine overcommitted), then the pacer runs the frames
// it missed at once: the reads meanwhile run dry and fade, the frames beyond the target are
// dropped instead of lagging behind the picture, and none of it clicks.
TEST(SoundFeed, CatchesUpAfterAStallWithoutLaggingOrClicking) {
    CSoundFeed feed;
    ToneFrames tone;
    std::vector<i16> heard = Simulate(feed, 1, 0, tone);
    std::vector<i16> block(2 * kRead);
    for (int i = 0; i < 19; ++i) {  // 100 ms of reads and no frame
        feed.Fill(block.data(), kRead);
        heard.insert(heard.end(), block.begin(), block.end());
    }
    for (int i = 0; i < 6; ++i) feed.Play(tone.Next());
    const CSoundFeed::Stats s = feed.GetStats();
    EXPECT_GT(s.underruns, 0u);
    EXPECT_GT(s.dropped, 0u);
    EXPECT_LE(s.highestQueue, CSoundFeed::kTarget + CSoundFeed::kMostBehind + 804);
    std::vector<i16> more = Simulate(feed, 1, 0, tone);
    heard.insert(heard.end(), more.begin(), more.end());
    EXPECT_LE(LargestStep(heard, 0, heard.size()), 480);
    EXPECT_LE(feed.GetStats().highestQueue, CSoundFeed::kTarget + CSoundFeed::kMostBehind + 804);
}

}  // namespace
