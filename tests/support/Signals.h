#pragma once

// Test signals the tests make themselves: tones, seeded noise, a sung vowel
// and band-limited "ess" noise. Everything is deterministic for a given seed.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sorvane::test
{
constexpr double pi = 3.14159265358979323846;

/** Small xorshift generator: the same numbers on every platform and compiler. */
class Noise
{
public:
    explicit Noise (uint64_t seed) : state (seed ? seed : 0x9e3779b97f4a7c15ull) {}

    /** Uniform in [-1, 1). */
    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (float) ((double) (state >> 11) / 9007199254740992.0 * 2.0 - 1.0);
    }

private:
    uint64_t state;
};

/** Audio-EQ-cookbook biquad, for shaping test noise. */
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

    static Biquad bandPass (double fs, double centreHz, double q)
    {
        const double w = 2.0 * pi * centreHz / fs, alpha = std::sin (w) / (2.0 * q), a0 = 1.0 + alpha;
        return { alpha / a0, 0.0, -alpha / a0, -2.0 * std::cos (w) / a0, (1.0 - alpha) / a0 };
    }

    static Biquad highPass (double fs, double cutoffHz, double q = 0.7071)
    {
        const double w = 2.0 * pi * cutoffHz / fs, alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
        return { (1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0 };
    }

    static Biquad lowPass (double fs, double cutoffHz, double q = 0.7071)
    {
        const double w = 2.0 * pi * cutoffHz / fs, alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
        return { (1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0 };
    }

    double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

inline std::vector<float> silence (int numSamples) { return std::vector<float> ((size_t) numSamples, 0.0f); }

/** Digital silence as a 24-bit file holds it: triangular dither of one step
    (2^-23) either way, rounded to the step (-144.5 dBFS RMS). */
inline std::vector<float> dither24 (int numSamples, uint64_t seed)
{
    Noise noise (seed);
    std::vector<float> x ((size_t) numSamples);
    for (auto& v : x)
        v = std::round (0.5f * (noise.next() + noise.next())) / 8388608.0f;
    return x;
}

inline std::vector<float> sine (double fs, double hz, float amplitude, int numSamples, double phase = 0.0)
{
    std::vector<float> out ((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
        out[(size_t) n] = amplitude * (float) std::sin (2.0 * pi * hz * n / fs + phase);
    return out;
}

/** A sung vowel: harmonics of f0 up to 3 kHz with a falling spectrum. */
inline std::vector<float> vowel (double fs, float amplitude, int numSamples, double f0 = 150.0)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    for (int h = 1; h * f0 < 3000.0; ++h)
    {
        const double a = amplitude / (double) h;
        for (int n = 0; n < numSamples; ++n)
            out[(size_t) n] += (float) (a * std::sin (2.0 * pi * h * f0 * n / fs + 0.37 * h));
    }
    return out;
}

/** Noise in roughly loHz..hiHz (two cascaded band-passes at the geometric centre). */
inline std::vector<float> bandNoise (double fs, double loHz, double hiHz, float amplitude, int numSamples, uint64_t seed)
{
    Noise noise (seed);
    const double centre = std::sqrt (loHz * hiHz), q = centre / (hiHz - loHz);
    auto hp = Biquad::highPass (fs, loHz), lp = Biquad::lowPass (fs, hiHz), bp = Biquad::bandPass (fs, centre, q);
    std::vector<float> out ((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
        out[(size_t) n] = (float) (amplitude * 2.0 * bp.process (lp.process (hp.process (noise.next()))));
    return out;
}

/** dst[offset + i] += src[i] */
inline void mixInto (std::vector<float>& dst, const std::vector<float>& src, int offset);

/** Alternating segments of sung vowel and loud ess noise (5-9 kHz), vowel first:
    esses the de-esser should cut, vowels it should leave alone. */
inline std::vector<float> vowelAndEsses (double fs, int numSamples, float essAmplitude = 1.2f, double segmentSeconds = 0.1)
{
    std::vector<float> x ((size_t) numSamples, 0.0f);
    const int segment = std::max (1, (int) (segmentSeconds * fs));
    for (int start = 0, i = 0; start < numSamples; start += segment, ++i)
    {
        if (i % 2 == 0)
            mixInto (x, vowel (fs, 0.3f, segment), start);
        else
            mixInto (x, bandNoise (fs, 5000, 9000, essAmplitude, segment, (uint64_t) i), start);
    }
    return x;
}

/** dst[offset + i] += src[i] */
inline void mixInto (std::vector<float>& dst, const std::vector<float>& src, int offset)
{
    for (size_t i = 0; i < src.size() && offset + (int) i < (int) dst.size(); ++i)
        dst[(size_t) offset + i] += src[i];
}

inline double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

inline double rmsDb (const float* x, int n) { return 20.0 * std::log10 (std::max (rms (x, n), 1e-12)); }

} // namespace sorvane::test
