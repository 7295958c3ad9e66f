#include "app/sound/rate_control.h"

#include <algorithm>
#include <cmath>

namespace {
// The queue's average follows it over about twenty frames, so that the ratio follows the
// clocks' drift, not the bursts of a frame's samples arriving at once.
constexpr double kSmoothing = 0.05;
// A quarter of the target away from it asks for the whole adjustment.
constexpr double kGain = 4 * CRateControl::kMaxAdjustment;
}  // namespace

double CRateControl::Update(std::size_t queued) {
    const double q = static_cast<double>(queued);
    if (!m_started) {
        m_average = q;
        m_started = true;
    }
    m_average += kSmoothing * (q - m_average);
    const double error = (m_target - m_average) / m_target;
    m_ratio = 1 + std::clamp(error * kGain, -kMaxAdjustment, kMaxAdjustment);
    m_lowest = std::min(m_lowest, m_ratio);
    m_highest = std::max(m_highest, m_ratio);
    return m_ratio;
}

void CResampler::Reset() {
    for (auto& frame : m_history) frame[0] = frame[1] = 0;
    m_position = 0;
}

void CResampler::Process(std::span<const i16> in, double ratio, std::vector<i16>& out) {
    const std::size_t count = in.size() / 2;
    // work[j] is input sample j - 3: three kept from before, then this block's.
    m_work.resize((count + 3) * 2);
    for (int j = 0; j < 3; ++j) {
        m_work[2 * j] = m_history[j][0];
        m_work[2 * j + 1] = m_history[j][1];
    }
    for (std::size_t i = 0; i < 2 * count; ++i) m_work[6 + i] = in[i];
    const double step = 1 / ratio;
    const double last = static_cast<double>(count) - 3;  // the last whole position with two after it
    while (std::floor(m_position) <= last) {
        const double whole = std::floor(m_position);
        const float f = static_cast<float>(m_position - whole);
        const float* p = m_work.data() + static_cast<std::ptrdiff_t>((whole + 3 - 1) * 2);  // sample whole - 1
        for (int side = 0; side < 2; ++side) {
            const float a = p[side], b = p[2 + side], c = p[4 + side], d = p[6 + side];
            const float value = b + 0.5f * f * (c - a + f * (2 * a - 5 * b + 4 * c - d + f * (3 * (b - c) + d - a)));
            out.push_back(static_cast<i16>(std::lrint(std::clamp(value, -32768.0f, 32767.0f))));
        }
        m_position += step;
    }
    m_position -= static_cast<double>(count);
    for (int j = 0; j < 3; ++j) {
        const std::size_t from = (count + static_cast<std::size_t>(j)) * 2;
        m_history[j][0] = m_work[from];
        m_history[j][1] = m_work[from + 1];
    }
}
