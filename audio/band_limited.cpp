#include "audio/band_limited.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "audio/sound_timing.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace audio {

namespace {

constexpr u32 kPhases = 1u << CBandLimitedBuffer::kPhaseBits;
constexpr u32 kTaps = CBandLimitedBuffer::kTaps;
// The band: the passband's -6 dB point in cycles a sample, and the Kaiser window's beta.
// Chosen on the measured alias peaks (bench/README.md): the stopband must begin by half
// the sample rate.
constexpr double kCutoff = 0.36;
constexpr double kKaiserBeta = 6.5;
// The console's output filter: its capacitor keeps this much of its charge each clock.
constexpr double kHighPassPerClock = 0.999958;
// Levels closer to 0 than this (a thousandth of the last bit) count as 0 at a frame's end,
// so that a silent unit gives exact zeros and the sums never slow down in subnormals.
constexpr float kSettled = 1e-3f;

double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 50 && term > 1e-16 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The band-limited impulse: a sinc cut off at kCutoff, windowed to kTaps - 1 samples.
double Impulse(double x) {
    const double half = (kTaps - 1) / 2.0;
    const double r = x / half;
    if (r <= -1 || r >= 1) return 0;
    const double arg = 2 * kCutoff * x;
    const double sinc = arg == 0 ? 1 : std::sin(M_PI * arg) / (M_PI * arg);
    return 2 * kCutoff * sinc * BesselI0(kKaiserBeta * std::sqrt(1 - r * r)) / BesselI0(kKaiserBeta);
}

// kernel[phase][2 * tap + side]: what a unit step kPhases-ths of a sample past a sample adds
// to the differences of that sample and the kTaps - 1 after it, once for each side, so
// that one multiply serves left and right. Each phase's differences sum to 1: the step is
// whole once they are all added. The integral of the impulse is taken on a grid of
// kPhases points a sample, so that every phase's differences are exact differences of it.
struct Kernel {
    std::vector<float> taps;

    Kernel() : taps(std::size_t{kPhases} * 2 * kTaps) {
        const u32 span = (kTaps - 1) * kPhases;  // grid points over the impulse's width
        const double half = (kTaps - 1) / 2.0;
        // The impulse is even: each value serves both sides of the grid.
        std::vector<double> impulse(span + 1);
        for (u32 j = 0; j <= span / 2; ++j)
            impulse[j] = impulse[span - j] = Impulse(-half + static_cast<double>(j) / kPhases);
        std::vector<double> integral(span + 1);
        for (u32 j = 1; j <= span; ++j) integral[j] = integral[j - 1] + (impulse[j - 1] + impulse[j]) / (2.0 * kPhases);
        const double total = integral[span];
        auto at = [&](i32 j) { return j <= 0 ? 0.0 : j >= static_cast<i32>(span) ? 1.0 : integral[j] / total; };
        for (u32 phase = 0; phase < kPhases; ++phase) {
            for (u32 tap = 0; tap < kTaps; ++tap) {
                const i32 upper = static_cast<i32>((tap + 1) * kPhases - phase);
                const i32 lower = static_cast<i32>(tap * kPhases - phase);
                const float value = static_cast<float>(at(upper) - at(lower));
                taps[(phase * kTaps + tap) * 2] = value;
                taps[(phase * kTaps + tap) * 2 + 1] = value;
            }
        }
    }
};

const float* KernelTaps() {
    static const Kernel kernel;
    return kernel.taps.data();
}

// Adds a step's kTaps differences (left, right interleaved) times its size. The AVX form
// does in four operations what SSE does in eight, with the same products and sums, so
// either gives the same samples to the bit.
using AddTapsFunction = void (*)(float* d, const float* k, float left, float right);

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx")]] void AddTapsAvx(float* d, const float* k, float left, float right) {
    const __m256 step = _mm256_setr_ps(left, right, left, right, left, right, left, right);
    for (u32 i = 0; i < 2 * kTaps; i += 8)
        _mm256_storeu_ps(d + i, _mm256_add_ps(_mm256_loadu_ps(d + i), _mm256_mul_ps(_mm256_loadu_ps(k + i), step)));
}
#endif

