// What a listener measures in 16-bit stereo samples: pitch, levels, where the sound starts
// and stops, how a noise repeats. Spans are sample indices [from, to) of one side.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test {

struct StereoSamples {
    unsigned rate = 48000;
    std::vector<double> left, right;

    std::size_t At(double seconds) const { return std::min(left.size(), static_cast<std::size_t>(seconds * rate)); }
    void Append(const std::int16_t* interleaved, std::size_t pairs) {
        for (std::size_t i = 0; i < pairs; ++i) {
            left.push_back(interleaved[2 * i]);
            right.push_back(interleaved[2 * i + 1]);
        }
    }
};

inline double Mean(const std::vector<double>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += x[i];
    return to > from ? sum / static_cast<double>(to - from) : 0;
}

inline double PeakToPeak(const std::vector<double>& x, std::size_t from, std::size_t to) {
    if (to <= from) return 0;
    const auto [lo, hi] =
        std::minmax_element(x.begin() + static_cast<std::ptrdiff_t>(from), x.begin() + static_cast<std::ptrdiff_t>(to));
    return *hi - *lo;
}

// Hz, from the upward crossings of the span's mean (interpolated between samples); 0 with
// fewer than two.
inline double Pitch(const std::vector<double>& x, std::size_t from, std::size_t to, unsigned rate) {
    const double mean = Mean(x, from, to);
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        const double a = x[i - 1] - mean, b = x[i] - mean;
        if (a < 0 && b >= 0) {
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0 : (crossings - 1) * static_cast<double>(rate) / (last - first);
}

// The share of the span's samples under its mean (for a square: the share of the period
// its DAC gives the low level, which is the duty: the DAC turns the channel's high output
// into its low level).
inline double ShareBelowMean(const std::vector<double>& x, std::size_t from, std::size_t to) {
    const double mean = Mean(x, from, to);
    std::size_t below = 0;
    for (std::size_t i = from; i < to; ++i) below += x[i] < mean;
    return static_cast<double>(below) / static_cast<double>(to - from);
}

// The last sample in [from, to) that differs from the one before by more than `jump`:
// where a tone's edges stop (the filter's slow return to 0 after it moves far less).
inline std::size_t LastEdge(const std::vector<double>& x, std::size_t from, std::size_t to, double jump) {
    std::size_t last = from;
    for (std::size_t i = from + 1; i < to && i < x.size(); ++i)
        if (std::fabs(x[i] - x[i - 1]) > jump) last = i;
    return last;
}

// The times (in samples) where the level (peak-to-peak over `window`, looked at every
// `window` samples) moves by more than `change` from the level `window` before: the steps
// of an envelope. Neighbouring looks at one step count once.
inline std::vector<std::size_t> LevelSteps(const std::vector<double>& x, std::size_t from, std::size_t to,
                                           std::size_t window, double change) {
    std::vector<std::size_t> steps;
    double before = PeakToPeak(x, from, from + window);
    for (std::size_t i = from + window; i + window <= to; i += window) {
        const double level = PeakToPeak(x, i, i + window);
        if (std::fabs(level - before) > change) {
            if (steps.empty() || i - steps.back() > 3 * window) steps.push_back(i);
        }
        before = level;
    }
    return steps;
}

// The lag in [minLag, maxLag] at which the span best matches itself (normalized
// correlation): the period of a repeating sound.
inline std::size_t RepeatLag(const std::vector<double>& x, std::size_t from, std::size_t to, std::size_t minLag,
                             std::size_t maxLag) {
    const double mean = Mean(x, from, to);
    std::size_t best = minLag;
    double bestScore = -2;
    for (std::size_t lag = minLag; lag <= maxLag && from + lag < to; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = from; i + lag < to; ++i) {
            const double a = x[i] - mean, b = x[i + lag] - mean;
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        const double score = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

}  // namespace test
