// Keeping the sound device fed at the pace of the picture: the emulation makes 48,000
// samples an emulated second at the pacer's pace, the device plays 48,000 a second of its
// own clock, and the two clocks never quite agree. CRateControl watches the device's
// queue and asks for a little more or a little less (at most 0.5 %, which no ear hears);
// CResampler makes the emulation's samples into that many.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "base/types.h"

class CRateControl {
public:
    static constexpr double kMaxAdjustment = 0.005;

    // target: the stereo samples the queue should hold right after a frame's are queued.
    explicit CRateControl(std::size_t target) : m_target(static_cast<double>(target)) {}

    std::size_t Target() const { return static_cast<std::size_t>(m_target); }
    // The queue right after a frame's samples went in; gives the ratio for the next frame
    // (output samples per emulated sample, within 1 +- kMaxAdjustment).
    double Update(std::size_t queued);
    // Starting again (after a silence): the queue's history is forgotten.
    void Restart() { m_started = false; }

    double Ratio() const { return m_ratio; }
    double LowestRatio() const { return m_lowest; }
    double HighestRatio() const { return m_highest; }

private:
    double m_target;
    double m_average = 0;
    bool m_started = false;
    double m_ratio = 1;
    double m_lowest = 1, m_highest = 1;
};

// 4-point cubic (Catmull-Rom) interpolation of stereo 16-bit samples at a ratio near 1,
// the last samples of each block kept for the next, so blocks join without a seam.
class CResampler {
public:
    // Appends to `out` the samples of `in` (interleaved) at `ratio` output samples per input.
    void Process(std::span<const i16> in, double ratio, std::vector<i16>& out);
    // Forgets the samples kept (after a silence).
    void Reset();

private:
    float m_history[3][2] = {};
    double m_position = 0;  // of the next output, in input samples from the block's first
    std::vector<float> m_work;
};