void AddTapsPlain(float* d, const float* k, float left, float right) {
#if defined(__SSE2__)
    const __m128 step = _mm_setr_ps(left, right, left, right);
    for (u32 i = 0; i < 2 * kTaps; i += 4)
        _mm_storeu_ps(d + i, _mm_add_ps(_mm_loadu_ps(d + i), _mm_mul_ps(_mm_loadu_ps(k + i), step)));
#else
    for (u32 i = 0; i < 2 * kTaps; i += 2) {
        d[i] += k[i] * left;
        d[i + 1] += k[i + 1] * right;
    }
#endif
}

AddTapsFunction ChooseAddTaps() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx")) return AddTapsAvx;
#endif
    return AddTapsPlain;
}

void PutU32(u8* out, u32 value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<u8>(value >> (8 * i));
}
u32 GetU32(const u8* in) { return u32{in[0]} | u32{in[1]} << 8 | u32{in[2]} << 16 | u32{in[3]} << 24; }

}  // namespace

CBandLimitedBuffer::CBandLimitedBuffer(u32 rate)
    : m_rate(std::clamp(rate, kMinRate, kMaxRate)),
      m_highPass(static_cast<float>(std::pow(kHighPassPerClock, static_cast<double>(kClocksPerSecond) / m_rate))),
      m_kernel(KernelTaps()) {
    static const AddTapsFunction chosen = ChooseAddTaps();
    m_addTaps = chosen;
    // The most samples a frame can give (a frame is at most 70225 clocks), and the
    // differences the last step of a frame leaves past it.
    const u32 most = SamplesIn(70225) + 1;
    m_deltas.assign(std::size_t{most + kTaps} * 2, 0.0f);
    m_out.resize(std::size_t{most} * 2);
    m_silence.assign(std::size_t{most} * 2, 0);
}

u32 CBandLimitedBuffer::SamplesIn(u32 clocks) const {
    return static_cast<u32>((m_fraction + u64{clocks} * m_rate) >> kClockShift);
}

// level = level x highPass + difference, for each sample and side: the running sum of the
// differences is the band-limited output, and the filter y[n] = k y[n-1] + x[n] - x[n-1]
// takes exactly those differences as its input. The differences are cleared as they are
// read. Two samples a step: y[n+1] = k^2 y[n-1] + k d[n] + d[n+1].
void CBandLimitedBuffer::Integrate(u32 count, i16* out) {
    float* d = m_deltas.data();
#if defined(__SSE2__)
    const float k = m_highPass;
    const __m128 factor = _mm_set1_ps(k);
    const __m128 factors = _mm_setr_ps(k, k, k * k, k * k);
    const __m128 zero = _mm_setzero_ps();
    __m128 level = _mm_setr_ps(m_level[0], m_level[1], m_level[0], m_level[1]);  // the last sample, twice
    auto two = [&](float* p) {
        __m128 diff = _mm_loadu_ps(p);
        _mm_storeu_ps(p, zero);
        diff = _mm_add_ps(diff, _mm_mul_ps(factor, _mm_movelh_ps(zero, diff)));
        const __m128 pair = _mm_add_ps(_mm_mul_ps(factors, level), diff);
        level = _mm_shuffle_ps(pair, pair, _MM_SHUFFLE(3, 2, 3, 2));
        return _mm_cvtps_epi32(pair);
    };
    u32 i = 0;
    if (count >= 4) {
        const float* const last = d + 2 * (count - 4);
        i16* o = out;
        for (float* p = d; p <= last; p += 8, o += 8) {
            const __m128i first = two(p);
            const __m128i second = two(p + 4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packs_epi32(first, second));
        }
        i = static_cast<u32>(o - out) / 2;
    }
    for (; i < count; ++i) {
        __m128 diff = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(d + 2 * i)));
        _mm_store_sd(reinterpret_cast<double*>(d + 2 * i), _mm_castps_pd(zero));
        level = _mm_add_ps(_mm_mul_ps(level, factor), diff);
        level = _mm_movelh_ps(level, level);
        const __m128i whole = _mm_cvtps_epi32(level);
        const i32 sample = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));
        std::memcpy(out + 2 * i, &sample, sizeof sample);
    }
    alignas(16) float kept[4];
    _mm_store_ps(kept, level);
    m_level[0] = kept[0];
    m_level[1] = kept[1];
#else
    float left = m_level[0], right = m_level[1];
    for (u32 i = 0; i < count; ++i) {
        left = left * m_highPass + d[2 * i];
        right = right * m_highPass + d[2 * i + 1];
        d[2 * i] = d[2 * i + 1] = 0;
        out[2 * i] = static_cast<i16>(std::clamp(std::nearbyint(left), -32768.0f, 32767.0f));
        out[2 * i + 1] = static_cast<i16>(std::clamp(std::nearbyint(right), -32768.0f, 32767.0f));
    }
    m_level[0] = left;
    m_level[1] = right;
#endif
}

std::span<const i16> CBandLimitedBuffer::EndFrame(u32 clocks, bool produce) {
    const u64 end = m_fraction + u64{clocks} * m_rate;
    const u32 count = static_cast<u32>(end >> kClockShift);
    m_fraction = static_cast<u32>(end & ((1u << kClockShift) - 1));
    const std::size_t values = std::size_t{count} * 2;
    const i16* out = m_out.data();
    if (m_pending == 0 && m_level[0] == 0 && m_level[1] == 0) {
        out = m_silence.data();  // nothing to sum: the zeros kept for it
    } else if (!produce) {
        std::fill_n(m_deltas.begin(), std::min(values, std::size_t{m_pending} * 2), 0.0f);
        m_level[0] = m_level[1] = 0;
    } else {
        Integrate(count, m_out.data());
        for (float& level : m_level)
            if (std::fabs(level) < kSettled) level = 0;
    }
    // The differences past the frame's end (read and cleared up to it) move to the start.
    if (m_pending > count) {
        float* d = m_deltas.data();
        const std::size_t kept = std::size_t{m_pending - count} * 2;
        for (std::size_t i = 0; i < kept; ++i) {
            d[i] = d[values + i];
            d[values + i] = 0;
        }
        m_pending -= count;
    } else {
        m_pending = 0;
    }
    return {out, values};
}

void CBandLimitedBuffer::Clear() {
    std::fill(m_deltas.begin(), m_deltas.end(), 0.0f);
    m_pending = 0;
    m_level[0] = m_level[1] = 0;
    m_fraction = 0;
}

void CBandLimitedBuffer::SaveState(u8* out) const {
    PutU32(out, m_rate);
    PutU32(out + 4, m_fraction);
    PutU32(out + 8, std::bit_cast<u32>(m_level[0]));
    PutU32(out + 12, std::bit_cast<u32>(m_level[1]));
    for (u32 i = 0; i < 2 * kTaps; ++i) {
        const float value = i < 2 * m_pending ? m_deltas[i] : 0.0f;
        PutU32(out + 16 + 4 * i, std::bit_cast<u32>(value));
    }
}

bool CBandLimitedBuffer::LoadState(const u8* in) {
    const u32 rate = GetU32(in);
    const u32 fraction = GetU32(in + 4);
    float values[2 + 2 * kTaps];
    for (u32 i = 0; i < 2 + 2 * kTaps; ++i) {
        values[i] = std::bit_cast<float>(GetU32(in + 8 + 4 * i));
        if (!std::isfinite(values[i]) || std::fabs(values[i]) > 1e6f) return false;
    }
    if (fraction >= (1u << kClockShift)) return false;
    std::fill(m_deltas.begin(), m_deltas.end(), 0.0f);
    m_level[0] = values[0];
    m_level[1] = values[1];
    if (rate != m_rate) {
        // Made at another rate: its sub-sample timing means nothing here; the levels carry on.
        m_fraction = 0;
        m_pending = 0;
        return true;
    }
    m_fraction = fraction;
    std::copy(values + 2, values + 2 + 2 * kTaps, m_deltas.begin());
    m_pending = 0;
    for (u32 i = 0; i < 2 * kTaps; ++i)
        if (values[2 + i] != 0) m_pending = i / 2 + 1;
    return true;
}

}  // namespace audio
